#pragma once
// A fetched package prepared and moved under its staged name (PlaceFetchedPackage) on a worker
// while the run fetches the next one: that work costs about as much as a transfer. One package is
// in flight at a time; the run takes its result once the next transfer has ended, on its own
// thread, so the log and the counters are only ever touched there.
#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <future>
#include <optional>

namespace vx {

class TDCTreeNode;

class PackagePlacer {
public:
    struct Placed {
        TDCTreeNode* node = nullptr; // the package's log node
        QString staged;
        bool ok = false;
    };

    PackagePlacer();
    ~PackagePlacer(); // waits for the package in flight
    PackagePlacer(const PackagePlacer&) = delete;
    PackagePlacer& operator=(const PackagePlacer&) = delete;

    // Places the bytes by way of download under staged; prepare runs on the worker (it may
    // change the bytes; false fails the package). The one in flight must have been settled.
    void start(TDCTreeNode* node, const QString& download, const QString& staged, QByteArray bytes,
               std::function<bool(QByteArray&)> prepare = {});
    // Waits for the package in flight; nothing when there is none.
    std::optional<Placed> settle();

private:
    QThreadPool m_worker;
    std::optional<Placed> m_pending;
    std::future<bool> m_done;
};

} // namespace vx
