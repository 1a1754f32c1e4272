/*
 * Holds the Gateway's program-wide state and its start-up and exit steps. FormCreate runs the
 * start-up steps in a fixed order: work folders, version, legacy import, directory check, settings
 * normalisation, the Logs folder, the runner, the catalog list and leftover updaters. runStep
 * wraps each step, so a thrown std::exception lands in the report and the error log and the next
 * step still runs. context() builds each GatewayRunner from the session's folders and settings,
 * and applyFolders rebuilds the runner when a folder moves. FormDestroy removes the work folders
 * and starts a verified updater; the destructor removes the folders only when FormDestroy did not
 * run.
 */
#include "GatewaySession.h"

#include "gateway/Log.h"

#include "BuildSettings.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/SpecialFolders.h"
#include "update/UpdateRunFiles.h"
#include "update/UpdateSettingNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

#include <exception>

namespace vx::gateway {

const QString kGatewayCaption = QStringLiteral("Quelt Varnex Gateway");
const QString kGatewayKeyName = QStringLiteral("Quelt Varnex Gateway");
const QString kErrorLogName = QStringLiteral("Error Log.txt");
const QString kGatewayUpdaterName = QStringLiteral("TavroGatewayUpdater.exe");
const QString kDefaultLastUpdate = QStringLiteral("40315");
const QString kDefaultUpdateTime = QStringLiteral("0.333333333335759");
const QString kUserDataSection = QStringLiteral("Stats\\User Data");

namespace {

const QString kApplication = QStringLiteral("Application");
const QString kErrorLogHeader = QStringLiteral("Last 100 errors that have occurred.");
constexpr int kMaxErrorLogLines = 103; // header, empty line, 100 entries, empty line

QString folderSetting(const GatewaySettings& settings, const QString& name) {
    // Folders are read from the root section. An empty value stays empty rather than being made
    // native, so folderExists rejects it.
    const QString value = settings.readString(QString(), name, QString());
    return value.isEmpty() ? QString() : toNativeFolder(value);
}

bool folderExists(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// An empty "Tavro.DAT" written and removed again: the folder takes files from this account.
bool probeFolder(const QString& folder) {
    const QString probe = folder + QStringLiteral("Tavro.DAT");
    QFile file(probe);
    // NewOnly fails when a Tavro.DAT is already there, so a leftover file makes the folder
    // unusable rather than being overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    // The probe passes only when the file can also be removed again.
    return QFile::remove(probe);
}

QStringList splitLines(const QByteArray& bytes) {
    QString text = fromCp1252(bytes);
    // CR LF is reduced to LF before splitting, so files with either line ending split the same
    // way.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line break that ends the last line
    return lines;
}

// Runs one start-up step. Only std::exception is caught; its text goes to the report and the error
// log, and control returns to the caller for the next step.
template <typename Step> void runStep(GatewaySession& session, StartupReport& report, Step step) {
    try {
        step();
    } catch (const std::exception& ex) {
        const QString text = QString::fromLocal8Bit(ex.what());
        report.errors.append(text);
        session.ExceptionMessage(text);
    }
}

// Where earlier versions kept everything, and the folder before the settings name another.
QString machineAppDataDir() {
    return toNativeFolder(specialFolderPath(SpecialFolder::CommonAppData)) + QStringLiteral("Quelt Varnex Gateway/");
}

} // namespace

bool AppendErrorLog(const QString& appDataDir, const QString& message, TDateTime when) {
    // Without a folder, nothing is written.
    if (appDataDir.isEmpty())
        return false;
    const QString folder = toNativeFolder(appDataDir);
    QDir().mkpath(folder);
    QLockFile lock(folder + QStringLiteral("Error Log.lck"));
    // The lock file serialises the writers. A lock older than 30 s counts as stale, and after 5 s
    // of waiting the entry is dropped with a warning.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(5000)) {
        qCWarning(lcGateway) << "the error log stays locked:" << message;
        return false;
    }
    const QString path = folder + kErrorLogName;
    QStringList lines;
    QFile file(path);
    // A missing or unreadable file starts from an empty list.
    if (file.open(QIODevice::ReadOnly))
        lines = splitLines(file.readAll());
    file.close();
    // A file that lost its header gets it back, so the newest entry keeps its place.
    if (lines.isEmpty() || lines[0] != kErrorLogHeader)
        lines = QStringList{kErrorLogHeader, QString()} + lines;
    // After the header check there are at least two lines. For example, [header, ""] gets a third
    // empty line, so the entry inserted at index 2 gives [header, "", entry, ""] and the closing
    // empty line is kept.
    if (lines.size() < 3)
        lines.append(QString());
    QString entry = message;
    // Line breaks in the message become blanks, so each entry stays on one line.
    entry.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines.insert(2, FormatDateText(QStringLiteral("mm-dd-yyyy hh:nn:ss am/pm"), true, when) + QStringLiteral("   ") +
                        entry);
    while (lines.size() > kMaxErrorLogLines)
        lines.removeAt(kMaxErrorLogLines - 1);
    QString error;
    // The whole file is rewritten in Windows-1252 with CR LF after every line, including the last.
    if (!atomicWriteFile(path, toCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")), -1, &error)) {
        qCWarning(lcGateway) << "cannot write the error log:" << error;
        return false;
    }
    return true;
}

QString SendNotificationsText(const UpdateSettings& settings) {
    // Off wins over both mail flags, and "Each Update" wins over "Only On Errors", so with both
    // ticked the text reads "Each Update".
    if (!settings.readBool(updatesettings::kSection, QStringLiteral("Send Notifications"), false))
        return QStringLiteral("Turned Off");
    if (settings.readBool(updatesettings::kSection, QStringLiteral("Each Update"), false))
        return QStringLiteral("Each Update");
    return QStringLiteral("Only On Errors");
}

QString VerifiedGatewayUpdater(const QString& dataDir, const QString& publicKeyHex) {
    if (dataDir.isEmpty())
        return QString();
    const QString path = placedFile(dataDir, kGatewayUpdaterName);
    if (!isRegularFile(path))
        return QString();
    // An empty key falls back to the built-in signing key.
    const QString key = publicKeyHex.isEmpty() ? QString::fromLatin1(SigningPublicKey) : publicKeyHex;
    const SignatureCheck check = verifyFileSignature(path, key);
    // Any result other than Valid yields an empty path, and the updater is not started.
    if (check != SignatureCheck::Valid) {
        qCWarning(lcGateway) << path << "is not signed with the publisher's key; not started";
        return QString();
    }
    return path;
}

bool StartGatewayUpdater(const QString& path, const QString& programDir) {
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    QProcess process;
    process.setProgram(path);
    process.setArguments({QStringLiteral("-") + toNativeFolder(programDir)});
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    // Standard input comes from the null device, so the detached updater has no input to read.
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

GatewaySession::GatewaySession(bool service) : m_service(service) {
    m_programDir = toNativeFolder(QCoreApplication::applicationDirPath());
    // The application data folder starts at the machine-wide default; CheckDirectories later
    // replaces it with the folder from the settings.
    m_appDataDir = machineAppDataDir();
}

GatewaySession::~GatewaySession() {
    // The runner is released before the work folders handed to it are removed. After FormDestroy
    // the folders are already gone and are not touched again.
    m_runner.reset();
    if (!m_destroyed) {
        m_staging.remove();
        m_help.remove();
    }
}

void GatewaySession::setProgramDir(const QString& folder) {
    m_programDir = toNativeFolder(folder);
}

QString GatewaySession::publicKeyHex() const {
    return m_publicKeyHex.isEmpty() ? QString::fromLatin1(SigningPublicKey) : m_publicKeyHex;
}

GatewayContext GatewaySession::context() const {
    GatewayContext c;
    c.engine.dataSourcesDir = m_dataDir;
    // The run's temporary folder is the staging work folder.
    c.engine.tempDir = m_staging.path();
    c.engine.appDataDir = m_appDataDir;
    c.engine.updateBaseUrl = QStringLiteral("http://") + QLatin1String(UpdateServerHost) +
                             QStringLiteral("/products/tessels/tavro_catalogs/");
    // The context carries a writable pointer to the session's own settings, so the run writes
    // through it even though context() is const.
    c.engine.settings = const_cast<GatewaySettings*>(&m_settings);
    c.updaterPublicKeyHex = m_publicKeyHex;
    // The driver settles the location before the run; the run itself never asks.
    c.service = true;
    // The hook sees the finished context last, so it can override any field, service included.
    if (m_contextHook)
        m_contextHook(c);
    return c;
}

TQueltTree* GatewaySession::Catalogs() {
    // Null until FormCreate has made the runner.
    return m_runner ? &m_runner->run().catalogs() : nullptr;
}

void GatewaySession::ExceptionMessage(const QString& message) {
    AppendErrorLog(m_appDataDir, message, Now());
}

GatewayLegacyReport GatewaySession::importLegacySettings() {
    // The import always reads from the machine-wide folder, whatever folder was set before.
    m_appDataDir = machineAppDataDir();
    GatewayLegacyDefaults d;
    d.programFolder = toSystemPath(m_programDir);
    d.appDataDefault = toSystemPath(m_appDataDir);
    d.today = Now();
    d.fileVersion = m_projInfo.FileVersion();
    return importGatewayLegacyFiles(m_appDataDir, m_settings, d);
}

DirectoryCheck GatewaySession::CheckDirectories() {
    DirectoryCheck check;
    // The program folder is recorded again at every check.
    m_settings.writeString(QString(), QStringLiteral("Application Directory"), toSystemPath(m_programDir));
    m_appDataDir = folderSetting(m_settings, QStringLiteral("Application Data Directory"));
    m_dataDir = folderSetting(m_settings, QStringLiteral("Data Sources Directory"));
    const bool appExists = folderExists(m_appDataDir);
    const bool dataExists = folderExists(m_dataDir);
    // Both folders must exist and accept a probe file; the probes are skipped when either folder
    // is missing.
    if (appExists && dataExists && probeFolder(m_appDataDir) && probeFolder(m_dataDir))
        return check;
    check.usable = false;
    // Missing folders give an information box that names which ones are missing. Folders that
    // exist but fail a probe give an error box about access rights.
    if (!appExists || !dataExists) {
        check.type = MsgType::Information;
        if (!appExists && !dataExists)
            check.text = QStringLiteral("The Application Files Storage Directory path and the Data Storage Directory "
                                        "path do not exist?");
        else if (!appExists)
            check.text = QStringLiteral("The Application Files Storage Directory path does not exist?");
        else
            check.text = QStringLiteral("The Data Storage Directory path does not exist?");
    } else {
        check.type = MsgType::Error;
        // The message quotes the setting as stored, not in its native form.
        check.text = QStringLiteral("In order to run the Quelt Varnex Gateway you must have \r\n"
                                    "Read/Write access to the directory and sub-directories of \r\n\r\n\"") +
                     m_settings.readString(QString(), QStringLiteral("Application Data Directory"), QString()) +
                     QStringLiteral("\"\r\n\r\nSee your system administrator for setting these rights.");
    }
    return check;
}

void GatewaySession::NormaliseSettings(TDateTime today) {
    GatewaySettings& s = m_settings;
    const int day = int(DateOf(today));
    // The ID and start dates are written only when missing. The OS, version, date, notification
    // text and location copies are refreshed at every start.
    if (s.readString(QString(), QStringLiteral("ID"), QString()).isEmpty())
        WriteInstallationID(kGatewayKeyName);
    if (s.readInteger(kApplication, QStringLiteral("Start Date"), 0) == 0)
        s.writeInteger(kApplication, QStringLiteral("Start Date"), day);
    if (s.readString(kUserDataSection, QStringLiteral("ID"), QString()).isEmpty())
        s.writeString(kUserDataSection, QStringLiteral("ID"), s.readString(QString(), QStringLiteral("ID"), QString()));
    if (s.readInteger(kUserDataSection, QStringLiteral("Start Date"), 0) == 0)
        s.writeInteger(kUserDataSection, QStringLiteral("Start Date"),
                       s.readInteger(kApplication, QStringLiteral("Start Date"), 0));
    s.writeString(kUserDataSection, QStringLiteral("OS"), GetWindowsVersionName());
    s.writeString(kUserDataSection, QStringLiteral("App Version"), m_projInfo.FileVersion());
    s.writeInteger(kUserDataSection, QStringLiteral("Date"), day);
    s.writeString(kUserDataSection, QStringLiteral("Send Notifications"), SendNotificationsText(s));
    for (const char* name : {"Location", "Latitude", "Longitude"})
        s.writeString(kUserDataSection, QLatin1String(name),
                      s.readString(kApplication, QLatin1String(name), QString()));
}

void GatewaySession::applyFolders() {
    // The folders from before the check are kept so that a move can be detected.
    const QString data = m_dataDir, appData = m_appDataDir;
    CheckDirectories();
    // A change in either folder rebuilds the runner, since its context carries both.
    if (!m_runner || (data == m_dataDir && appData == m_appDataDir))
        return;
    m_runner = std::make_unique<GatewayRunner>(context(), m_runHost);
    LoadCatalogs();
}

bool GatewaySession::LoadCatalogs() {
    if (!m_runner)
        return false;
    const QString path = placedFile(m_dataDir, QStringLiteral("Catalogs.dat"));
    const QFileInfo info(path);
    // These are what ReloadCatalogsWhenChanged compares against. A missing file records a null
    // stamp and size -1, and both are recorded even when the load fails.
    m_catalogsStamp = info.exists() ? info.lastModified() : QDateTime();
    m_catalogsSize = info.exists() ? info.size() : -1;
    return m_runner->run().LoadCatalogs();
}

bool GatewaySession::ReloadCatalogsWhenChanged() {
    const QFileInfo info(placedFile(m_dataDir, QStringLiteral("Catalogs.dat")));
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    // A file that is still missing matches the recorded null stamp and -1, so it causes no reload.
    if (stamp == m_catalogsStamp && size == m_catalogsSize)
        return false;
    LoadCatalogs();
    return true;
}

void GatewaySession::deleteLeftUpdaters() {
    // The updater and its signature file are deleted from both folders at start-up; a folder not
    // yet known is skipped.
    for (const QString& folder : {m_programDir, m_dataDir}) {
        if (folder.isEmpty())
            continue;
        const QString path = placedFile(folder, kGatewayUpdaterName);
        QFile::remove(path);
        QFile::remove(signatureFileName(path));
    }
}

StartupReport GatewaySession::FormCreate() {
    StartupReport report;
    runStep(*this, report, [&] {
        if (!m_staging.create() || !m_help.create())
            throw std::runtime_error("cannot create the work folders");
        // Leftovers from an earlier run are cleared from both work folders.
        m_staging.empty();
        m_help.empty();
    });
    // The version first: the legacy import records it.
    runStep(*this, report, [&] {
        m_projInfo.setEXEName(QCoreApplication::applicationFilePath());
        m_projInfo.Refresh();
    });
    runStep(*this, report, [&] { report.legacy = importLegacySettings(); });
    runStep(*this, report, [&] { report.directories = CheckDirectories(); });
    runStep(*this, report, [&] { NormaliseSettings(Today()); });
    runStep(*this, report, [&] {
        // The Logs folder is made only when the application data folder is known.
        if (!m_appDataDir.isEmpty() && !QDir().mkpath(m_appDataDir + QStringLiteral("Logs")))
            throw std::runtime_error("cannot create the folder Logs");
    });
    // The runner is built after the folders and settings are settled, so context() sees their
    // final values.
    m_runner = std::make_unique<GatewayRunner>(context(), m_runHost);
    runStep(*this, report, [&] {
        report.catalogsLoaded = LoadCatalogs();
        // A failed load becomes an exception, so it reaches the report's errors and the error log
        // like any other step.
        if (!report.catalogsLoaded)
            throw std::runtime_error(QStringLiteral("Cannot load the data-source list \"%1\"")
                                         .arg(toNativePath(m_dataDir + QStringLiteral("Catalogs.dat")))
                                         .toStdString());
    });
    runStep(*this, report, [&] { deleteLeftUpdaters(); });
    return report;
}

bool GatewaySession::FormDestroy() {
    // Set first, so the destructor does not remove the folders a second time.
    m_destroyed = true;
    m_staging.remove();
    m_help.remove();
    // An empty session key falls back to the built-in key inside VerifiedGatewayUpdater.
    const QString updater = VerifiedGatewayUpdater(m_dataDir, m_publicKeyHex);
    if (updater.isEmpty())
        return false;
    const bool started = StartGatewayUpdater(updater, m_programDir);
    if (!started)
        ExceptionMessage(QStringLiteral("Cannot start ") + toNativePath(updater)); // as the user finds it
    return started;
}

} // namespace vx::gateway
