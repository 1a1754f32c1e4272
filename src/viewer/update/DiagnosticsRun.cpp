/*
 * Runs the viewer's self-test without a window and keeps each outcome in a list of DiagnosticCheck
 * entries that a host displays. The constructor fills in defaults for the empty context fields,
 * builds the update engine and creates the eight checks in DiagnosticIndex order. StartTimer then
 * runs the registry, uninstall, folder and connection steps in turn. Each step ends its checks
 * through finish, which records the result, tells the host and pauses. Stop swaps in a do-nothing
 * host and halts the loop before the next step. FetchTestFile is used by the download and location
 * checks and is also public for other callers.
 */
#include "DiagnosticsRun.h"

#include "platform/Result.h"
#include "update/GeocodeQuery.h"

#include "BuildSettings.h"
#include "common/RegUtils.h"
#include "common/UninstallEntry.h"
#include "common/ViewerSettingNames.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "update/Log.h"
#include "update/UpdateSettingNames.h"
#include "update/UsageStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

namespace vx::viewer {

// Used only by the constructor, to build the default geocoder query when the build names a
// geocoder host.
const QString kDiagnosticsTestLocation = QStringLiteral("Austin, TX");

namespace {

// Appended to the explanations of the internet download, upload and location failures, so each one
// points the user at the update settings.
const QString kCheckSettings = QStringLiteral("\r\n\r\nCheck your Update Settings to verify your internet connection.");

QString extensionOf(const QString& address) {
    const QString name = address.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

} // namespace

DiagnosticsRun::DiagnosticsRun(const DiagnosticsContext& context, DiagnosticsHost* host)
    : m_context(context), m_host(host) {
    // With no host given, a do-nothing host is owned here, so m_host is never null for finish.
    if (!m_host) {
        m_defaultHost = std::make_unique<DiagnosticsHost>();
        m_host = m_defaultHost.get();
    }
    if (m_context.programFolder.isEmpty())
        m_context.programFolder = QCoreApplication::applicationDirPath();
    if (m_context.programName.isEmpty())
        m_context.programName = QStringLiteral("varnex");
    if (m_context.statsUrl.isEmpty())
        m_context.statsUrl =
            QStringLiteral("http://") + QString::fromLatin1(StatisticsServerHost) + QStringLiteral("/tavro/tavrou.dll");
    // The location check gets a query only when the build names a geocoder host. Otherwise the
    // query stays empty and connectionChecks hides that check.
    if (m_context.geocoderQuery.isEmpty() && qstrlen(GeocoderHost) > 0)
        m_context.geocoderQuery = GeocodeQuery::requestUrl(QString::fromLatin1(GeocoderHost), kDiagnosticsTestLocation,
                                                           QString::fromLatin1(GeocoderKey));
    m_engine = std::make_unique<TUpdateEngine>(m_context.engine);
    // The names come in DiagnosticIndex order, so m_checks[kDiag...] reaches the matching check.
    // Name and caption start equal; the folder checks and the network copy check replace the
    // caption later.
    for (const char* name : {"Registry Settings and Values", "Uninstal Registry Settings and Values",
                             "Application Path:", "Application Data Path:", "Data Sources Path:", "Download Files",
                             "Upload Statistical File", "Location Verification Test"}) {
        DiagnosticCheck check;
        check.name = check.caption = QString::fromLatin1(name);
        m_checks << check;
    }
}

DiagnosticsRun::~DiagnosticsRun() = default;

bool DiagnosticsRun::anyFailed() const {
    // Hidden checks are skipped, so a check made invisible never makes the run count as failed.
    for (const DiagnosticCheck& c : m_checks)
        if (c.visible && c.failed)
            return true;
    return false;
}

QString DiagnosticsRun::resultsText() const {
    QString out;
    // Each shown check becomes caption, tab, then the hint with every "|" removed and trimmed, or
    // "Not tested" when its step never ran. For example: "Download Files\tNot tested\r\n".
    for (const DiagnosticCheck& c : m_checks) {
        if (!c.visible)
            continue;
        QString hint = c.hint;
        hint.remove(QLatin1Char('|'));
        out += c.caption + QStringLiteral("\t") + (c.tested ? hint.trimmed() : QStringLiteral("Not tested")) +
               QStringLiteral("\r\n");
    }
    return out;
}

void DiagnosticsRun::finish(int index, bool ok, const QString& successHint, const QString& failureHint,
                            const QString& explanation, int failurePicture) {
    // On success the picture is 0 and the explanation is cleared. On failure the picture is
    // failurePicture: 1 by default, 2 (a warning) for the application folder. The host is told
    // before the pause of pauseMs, which defaults to 500.
    DiagnosticCheck& c = m_checks[index];
    c.tested = true;
    c.failed = !ok;
    c.picture = ok ? 0 : failurePicture;
    c.hint = ok ? successHint : failureHint;
    c.explanation = ok ? QString() : explanation;
    m_host->checkDone(index, c);
    m_host->wait(m_context.pauseMs);
}

void DiagnosticsRun::StartTimer() {
    // The steps run in a fixed order, and m_stopped is checked only between steps. A Stop during a
    // step therefore lets that step finish, reporting to the default host.
    for (void (DiagnosticsRun::*step)() :
         {&DiagnosticsRun::TestRegistryAccess, &DiagnosticsRun::CheckUninstallRegistration,
          &DiagnosticsRun::folderChecks, &DiagnosticsRun::connectionChecks}) {
        if (m_stopped)
            return;
        (this->*step)();
    }
}

void DiagnosticsRun::Stop() {
    // The host is replaced rather than cleared, so finish calls still made by the running step
    // reach a live object instead of the destroyed window.
    m_stopped = true;
    if (!m_defaultHost)
        m_defaultHost = std::make_unique<DiagnosticsHost>();
    m_host = m_defaultHost.get();
}

void DiagnosticsRun::TestRegistryAccess() {
    // Passes when writing a "Test" value and then deleting it both complete inside attempt.
    const bool ok = attempt(lcUpdate(), "testing the settings key", [] {
                        WriteRegString(QString(), QStringLiteral("Test"), QStringLiteral("Diagnostics"));
                        DeleteRegValue(QString(), QStringLiteral("Test"));
                    }).ok();
    finish(kDiagRegistry, ok, QStringLiteral("Reading and Writing the Varnex values was successful|"),
           QStringLiteral("Write to the Varnex values was unsuccessful|"),
           QStringLiteral("You do not have \"Full Control\" of the registry key\r\nHKEY_CURRENT_USER\\Software\\Quelt "
                          "Varnex.\r\n\r\nAsk your network administrator to grant you this access."));
}

void DiagnosticsRun::CheckUninstallRegistration() {
    const QString stored = ReadUninstallCommand();
    // An empty stored command fails. Otherwise it must equal, ignoring case, the command built
    // from the program folder and name.
    const bool ok =
        !stored.isEmpty() &&
        stored.compare(UninstallCommand(m_context.programFolder, m_context.programName), Qt::CaseInsensitive) == 0;
    finish(kDiagUninstall, ok, QStringLiteral("The Varnex Uninstall values are valid|"),
           QStringLiteral("The Varnex Uninstall values are not set correctly|"),
           QStringLiteral("The Quelt Varnex Uninstall registry information is missing or incorrect.\r\n\r\nTo "
                          "correct this, download the TavroUpdater.exe and run it as an administrator."));
}

bool DiagnosticsRun::folderWritable(const QString& folder) {
    const QString dir = toNativeFolder(folder);
    const QString path = dir + QStringLiteral("Test.txt");
    const QFileInfo existing(path);
    // A file of that name that is the user's is never overwritten: the test takes a name of its own.
    if (existing.isSymLink() || existing.isFile()) {
        QTemporaryFile other(dir + QStringLiteral("Test-XXXXXX.txt"));
        // The QTemporaryFile removes its file when it goes out of scope, so this branch leaves
        // nothing behind.
        return other.open() && other.write("Diagnostics Test\r\n") > 0 && other.flush();
    }
    // NewOnly makes the open fail if a file of that name appeared after the check above, so a
    // user's file is never truncated.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool ok = file.write("Diagnostics Test\r\n") > 0 && file.flush();
    file.close();
    // The check also fails when the test file cannot be deleted again, even if the write worked.
    return QFile::remove(path) && ok;
}

void DiagnosticsRun::folderChecks() {
    using namespace viewersettings;
    {
        DiagnosticCheck& c = m_checks[kDiagAppPath];
        // Folders are shown as the user finds and types them on this system.
        c.caption =
            QStringLiteral("Application Path: \"") + toNativePath(m_context.programFolder) + QStringLiteral("\"");
        // The application folder is the only check that reports its failure with picture 2, a
        // warning, instead of 1.
        finish(kDiagAppPath, folderWritable(m_context.programFolder),
               QStringLiteral("Reading and Writing to the directory was successful|"),
               QStringLiteral("Writing to the directory was unsuccessful|"),
               QStringLiteral("You do not have Write access to the application directory.\r\n\r\nAsk your network "
                              "administrator to grant you these rights so the software can be updated as needed."),
               2);
    }
    struct FolderCheck {
        int index;
        QString value;
        QString label;
        QString emptyCaption;
        QString emptyText, missingText, writeText;
    };
    // Both folders come from the registry and go through the same three stages (empty setting,
    // missing folder, write test), each with its own failure text.
    const FolderCheck folders[] = {
        {kDiagAppDataPath, ReadRegRootString(kApplicationDataDirectory.name),
         QStringLiteral("Application Data Path: \""), QStringLiteral("Application Data Path: \"Empty\""),
         QStringLiteral("There is no specified application data directory.\r\n\r\nEdit your preferences to point to a "
                        "valid data directory."),
         QStringLiteral("The specified application data directory does not exit.\r\n\r\nEdit your preferences to "
                        "point to a valid data directory."),
         QStringLiteral("You must have Read and Write access to the specified application directory.\r\n\r\nAsk your "
                        "network administrator to grant you this access.")},
        {kDiagDataSourcesPath, ReadRegRootString(kDataSourcesDirectory.name), QStringLiteral("Data Sources Path: \""),
         QStringLiteral("Data Sources Path: [Empty]"),
         QStringLiteral("There is no specified data sources directory.\r\n\r\nEdit your preferences to point to a "
                        "valid data sources directory."),
         QStringLiteral("The specified data sources directory does not exit.\r\n\r\nEdit your preferences to point "
                        "to a valid data sources directory."),
         QStringLiteral("You do not have Read and Write access to the data sources directory.\r\n\r\nAsk your network "
                        "administrator to grant you this access.")},
    };
    for (const FolderCheck& f : folders) {
        // With networkData the data sources check is never finished, so it stays untested and
        // resultsText shows "Not tested".
        if (f.index == kDiagDataSourcesPath && m_context.networkData)
            continue; // keeps its design caption
        DiagnosticCheck& c = m_checks[f.index];
        const QString success = QStringLiteral("Reading and Writing to the directory was successful|");
        // An empty setting fails at once, without touching the disk.
        if (f.value.isEmpty()) {
            c.caption = f.emptyCaption;
            finish(f.index, false, success, QStringLiteral("No directory is specified|"), f.emptyText);
            continue;
        }
        c.caption = f.label + toNativePath(f.value) + QStringLiteral("\"");
        // Anything that is not a directory, including a plain file of that name, is reported as
        // missing.
        if (!QFileInfo(toNativePath(f.value)).isDir()) {
            finish(f.index, false, success, QStringLiteral("The directory does not exists|"), f.missingText);
            continue;
        }
        finish(f.index, folderWritable(f.value), success,
               QStringLiteral("Reading and Writing to the directory was unsuccessful|"), f.writeText);
    }
}

void DiagnosticsRun::connectionChecks() {
    using namespace updatesettings;
    UpdateSettings* s = m_context.engine.settings;
    // With no settings object the internet path is taken, as it is when the setting is true.
    const bool internet = !s || s->readBool(kSection, kInternetUpdate.name, kInternetUpdate.fallback);
    const QString temp = toNativeFolder(m_context.engine.tempDir);
    // The work folder is created up front because both the upload and FetchTestFile write into it.
    QDir().mkpath(temp);
    if (internet) {
        finish(kDiagDownload, FetchTestFile(m_context.engine.updateBaseUrl + QStringLiteral("catalogs.dat")),
               QStringLiteral("Successfully downloaded the Varnex catalog file|"),
               QStringLiteral("Unable to download the Varnex catalog file|"),
               QStringLiteral("Unable to download a test file from the update server's web site.") + kCheckSettings);
        // The answer is read when the upload returned, not after a fixed time.
        QString response;
        // The stored response is cleared first, so an answer left by an earlier upload cannot
        // count. The check passes only when the response written by this upload starts with
        // "Success".
        bestEffort(lcUpdate(), "the test upload", [&] {
            if (s)
                s->writeString(kSection, kSendStatsResponse.name, QString());
            m_engine->ConfigureUpdateLocation();
            SendStatsToServer(m_engine->http(), m_context.statsUrl, temp);
            response = s ? s->readString(kSection, kSendStatsResponse.name, QString()) : QString();
        });
        // An empty response gives the plain failure hint. Otherwise the server's text follows the
        // "|": "...file| Refused" is shown as "...file Refused" once resultsText strips the bar.
        finish(kDiagUpload, response.startsWith(QLatin1String("Success")),
               QStringLiteral("Successfully uploaded the Varnex statistical file|"),
               response.isEmpty() ? QStringLiteral("Unable to upload the Varnex statistical file|")
                                  : QStringLiteral("Unable to upload the Varnex statistical file| ") + response,
               QStringLiteral("Unable to upload a statistical file to the statistics server.") + kCheckSettings);
        if (m_context.geocoderQuery.isEmpty()) {
            m_checks[kDiagLocation].visible = false;
        } else {
            finish(kDiagLocation, FetchTestFile(m_context.geocoderQuery, true),
                   QStringLiteral("Location Verification test was successful|"),
                   QStringLiteral("Location Verification test failed|"),
                   QStringLiteral("Unable to verify the location through the geocoding service.") + kCheckSettings);
        }
        return;
    }
    // Without internet updates the location check is hidden and the download check becomes a copy
    // from the alternate location.
    m_checks[kDiagLocation].visible = false;
    m_checks[kDiagDownload].caption = QStringLiteral("Copy Files");
    const QString share = s ? s->readString(kSection, kAlternateFileLocation.name, QString()) : QString();
    // An empty alternate location fails without attempting a copy.
    finish(kDiagDownload, !share.isEmpty() && FetchTestFile(toNativeFolder(share) + QStringLiteral("catalogs.dat")),
           QStringLiteral("Successfully copied the Varnex catalog file|"),
           QStringLiteral("Unable to copy the Varnex catalog file|"),
           QStringLiteral("Unable to copy a test file from Alternate Location.\r\n\r\nCheck your Update Settings to "
                          "verify your Alternate Location."));
    bool uploaded = false;
    bestEffort(lcUpdate(), "the test upload to the network folder",
               [&] { uploaded = UploadStatsToGateway(temp, m_context.networkData, true, {}); });
    finish(kDiagUpload, uploaded, QStringLiteral("Successfully uploaded the Varnex statistical file|"),
           QStringLiteral("Unable to upload the Varnex statistical file|"),
           QStringLiteral("Unable to upload a statistical file to network \"Clients\" directory.\r\n\r\nA directory "
                          "must exist under the data sources directory named \"Clients\"."));
}

bool DiagnosticsRun::FetchTestFile(const QString& address, bool geocoderQuery) {
    TUpdateEngine& e = *m_engine;
    // The engine is started and its location configured on every call, because this method is also
    // called from outside the step sequence.
    e.BeginRun();
    e.ConfigureUpdateLocation();
    const QString temp = toNativeFolder(m_context.engine.tempDir);
    QDir().mkpath(temp);
    // The copy is named "TestFile" plus the source's extension, e.g. "TestFile.dat" for
    // ".../catalogs.dat", and CheckFetchedFile is given that name. A geocoder query has no usable
    // extension, so ".txt" is forced.
    const QString ext = geocoderQuery ? QStringLiteral(".txt") : extensionOf(address);
    const QString testFile = temp + QStringLiteral("TestFile") + ext;
    // Any earlier copy is removed, so a stale file cannot pass the check.
    QFile::remove(testFile);
    bool fetched = false;
    // Any address not starting with "http" in any case is a file path. Its file is looked up by
    // name in its own folder and copied.
    if (!address.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        const QString native = toNativePath(address);
        const auto found = findInFolder(QFileInfo(native).absolutePath(), QFileInfo(native).fileName());
        fetched = found && CopyFileOverwrite(*found, testFile);
    } else {
        // Server paths are lower case; a query's key is not and keeps its case.
        const QString url = geocoderQuery ? address : address.toLower();
        const QString agent = e.http().agent();
        // The user agent is swapped only for the geocoder request and put back afterwards, whether
        // or not the fetch worked.
        if (geocoderQuery)
            e.http().setAgent(GeocodeQuery::agent());
        fetched = e.http().get(QUrl(url), testFile).ok;
        e.http().setAgent(agent);
    }
    bool ok = false;
    if (fetched) {
        // Any ".txt" file passes when its text contains "\"code\": 200". This includes a
        // non-geocoder address that ends in ".txt".
        if (ext == QLatin1String(".txt")) {
            QFile f(testFile);
            ok = f.open(QIODevice::ReadOnly) && f.readAll().contains("\"code\": 200");
        } else {
            ok = CheckFetchedFile(testFile, QStringLiteral("TestFile") + ext);
        }
    }
    // The test copy is removed whether or not it passed.
    QFile::remove(testFile);
    return ok;
}

} // namespace vx::viewer
