/*
 * Typed reads and writes of the program's settings below the current user's product key. Each
 * single-value routine builds a SectionKey, which opens the section's key for that call only and
 * closes it on return. The batch writes instead pass all values to one SettingsStore::setValues
 * call. Texts are stored with line breaks in bar form and turned back on reading.
 * ExportRegistrySettings walks the key and its subkeys recursively into text lines and writes them
 * as one Windows-1252 file.
 */
#include "RegUtils.h"

#include "Log.h"
#include "SettingsText.h"
#include "scUtils.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/Result.h"

namespace vx {

using namespace settingstext;

const QString kViewerRegistryKey = QStringLiteral("\\Software\\Quelt Varnex\\");

namespace {

QString sectionPath(const QString& section) {
    return StripTrailingBackslash(kViewerRegistryKey + section);
}

// One registry object per call, opened on the section's key and closed again on return.
struct SectionKey {
    Registry reg{KEY_ALL_ACCESS};
    bool open;
    SectionKey(const QString& section, bool create) {
        reg.SetRootKey(HKEY_CURRENT_USER);
        // Reads open without creating, so open is false for a missing section and the read returns
        // its fallback.
        open = reg.OpenKey(sectionPath(section), create);
    }
    // Closing in the destructor also covers calls that leave by exception.
    ~SectionKey() { reg.CloseKey(); }
};

} // namespace

void WriteRegString(const QString& section, const QString& name, const QString& text) {
    SectionKey k(section, true);
    // Line breaks are stored in bar form; ReadRegString turns them back with barsToLineBreaks.
    k.reg.WriteString(name, lineBreaksToBars(text, true));
}

void WriteRegStrings(const QString& section, const QList<QPair<QString, QString>>& values) {
    if (values.isEmpty())
        return;
    std::vector<RegValue> list;
    list.reserve(size_t(values.size()));
    for (const auto& [name, text] : values) {
        RegValue v;
        v.name = name;
        v.type = rdString;
        v.text = lineBreaksToBars(text, true);
        list.push_back(std::move(v));
    }
    // The exception names only the first value of the batch.
    if (!SettingsStore(HKEY_CURRENT_USER).setValues(sectionPath(section), list))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(values.constFirst().first));
}

void WriteRegValues(const std::vector<SectionValue>& values) {
    if (values.empty())
        return;
    std::vector<std::pair<QString, RegValue>> keyed;
    keyed.reserve(values.size());
    for (const SectionValue& v : values)
        keyed.emplace_back(sectionPath(v.section), storedValue(v));
    if (!SettingsStore(HKEY_CURRENT_USER).setValues(keyed))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(values.front().name));
}

QString ReadRegString(const QString& section, const QString& name, const QString& fallback) {
    SectionKey k(section, false);
    if (!k.open || !k.reg.ValueExists(name))
        return fallback;
    return barsToLineBreaks(k.reg.ReadString(name));
}

QString ReadRegRootString(const QString& name) {
    QString text;
    // If the read throws, the assignment never happens and text stays empty.
    bestEffort(lcCommon(), "reading a setting of the key", [&] { text = ReadRegString(QString(), name, QString()); });
    return text;
}

void WriteRegBool(const QString& section, const QString& name, bool value) {
    SectionKey k(section, true);
    k.reg.WriteBool(name, value);
}

bool ReadRegBool(const QString& section, const QString& name, bool fallback) {
    SectionKey k(section, false);
    if (!k.open || !k.reg.ValueExists(name))
        return fallback;
    return k.reg.ReadBool(name);
}

void WriteRegInteger(const QString& section, const QString& name, qint32 value) {
    SectionKey k(section, true);
    k.reg.WriteInteger(name, value);
}

qint32 ReadRegInteger(const QString& section, const QString& name, qint32 fallback) {
    SectionKey k(section, false);
    if (!k.open || !k.reg.ValueExists(name))
        return fallback;
    return k.reg.ReadInteger(name);
}

void WriteRegFloat(const QString& section, const QString& name, double value) {
    SectionKey k(section, true);
    // Floats are kept as text; ReadRegFloat parses it with StrToFloatAnyDef, handing it the
    // fallback.
    k.reg.WriteString(name, FloatToDotStr(value));
}

double ReadRegFloat(const QString& section, const QString& name, double fallback) {
    SectionKey k(section, false);
    if (!k.open || !k.reg.ValueExists(name))
        return fallback;
    return StrToFloatAnyDef(k.reg.ReadString(name), fallback);
}

void DeleteRegKey(const QString& subkey) {
    Registry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    reg.DeleteKey(StripTrailingBackslash(QStringLiteral("\\Software\\Quelt Varnex") + subkey));
}

void DeleteRegValue(const QString& section, const QString& name) {
    SectionKey k(section, false);
    if (k.open)
        k.reg.DeleteValue(StripTrailingBackslash(name));
}

bool RegValueExists(const QString& section, const QString& name) {
    SectionKey k(section, false);
    return k.open && k.reg.ValueExists(name);
}

void ReadRegValueNames(const QString& section, QStringList& list) {
    list.clear();
    SectionKey k(section, false);
    if (k.open)
        list = k.reg.GetValueNames();
}

namespace {

// The first call, with no lines yet, writes the root heading; each deeper key adds a " " line and
// its path with the product prefix removed, matched case-insensitively.
void exportKey(Registry& reg, const QString& path, QStringList& lines) {
    if (!reg.OpenKey(QLatin1Char('\\') + path, false))
        throw ERegistryException(QStringLiteral("Failed to open key '%1'").arg(path));
    if (lines.isEmpty()) {
        lines << QStringLiteral("[Quelt Varnex]");
    } else {
        QString shown = path;
        const qsizetype at = shown.indexOf(QStringLiteral("Software\\Quelt Varnex\\"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            shown.remove(at, int(QStringLiteral("Software\\Quelt Varnex\\").size()));
        lines << QStringLiteral(" ") << QLatin1Char('[') + shown + QLatin1Char(']');
    }
    const std::vector<RegValue> values = SettingsStore(reg.RootKey()).values(reg.CurrentPath());
    for (const RegValue& v : values) {
        // Credential values are never written to the export.
        if (isCredentialValueName(v.name))
            continue;
        // Only text and integer values are exported; other types are left out.
        if (v.type == rdString || v.type == rdExpandString) {
            // A lone line break would split the line; the export shows it as "/|/" like the rest.
            QString text = lineBreaksToBars(v.text, false);
            text.replace(QLatin1Char('\r'), QStringLiteral("/|/")).replace(QLatin1Char('\n'), QStringLiteral("/|/"));
            lines << v.name + QLatin1Char('=') + text;
        } else if (v.type == rdInteger) {
            lines << v.name + QLatin1Char('=') + QString::number(qint32(v.number));
        }
    }
    // The subkey names are taken before recursing, because each recursive call re-opens reg at
    // another path.
    const QStringList subkeys = reg.GetKeyNames();
    for (const QString& sub : subkeys)
        exportKey(reg, path + QLatin1Char('\\') + sub, lines);
}

} // namespace

bool ExportRegistrySettings(const QString& keyPath, const QString& fileName) {
    QString path = keyPath;
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    QStringList lines;
    Registry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    try {
        // A key that cannot be opened stops the walk, but the lines gathered so far are still
        // written.
        exportKey(reg, path, lines);
    } catch (const ERegistryException& e) {
        // What was gathered is still written.
        qCWarning(lcCommon) << "settings export of" << keyPath << "is incomplete:" << e.what();
    }
    reg.CloseKey();
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    // The lines end with CRLF and are written atomically with owner-only permissions.
    return atomicWriteFile(toNativePath(fileName), toCp1252(text), 0600);
}

} // namespace vx
