#pragma once
// The program-wide state of the Gateway, tray program or daemon: its folders, its settings key,
// the data-source list in memory and the run it drives, and the start-up steps that fill them.
// The tray window and the daemon each own one session; neither reaches past it.
#include "GatewayLegacyImport.h"
#include "GatewayRunner.h"
#include "GatewaySettings.h"

#include "common/MessageBoxes.h"
#include "common/VersionInfo.h"
#include "platform/WorkFolders.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vx::gateway {

extern const QString kGatewayCaption;     // "Quelt Varnex Gateway"
extern const QString kGatewayKeyName;     // the key name of the statistics identifier
extern const QString kErrorLogName;       // "Error Log.txt"
extern const QString kGatewayUpdaterName; // "TavroGatewayUpdater.exe"
extern const QString kDefaultLastUpdate;  // "40315"
extern const QString kDefaultUpdateTime;  // "0.333333333335759"
extern const QString kUserDataSection;    // "Stats\User Data"

// The verdict on the two folders: usable, or the box the desktop shows.
struct DirectoryCheck {
    bool usable = true;
    MsgType type = MsgType::Information;
    QString text; // empty when usable
};

// What the start-up steps found; every step runs whatever an earlier one found.
struct StartupReport {
    DirectoryCheck directories;
    bool catalogsLoaded = false;
    GatewayLegacyReport legacy;
    QStringList errors; // also in the error log
};

class GatewaySession {
public:
    // service: the daemon (no windows, no questions).
    explicit GatewaySession(bool service);
    ~GatewaySession();
    GatewaySession(const GatewaySession&) = delete;
    GatewaySession& operator=(const GatewaySession&) = delete;

    bool service() const { return m_service; }
    GatewaySettings& settings() { return m_settings; }
    TProjInfo& ProjInfo() { return m_projInfo; }

    // Native folders, trailing "/".
    QString programDir() const { return m_programDir; }
    QString appDataDir() const { return m_appDataDir; }
    QString dataDir() const { return m_dataDir; }
    QString stagingDir() const { return m_staging.path(); }
    QString helpDir() const { return m_help.path(); }
    // Tests and the demo run from a build folder: the program folder the session reports.
    void setProgramDir(const QString& folder);

    // The start-up steps, in order; each step's error goes to the error log and the next runs.
    StartupReport FormCreate();
    // Imports "Gateway.ini" and "Gateway.dat" of earlier versions from the machine's application
    // data folder.
    GatewayLegacyReport importLegacySettings();
    // Writes "Application Directory", reads the two folders and probes them.
    DirectoryCheck CheckDirectories();
    // The normalisation of the settings key done at every start.
    void NormaliseSettings(TDateTime today);
    // After the settings changed the folders: reads them again and, when the data folder moved,
    // makes a new run for it and loads its list (never during a run).
    void applyFolders();
    // Loads "Catalogs.dat" into the list; false when it could not.
    bool LoadCatalogs();
    // Loads it again when the file changed since the last load (another process saved it).
    bool ReloadCatalogsWhenChanged();

    // Changes the run's context before FormCreate makes the run (tests: servers, versions).
    void setContextHook(std::function<void(GatewayContext&)> hook) { m_contextHook = std::move(hook); }
    // Who lends the run its log window (the driver); set before FormCreate.
    void setRunHost(GatewayRunHost* host) { m_runHost = host; }
    // The run, its data-source list (`Catalogs`) and its log; exist after FormCreate.
    GatewayRunner* runner() { return m_runner.get(); }
    TQueltTree* Catalogs();
    GatewayContext context() const;
    // The key downloaded programs must be signed with (hex); empty: the built-in one.
    void setPublicKeyHex(const QString& key) { m_publicKeyHex = key; }
    QString publicKeyHex() const;

    // Appends an entry to "Error Log.txt" of the application data folder.
    void ExceptionMessage(const QString& message);

    // At exit: the work folders removed; the gateway updater of the data folder started when its
    // signature verifies. True when it was started.
    bool FormDestroy();

private:
    void deleteLeftUpdaters();

    bool m_service;
    GatewaySettings m_settings;
    TProjInfo m_projInfo;
    WorkFolder m_staging{QStringLiteral("Tavro Gateway")};
    WorkFolder m_help{QStringLiteral("Tavro Gateway HF")};
    QString m_programDir, m_appDataDir, m_dataDir;
    QString m_publicKeyHex;
    GatewayRunHost* m_runHost = nullptr;
    std::function<void(GatewayContext&)> m_contextHook;
    std::unique_ptr<GatewayRunner> m_runner;
    QDateTime m_catalogsStamp;
    qint64 m_catalogsSize = -1;
    bool m_destroyed = false;
};

// The error log: header, empty line, the newest 100 entries ("mm-dd-yyyy hh:nn:ss am/pm", three
// blanks, the message), an empty line. Written under a lock file and replaced in one rename, so
// the tray program and the daemon may both write it.
bool AppendErrorLog(const QString& appDataDir, const QString& message, TDateTime when);

// "Stats\User Data" "Send Notifications" for the mail settings.
QString SendNotificationsText(const UpdateSettings& settings);

// The gateway updater left in the data folder: its path when it and its ".sig" verify.
QString VerifiedGatewayUpdater(const QString& dataDir, const QString& publicKeyHex);
// Starts it detached with the single argument "-" + the program folder (no shell); the execute
// bit is set only after the check.
bool StartGatewayUpdater(const QString& path, const QString& programDir);

} // namespace vx::gateway
