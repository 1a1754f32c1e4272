#pragma once
// The Viewer's typed access to its settings below HKEY_CURRENT_USER "\Software\Quelt Varnex\".
// A section is a subkey path below that key ("App Settings", "Stats\User Data"); the empty section
// is the product key itself. Every call opens and closes its own key, so a value written anywhere
// is seen by the next read. Reads never create keys; writes always do. A value stored with another
// type raises ERegistryException; a failed write raises it too.
#include "SettingsText.h"

#include "platform/SettingsStore.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vx {

// "\Software\Quelt Varnex\"
extern const QString kViewerRegistryKey;

void WriteRegString(const QString& section, const QString& name, const QString& text);
// Several texts of one section in one write of the settings file (name, text), in order.
void WriteRegStrings(const QString& section, const QList<QPair<QString, QString>>& values);
// Typed values of any sections in one write of the settings file, stored as the single writes
// store them.
void WriteRegValues(const std::vector<settingstext::SectionValue>& values);
QString ReadRegString(const QString& section, const QString& name, const QString& fallback);
// A text value of the key itself; empty when it is missing or cannot be read (logged at debug level).
QString ReadRegRootString(const QString& name);
void WriteRegBool(const QString& section, const QString& name, bool value);
bool ReadRegBool(const QString& section, const QString& name, bool fallback);
void WriteRegInteger(const QString& section, const QString& name, qint32 value);
qint32 ReadRegInteger(const QString& section, const QString& name, qint32 fallback);
void WriteRegFloat(const QString& section, const QString& name, double value);
double ReadRegFloat(const QString& section, const QString& name, double fallback);
// subkey is appended to "\Software\Quelt Varnex" as it is ("\Popup"; empty: the whole key).
void DeleteRegKey(const QString& subkey);
void DeleteRegValue(const QString& section, const QString& name);
bool RegValueExists(const QString& section, const QString& name);
void ReadRegValueNames(const QString& section, QStringList& list);

// Writes the key (relative to HKEY_CURRENT_USER, "Software\Quelt Varnex") and everything below it
// as text: "[Quelt Varnex]", then " " and "[subkey path]" for every subkey, one "name=value" line
// per text or DWORD value. Stored credentials (isCredentialValueName) are left out. False when
// the file could not be written.
bool ExportRegistrySettings(const QString& keyPath, const QString& fileName);

// The routines under the names of the registry component (TKVReg), for code that serves either.
struct RegRoutines {
    static constexpr auto ReadBool = &ReadRegBool;
    static constexpr auto ReadInteger = &ReadRegInteger;
    static constexpr auto ReadString = &ReadRegString;
    static constexpr auto ReadFloat = &ReadRegFloat;
    static constexpr auto WriteBool = &WriteRegBool;
    static constexpr auto WriteString = &WriteRegString;
    static constexpr auto WriteFloat = &WriteRegFloat;
    static constexpr auto WriteInteger = &WriteRegInteger;
    static constexpr auto WriteValues = &WriteRegValues;
    static constexpr auto DeleteValue = &DeleteRegValue;
    static constexpr auto ValueExists = &RegValueExists;
};

} // namespace vx
