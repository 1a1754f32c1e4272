/*
 * Runs the search indexer on a worker QThread and connects it to the main window.
 * TIndexerThread::Start copies the snapshot, resets the atomic flags the worker shares with the
 * main thread, and runs runIndex with hooks that emit signals from the worker. The result goes
 * into a shared_ptr, so either the thread's finished handler or Join can move it into m_result.
 * deliverEnd acts only while m_thread is set, so each run's end is delivered once.
 * SearchIndexController builds snapshots from the current tree and source, passes the thread's
 * signals on to an IndexerHost, and builds stop, update, close and rebuild on RequestStop and
 * Running.
 */
#include "IndexerThread.h"

#include "catalog/QueltTree.h"
#include "platform/Paths.h"
#include "update/UpdateEngine.h"

#include <QThread>

namespace vx::viewer {

namespace {
// Registers the type at static initialisation so runEnded can carry an IndexRunResult across
// threads; the constructor's reference to the variable keeps it in use.
const bool g_metaTypes = (qRegisterMetaType<vx::viewer::IndexRunResult>(), true);
} // namespace

TIndexerThread::TIndexerThread(QObject* parent) : QObject(parent) {
    (void)g_metaTypes;
}

TIndexerThread::~TIndexerThread() {
    m_stop = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

// Refuses while m_running is set, which stays true until deliverEnd runs on the main thread, not
// merely until the worker returns. Sleep is copied so the worker never reads the member.
bool TIndexerThread::Start(const IndexSnapshot& snapshot) {
    if (m_running)
        return false;
    m_snapshot = snapshot;
    m_stop = false;
    m_discard = false;
    m_opened = 0;
    m_running = true;
    auto result = std::make_shared<IndexRunResult>();
    const IndexSnapshot snap = snapshot;
    const auto sleep = Sleep;
    // The worker uses this only to emit signals and to reach the atomics; because the object lives
    // on the main thread, those emits arrive there queued.
    QThread* thread = QThread::create([this, snap, sleep, result] {
        IndexRunHooks hooks;
        hooks.status = [this](const QString& format, int percent) { emit statusChanged(format, percent); };
        hooks.saving = [this] { emit savingStarted(); };
        hooks.sleep = sleep;
        hooks.discardChanges = &m_discard;
        hooks.opened = &m_opened;
        *result = runIndex(snap, m_stop, hooks);
    });
    thread->setObjectName(QStringLiteral("IndexerThread"));
    // With this as context the handler runs on the main thread. The m_thread check ignores a
    // finished signal from a run whose end Join has already delivered.
    connect(thread, &QThread::finished, this, [this, thread, result] {
        if (m_thread == thread) {
            m_result = std::move(*result);
            deliverEnd();
        }
    });
    m_thread = thread;
    // Keeps the result alive for Join, which cannot wait for the finished handler.
    m_pendingResult = result;
    thread->start(QThread::LowPriority);
    return true;
}

void TIndexerThread::Join() {
    if (!m_thread)
        return;
    // Blocks without the event loop, so the queued finished handler runs later, finds m_thread
    // null and does nothing.
    m_thread->wait();
    m_result = std::move(*m_pendingResult);
    deliverEnd();
}

void TIndexerThread::deliverEnd() {
    if (!m_thread)
        return;
    // The queued finished handler can run before the thread has fully exited, and wait ensures it
    // has before deletion is scheduled.
    m_thread->wait();
    // Deleted later: this may run inside the thread object's own finished signal.
    m_thread->deleteLater();
    m_thread = nullptr;
    m_pendingResult.reset();
    m_running = false;
    m_stop = false;
    m_discard = false;
    // Emitted after all run state is cleared, so a runEnded handler sees Running() false and may
    // Start again.
    emit runEnded(m_result);
}

// ---------------------------------------------------------------------------------------------

void IndexerHost::Wait(int ms, const std::function<bool()>& stop) {
    pumpingWait(ms, stop);
}

QString IndexSource::manifestPath() const {
    // Empty when checkedJoin gives no path; StartIndexer then refuses to start.
    return checkedJoin(sourceDir, QStringLiteral("Catalog.man")).value_or(QString());
}

SearchIndexController::SearchIndexController(IndexerHost* host, QObject* parent)
    : QObject(parent), m_host(host ? host : &m_nullHost) {
    connect(&m_thread, &TIndexerThread::statusChanged, this, &SearchIndexController::ShowIndexerStatus);
    connect(&m_thread, &TIndexerThread::savingStarted, this,
            [this] { m_host->SetIndexNoticeText(IndexTexts::SavingNotice); });
    connect(&m_thread, &TIndexerThread::runEnded, this, &SearchIndexController::IndexerThreadTerminate);
}

SearchIndexController::~SearchIndexController() = default;

bool SearchIndexController::StartIndexer(bool wantTexts) {
    if (m_thread.Running() || !m_tree)
        return false;
    const auto index = m_source.indexPath();
    const QString manifest = m_source.manifestPath();
    if (!index || manifest.isEmpty())
        return false;
    IndexSnapshot snap;
    snap.indexPath = *index;
    snap.manifestPath = manifest;
    snap.sourceDir = m_source.sourceDir;
    snap.sourceId = m_source.sourceId;
    snap.treeIds = treeRecordIds(*m_tree);
    // The generation at start travels with the run; a TreeReplaced call in the meantime makes its
    // result stale.
    snap.treeGeneration = m_generation;
    snap.wantTexts = wantTexts;
    FIndexVerified = false;
    return m_thread.Start(snap);
}

void SearchIndexController::ShowIndexerStatus(const QString& format, int percent) {
    m_host->ShowIndexerStatus(formatIndexerStatus(format, percent));
}

// Example: a run starts at generation 3 and the tree is then reloaded, so m_generation becomes 4.
// A result carrying 3 is not applied, and FIndexVerified stays false.
void SearchIndexController::IndexerThreadTerminate(const IndexRunResult& result) {
    // The texts go only into the tree the snapshot was taken from.
    if (m_tree && result.treeGeneration == m_generation)
        applyIndexTexts(*m_tree, m_thread.Snapshot(), result);
    FIndexVerified = result.verified && !result.textsDeferred && result.treeGeneration == m_generation;
    m_host->IndexerThreadTerminated();
    emit runEnded(result);
}

// Running() turns false only when deliverEnd runs on the main thread, so the host's Wait must pump
// events. The two zero waits let the notice and the page closes be processed before the stop. The
// loop allows up to StopSteps × StopStepMs, 40 × 250 ms = 10 s by default, and ends early once the
// run is over.
bool SearchIndexController::StopIndexer() {
    m_host->SetBusyCursor(true);
    m_host->ShowIndexNotice(IndexTexts::ClosingNotice);
    m_host->Wait(0, {});
    m_host->CloseDocumentPages();
    m_host->Wait(0, {});
    m_thread.RequestStop();
    m_host->SetIndexNoticeProgress(0, StopSteps);
    for (int step = 1; step <= StopSteps && m_thread.Running(); ++step) {
        m_host->Wait(StopStepMs, [this] { return !m_thread.Running(); });
        m_host->SetIndexNoticeProgress(step, StopSteps);
    }
    m_host->SetIndexNoticeProgress(0, StopSteps);
    m_host->HideIndexNotice();
    m_host->SetBusyCursor(false);
    return !m_thread.Running();
}

QString SearchIndexController::PrepareIndexForSource() {
    const auto index = m_source.indexPath();
    if (!index || !m_tree)
        return QString();
    createSearchIndexIfMissing(*m_tree, *index, m_source.manifestPath());
    const auto legacy = legacySearchIndexPath(m_source.appDataDir, m_source.sourceName);
    if (legacy && removeLegacySearchIndex(*legacy))
        return legacyIndexNotice(m_source.sourceName);
    return QString();
}

bool SearchIndexController::StopForUpdate() {
    // Up to 51 × 100 ms, about 5.1 s, for the run to end by itself before the full stop protocol
    // is tried.
    for (int i = 0; i < 51 && m_thread.Running(); ++i)
        m_host->Wait(100, [this] { return !m_thread.Running(); });
    if (m_thread.Running())
        StopIndexer();
    if (m_thread.Running()) {
        m_host->SetStatusText(IndexTexts::ClosingFailed);
        return false;
    }
    return true;
}

void SearchIndexController::Close() {
    if (m_thread.Running() && !StopIndexer())
        m_host->SetStatusText(IndexTexts::ClosingFailed);
    // The trees go after this; the worker must not outlive them.
    m_thread.RequestStop();
    // Runs even when StopIndexer failed, blocking until the worker reaches a stop point.
    m_thread.Join();
}

bool SearchIndexController::CanRebuild(bool updateEnabled) const {
    // Rebuild needs updates enabled and a selected source that is not the photo source.
    return updateEnabled && !m_source.sourceId.isEmpty() && m_source.sourceId != QLatin1String(kPhotoSourceId);
}

// A running indexer is told to discard its changes and stop, and it must be gone before the index
// file is rebuilt; this wait shows no progress. A new run starts afterwards even if the rebuild
// failed, with an error shown.
void SearchIndexController::RebuildSearchIndex1Click() {
    const auto index = m_source.indexPath();
    if (!index)
        return;
    if (m_thread.Running()) {
        if (!m_host->Confirm(rebuildWhileRunningQuestion(m_source.sourceName)))
            return;
        m_thread.DiscardChanges();
        m_thread.RequestStop();
        for (int step = 0; step < StopSteps && m_thread.Running(); ++step)
            m_host->Wait(StopStepMs, [this] { return !m_thread.Running(); });
        // Never written while the worker may still write it.
        if (m_thread.Running()) {
            m_host->SetStatusText(IndexTexts::ClosingFailed);
            return;
        }
    } else if (!m_host->Confirm(rebuildQuestion(m_source.sourceName))) {
        return;
    }
    if (!rebuildSearchIndexFile(m_source.manifestPath(), *index))
        m_host->ShowError(rebuildFailedMessage(m_source.sourceName));
    StartIndexer();
}

} // namespace vx::viewer
