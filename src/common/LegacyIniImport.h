#pragma once
// Settings files of older releases (INI files) copied into a settings store one table row at a
// time. A row names the INI value, the stored value, how the value is read and written, its
// default and, for numbers whose meaning bounds them, their range; a file that is read and written
// completely is deleted by the caller, a failed one stays for the next start.
#include "common/SettingsText.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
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

// The values a number may take (both ends included).
struct LegacyRange {
    double low, high;
};
extern const LegacyRange kLegacyDayNumber; // a date: 1 (31 December 1899) to 31 December 9999
extern const LegacyRange kLegacyDateTime;  // a date and time in those years, 0 allowed
extern const LegacyRange kLegacyTimeOfDay; // a time of day: from 0 up to, not including, 1
extern const LegacyRange kLegacyPort;      // a TCP port, 0 to 65535
extern const LegacyRange kLegacyCount;     // a count or version number: 0 and up

struct LegacyRow {
    QString iniSection, iniKey; // empty key: no legacy value, always the default
    QString regSection, regName;
    LegacyKind kind;
    QString fallback; // the default as text ("1"/"0" for Booleans)
    // A number outside it counts as missing: the store keeps its value, or gets the default.
    std::optional<LegacyRange> range = std::nullopt;
};

using LegacyValues = std::vector<settingstext::SectionValue>;

// Where the rows go: the program's settings key.
class LegacySettingsTarget {
public:
    virtual ~LegacySettingsTarget() = default;
    virtual bool exists(const QString& section, const QString& name) const = 0;
    virtual QString readString(const QString& section, const QString& name) const = 0;
    virtual void writeString(const QString& section, const QString& name, const QString& value) = 0;
    // All values of one import in one write of the settings file.
    virtual void writeValues(const LegacyValues& values) = 0;
    virtual void deleteValue(const QString& section, const QString& name) = 0;
};

// The target over a store with the registry component's names (TKVReg, RegRoutines).
template <class Store> class LegacyStoreTarget : public LegacySettingsTarget {
public:
    explicit LegacyStoreTarget(Store& store) : m_store(store) {}
    bool exists(const QString& section, const QString& name) const override {
        return m_store.ValueExists(section, name);
    }
    QString readString(const QString& section, const QString& name) const override {
        return m_store.ReadString(section, name, QString());
    }
    void writeString(const QString& section, const QString& name, const QString& value) override {
        m_store.WriteString(section, name, value);
    }
    void writeValues(const LegacyValues& values) override { m_store.WriteValues(values); }
    void deleteValue(const QString& section, const QString& name) override { m_store.DeleteValue(section, name); }

private:
    Store& m_store;
};

// Rows the Viewer's and the Gateway's files share, in the order both read them.
// The installation's identifier and folders: "Update" "ProgramID" and the three folders of the key.
std::vector<LegacyRow> legacyFolderRows(const QString& programFolder, const QString& appDataDefault);
// "Location", "Latitude" and "Longitude" of one section.
std::vector<LegacyRow> legacyLocationRows(const QString& iniSection, const QString& regSection);
// The proxy's server, port, user name and password of "Update".
std::vector<LegacyRow> legacyProxyRows();
// The seven days of "AutoUpdate" and its time.
std::vector<LegacyRow> legacyAutoUpdateRows(const QString& timeDefault);
// The statistics' "ID", "Start Date" (today's day number by default) and "OS".
std::vector<LegacyRow> legacyStatsIdentityRows(const QString& iniSection, const QString& regSection,
                                               const QString& today);
// The parts one after another.
std::vector<LegacyRow> joinRows(std::initializer_list<std::vector<LegacyRow>> parts);

// One row, added to values. A value the file does not hold gives its default only where the store
// has none yet: an old file without a folder value must not wipe the folder the installation wrote.
void importLegacyRow(const TKVIniFile& ini, const LegacyRow& row, const LegacySettingsTarget& target,
                     LegacyValues& values);

// Reads a legacy file into ini. Legacy files are INI text whatever their first byte: a UTF-8
// byte-order mark is skipped, UTF-16 is decoded by its mark, anything else is Windows-1252; a
// text without any section is tried as an enciphered file. Only a regular file is opened (a FIFO
// under the name would block the start for ever). False, with the reason, when it cannot be read.
bool readLegacyIni(const QString& path, TKVIniFile& ini, QString* why = nullptr);

// Reads the file and writes every row in order, then what `more` adds, in one write of the
// settings file. False when the file cannot be read, holds none of the sections the rows (or
// otherSections) read, or the write fails; the file then stays.
bool importLegacyRows(const QString& path, const std::vector<LegacyRow>& rows, LegacySettingsTarget& target,
                      const std::function<void(const TKVIniFile&, LegacyValues&)>& more = {},
                      const QStringList& otherSections = {});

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
