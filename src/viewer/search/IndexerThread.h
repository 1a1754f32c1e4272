#pragma once
// The index thread of the main window and the commands around it: one run per start on a worker
// thread, status texts to the main thread by queued signal (never a blocking call, so no wait for
// the worker can deadlock), the stop protocol every replacement of the catalogue tree relies on,
// the rebuild command and the index creation of the data-source switch. The main window reaches
// its panels through IndexerHost; with no host everything still runs.
#include "SearchIndex.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace vx::viewer {

// One worker run at a time. Lives on the main thread; the run itself happens on a QThread.
class TIndexerThread : public QObject {
    Q_OBJECT
public:
    explicit TIndexerThread(QObject* parent = nullptr);
    // Asks a running worker to stop and joins it (it ends at its next node, or when its save is
    // done); a thread is never killed.
    ~TIndexerThread() override;

    // False while a run is going on (the end has not been delivered on the main thread yet).
    bool Start(const IndexSnapshot& snapshot);
    bool Running() const { return m_running; }
    // The stop request (the Part's Tag 1); cleared when the run's end is delivered.
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    // The run saves nothing (the index is rebuilt after it).
    void DiscardChanges() { m_discard = true; }
    // Waits for the worker without running the event loop, then delivers the end. For closing and
    // for tools; windows wait through StopIndexer.
    void Join();
    // Packages the current (or last) run has opened so far.
    int PackagesOpened() const { return m_opened; }
    const IndexSnapshot& Snapshot() const { return m_snapshot; }
    const IndexRunResult& LastResult() const { return m_result; }

    // Pauses inside the run (tests shorten them).
    std::function<void(int ms)> Sleep;

signals:
    // Worker -> main thread, queued: the status format (one "%d" or none) and its percentage.
    void statusChanged(const QString& format, int percent);
    void savingStarted();
    // Main thread: the run has ended and the worker is joined.
    void runEnded(const vx::viewer::IndexRunResult& result);

private:
    void deliverEnd();

    QThread* m_thread = nullptr;
    IndexSnapshot m_snapshot;
    IndexRunResult m_result;
    std::shared_ptr<IndexRunResult> m_pendingResult;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_discard{false};
    std::atomic<int> m_opened{0};
    bool m_running = false;
};

// What the index commands ask of the main window; every member has a safe default.
class IndexerHost {
public:
    virtual ~IndexerHost() = default;
    // `IndexNoticePanel` with `Label1` and `QProgressBar`.
    virtual void ShowIndexNotice(const QString& text) {}
    virtual void SetIndexNoticeText(const QString& text) {}
    virtual void SetIndexNoticeProgress(int position, int maximum) {}
    virtual void HideIndexNotice() {}
    virtual void SetBusyCursor(bool busy) {}
    // Closes every page of the document panel (the search page included).
    virtual void CloseDocumentPages() {}
    // `ShowIndexerStatus`: the search page's `SearchHint`, when the page exists.
    virtual void ShowIndexerStatus(const QString& text) {}
    // `IndexerThreadTerminate`: the search page's `cbSearchStringChange`, when the page exists.
    virtual void IndexerThreadTerminated() {}
    // Status bar panel 0.
    virtual void SetStatusText(const QString& text) {}
    virtual bool Confirm(const QString& text) { return false; }
    virtual void ShowError(const QString& text) {}
    virtual void ShowInformation(const QString& text) {}
    // Waits ms with the event loop running, or less when stop() turns true.
    virtual void Wait(int ms, const std::function<bool()>& stop);
};

// The current data source as the index commands need it.
struct IndexSource {
    QString appDataDir; // FAppDataDir
    QString sourceDir;  // FSourceDir
    QString sourceName; // FSourceName (folder name without the backslash)
    QString sourceId;   // Record_ID of the selected source; empty when none is selected
    std::optional<QString> indexPath() const { return searchIndexPath(appDataDir, sourceName); }
    QString manifestPath() const;
};

// The main window's side of the index: `StopIndexer`, `RebuildSearchIndex1Click`, the start by
// the switch, the update run and the search page, the end of a run and `FIndexVerified`.
class SearchIndexController : public QObject {
    Q_OBJECT
public:
    explicit SearchIndexController(IndexerHost* host = nullptr, QObject* parent = nullptr);
    ~SearchIndexController() override;

    void SetHost(IndexerHost* host) { m_host = host ? host : &m_nullHost; }
    // The catalogue tree `Tree` (not owned) and its source. Call TreeReplaced whenever the tree
    // is reloaded, so that a run taken from the old one is not applied to the new one.
    void SetTree(TQueltTree* tree) { m_tree = tree; }
    void TreeReplaced() { ++m_generation; }
    void SetSource(const IndexSource& source) { m_source = source; }
    const IndexSource& Source() const { return m_source; }

    bool FIndexVerified = false;
    bool Running() const { return m_thread.Running(); }
    TIndexerThread& Thread() { return m_thread; }

    // Starts a run over the current tree; False when one runs, no tree is set or the index path
    // is not a plain name. Without wantTexts a run that finds the index current copies no texts
    // into the tree (FIndexVerified stays False; the search page's start brings them).
    bool StartIndexer(bool wantTexts = true);
    // The stop protocol; True when the thread no longer runs afterwards.
    bool StopIndexer();
    // The data-source switch, right after loading "Catalog.man" into the tree: creates a missing
    // index from it. Returns the legacy notice when an index of the earlier structure was removed
    // (shown by the switch), else an empty text.
    QString PrepareIndexForSource();
    // Before an update run: up to 51 x 100 ms for the run to end by itself, then StopIndexer.
    // False (and "Closing Indexing Services Failed!") when it still runs.
    bool StopForUpdate();
    // Closing the main window: stop, then join whatever still runs.
    void Close();
    // "Rebuild Search Index...".
    void RebuildSearchIndex1Click();
    // Its enabling: Update enabled, a source selected, not the photo source.
    bool CanRebuild(bool updateEnabled) const;

    // The stop protocol's steps and waits (tests shorten them).
    int StopSteps = 40;
    int StopStepMs = 250;

signals:
    void runEnded(const vx::viewer::IndexRunResult& result);

private:
    void IndexerThreadTerminate(const IndexRunResult& result);
    void ShowIndexerStatus(const QString& format, int percent);

    IndexerHost m_nullHost;
    IndexerHost* m_host;
    TQueltTree* m_tree = nullptr;
    quint64 m_generation = 1;
    IndexSource m_source;
    TIndexerThread m_thread;
};

} // namespace vx::viewer

Q_DECLARE_METATYPE(vx::viewer::IndexRunResult)
