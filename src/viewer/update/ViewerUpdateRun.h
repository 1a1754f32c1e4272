#pragma once
// The Viewer's update run without its windows: the data-source list merge, the information step,
// the manifests and packages of the subscribed sources, the install step and the highlights.
// Every file it fetches is staged under a "~" name or in the private work folder and takes its
// final name by a rename over the old file, packages before the manifest that names them, so a
// run killed at any point leaves whole files behind and the next run finishes the work.
// The main window is reached only through UpdateRunHost; with the default host the run works
// headless (tests, the command-line driver).
#include "catalog/QueltTree.h"
#include "update/UpdateEngine.h"
#include "update/UpdateRunFiles.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace vx {
class StagedTreeWrites;
}

namespace vx::viewer {

class WritebackStarter;

// What the main window lends the run; every member has a safe default.
class UpdateRunHost {
public:
    virtual ~UpdateRunHost() = default;
    // The data-source list and the catalogue of the selected source.
    virtual QString selectedSourceRecordId() const { return QString(); }
    virtual void reloadDataSourceList(const QString& reselectRecordId) { (void)reselectRecordId; }
    // Reopen flag of the install step: false when the selected item is a document, not the first
    // node, whose package exists.
    virtual bool selectedItemNeedsReopen(const QString& sourceFolder) const {
        (void)sourceFolder;
        return true;
    }
    // Replaces the shown catalogue by the installed manifest, selects the item again, removes the
    // unsubscribed nodes and reopens the page when needed.
    virtual void reloadCatalogue(const QString& manifestPath, bool reopen) {
        (void)manifestPath;
        (void)reopen;
    }
    virtual void closeHelpWindow() {}
    virtual void setMainWindowBusy(bool busy) { (void)busy; }
    // The status panel above the tree and the main progress bar.
    virtual void setFileNumberText(const QString& text) { (void)text; }
    virtual ProgressSink* mainProgress() { return nullptr; }
    // The log window: status label, its bar, the "Downloading" label, the recount and selection.
    virtual ProgressSink* logStatus() { return nullptr; }
    virtual ProgressSink* logProgress() { return nullptr; }
    virtual void setDownloadingText(const QString& text) { (void)text; }
    virtual void logRecount(int updatedFiles) { (void)updatedFiles; }
    virtual void logNodeSelected(TDCTreeNode* node) { (void)node; }
    virtual void logNodeReached(TDCTreeNode* node) { (void)node; }
    virtual bool logVisible() const { return false; }
    // The share copy of the statistics failed: true for "Ignore".
    virtual bool askIgnoreStatsWarning() { return false; }
};

struct ViewerUpdateContext {
    UpdateContext engine;         // folders, base URL, settings, own version
    bool networkData = false;     // FNetworkData: the data sources lie on the network
    QString statsUrl;             // the statistics script; empty: from the build setting
    QString updaterPublicKeyHex;  // the key an updater must be signed with; empty: the built-in one
    int maxLogFilesFallback = 10; // "Max Log Files" when not set
};

// The run's named points, reported to the checkpoint observer (after "download-start" and
// "download-end" of the engine).
extern const QString kCheckpointStaged;      // a fetched file moved to its staged or final name
extern const QString kCheckpointInstall;     // before the install step
extern const QString kCheckpointInstallMove; // after each rename of the install step
extern const QString kCheckpointLogSaved;    // after the log was saved

class ViewerUpdateRun {
public:
    ViewerUpdateRun(const ViewerUpdateContext& context, UpdateRunHost* host = nullptr);
    ~ViewerUpdateRun();
    ViewerUpdateRun(const ViewerUpdateRun&) = delete;
    ViewerUpdateRun& operator=(const ViewerUpdateRun&) = delete;

    TUpdateEngine& engine() { return *m_engine; }
    const ViewerUpdateContext& context() const { return m_context; }
    UpdateSettings* settings() const { return m_context.engine.settings; }
    // The run's log; the log window shows this tree.
    TQueltTree& log() { return m_log; }
    void setCheckpointObserver(std::function<void(const QString&)> observer);

    // Starts a new log: the root " Update started on " + start, image 7.
    void BeginLog(TDateTime start);
    // One run; false when an error ended it early.
    bool RunUpdate();
    // The data-source list; true when a data source or group was added.
    bool UpdateCatalogList();
    // The information step; true when a new updater program was fetched.
    bool ProcessInfoFile();
    void UpdateSubscribedSources();
    // The file part of the install step (renames, write-backs, package removal of the shown source).
    void InstallUpdatedFiles();
    void RecordUpdatedHighlights();
    // The end nodes of a run: cancelled or completed.
    void FinishLog();
    // Saves the log into the application data folder; the path, empty on failure.
    QString SaveLog(QString* error = nullptr);

    bool cancelled() const { return m_engine->cancelled(); }
    void Cancel() { m_engine->Cancel(); }
    TDateTime startTime() const { return m_start; }
    // Counts of the last run.
    int packagesStaged() const { return m_staged; }
    int packagesRequested() const { return m_requested; }

    // Removes staged files a killed run left ("Catalogs.~dat", "Catalog.~man", "*.~KV").
    void RemoveStagedLeftovers();

private:
    struct SourceStep;
    struct SourceManifests;
    struct InstalledRead;
    class InstalledReader;
    // The installed manifest of a source folder and the times of the packages it names.
    static std::unique_ptr<InstalledRead> readInstalled(const QString& folder);
    // Reads the subscribed sources of the installed list on a worker while the run fetches.
    void startInstalledReads();
    void processSource(TDCTreeNode* source, TDCTreeNode* logRoot);
    // Waits for the staged manifests still being written and keeps their keys.
    void finishStagedWrites();
    void downloadSelected(TQueltTree& list);
    // Stages the data-source list as "Catalogs.~dat" for the install step.
    void stageList(TQueltTree& list);
    bool fetchComponent(const QString& serverName, const QString& finalPath, ProgressSink* label);
    bool fetchUpdater(const QString& serverName);
    void installSource(const QString& folder, bool selected, const QString& selectedId);
    void removeUnsubscribedPackages(const QString& folder, const QString& manifestPath);
    SourceManifests* manifestsOf(const QString& folder) const;
    const TQueltTree* knownManifest(const QString& folder, const QString& path) const;
    void addRootNode(const QString& caption, const QString& action, int image);
    // A root node marked failed with the cause's error text.
    void addFailureRoot(const QString& caption, const QString& action, const QString& cause);
    TDCTreeNode* addLogChild(TDCTreeNode* parent, const QString& caption, const QString& action, int image);
    void selectLogNode(TDCTreeNode* node);
    void fileNumber(const QString& text);
    void checkpoint(const QString& point);
    int maxLogFiles() const;
    QString publicKeyHex() const;

    ViewerUpdateContext m_context;
    UpdateRunHost m_defaultHost;
    UpdateRunHost* m_host;
    std::unique_ptr<TUpdateEngine> m_engine;
    TQueltTree m_log;
    TDateTime m_start = 0;
    std::function<void(const QString&)> m_observer;
    int m_staged = 0;
    int m_requested = 0;
    // The manifests each source's check read and wrote, by source folder, for the install step
    // and the highlights; used only while the files are still those (see FileKey).
    std::map<QString, std::unique_ptr<SourceManifests>> m_manifests;
    std::unique_ptr<InstalledReader> m_installedReader;
    std::unique_ptr<WritebackStarter> m_writeback;
    std::unique_ptr<StagedTreeWrites> m_stagedWriter;
    QSet<QString> m_stagedWrites;   // the staged manifests given to m_stagedWriter, by path
    QSet<QString> m_packageFolders; // the source folders packages were requested into, by path
    QByteArray m_mergedList;        // the list step's merged list as a tree stream
    bool m_listFailed = false;      // the list step fetched no list
};

using vx::countUpdatedFiles;
using vx::indexByRecordId;
using vx::sourceFolderName;
using vx::stagedPackageName;

} // namespace vx::viewer
