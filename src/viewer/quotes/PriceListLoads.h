#pragma once
// Runs price-list loads one at a time off the GUI thread. The inputs are taken on the main thread
// when a load starts; a request during a load queues one more. The result comes back on the main
// thread, where the table is swapped in and the messages and the price button are applied.
#include "viewer/quotes/PriceListLoader.h"

#include <QObject>

#include <functional>

class QThread;

namespace vx::viewer::quotes {

class PriceListLoads : public QObject {
    Q_OBJECT
public:
    using Snapshot = std::function<PriceLoadInputs()>;
    explicit PriceListLoads(Snapshot snapshot, QObject* parent = nullptr);
    ~PriceListLoads() override;

    // Starts a load, or queues one when a load runs (several requests queue one).
    void request();
    bool running() const { return m_thread != nullptr; }
    const PriceTablePtr& table() const { return m_table; }
    // Waits for the running load and the queued one (closing).
    void waitForIdle();

signals:
    void progressText(const QString& text);
    void progressTotal(qint64 total);
    void progressPosition(qint64 position);
    // The new table is in table() already.
    void loaded(const vx::viewer::quotes::PriceLoadResult& result);

private:
    void start();
    void finish(const PriceLoadResult& result);

    Snapshot m_snapshot;
    PriceTablePtr m_table = std::make_shared<const PriceTable>();
    QThread* m_thread = nullptr;
    bool m_pending = false;
};

} // namespace vx::viewer::quotes
