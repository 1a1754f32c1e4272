#pragma once
// Fetched packages prepared and moved under their staged names (PlaceFetchedPackage) on workers
// while the run fetches the next ones: that work costs about as much as a transfer. Up to
// `inFlight` packages are placed at once; the run takes their results in the order it fetched
// them, on its own thread, so the log and the counters are only ever touched there. A file two
// packages share (an item listed under two folders) is never written by two workers at once.
#include "platform/FileKey.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace vx {

class TDCTreeNode;

class PackagePlacer {
public:
    struct Placed {
        TDCTreeNode* node = nullptr; // the package's log node
        QString download;
        QString staged;
        bool ok = false;
        FileKey stagedKey;       // of the staged file, read on the worker once it is in place
        QString note;            // what the preparation reported (the Gateway: the archive comment)
        QString writeError;      // the system's message when the package could not be written here
        QString source;          // where it was fetched from (startUntested)
        bool failedTest = false; // startUntested: the archive test failed, nothing was written
    };
    // Runs on the worker: may change the bytes and leave a note; false fails the package.
    using Prepare = std::function<bool(QByteArray& bytes, QString* note)>;
    // A preparation that runs the archive test in its own read of the package (the Gateway indexes
    // the HTML member that the test inflates anyway): nothing when the bytes fail the test, else
    // whether the preparation succeeded.
    using TestingPrepare = std::function<std::optional<bool>(QByteArray& bytes, QString* note)>;

    explicit PackagePlacer(size_t inFlight = 1);
    ~PackagePlacer(); // waits for the packages in flight
    PackagePlacer(const PackagePlacer&) = delete;
    PackagePlacer& operator=(const PackagePlacer&) = delete;

    // The results that must come in before a package of these paths may start: the oldest until a
    // worker is free and none in flight writes either path. Oldest first.
    std::vector<Placed> makeRoom(const QString& download, const QString& staged);
    // Places the bytes by way of download (native paths) under staged; makeRoom must have made
    // room for it.
    void start(TDCTreeNode* node, const QString& download, const QString& staged, QByteArray bytes, Prepare prepare);
    void start(TDCTreeNode* node, const QString& download, const QString& staged, QByteArray bytes,
               std::function<bool(QByteArray&)> prepare = {});
    // start() for bytes fetched without the archive test: the worker tests them first, and one
    // that fails comes back with failedTest and its source for the caller to fetch again.
    void startUntested(TDCTreeNode* node, const QString& source, const QString& download, const QString& staged,
                       QByteArray bytes, Prepare prepare);
    // startUntested with the test left to the preparation.
    void startTestedByPreparation(TDCTreeNode* node, const QString& source, const QString& download,
                                  const QString& staged, QByteArray bytes, TestingPrepare prepare);
    // Waits for the oldest package in flight; nothing when there is none.
    std::optional<Placed> settle();
    size_t inFlight() const { return m_pending.size(); }

private:
    void place(Placed placed, QByteArray bytes, Prepare prepare, bool test, TestingPrepare testing = {});

    struct Pending {
        Placed placed;
        std::future<Placed> done;
    };
    size_t m_capacity;
    QThreadPool m_worker;
    std::deque<Pending> m_pending;
};

} // namespace vx
