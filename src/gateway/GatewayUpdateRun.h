#pragma once
// The Gateway's update run without a window: the data-source list merge, the information step
// with the updaters, help, price list and dictionary, the mirror of every subscribed source, its
// statistics, and the install step. Viewers copy from the data folder while a run goes on, so
// every file under its final name is whole at all times: downloads land in the private staging
// folder or under "~" names and take their final names by one rename over the old file,
// packages before the manifest that names them.
#include "PackageComments.h"
#include "PackageNames.h"
#include "catalog/QueltTree.h"
#include "platform/PlainZip.h"
#include "update/UpdateEngine.h"
#include "update/UpdateRun.h"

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
class GatewayRunHost : public UpdateLogHost {
public:
    // The desktop opens the settings when the location is empty (the run is refused when it is
    // still empty afterwards).
    virtual void locationMissing() {}
    // After the end nodes, before the log is saved (mail, menus, tray).
    virtual void beforeLogSave() {}
    // After the install step (balloons, the "&Log Files" menu, the updater's restart).
    virtual void afterInstall() {}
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
extern const QString& kGatewayStaged;      // a package moved to its staged name
extern const QString kGatewayComponent;    // a component (updater, help, prices, information) placed
extern const QString& kGatewayInstall;     // before the install step
extern const QString& kGatewayInstallMove; // after each rename of the install step
extern const QString& kGatewayLogSaved;    // after the log was saved

class GatewayUpdateRun : public UpdateRun, private UpdateRunPolicy {
public:
    GatewayUpdateRun(const GatewayContext& context, GatewayRunHost* host = nullptr);
    ~GatewayUpdateRun() override;

    const GatewayContext& context() const { return m_context; }
    // The data-source list in memory (`Catalogs`): loaded at start-up and by the settings.
    TQueltTree& catalogs() { return m_catalogs; }
    bool LoadCatalogs();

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

    // "Update" "Max Log Files".
    int maxLogFiles() const;
    // The driver's "Configuration Problem", carried into the information file the run installs.
    void setConfigurationProblem(std::optional<bool> problem) { m_configurationProblem = problem; }

    bool failed() const { return m_failed; }
    // Time spent adding index members: the install step's work, done as each package arrives (on
    // a worker, while the next package is in transfer).
    double indexMilliseconds() const { return double(m_indexNs.load()) / 1e6; }

private:
    struct WriteBack;
    // The policy of the shared steps: the downloads (each package indexed on the worker, one that
    // fails or is skipped written back into its staged manifest), the check of a source, the
    // install step.
    void folderReached(QString& folder) override;
    PackagePlacer::Prepare packagePreparation(const QString& filename) override;
    PackagePlacer::TestingPrepare testingPackagePreparation(const QString& filename) override;
    void packageStaged(const PackagePlacer::Placed& placed) override;
    void packageFailed(TDCTreeNode* node) override;
    void packageSkipped(TDCTreeNode* node, Skip why) override;
    void downloadsDone() override;
    TQueltTree& beginSource(SourceCheck& check) override;
    void sourceRefused(SourceCheck& check) override;
    void sourceFailed(SourceCheck& check) override;
    void decide(SourceCheck& check) override;
    void beforeInstall() override;
    const TQueltTree* sourcesToInstall(TQueltTree& scratch) override;
    void installSource(const TQueltTreeNode& source) override;

    // The manifest the first pass staged at path, from memory once its file is written.
    bool loadStagedManifest(TQueltTree& manifest, const QString& path);
    void writeBack(const TDCTreeNode* logNode);
    // The staged manifest of the folder being downloaded, saved when an entry was written back.
    void saveWrittenBack();
    // The information step's signed programs (GatewayInfoStep.cpp).
    bool fetchSignedProgram(const QString& serverName, const QString& finalPath);
    // The package's index member added (see PackageIndex.h), timed; safe on the staging worker
    // (it touches nothing else of the run).
    // tested: whether the bytes passed the archive test already; else it runs here (nothing when
    // they fail it).
    std::optional<bool> indexPackage(QByteArray& package, const QString& packageName, QString* comment, bool tested);
    void failWhenNotCancelled();
    QString statsUrl() const;

    GatewayContext m_context;
    GatewayRunHost m_defaultHost;
    GatewayRunHost* m_host;
    TQueltTree m_catalogs;
    std::unique_ptr<TQueltTree> m_fresh; // the manifest of the source being checked
    std::optional<bool> m_configurationProblem;
    bool m_failed = false;
    std::atomic<qint64> m_indexNs = 0;
    ZipStamp m_indexStamp; // the index members' time: the run's start
    PackageComments m_comments;
    std::unique_ptr<StagedTreeWrites> m_stagedWrites;
    std::unique_ptr<THttpClient> m_statsClient; // the statistics' own client
    bool m_statsUnreachable = false;            // the gateway's upload reached no server
    // The download step's staged manifest of the folder being downloaded and whether an entry
    // was written back into it.
    QString m_downloadFolder;
    TQueltTree m_downloadManifest;
    bool m_writtenBack = false;
};

} // namespace vx::gateway
