#pragma once
// Settings files of older releases (INI files read through TKVIniFile) copied into a settings
// store one table row at a time. A row names the INI value, the stored value, how the value is
// read and written, and its default; a file that is read and written completely is deleted by the
// caller, a failed one stays for the next start.
#include <QString>

#include <functional>
#include <vector>

namespace vx {

class TKVIniFile;

enum class LegacyKind {
    Text,
    Bool,
    Integer,
    Float,
    AutoSize,    // integer read, Boolean written: on exactly when the legacy value is 0
    TextIfSet,   // written only when not empty
    PortIfSet,   // read with -1, written unless -1
    CipherIfSet, // enciphered, written only when not empty
    Cipher,      // enciphered
    IntegerText, // integer read, written as its text
};

struct LegacyRow {
    QString iniSection, iniKey; // empty key: no legacy value, always the default
    QString regSection, regName;
    LegacyKind kind;
    QString fallback; // the default as text ("1"/"0" for Booleans)
};

// Where the rows go: the program's settings key.
class LegacySettingsTarget {
public:
    virtual ~LegacySettingsTarget() = default;
    virtual bool exists(const QString& section, const QString& name) const = 0;
    virtual QString readString(const QString& section, const QString& name) const = 0;
    virtual void writeString(const QString& section, const QString& name, const QString& value) = 0;
    virtual void writeBool(const QString& section, const QString& name, bool value) = 0;
    virtual void writeInteger(const QString& section, const QString& name, qint32 value) = 0;
    virtual void writeFloat(const QString& section, const QString& name, double value) = 0;
    virtual void deleteValue(const QString& section, const QString& name) = 0;
};

// One row. A value the file does not hold gives its default only where the store has none yet:
// an old file without a folder value must not wipe the folder the installation wrote.
void importLegacyRow(const TKVIniFile& ini, const LegacyRow& row, LegacySettingsTarget& target);

// Reads the file (enciphering off; it is never saved) and writes every row in order, then `more`;
// false when the file cannot be read or any step fails.
bool importLegacyRows(const QString& path, const std::vector<LegacyRow>& rows, LegacySettingsTarget& target,
                      const std::function<void(const TKVIniFile&)>& more = {});

// A default floating-point value as a row's text.
QString legacyNumber(double value);

enum class LegacyImportOutcome {
    Imported,    // imported and deleted
    Failed,      // a step failed: the file stays and is tried again at the next start
    Undeletable, // imported, but the delete failed: not imported again while it stays the same
    Skipped,     // that same undeletable file again
};

// Imports the file and deletes it after a complete import. A file whose delete failed is
// remembered by size and date in the store's section "Legacy Import", so that it does not
// overwrite newer settings at every start; a changed file is imported again.
// remove: deletes the file (QFile::remove when empty).
LegacyImportOutcome importLegacyFile(const QString& path, LegacySettingsTarget& target,
                                     const std::function<bool(const QString&)>& importer,
                                     const std::function<bool(const QString&)>& remove = {});

} // namespace vx
