#pragma once
// The Gateway's update run without a window: the data-source list merge, the information step
// with the updaters, help, price list and dictionary, the mirror of every subscribed source, its
// statistics, and the install step. Viewers copy from the data folder while a run goes on, so
// every file under its final name is whole at all times: downloads land in the private staging
// folder or under "~" names and take their final names by one rename over the old file,
// packages before the manifest that names them.
#include "PackageComments.h"
#include "catalog/QueltTree.h"
#include "platform/PlainZip.h"
#include "update/UpdateEngine.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vx {
class StagedTreeWrites;
}

namespace vx::gateway {

// What the tray shell and the log window lend the run and its driver; every member has a safe
// default, so the daemon and the command-line driver run without one.
class GatewayRunHost {
public:
    virtual ~GatewayRunHost() = default;
    // The desktop opens the settings when the location is empty (the run is refused when it is
    // still empty afterwards).
    virtual void locationMissing() {}
    // After the end nodes, before the log is saved (mail, menus, tray).
    virtual void beforeLogSave() {}
    // After the install step (balloons, the "&Log Files" menu, the updater's restart).
    virtual void afterInstall() {}
    // The log window: its status label, its bar, "Downloading", the recount and the selection.
    virtual ProgressSink* logStatus() { return nullptr; }
    virtual ProgressSink* logProgress() { return nullptr; }
    virtual void setDownloadingText(const QString& text) { (void)text; }
    virtual void logRecount(int updatedFiles) { (void)updatedFiles; }
    virtual void logNodeSelected(TDCTreeNode* node) { (void)node; }
    virtual bool logVisible() const { return false; }
};

struct GatewayContext {
    // dataSourcesDir: the data folder; tempDir: the staging folder; appDataDir: where "Logs" lives;
    // updateBaseUrl: the default of "Update" "Internet Path"; settings: the Gateway's key.
    UpdateContext engine;
    QString statsUrl;            // the statistics script; empty: from the build setting
    QString updaterPublicKeyHex; // the key updaters must be signed with; empty: the built-in one
    bool service = true;         // the daemon: no settings window for a missing location
};

// Named points reported to the checkpoint observer, besides the engine's "download-start" and
// "download-end".
extern const QString kGatewayStaged;      // a package moved to its staged name
extern const QString kGatewayComponent;   // a component (updater, help, prices, information) placed
extern const QString kGatewayInstall;     // before the install step
extern const QString kGatewayInstallMove; // after each rename of the install step
extern const QString kGatewayLogSaved;    // after the log was saved

class GatewayUpdateRun {
public:
    GatewayUpdateRun(const GatewayContext& context, GatewayRunHost* host = nullptr);
    ~GatewayUpdateRun();
    GatewayUpdateRun(const GatewayUpdateRun&) = delete;
    GatewayUpdateRun& operator=(const GatewayUpdateRun&) = delete;

    TUpdateEngine& engine() { return *m_engine; }
    const GatewayContext& context() const { return m_context; }
    UpdateSettings* settings() const { return m_context.engine.settings; }
    TQueltTree& log() { return m_log; }
    // The data-source list in memory (`Catalogs`): loaded at start-up and by the settings.
    TQueltTree& catalogs() { return m_catalogs; }
    bool LoadCatalogs();
    void setCheckpointObserver(std::function<void(const QString&)> observer) { m_observer = std::move(observer); }

    // A new log: the root " Update started on " + start, image 7.
    void BeginLog(TDateTime start);
    TDateTime startTime() const { return m_start; }
    // One run; false when it failed (see failed()). A cancel alone is no failure.
    bool RunGatewayUpdate();
    void ConfigureGatewayProxy();
    // True when the server's list of data sources differs from the installed one.
    bool UpdateGatewayCatalogList();
    // True when a new gateway updater was fetched.
    bool ProcessGatewayInfoFile();
    void UpdateGatewayCatalogs();
    // A subscribed source's manifest straight into its folder (the settings, for a new source).
    bool GatewayFetchCatalogManifest(const QString& localFolder);
    // The install step: staged files take their final names.
    void FinalizeData();
    // Forwards the statistics files Viewers left in "Clients" (after the install step, which never
    // waits for them); the names forwarded.
    QStringList ForwardClientStatistics();
    // The end node: cancelled or completed.
    void FinishLog();
    // Saves the log into the application data folder's "Logs"; the path, empty on failure.
    QString SaveLog(QString* error = nullptr);

    // The driver's "Configuration Problem", carried into the information file the run installs.
    // "Update" "Max Log Files".
    int maxLogFiles() const;

    void setConfigurationProblem(std::optional<bool> problem) { m_configurationProblem = problem; }

    bool cancelled() const { return m_engine->cancelled(); }
    void Cancel() { m_engine->Cancel(); }
    bool failed() const { return m_failed; }
    int packagesRequested() const { return m_requested; }
    int packagesStaged() const { return m_staged; }
    // Time spent adding index members: the install step's work, done as each package arrives (on
    // a worker, while the next package is in transfer).
    double indexMilliseconds() const { return double(m_indexNs.load()) / 1e6; }

private:
    struct WriteBack;
    void processSource(TDCTreeNode* source, TDCTreeNode* logRoot);
    void downloadSelected();
    // The manifest the first pass staged at path, from memory once its file is written.
    bool loadStagedManifest(TQueltTree& manifest, const QString& path);
    void writeBack(TQueltTree& manifest, const QString& folder, const TDCTreeNode* logNode);
    bool fetchComponent(const QString& serverName, const QString& finalPath, ProgressSink* label);
    bool fetchSignedProgram(const QString& serverName, const QString& finalPath);
    void installSource(const QString& filename, const QString& recordId);
    // Adds the plain text of the package's HTML member as its ".idx" member (unless it has one);
    // comment receives the package's archive comment.
    bool addIndexMember(QByteArray& package, const QString& packageName, QString* comment);
    // addIndexMember, timed; safe on the staging worker (it touches nothing else of the run).
    bool indexPackage(QByteArray& package, const QString& packageName, QString* comment);
    TDCTreeNode* addLogChild(TDCTreeNode* parent, const QString& caption, const QString& action, int image);
    TDCTreeNode* componentNode(const QString& caption, const QString& action, int image);
    void selectLogNode(TDCTreeNode* node);
    void checkpoint(const QString& point);
    void failWhenNotCancelled();
    QString stagingFile(const QString& name) const;
    QString statsUrl() const;

    GatewayContext m_context;
    GatewayRunHost m_defaultHost;
    GatewayRunHost* m_host;
    std::unique_ptr<TUpdateEngine> m_engine;
    TQueltTree m_log;
    TQueltTree m_catalogs;
    TDateTime m_start = 0;
    std::function<void(const QString&)> m_observer;
    std::optional<bool> m_configurationProblem;
    bool m_failed = false;
    int m_requested = 0;
    int m_staged = 0;
    std::atomic<qint64> m_indexNs = 0;
    ZipStamp m_indexStamp; // the index members' time: the run's start
    PackageComments m_comments;
    std::unique_ptr<StagedTreeWrites> m_stagedWrites;
    std::unique_ptr<THttpClient> m_statsClient; // the statistics' own client
    bool m_statsUnreachable = false;            // the gateway's upload reached no server
};

// The final name of an installed package in the folder of source recordId: its base name upper
// case when the id read as a number is above 6, else lower case, and ".KV"; nothing when the id
// is no number.
std::optional<QString> normalisedPackageName(const QString& fileName, const QString& recordId);

} // namespace vx::gateway
