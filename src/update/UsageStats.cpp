/*
 * Gathers usage statistics from the settings store, writes them as a sectioned text in CP1252,
 * zips it, and then either posts it over HTTP or copies it into a "Clients" folder. LogUsage
 * queues view, print and export entries in one process-wide list under a lock. The list is written
 * in one batch by a timer on the application's thread, by the shutdown and deferred-writer hooks,
 * or at once when called from another thread. Every routine that reads or purges the counters
 * calls FlushUsageLog first, so queued entries are included.
 */
#include "UsageStats.h"

#include "UpdateRunFiles.h"
#include "update/Log.h"

#include "UpdateHttp.h"
#include "UpdateSettingNames.h"

#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"
#include "common/scUtils.h"
#include "platform/Cp1252.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QTimer>

namespace vx {

// The text after the backslash names the file's section ("Stats\\Finds" gives "[Finds]").
// PurgeStatsCounters purges only the first four keys.
const QStringList kStatsCounterKeys = {
    QStringLiteral("Stats\\Searches"), QStringLiteral("Stats\\Finds"), QStringLiteral("Stats\\Sales Quotes"),
    QStringLiteral("Stats\\Views-Prints-Exports"), QStringLiteral("Stats\\Help Finds")};

const QString kStatsShareWarning = QStringLiteral(
    "The Varnex is unable to upload its statistical information to the Gateway. Please alert your Varnex Gateway "
    "Administrator.");

namespace {

const QString kUserData = viewersettings::kUserDataSection;

// Reads that never throw: a value of another type counts as missing.
QString regText(const QString& section, const QString& name, const QString& fallback = QString()) {
    try {
        return ReadRegString(section, name, fallback);
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "statistics setting" << section << name << "unreadable:" << e.what();
        return fallback;
    }
}

qint32 regInteger(const QString& section, const QString& name, qint32 fallback) {
    try {
        return ReadRegInteger(section, name, fallback);
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "statistics setting" << section << name << "unreadable:" << e.what();
        return fallback;
    }
}

double regFloat(const QString& section, const QString& name, double fallback) {
    try {
        return ReadRegFloat(section, name, fallback);
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "statistics setting" << section << name << "unreadable:" << e.what();
        return fallback;
    }
}

// Line breaks as "/|/", so that a value cannot start a new line of the file.
QString oneLine(const QString& text) {
    // "\r\n" is replaced first so a Windows line break becomes one "/|/" and not two; "a\r\nb"
    // gives "a/|/b".
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("/|/"));
    s.replace(QLatin1Char('\r'), QStringLiteral("/|/"));
    s.replace(QLatin1Char('\n'), QStringLiteral("/|/"));
    return s;
}

QString sectionName(const QString& key) {
    // With no backslash, indexOf gives -1 and mid(0) returns the whole key.
    return key.mid(key.indexOf(QLatin1Char('\\')) + 1);
}

QString statsFilePath(const QString& tempDir) {
    return toNativeFolder(tempDir) + QStringLiteral("Varnex.dat");
}

} // namespace

namespace {

// Shared by every thread through lock. flushPlanned is true while a flush timer is pending.
// postRoutine becomes true once the shutdown and deferred-writer hooks are registered, so each is
// registered once per process.
struct PendingUsage {
    QMutex lock;
    QList<QPair<QString, QString>> entries; // value name, text
    bool flushPlanned = false;
    bool postRoutine = false;
};

PendingUsage& pendingUsage() {
    static PendingUsage pending;
    return pending;
}

// A burst of entries within this delay ends up in a single write of the settings file.
constexpr int kUsageFlushMs = 1500;

} // namespace

// Kinds 0, 1 and 2 add " [View]", " [Print]" or " [Export]"; any other kind is ignored. Kind 1 for
// "Plan" queues "Plan [Print]" under the current time as a dot-decimal number.
void LogUsage(const QString& documentName, int kind) {
    static const char* const suffixes[] = {" [View]", " [Print]", " [Export]"};
    if (kind < 0 || kind > 2)
        return;
    PendingUsage& p = pendingUsage();
    QCoreApplication* app = QCoreApplication::instance();
    // Only the application's own thread runs the timer, so from another thread, or with no
    // application, the entry is flushed at once.
    const bool later = app && QThread::currentThread() == app->thread();
    {
        QMutexLocker locked(&p.lock);
        p.entries.append({FloatToDotStr(Now()), documentName + QLatin1String(suffixes[kind])});
        if (later && !p.flushPlanned) {
            p.flushPlanned = true;
            QTimer::singleShot(kUsageFlushMs, app, &FlushUsageLog);
        }
        if (later && !p.postRoutine) {
            p.postRoutine = true;
            qAddPostRoutine(&FlushUsageLog);
            addDeferredSettingsWriter(&FlushUsageLog);
        }
    }
    // This runs after the locker's scope ends because FlushUsageLog takes the same non-recursive
    // mutex.
    if (!later)
        FlushUsageLog();
}

void FlushUsageLog() {
    PendingUsage& p = pendingUsage();
    QList<QPair<QString, QString>> entries;
    {
        QMutexLocker locked(&p.lock);
        // Swapping empties the shared list under the lock so the slow write runs unlocked; entries
        // logged during the write wait for the next flush. Clearing flushPlanned lets the next
        // LogUsage plan a new timer.
        entries.swap(p.entries);
        p.flushPlanned = false;
    }
    // One write of the settings file for all of them.
    try {
        // The value names are the timestamps. If the write throws, the swapped-out entries are not
        // put back.
        WriteRegStrings(QStringLiteral("Stats\\Views-Prints-Exports"), entries);
    } catch (const std::exception& e) {
        // Statistics never disturb the user.
        qCWarning(lcUpdate) << "statistics entries not written:" << e.what();
    }
}

// Value names are dates as numbers, and those before midnight on the first of this month are
// deleted. On the 15th, an entry from the last day of last month goes, while one from 09:00 on the
// 1st (first of month + 0.375) stays.
void PurgeOldStatsEntries(const QString& key) {
    FlushUsageLog();
    QStringList names;
    ReadRegValueNames(key, names);
    if (names.isEmpty())
        return;
    int year = 0, month = 0, day = 0;
    DecodeDate(Today(), year, month, day);
    const TDateTime firstOfMonth = EncodeDate(year, month, 1);
    for (const QString& name : names) {
        if (StrToFloatAny(name) < firstOfMonth)
            DeleteRegValue(key, name);
    }
}

// Index 4, the help finds key, is left out on purpose.
void PurgeStatsCounters() {
    // Help finds are kept whatever their date.
    for (int i = 0; i < 4; ++i)
        PurgeOldStatsEntries(kStatsCounterKeys[i]);
}

// Builds "[User Data]" followed by one section per counter key, each section after an empty line.
// Every line ends in CRLF and is encoded in CP1252.
QByteArray StatsFileText() {
    FlushUsageLog();
    const qint32 today = qint32(Today());
    QStringList lines;
    lines << QStringLiteral("[User Data]");
    auto add = [&lines](const QString& name, const QString& value) { lines << name + QLatin1Char('=') + value; };
    add(QStringLiteral("ID"), oneLine(regText(kUserData, QStringLiteral("ID"))));
    // A missing Start Date or Date reads as today's day number, the integer part of Today().
    add(QStringLiteral("Start Date"), QString::number(regInteger(kUserData, QStringLiteral("Start Date"), today)));
    add(QStringLiteral("OS"), oneLine(regText(kUserData, QStringLiteral("OS"))));
    add(QStringLiteral("Skin"), QString::number(regInteger(kUserData, QStringLiteral("Skin"), 4)));
    add(QStringLiteral("Date"), QString::number(regInteger(kUserData, QStringLiteral("Date"), today)));
    add(QStringLiteral("Location"), oneLine(regText(kUserData, QStringLiteral("Location"))));
    add(QStringLiteral("Latitude"), oneLine(regText(kUserData, QStringLiteral("Latitude"))));
    add(QStringLiteral("Longitude"), oneLine(regText(kUserData, QStringLiteral("Longitude"))));
    QString search = oneLine(regText(kUserData, QStringLiteral("Search Data")));
    // A trailing line break, which oneLine has turned into "/|/", is dropped: "x/|/" gives "x". A
    // value of exactly "/|/" is kept because the size must exceed 3.
    if (search.size() > 3 && search.endsWith(QStringLiteral("/|/")))
        search.chop(3);
    add(QStringLiteral("Search Data"), search);
    add(viewersettings::kAverageRunTime.name, FloatToDotStr(regFloat(kUserData, viewersettings::kAverageRunTime.name,
                                                                     viewersettings::kAverageRunTime.fallback)));
    add(QStringLiteral("Update Connection"), oneLine(regText(kUserData, QStringLiteral("Update Connection"))));
    add(QStringLiteral("App Version"), oneLine(regText(kUserData, QStringLiteral("App Version"))));
    for (const QString& key : kStatsCounterKeys) {
        lines << QString() << QLatin1Char('[') + sectionName(key) + QLatin1Char(']');
        QStringList names;
        ReadRegValueNames(key, names);
        for (const QString& name : names)
            lines << oneLine(name) + QLatin1Char('=') + oneLine(regText(key, name));
    }
    QByteArray text;
    for (const QString& line : lines)
        text += toCp1252(line) + "\r\n";
    return text;
}

// Returns the file's path, or an empty string when it cannot be opened or fully written.
QString BuildStatsFile(const QString& tempDir) {
    const QString path = statsFilePath(tempDir);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QByteArray text = StatsFileText();
    if (file.write(text) != text.size())
        return QString();
    return path;
}

QString StatsZipName() {
    return regText(kUserData, QStringLiteral("ID")) + QStringLiteral(".zip");
}

// Returns the zip's path in tempDir, or an empty string at any failed step; the stats file it
// builds is left for the caller to remove.
QString BuildStatsZip(const QString& tempDir) {
    const QString file = BuildStatsFile(tempDir);
    if (file.isEmpty())
        return QString();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    // The ID comes from the settings file: it becomes a file name only when it is a safe one.
    const std::optional<QString> zip = checkedJoin(tempDir, StatsZipName());
    if (!zip)
        return QString();
    ZipMember member;
    member.name = QStringLiteral("Varnex.dat");
    member.data = in.readAll();
    return writeZipFile(*zip, {member}, QString()) ? *zip : QString();
}

// The upload body is the zip's name on one line, then its bytes as uppercase hex on the next;
// bytes 0x50 0x4B become "504B".
QByteArray StatsUploadContent(const QString& zipName, const QByteArray& zipBytes) {
    return toCp1252(zipName) + "\r\n" + zipBytes.toHex().toUpper() + "\r\n";
}

// Checked in this order: timeout, then any non-2xx status (404 gives "Error: 404"), then a
// successful body, then the classified failure. An unclassified failure counts as a lost
// connection, and an aborted request yields empty text.
QString StatsResponseText(const HttpResult& result) {
    if (result.error == QNetworkReply::TimeoutError)
        return QStringLiteral("Timeout");
    if (result.status != 0 && (result.status < 200 || result.status > 299))
        return QStringLiteral("Error: ") + QString::number(result.status);
    if (result.ok)
        return fromCp1252(result.body);
    // A server that was never reached or broke off: the failure, not an empty answer.
    switch (classifyHttpFailure(result.error, result.status).value_or(HttpEvent::ConnectionLost)) {
    case HttpEvent::HostUnreachable:
        return QStringLiteral("Error: Host Unavailable");
    case HttpEvent::WaitTimeout:
        return QStringLiteral("Timeout");
    default:
        return result.aborted ? QString() : QStringLiteral("Error: Connection Lost");
    }
}

// Returns true only when the stored answer starts with "Success", and false when the answer cannot
// be stored.
bool SendStatsToServer(THttpClient& http, const QString& statsUrl, const QString& tempDir) {
    (void)tempDir; // the zip is built in memory
    const QString responseSection = updatesettings::kSection;
    const QString responseName = updatesettings::kSendStatsResponse.name;
    // The answer is written once, when it is known; a failure before it leaves it empty. Each
    // write of the settings file waits for the disk.
    QString response;
    try {
        PurgeStatsCounters();
        const QString zipName = StatsZipName();
        // The ID comes from the settings file: it names the upload only when it is a safe file name.
        ZipMember member;
        member.name = QStringLiteral("Varnex.dat");
        member.data = StatsFileText();
        // An unsafe ID or a failed build gives empty bytes, which skips the post and stores an
        // empty answer.
        const QByteArray zipBytes = isSafeName(zipName) ? writeZipData({member}, QString()) : QByteArray();
        if (!zipBytes.isEmpty()) {
            const HttpResult result = http.postFile(QUrl(statsUrl), toCp1252(zipName), QByteArrayLiteral("Varnex.dat"),
                                                    StatsUploadContent(zipName, zipBytes));
            response = StatsResponseText(result);
        }
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "statistics upload failed:" << e.what();
        response.clear();
    }
    try {
        WriteRegString(responseSection, responseName, response);
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "statistics answer not kept:" << e.what();
        return false;
    }
    return response.startsWith(QStringLiteral("Success"));
}

// The target is the data-sources folder for network data, otherwise the alternate file location.
// Its "Clients" subfolder is found without regard to letter case and must already exist. When the
// copy fails outside diagnostics and uploads are still enabled, askIgnore returning true turns
// uploads off.
bool UploadStatsToGateway(const QString& tempDir, bool networkData, bool fromDiagnostics,
                          const std::function<bool()>& askIgnore) {
    bool copied = false;
    QString zip;
    try {
        PurgeStatsCounters();
        zip = BuildStatsZip(tempDir);
        const QString target = networkData
                                   ? regText(QString(), viewersettings::kDataSourcesDirectory.name)
                                   : regText(updatesettings::kSection, updatesettings::kAlternateFileLocation.name);
        if (!zip.isEmpty() && !target.isEmpty()) {
            const std::optional<QString> clients =
                resolveCaseInsensitive(toNativeFolder(target) + QStringLiteral("Clients"));
            if (clients && QFileInfo(*clients).isDir()) {
                const QString copy = toNativeFolder(*clients) + QFileInfo(zip).fileName();
                copied = CopyFileOverwrite(zip, copy);
            }
        }
        if (!copied && !fromDiagnostics &&
            ReadRegBool(updatesettings::kSection, updatesettings::kUploadStatsToGateway.name,
                        updatesettings::kUploadStatsToGateway.fallback)) {
            if (askIgnore && askIgnore())
                WriteRegBool(updatesettings::kSection, updatesettings::kUploadStatsToGateway.name, false);
        }
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "statistics copy to the gateway failed:" << e.what();
        copied = false;
    }
    // The removal sits after the try block, so the stats file and the zip are deleted even after
    // an exception.
    QFile::remove(statsFilePath(tempDir));
    if (!zip.isEmpty())
        QFile::remove(zip);
    return copied;
}

} // namespace vx
