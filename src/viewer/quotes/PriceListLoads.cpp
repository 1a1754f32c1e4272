#include "viewer/quotes/PriceListLoads.h"

#include "common/scUtils.h"
#include "platform/Progress.h"

#include <QCoreApplication>
#include <QThread>

namespace vx::viewer::quotes {

namespace {

// Forwards progress from the worker; the signals reach the main thread queued.
class Forwarder : public ProgressSink {
public:
    explicit Forwarder(PriceListLoads* owner) : m_owner(owner) {}
    void setTotal(qint64 total) override { emit m_owner->progressTotal(total); }
    void setPosition(qint64 position) override {
        if (position % 256 == 0) // every row would flood the event queue
            emit m_owner->progressPosition(position);
    }
    void setText(const QString& text) override { emit m_owner->progressText(text); }

private:
    PriceListLoads* m_owner;
};

} // namespace

PriceListLoads::PriceListLoads(Snapshot snapshot, QObject* parent) : QObject(parent), m_snapshot(std::move(snapshot)) {}

PriceListLoads::~PriceListLoads() {
    m_pending = false;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void PriceListLoads::request() {
    if (m_thread) {
        m_pending = true;
        return;
    }
    start();
}

void PriceListLoads::start() {
    PriceLoadInputs inputs = m_snapshot();
    inputs.current = m_table;
    auto result = std::make_shared<PriceLoadResult>();
    m_thread = QThread::create([this, inputs, result]() {
        Forwarder progress(this);
        *result = PriceListLoader::load(inputs, &progress);
    });
    connect(m_thread, &QThread::finished, this, [this, result]() { finish(*result); });
    m_thread->start();
}

void PriceListLoads::finish(const PriceLoadResult& result) {
    m_thread->deleteLater();
    m_thread = nullptr;
    if (result.table)
        m_table = result.table;
    emit loaded(result);
    if (m_pending) {
        m_pending = false;
        start();
    }
}

void PriceListLoads::waitForIdle() {
    while (m_thread) {
        m_thread->wait();
        // Every receiver's events in the order they were posted: the progress reports before
        // the end of the load.
        QCoreApplication::sendPostedEvents();
        ProcessMessages();
    }
}

} // namespace vx::viewer::quotes
