#pragma once
// The Viewer's update run without its windows: the data-source list merge, the information step,
// the manifests and packages of the subscribed sources, the install step and the highlights.
// Every file it fetches is staged under a "~" name or in the private work folder and takes its
// final name by a rename over the old file, packages before the manifest that names them, so a
// run killed at any point leaves whole files behind and the next run finishes the work.
// The main window is reached only through UpdateRunHost; with the default host the run works
// headless (tests, the command-line driver).
#include "catalog/QueltTree.h"
#include "update/InstalledManifests.h"
#include "update/UpdateEngine.h"
#include "update/UpdateRun.h"
#include "update/UpdateRunFiles.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <map>
#include <memory>

namespace vx {
class StagedTreeWrites;
}

namespace vx::viewer {

Q_DECLARE_LOGGING_CATEGORY(lcRun) // "vx.update.run"

class WritebackStarter;

// The main window's own parts are off while one lives.
class MainWindowBusyScope {
public:
    virtual ~MainWindowBusyScope() = default;
};

// What the main window lends the run besides the log window; every member has a safe default.
class UpdateRunHost : public UpdateLogHost {
public:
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
    // Held from reading the sources to install until they are placed.
    virtual std::unique_ptr<MainWindowBusyScope> mainWindowBusy() { return nullptr; }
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

// The run's named points (see UpdateRun.h); after a component too, "staged".
inline const QString& kCheckpointStaged = kRunStaged;
inline const QString& kCheckpointInstall = kRunInstall;
inline const QString& kCheckpointInstallMove = kRunInstallMove;
inline const QString& kCheckpointLogSaved = kRunLogSaved;

class ViewerUpdateRun : public UpdateRun, private UpdateRunPolicy {
public:
    ViewerUpdateRun(const ViewerUpdateContext& context, UpdateRunHost* host = nullptr);
    ~ViewerUpdateRun() override;

    const ViewerUpdateContext& context() const { return m_context; }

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

    // Removes staged files a killed run left ("Catalogs.~dat", "Catalog.~man", "*.~KV").
    void RemoveStagedLeftovers();

private:
    struct SourceManifests;
    // The policy of the shared steps.
    TQueltTree& beginSource(SourceCheck& check) override;
    void sourceRefused(SourceCheck& check) override;
    void sourceFailed(SourceCheck& check) override;
    void decide(SourceCheck& check) override;
    void sourceDone(SourceCheck& check, bool current) override;
    void packageRequested(const QString& folder) override;
    void packageStaged(const PackagePlacer::Placed& placed) override;
    void downloadsDone() override;
    void beforeInstall() override;
    void listInstalled() override;
    const TQueltTree* sourcesToInstall(TQueltTree& scratch) override;
    void installSource(const TQueltTreeNode& source) override;
    void afterInstall() override;

    // Reads the subscribed sources of the installed list on a worker while the run fetches.
    void startInstalledReads();
    // Waits for the staged manifests still being written and keeps their keys.
    void finishStagedWrites();
    // Stages the data-source list as "Catalogs.~dat" for the install step.
    void stageList(TQueltTree& list);
    // The information step's updater (ViewerInfoStep.cpp).
    bool fetchUpdater(const QString& serverName);
    void removeUnsubscribedPackages(const QString& folder, const QString& manifestPath);
    SourceManifests* manifestsOf(const QString& folder) const;
    const TQueltTree* knownManifest(const QString& folder, const QString& path) const;
    int maxLogFiles() const;

    ViewerUpdateContext m_context;
    UpdateRunHost m_defaultHost;
    UpdateRunHost* m_host;
    // The manifests each source's check read and wrote, by source folder, for the install step
    // and the highlights; used only while the files are still those (see FileKey).
    std::map<QString, std::unique_ptr<SourceManifests>> m_manifests;
    std::unique_ptr<SourceManifests> m_checking; // of the source being checked
    std::unique_ptr<InstalledManifestReader> m_installedReader;
    std::future<std::unique_ptr<InstalledManifest>> m_installedRead; // of the source being checked
    std::unique_ptr<WritebackStarter> m_writeback;
    std::unique_ptr<MainWindowBusyScope> m_busy; // while the sources are installed
    std::unique_ptr<StagedTreeWrites> m_stagedWriter;
    QSet<QString> m_stagedWrites;   // the staged manifests given to m_stagedWriter, by path
    QSet<QString> m_packageFolders; // the source folders packages were requested into, by path
    QByteArray m_mergedList;        // the list step's merged list as a tree stream
    bool m_listFailed = false;      // the list step fetched no list
    QString m_selectedId;           // the shown source during the install step
};

using vx::countUpdatedFiles;
using vx::indexByRecordId;
using vx::sourceFolderName;
using vx::stagedPackageName;

} // namespace vx::viewer
