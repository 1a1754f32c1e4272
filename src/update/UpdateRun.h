#pragma once
// The steps the Viewer's and the Gateway's update runs share: the run's log, the fetch of a
// component, the check of one subscribed source (its manifest fetched, the run's own decisions,
// its log branch), the download of the selected packages with their staged placement, the install
// step's loop and the named checkpoints. What differs between the two programs is asked of an
// UpdateRunPolicy: each run is that policy plus what only it does.
// Folders are made native once, here; every path the steps hand on is native.
#include "catalog/QueltTree.h"
#include "update/PackagePlacer.h"
#include "update/UpdateEngine.h"

#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace vx {

// What a log window (and, for the Viewer, the main window) lends a run; every member has a safe
// default, so a run works headless.
class UpdateLogHost {
public:
    virtual ~UpdateLogHost() = default;
    // The log window: its status label, its bar, the "Downloading" label, the recount, the
    // selection and the node the download step reached.
    virtual ProgressSink* logStatus() { return nullptr; }
    virtual ProgressSink* logProgress() { return nullptr; }
    virtual void setDownloadingText(const QString& text) { (void)text; }
    virtual void logRecount(int updatedFiles) { (void)updatedFiles; }
    virtual void logNodeSelected(TDCTreeNode* node) { (void)node; }
    virtual void logNodeReached(TDCTreeNode* node) { (void)node; }
    virtual bool logVisible() const { return false; }
    // The status panel above the tree and the main progress bar (the Viewer's main window).
    virtual void setFileNumberText(const QString& text) { (void)text; }
    virtual ProgressSink* mainProgress() { return nullptr; }
};

// Named points of a run reported to the checkpoint observer, besides the engine's
// "download-start" and "download-end".
extern const QString kRunStaged;      // "staged": a package moved to its staged name
extern const QString kRunInstall;     // "install": before the install step
extern const QString kRunInstallMove; // "install-move": after each rename of the install step
extern const QString kRunLogSaved;    // "log-saved": after the log was saved
// The status of the failure node of an information file refused here.
extern const QString kInfoNotFetched; // "Unable to download the update information file!"
// The error text a log node gets for a name the checked join refused.
extern const QString kUnsafeNameError; // "  (Error - Unsafe file name!)"

// One subscribed source on its way through the shared check.
struct SourceCheck {
    TQueltTreeNode* source = nullptr;       // its node in the data-source list
    QString display;                        // its folder's name, as the log shows it
    QString folder;                         // native, with a trailing "/"
    QString serverFolder;                   // below the update location
    TDCTreeNode* logNode = nullptr;         // the source's branch of the log
    TQueltTree* fresh = nullptr;            // the fetched manifest, with the run's decisions
    bool freshLoaded = false;               // the fetch's check left it loaded
    QList<QPair<QString, QString>> refused; // package names refused: caption, name
};

// What differs between the two runs.
class UpdateRunPolicy {
public:
    // A package the download step does not fetch, and why.
    enum class Skip { Cancelled, Unreachable, Refused };

    // The fixed differences.
    struct Rules {
        const QLoggingCategory& (*category)() = nullptr; // where the shared steps log
        QString componentPoint;                          // the checkpoint after a component was placed
        int cancelImage = 0;                             // image of the "Update canceled by the user." node
        bool endTextToStatus = false;                    // the end node's caption goes to the log's status label
        QString manifestMissing;                         // the source's status when its manifest did not arrive
        bool stripFolderSeparators = false;              // every "\" of a source's Filename dropped, not the first
        bool stampWithTime = true;                       // a checked source's Last_Modified: now, or today
        size_t packagesInFlight = 1;                     // packages placed at once
        bool placeAfterCancel = false;                   // a package fetched when the cancel came is still placed
        bool manifestInMemory = false; // a fetched manifest is only loaded: the policy stages what it keeps
    };

    virtual ~UpdateRunPolicy() = default;

    // The check of one source. Before its manifest is fetched into check.folder: the tree to load
    // it into.
    virtual TQueltTree& beginSource(SourceCheck& check) = 0;
    // The folder name was refused, or the manifest did not arrive (the shared step marked the log).
    virtual void sourceRefused(SourceCheck& check) { (void)check; }
    virtual void sourceFailed(SourceCheck& check) { (void)check; }
    // The run's decisions on the fetched manifest (Download, Action, refused names) and the
    // staging of the manifest for the install step.
    virtual void decide(SourceCheck& check) = 0;
    // The log branch is complete; current: nothing to fetch.
    virtual void sourceDone(SourceCheck& check, bool current) { (void)check, (void)current; }

    // The download step. A source's branch reached (folder native, empty when refused; the run
    // may clear it to fetch nothing there).
    virtual void folderReached(QString& folder) { (void)folder; }
    virtual void packageRequested(const QString& folder) { (void)folder; }
    // The work on a fetched package's bytes on the worker; none by default.
    virtual PackagePlacer::Prepare packagePreparation(const QString& filename) {
        (void)filename;
        return {};
    }
    // The same work for bytes not yet tested, running the archive test in its own read of the
    // package; none when the preparation reads nothing the test does.
    virtual PackagePlacer::TestingPrepare testingPackagePreparation(const QString& filename) {
        (void)filename;
        return {};
    }
    virtual void packageStaged(const PackagePlacer::Placed& placed) { (void)placed; }
    // A package that failed or was skipped (its node marked where that was due).
    virtual void packageFailed(TDCTreeNode* node) { (void)node; }
    virtual void packageSkipped(TDCTreeNode* node, Skip why) { (void)node, (void)why; }
    // Every package settled.
    virtual void downloadsDone() {}

    // The install step. Before it (staged writes finished), after the list took its final name.
    virtual void beforeInstall() {}
    virtual void listInstalled() {}
    // The sources to install (scratch may hold them); null: none.
    virtual const TQueltTree* sourcesToInstall(TQueltTree& scratch) = 0;
    // Packages first, the manifest that names them last.
    virtual void installSource(const TQueltTreeNode& source) = 0;
    // After every source (the Viewer's highlights).
    virtual void afterInstall() {}
};

class UpdateRun {
public:
    UpdateRun(const UpdateContext& context, const UpdateProfile& profile, UpdateRunPolicy& policy,
              const UpdateRunPolicy::Rules& rules, UpdateLogHost* host);
    virtual ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    TUpdateEngine& engine() { return *m_engine; }
    UpdateSettings* settings() const { return m_engine->context().settings; }
    // The run's log; the log window shows this tree.
    TQueltTree& log() { return m_log; }
    void setCheckpointObserver(std::function<void(const QString&)> observer) { m_observer = std::move(observer); }

    // Starts a new log: the root " Update started on " + start, image 7.
    void BeginLog(TDateTime start);
    // The end node: cancelled, failed (the run's result was false) or completed.
    void FinishLog(bool failed = false);
    // Saves the log into the application data folder's "Logs"; the path, empty on failure.
    QString SaveLog(QString* error = nullptr);

    bool cancelled() const { return m_engine->cancelled(); }
    void Cancel() { m_engine->Cancel(); }
    TDateTime startTime() const { return m_start; }
    // Counts of the last run.
    int packagesStaged() const { return m_staged; }
    int packagesRequested() const { return m_requested; }
    // Items of the log marked failed (packages, components, sources), top-level nodes aside.
    int failedItems() const;
    // Whether any node of the log is marked failed.
    bool anyFailureMark() const;

protected:
    // The run's folders, native, each with a trailing "/" (empty when unset).
    const QString& dataDir() const { return m_dataDir; }
    const QString& tempDir() const { return m_tempDir; }
    const QString& appDataDir() const { return m_appDataDir; }
    UpdateLogHost& logHost() { return *m_logHost; }

    // Start of a run: the engine's counters, the run's counts, an empty temporary folder.
    void beginRun();
    void checkpoint(const QString& point);
    TDCTreeNode* addLogChild(TDCTreeNode* parent, const QString& caption, const QString& action, int image);
    void selectLogNode(TDCTreeNode* node);
    void fileNumber(const QString& text) { m_logHost->setFileNumberText(text); }
    // A top-level node, selected, marked failed with the cause's error text.
    void addFailureRoot(const QString& caption, const QString& action, const QString& cause);
    // The merged data-source list could not be written here: a root node says so with the
    // system's message, and the run failed.
    void listNotStaged(const QString& systemMessage);
    // The top-level node of a run refused for want of an update location.
    TDCTreeNode* addNotConfiguredRoot();
    // The fetch of the list failed: a failure root unless the run was cancelled.
    void listNotFetched();
    // The server went away or does not answer: says so at the top level; true when it did.
    bool stoppedUnreachable();
    // A file of the run without a log node of its own (the information file) that was refused
    // here: a failure root with the cause.
    void componentRefused(const QString& caption, const QString& action);
    // The first node's status: the bytes the run transferred.
    void noteBytesTransferred();
    // A step of the information file under the first node, selected and collapsed, after a pause.
    TDCTreeNode* componentNode(const QString& caption, const QString& action, int image, const QString& status);
    // A component fetched into the temporary folder and moved over its final (native) path.
    bool fetchComponent(const QString& serverName, const QString& finalPath, ProgressSink* label);

    // The check of one subscribed source of the data-source list.
    void processSource(TDCTreeNode* sourceNode, TDCTreeNode* logRoot);
    // Every package the log lists, fetched and moved under its staged name.
    void downloadSelected();
    // The install step: the staged list, then every source.
    void installUpdatedFiles();

    TDateTime sourceStamp() const;

private:
    void finishPackage(const PackagePlacer::Placed& placed);
    // A package whose archive test failed on the placer's worker, fetched again with the test in
    // the fetch (its retries and log marks as ever) and placed here.
    PackagePlacer::Placed fetchAgainTested(const PackagePlacer::Placed& untested);

    UpdateRunPolicy& m_policy;
    UpdateRunPolicy::Rules m_rules;
    UpdateLogHost m_defaultHost;
    UpdateLogHost* m_logHost;
    std::unique_ptr<TUpdateEngine> m_engine;
    QString m_dataDir;
    QString m_tempDir;
    QString m_appDataDir;
    TQueltTree m_log;
    TDateTime m_start = 0;
    std::function<void(const QString&)> m_observer;
    int m_staged = 0;
    int m_requested = 0;
};

// The action texts of the information step's help archive and price list.
QString helpUpdateAction(const QString& installed, const QString& server, const QString& missingVersion);
QString priceListUpdateAction(qint32 installed, qint32 server);

} // namespace vx
