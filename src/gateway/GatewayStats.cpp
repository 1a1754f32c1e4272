#include "GatewayStats.h"

#include "gateway/Log.h"

#include "platform/Cp1252.h"
#include "platform/LocaleSource.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "update/UpdateHttp.h"
#include "update/UpdateRunFiles.h"
#include "update/UpdateSettingNames.h"
#include "update/UpdateSettings.h"
#include "update/UsageStats.h"

#include "common/KVReg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::gateway {

namespace {

const QString kUserData = QStringLiteral("Stats\\User Data");
const QString kClientsSection = QStringLiteral("Clients");
const QString kClientResponse = QStringLiteral("Client Send Stats Response");

QString clientsFolder(const QString& dataDir) {
    return toNativeFolder(dataDir) + QStringLiteral("Clients");
}

// The "*.zip" entries of "Clients" in name order, links included (the callers refuse them).
QFileInfoList clientZips(const QString& dataDir) {
    QDir dir(clientsFolder(dataDir));
    if (!dir.exists())
        return {};
    QFileInfoList found;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name | QDir::IgnoreCase))
        if (info.fileName().endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
            found << info;
    return found;
}

// A time as a number in the locale's format (read back with any non-digit as the separator).
// Rounded up to the written precision, so that the text never reads as earlier than the value.
QString localeNumber(double value) {
    QString text = QString::number(std::ceil(value * 1e8) / 1e8, 'f', 8);
    text.replace(QLatin1Char('.'), localeValues().decimalSeparator);
    return text;
}

// The bytes of a regular file no larger than maxBytes, opened without following a link (the
// folder is writable by everybody, so the check and the read must see the same file).
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        if (done == data.size())
            out = data;
    }
    ::close(fd);
    return out;
}

// A statistics server that gave no answer at all (refused, unreachable, silent, broken off):
// every later upload of this run would wait for it as well.
bool noAnswer(const HttpResult& result) {
    return !result.ok && result.status == 0 && !result.aborted;
}

} // namespace

int CountClientStatFiles(const QString& dataDir, TDateTime today) {
    int count = 0;
    const TDateTime limit = DateOf(today) - 30;
    for (const QFileInfo& info : clientZips(dataDir)) {
        if (info.isSymLink() || !info.isFile())
            continue;
        if (limit > fromQDateTime(info.lastModified())) {
            QFile::remove(info.filePath());
            continue;
        }
        ++count;
    }
    return count;
}

QByteArray GatewayStatsFileText(const UpdateSettings& settings, int clients, TDateTime today) {
    auto text = [&](const char* name) { return settings.readString(kUserData, QLatin1String(name), QString()); };
    auto number = [&](const char* name) {
        return QString::number(settings.readInteger(kUserData, QLatin1String(name), qint32(std::floor(today))));
    };
    const QStringList lines = {QStringLiteral("[User Data]"),
                               QStringLiteral("ID=") + text("ID"),
                               QStringLiteral("Start Date=") + number("Start Date"),
                               QStringLiteral("OS=") + text("OS"),
                               QStringLiteral("App Version=") + text("App Version"),
                               QStringLiteral("Date=") + number("Date"),
                               QStringLiteral("Location=") + text("Location"),
                               QStringLiteral("Latitude=") + text("Latitude"),
                               QStringLiteral("Longitude=") + text("Longitude"),
                               QStringLiteral("Clients=") + QString::number(clients)};
    return toCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

bool SendGatewayStats(THttpClient& http, const QString& statsUrl, const QString& dataDir, UpdateSettings& settings,
                      TDateTime now, bool* unreachable) {
    if (unreachable)
        *unreachable = false;
    const QString section = updatesettings::kSection;
    const QString responseName = updatesettings::kSendStatsResponse.name;
    const QString fieldName = QStringLiteral("Gateway - ") +
                              settings.readString(kUserData, QStringLiteral("ID"), QString()) + QStringLiteral(".zip");
    // Built in memory: the files were written only to be read back and deleted.
    const QByteArray text = GatewayStatsFileText(settings, CountClientStatFiles(dataDir, now), now);
    QString error;
    const QByteArray zipBytes =
        writeZipData({ZipMember{QStringLiteral("Gateway.dat"), text, false, QDateTime()}}, QString(), &error);
    if (zipBytes.isEmpty()) {
        qCWarning(lcGateway) << "cannot zip the gateway statistics:" << error;
        return false;
    }
    const HttpResult result = http.postFile(QUrl(statsUrl), toCp1252(fieldName), QByteArrayLiteral("Gateway Stats.dat"),
                                            StatsUploadContent(fieldName, zipBytes));
    settings.writeString(section, responseName, StatsResponseText(result));
    if (unreachable)
        *unreachable = noAnswer(result);
    return result.ok;
}

bool isClientStatsName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+\\.zip$"));
    return pattern.match(name).hasMatch();
}

QStringList ForwardClientStats(THttpClient& http, const QString& statsUrl, const QString& dataDir,
                               UpdateSettings& settings, TDateTime now) {
    QStringList forwarded;
    for (const QFileInfo& info : clientZips(dataDir)) {
        if (forwarded.size() >= kClientStatsPerRun)
            break;
        const QString name = info.fileName();
        if (!isClientStatsName(name)) {
            qCWarning(lcGateway) << "client statistics file skipped, name refused:" << name;
            continue;
        }
        if (info.isSymLink() || !info.isFile()) {
            qCWarning(lcGateway) << "client statistics file skipped, not a regular file:" << name;
            continue;
        }
        // A file goes again only when its Viewer replaced it since it was last forwarded.
        const QString sent = settings.readString(kClientsSection, name, QString());
        if (!sent.isEmpty() && fromQDateTime(info.lastModified()) <= TKVReg::RegTextToFloat(sent, -1))
            continue;
        const std::optional<QByteArray> bytes = readRegularFile(info.filePath(), kMaxClientStatsBytes);
        if (!bytes) {
            qCWarning(lcGateway) << "client statistics file skipped, unreadable, a link or above 1 MB:" << name;
            continue;
        }
        const HttpResult result = http.postFile(QUrl(statsUrl), toCp1252(name), QByteArrayLiteral("Varnex.dat"),
                                                StatsUploadContent(name, *bytes));
        // Noted only once the host took the file: one it never got goes again at the next run.
        // Never before the file's own time, so that a clock behind the file's cannot send it again.
        if (result.ok)
            settings.writeString(kClientsSection, name, localeNumber(qMax(now, fromQDateTime(info.lastModified()))));
        settings.writeString(updatesettings::kSection, kClientResponse, StatsResponseText(result));
        forwarded << name;
        if (noAnswer(result)) {
            qCWarning(lcGateway) << "the statistics server cannot be reached; forwarding ends for this run";
            break;
        }
    }
    return forwarded;
}

} // namespace vx::gateway
