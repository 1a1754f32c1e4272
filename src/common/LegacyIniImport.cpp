/*
 * Copies values of an older release's INI settings file into a settings target, one LegacyRow at a
 * time. importLegacyRows reads the file through readLegacyIni and checks that it holds a section
 * the rows expect. It then collects a SectionValue per row with importLegacyRow, lets `more`
 * append its own values, and passes them all to a single writeValues. refused() screens numbers
 * against a row's range before a value counts as present. importLegacyFile wraps any importer with
 * deleting the file, and keeps a size-and-time stamp in the target when the delete fails.
 */
#include "LegacyIniImport.h"

#include "BuildSettings.h"

#include "common/KVCipher.h"
#include "common/KVIniFiles.h"
#include "common/Log.h"

#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/Result.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx {

using settingstext::SectionValue;

const LegacyRange kLegacyDayNumber{1, 2958465};
// std::nextafter(x, 0.0) is the largest double below x, so with inRange's <= this end, like
// kLegacyTimeOfDay's, admits everything short of the whole number: 0.9999 passes as a time of day,
// 1.0 is refused.
const LegacyRange kLegacyDateTime{0, std::nextafter(2958466.0, 0.0)};
const LegacyRange kLegacyTimeOfDay{0, std::nextafter(1.0, 0.0)};
const LegacyRange kLegacyPort{0, 65535};
const LegacyRange kLegacyCount{0, std::numeric_limits<qint32>::max()};

// Seventeen significant digits in 'g' format let any double read back as the same value, so a
// default survives the trip through the row's fallback text.
QString legacyNumber(double value) {
    return QString::number(value, 'g', 17);
}

// Rows with an empty iniKey never read the file: importLegacyRow writes their fallback
// (programFolder or appDataDefault) only while the target lacks the value. The empty regSection is
// the section of the key itself.
std::vector<LegacyRow> legacyFolderRows(const QString& programFolder, const QString& appDataDefault) {
    const QString upd = QStringLiteral("Update");
    const QString root;
    return {
        {upd, "ProgramID", root, "ID", LegacyKind::Text, ""},
        {"", "", root, "Application Directory", LegacyKind::Text, programFolder},
        {"", "", root, "Application Data Directory", LegacyKind::Text, appDataDefault},
        {upd, "DataStorageDirectory", root, "Data Sources Directory", LegacyKind::Text, ""},
    };
}

std::vector<LegacyRow> legacyLocationRows(const QString& iniSection, const QString& regSection) {
    std::vector<LegacyRow> rows;
    for (const char* name : {"Location", "Latitude", "Longitude"})
        rows.push_back({iniSection, QLatin1String(name), regSection, QLatin1String(name), LegacyKind::Text, ""});
    return rows;
}

// All four are IfSet kinds, so a missing or empty value writes nothing; the user name and password
// are enciphered and the port must lie within kLegacyPort.
std::vector<LegacyRow> legacyProxyRows() {
    const QString upd = QStringLiteral("Update");
    return {
        {upd, "ProxyServer", upd, "Proxy Server", LegacyKind::TextIfSet, ""},
        {upd, "ProxyPort", upd, "Proxy Port", LegacyKind::PortIfSet, "", kLegacyPort},
        {upd, "ProxyUsername", upd, "Proxy User Name", LegacyKind::CipherIfSet, ""},
        {upd, "ProxyPassword", upd, "Proxy Password", LegacyKind::CipherIfSet, ""},
    };
}

std::vector<LegacyRow> legacyAutoUpdateRows(const QString& timeDefault) {
    const QString au = QStringLiteral("AutoUpdate");
    const QString stored = QStringLiteral("Auto Update");
    std::vector<LegacyRow> rows;
    for (const char* day : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        rows.push_back({au, QLatin1String(day), stored, QLatin1String(day), LegacyKind::Bool, "0"});
    rows.push_back(
        {au, "AutoUpdateTime", stored, "Auto Update Time", LegacyKind::Float, timeDefault, kLegacyTimeOfDay});
    return rows;
}

// Start Date falls back to the caller's today text; a number outside kLegacyDayNumber is refused
// and then handled like a missing value.
std::vector<LegacyRow> legacyStatsIdentityRows(const QString& iniSection, const QString& regSection,
                                               const QString& today) {
    return {
        {iniSection, "ID", regSection, "ID", LegacyKind::Text, ""},
        {iniSection, "Start Date", regSection, "Start Date", LegacyKind::Integer, today, kLegacyDayNumber},
        {iniSection, "OS", regSection, "OS", LegacyKind::Text, ""},
    };
}

std::vector<LegacyRow> joinRows(std::initializer_list<std::vector<LegacyRow>> parts) {
    std::vector<LegacyRow> rows;
    for (const std::vector<LegacyRow>& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

namespace {

// Infinity and NaN fail even when the row has no range.
bool inRange(double v, const std::optional<LegacyRange>& range) {
    return std::isfinite(v) && (!range || (v >= range->low && v <= range->high));
}

SectionValue value(const LegacyRow& row, SectionValue::Kind kind) {
    SectionValue v;
    v.section = row.regSection;
    v.name = row.regName;
    v.kind = kind;
    return v;
}

SectionValue textValue(const LegacyRow& row, const QString& text) {
    SectionValue v = value(row, SectionValue::Text);
    v.text = text;
    return v;
}

SectionValue integerValue(const LegacyRow& row, qint32 number, SectionValue::Kind kind = SectionValue::Integer) {
    SectionValue v = value(row, kind);
    v.number = number;
    return v;
}

// A number the row's range refuses is logged and counts as missing.
bool refused(const TKVIniFile& ini, const LegacyRow& row) {
    const QString text = ini.ReadString(row.iniSection, row.iniKey, QString());
    double v = 0;
    switch (row.kind) {
    case LegacyKind::Integer:
    case LegacyKind::IntegerText:
    case LegacyKind::PortIfSet: {
        // Two reads with different defaults tell a parsed number from text the reader could not
        // parse: a number comes back the same both times, unparseable text gives 0 and 1. Example:
        // a port of 70000 reads 70000 twice, then fails kLegacyPort and is refused.
        const qint32 a = ini.ReadInteger(row.iniSection, row.iniKey, 0);
        const qint32 b = ini.ReadInteger(row.iniSection, row.iniKey, 1);
        if (a != b)
            return false; // no number: the reader's default applies as before
        v = a;
        break;
    }
    case LegacyKind::Float: {
        const double a = ini.ReadFloat(row.iniSection, row.iniKey, 0);
        const double b = ini.ReadFloat(row.iniSection, row.iniKey, 1);
        // NaN never equals itself, so text parsing to NaN would look unparseable; the isnan test
        // keeps it so inRange refuses it.
        if (a != b && !std::isnan(a))
            return false;
        v = a;
        break;
    }
    default:
        return false;
    }
    if (inRange(v, row.range))
        return false;
    qCWarning(lcCommon).noquote() << "legacy value" << row.iniSection + QLatin1Char('/') + row.iniKey << "=" << text
                                  << "is out of range; the stored or default value is kept";
    return true;
}

} // namespace

void importLegacyRow(const TKVIniFile& ini, const LegacyRow& row, const LegacySettingsTarget& target,
                     LegacyValues& values) {
    // A refused value is handled exactly like a missing one, since both leave present false.
    const bool present = !row.iniKey.isEmpty() && ini.ValueExists(row.iniSection, row.iniKey) && !refused(ini, row);
    // Both cipher kinds put the TextKeyString constant in front of the text before EncryptText.
    const auto encipher = [](const QString& text) { return EncryptText(QLatin1String(TextKeyString) + text); };
    switch (row.kind) {
    case LegacyKind::TextIfSet:
    case LegacyKind::CipherIfSet: {
        // IfSet kinds return before the store check below, so they never write a default and never
        // replace a stored value with an empty one.
        const QString v = present ? ini.ReadString(row.iniSection, row.iniKey, QString()) : QString();
        if (!v.isEmpty())
            values.push_back(textValue(row, row.kind == LegacyKind::CipherIfSet ? encipher(v) : v));
        return;
    }
    case LegacyKind::PortIfSet: {
        // -1 means nothing to write, whether the key is absent or refused or the file itself holds
        // -1.
        const qint32 v = present ? ini.ReadInteger(row.iniSection, row.iniKey, -1) : -1;
        if (v != -1)
            values.push_back(integerValue(row, v));
        return;
    }
    default:
        break;
    }
    // A value the file lacks keeps what the store already has; only a store without it gets the
    // row's fallback.
    if (!present && target.exists(row.regSection, row.regName))
        return;
    const auto text = [&] { return present ? ini.ReadString(row.iniSection, row.iniKey, row.fallback) : row.fallback; };
    const auto boolean = [&](bool fallback) {
        return present ? ini.ReadBool(row.iniSection, row.iniKey, fallback) : fallback;
    };
    const auto integer = [&] {
        return present ? ini.ReadInteger(row.iniSection, row.iniKey, row.fallback.toInt()) : row.fallback.toInt();
    };
    switch (row.kind) {
    case LegacyKind::Text:
        values.push_back(textValue(row, text()));
        break;
    case LegacyKind::Cipher:
        values.push_back(textValue(row, encipher(text())));
        break;
    case LegacyKind::Bool:
        // The fallback is true only when it is exactly "1"; an empty fallback gives false.
        values.push_back(integerValue(row, boolean(row.fallback == QLatin1String("1")), SectionValue::Bool));
        break;
    case LegacyKind::Integer:
        values.push_back(integerValue(row, integer()));
        break;
    case LegacyKind::IntegerText:
        values.push_back(textValue(row, QString::number(integer())));
        break;
    case LegacyKind::Float: {
        SectionValue v = value(row, SectionValue::Float);
        v.real = present ? ini.ReadFloat(row.iniSection, row.iniKey, row.fallback.toDouble()) : row.fallback.toDouble();
        values.push_back(v);
        break;
    }
    case LegacyKind::AutoSize:
        // The comparison's bool becomes 1 or 0: a stored 0 turns the setting on, any other number
        // off, and a missing value gives on.
        values.push_back(
            integerValue(row, present ? ini.ReadInteger(row.iniSection, row.iniKey, 0) == 0 : 1, SectionValue::Bool));
        break;
    default:
        break;
    }
}

namespace {

bool fail(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

// The file's bytes; a FIFO, device or folder under the name is refused without waiting on it.
bool readRegularFile(const QString& path, QByteArray& bytes, QString* why) {
    const QByteArray name = QFile::encodeName(toNativePath(path));
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; fstat then rejects anything but
    // a regular file before any read.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(why, QStringLiteral("not a regular file"));
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved first because close may change it.
            const int err = errno;
            ::close(fd);
            return fail(why, QString::fromLocal8Bit(std::strerror(err)));
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return true;
}

// The text by its byte-order mark; Windows-1252 without one.
QString decodeText(const QByteArray& bytes, bool* marked) {
    // Each marked branch sets marked and decodes only the bytes after the mark, in one call.
    const auto decode = [&](QStringConverter::Encoding encoding, int skip) {
        *marked = true;
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        return QString(decoder(bytes.mid(skip)));
    };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decode(QStringConverter::Utf8, 3);
    if (bytes.startsWith("\xFF\xFE"))
        return decode(QStringConverter::Utf16LE, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return decode(QStringConverter::Utf16BE, 2);
    *marked = false;
    // Without a mark, marked stays false, which readLegacyIni needs before it tries the enciphered
    // form.
    return fromCp1252(bytes);
}

} // namespace

bool readLegacyIni(const QString& path, TKVIniFile& ini, QString* why) {
    QByteArray bytes;
    if (!readRegularFile(path, bytes, why))
        return false;
    bool marked = false;
    ini.SetText(decodeText(bytes, &marked));
    QStringList sections;
    ini.ReadSections(sections);
    // Enciphered text is Base64: no "[" in it, so no section.
    if (sections.isEmpty() && !marked) {
        // The raw bytes, not the decoded text, are deciphered; when that fails the decoded text
        // stays in ini as it is.
        const auto plain = TKVIniFile::decipherFile(bytes, QByteArray(IniPassPhrase));
        if (plain)
            ini.SetText(fromCp1252(*plain));
    }
    ini.SetEncrypted(false); // never saved
    return true;
}

bool importLegacyRows(const QString& path, const std::vector<LegacyRow>& rows, LegacySettingsTarget& target,
                      const std::function<void(const TKVIniFile&, LegacyValues&)>& more,
                      const QStringList& otherSections) {
    try {
        TKVIniFile ini{QString()};
        QString why;
        if (!readLegacyIni(path, ini, &why)) {
            qCWarning(lcCommon).noquote() << "cannot read the legacy settings file" << path << ":" << why;
            return false;
        }
        // A file the parser finds nothing of ours in would import as all defaults and then go.
        QStringList expected = otherSections;
        // Rows with an empty iniSection, such as the folder defaults, add nothing to the expected
        // list.
        for (const LegacyRow& row : rows)
            if (!row.iniSection.isEmpty())
                expected << row.iniSection;
        QStringList found;
        ini.ReadSections(found);
        const bool ours = std::any_of(found.begin(), found.end(),
                                      [&](const QString& s) { return expected.contains(s, Qt::CaseInsensitive); });
        if (!ours) {
            qCWarning(lcCommon).noquote() << "the legacy settings file" << path
                                          << "holds none of the expected sections; it is kept and not imported";
            return false;
        }
        LegacyValues values;
        for (const LegacyRow& row : rows)
            importLegacyRow(ini, row, target, values);
        // more runs after all rows, so its values come last in the single write.
        if (more)
            more(ini, values);
        // An exception from this write is caught below and reported as false, so the caller keeps
        // the file.
        target.writeValues(values);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcCommon).noquote() << "the legacy settings file" << path << "was not imported:" << e.what();
        return false;
    }
}

namespace {

// Size and modification time in milliseconds, joined by "|"; a change in either gives another
// stamp, so the file is imported again.
QString fileStamp(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral("%1|%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

const QString kImportSection = QStringLiteral("Legacy Import");

} // namespace

LegacyImportOutcome importLegacyFile(const QString& path, LegacySettingsTarget& target,
                                     const std::function<bool(const QString&)>& importer,
                                     const std::function<bool(const QString&)>& remove) {
    const QString name = QFileInfo(path).fileName();
    const QString stamp = fileStamp(path);
    bool seen = false;
    // If this read fails, seen stays false and the file is imported.
    bestEffort(lcCommon(), "reading the legacy import stamp",
               [&] { seen = target.readString(kImportSection, name) == stamp; });
    if (seen)
        return LegacyImportOutcome::Skipped;
    if (!importer(path))
        return LegacyImportOutcome::Failed;
    // A successful delete drops any stamp left by an earlier undeletable copy; a failed one writes
    // the stamp, so the next start returns Skipped while the file is unchanged.
    if (remove ? remove(path) : QFile::remove(path)) {
        bestEffort(lcCommon(), "forgetting the legacy import stamp", [&] { target.deleteValue(kImportSection, name); });
        return LegacyImportOutcome::Imported;
    }
    bestEffort(lcCommon(), "writing the legacy import stamp", [&] { target.writeString(kImportSection, name, stamp); });
    return LegacyImportOutcome::Undeletable;
}

} // namespace vx
