#pragma once
// The installer wizard without its window: nine pages, their defaults, navigation and checks, the
// data-source tree and the space figures. The window shows this state and forwards its events
// here by the handler names; unattended runs and tests drive it directly. Everything it asks or
// shows goes through an InstallerHost.
#include "InstallConfig.h"
#include "SetupFolders.h"

#include "catalog/QueltTree.h"
#include "common/MessageBoxes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vx::setup {

class InstallerPayload;

enum class Product { Client, Gateway };

enum Page : int {
    pgWelcome = 0,
    pgLicense,
    pgInstallType,
    pgDataRetrievalLocation,
    pgOptions,
    pgLocation,
    pgShortcuts,
    pgInstalling,
    pgFinished,
    kPageCount
};
// "Welcome", "License", ... (the names the pages are switched by).
QString pageName(int page);

// Build constants the installer carries.
inline constexpr char kHelpVersion[] = "7.40.2.5";
constexpr int kPriceListVersion = 775;
inline constexpr char kProductCaption[] = "Quelt Varnex";
inline constexpr char kGatewayCaption[] = "Quelt Varnex Gateway";

// What the installer asks and shows. Safe defaults: no window, every box answered with its
// default button, waits skipped.
class InstallerHost {
public:
    virtual ~InstallerHost() = default;
    virtual int message(const QString& text, MsgType type, int buttons, int defaultButton) {
        (void)text, (void)type, (void)buttons;
        return defaultButton;
    }
    virtual void wait(int ms) { (void)ms; }
    // The model changed what the window shows (page, buttons, texts, ticks).
    virtual void stateChanged() {}
    // A control gets the keyboard focus ("Next", "License", "Viewer", "AlternateFolder", ...).
    virtual void focus(const QString& control) { (void)control; }
    virtual void setProgress(int position, int maximum) { (void)position, (void)maximum; }
    virtual void closeWindow() {}
};

// A source's subscription dialog: edits the work file (the source's manifest) and the source
// node's retired-products choice; true on OK.
using ConfigureSource = std::function<bool(const QString& workFile, TQueltTreeNode& source)>;

struct InstallerContext {
    QString installerFile; // the running installer (native); its folder holds "Install.cfg"
    QString workFolder;    // the private "Tavro" work folder (native, trailing "/")
    const InstallerPayload* payload = nullptr;
    QString productVersion = QStringLiteral("7.40");  // of the version block
    QString fileVersion = QStringLiteral("7.40.2.5"); // of the version block
    QString publicKeyHex;                             // programs must be signed with it; empty: the built-in key
    std::optional<InstallConfig> config;              // present: the run is unattended
    SpaceProbe spaceProbe = probeFileSystem;
    ConfigureSource configureSource; // empty: the sources keep their default ticks
};

struct SourceState {
    int index = 0; // node index in the tree
    QString resource, workFile, dataFolder;
};

class InstallerModel {
public:
    InstallerModel(InstallerContext context, InstallerHost* host);
    ~InstallerModel();
    InstallerModel(const InstallerModel&) = delete;
    InstallerModel& operator=(const InstallerModel&) = delete;

    const InstallerContext& context() const { return m_context; }
    InstallerHost& host() { return *m_host; }
    bool unattended() const { return m_context.config.has_value(); }
    QString installerFolder() const;

    void FormCreate();

    // Navigation.
    int page() const { return m_page; }
    void setPage(int page); // runs the page entry rules
    void btnNextClick() { GoToNextPage(); }
    void GoToNextPage();
    void btnBackClick();
    // Cancel (or Close); true when the window is to close.
    bool btnCancelClick();

    // Page "License".
    void rdoAcceptClick();
    void rdoDoNotAcceptClick();
    // Page "InstallType".
    void rdoViewerClick();
    void rdoGatewayClick();
    void SilentInstallCBClick(bool ticked);
    void edtPathEnter(QString& path) const { path = ExpandPathPlaceholders(path); }
    static QString edtPathExit(const QString& path);
    // Page "DataRetrievalLocation".
    void rdoInternetClick();
    void rdoAlternateClick();
    void editAlternateStorageLocationChange(const QString& text);
    void editAlternateStorageLocationExit();
    // Page "Options".
    TQueltTree& Catalogs() { return *m_catalogs; }
    QList<SourceState> sources() const;
    const TQueltTree& Catalogs() const { return *m_catalogs; }
    int selectedNode() const { return m_selected; }
    void CatalogsChange(int index);
    // A click on a node's check box.
    void CatalogsMouseDown(int index);
    void CatalogsCheckClick(int index, bool ticked);
    void btnModifyClick();
    void UpdateSpaceRequirements();
    qint64 dataNeed() const;
    // The three targets as the page shows them (program, application data, data).
    QList<SpaceNeed> spaceNeeds() const { return m_space; }
    bool spaceEnough() const;

    // The folders as expanded paths (system form, trailing "\").
    QString programFolder() const;
    QString appDataFolder() const;
    QString dataFolder() const;
    // The installed program's file (native).
    QString programFile() const;
    QString productCaption() const;

    // The log of an unattended run.
    void log(const QString& line) { m_log << line; }
    // A message box's text as one log line (an unattended run shows no box).
    // The same message again right after itself (every tick of a source repeats the space
    // warning) is logged once.
    void logMessage(const QString& text) {
        const QString line = QStringLiteral("  ") + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        if (m_log.isEmpty() || m_log.last() != line)
            log(line);
    }
    QStringList logLines() const { return m_log; }
    // An unattended run ran into something that stops it.
    bool stopped() const { return m_stopped; }
    void stop() { m_stopped = true; }

    // Shown state.
    bool licenseAccepted = false;
    Product product = Product::Client;
    QString installPath, appDataPath, dataPath; // as shown (placeholders kept)
    bool silentInstall = false;
    bool silentPanelVisible = true;
    QString silentFolder;
    bool internet = true;
    bool autoConfigure = true;
    QString proxyServer;
    QString proxyPort;
    QString alternateFolder;
    bool alternateEnabled = false;
    QString location;
    bool startMenu = true, desktop = true, quickLaunch = true;
    bool launchChecked = true;
    bool launchVisible = true;
    bool noDataNoteVisible = true;
    bool configureEnabled = false;
    bool nextEnabled = true, nextVisible = true, backEnabled = false;
    bool buttonsOutOfSight = false;
    QString nextCaption = QStringLiteral("&Next");
    QString cancelCaption = QStringLiteral("&Cancel");
    QString heading = QStringLiteral("Installing Files");
    QString subHeading = QStringLiteral("Click Cancel to stop the install and exit.");
    QString copyingLine = QStringLiteral("Copying Files");
    QString fileLine = QStringLiteral("Please Wait...");
    QString processLine = QStringLiteral("Preparing to Install");
    QString productVersionLabel;
    QString launchCaption() const;

    // The run.
    bool cancelFlag = false;
    bool installed = false; // the installation reached its end
    bool packaging = false; // the silent-install folder's data packages are being written

    // The initial silent-install folder: the desktop + "\Quelt Varnex Silent Install Files\".
    static QString defaultSilentFolder();
    static QString defaultInstallPath(Product product);
    static QString defaultAppDataPath(Product product);
    static QString defaultDataPath(Product product);
    static qint64 programNeed(Product product);
    static qint64 appDataNeed(Product product);

private:
    void UpdateWizardButtons();
    void nbMainPageChanged();
    void setDefaultPaths();
    bool alternateHoldsList() const;
    bool prepareWorkFile(const SourceState& source);
    void changed() { m_host->stateChanged(); }

    InstallerContext m_context;
    InstallerHost* m_host;
    std::unique_ptr<InstallerHost> m_ownHost;
    std::unique_ptr<TQueltTree> m_catalogs;
    int m_page = pgWelcome;
    int m_selected = -1;
    QList<SpaceNeed> m_space;
    bool m_spaceWarned = false;
    QStringList m_log;
    bool m_stopped = false;
};

} // namespace vx::setup
