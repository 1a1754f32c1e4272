#pragma once
// The settings store that stands in for the Windows registry. Each root (HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE) is one file; keys nest with "\", keep the case they were created with and
// are matched without regard to it. Values are typed (text, expandable text, DWORD, binary).
//
// Several processes share a root file (Viewer, the Gateway daemon, its settings window, Setup):
// every write happens under a lock file, re-reads the file, changes it and replaces it atomically;
// every read checks the file's status (device, inode, size, modification and status-change times)
// first and re-reads it when it may have changed since. The user's file is mode 0600. The machine's file is read by
// every user (mode 0644), so the credentials stored there are kept apart in a companion file of mode 0600 and merged
// back in on reading; a file written before they were kept apart still loads and loses them on its next write.
//
// Registry is the accessor the rest of the system uses: a root, an access mask and one open key,
// with typed reads and writes that raise ERegistryException like the registry class they replace.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vx {

// Predefined root handles, as the system passes them around.
constexpr quint32 HKEY_CLASSES_ROOT = 0x80000000u;
constexpr quint32 HKEY_CURRENT_USER = 0x80000001u;
constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr quint32 HKEY_USERS = 0x80000003u;
constexpr quint32 HKEY_PERFORMANCE_DATA = 0x80000004u;
constexpr quint32 HKEY_CURRENT_CONFIG = 0x80000005u;
constexpr quint32 HKEY_DYN_DATA = 0x80000006u;

// Access masks.
constexpr quint32 KEY_QUERY_VALUE = 0x0001u;
constexpr quint32 KEY_SET_VALUE = 0x0002u;
constexpr quint32 KEY_CREATE_SUB_KEY = 0x0004u;
constexpr quint32 KEY_ENUMERATE_SUB_KEYS = 0x0008u;
constexpr quint32 KEY_READ = 0x20019u;
constexpr quint32 KEY_WRITE = 0x20006u;
constexpr quint32 KEY_EXECUTE = 0x20019u;
constexpr quint32 KEY_ALL_ACCESS = 0xF003Fu;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct RegValue {
    QString name;
    TRegDataType type = rdUnknown;
    QString text;       // rdString, rdExpandString
    quint32 number = 0; // rdInteger
    QByteArray binary;  // rdBinary
    // The size the registry reports: UTF-16 with terminator for texts, 4 for a DWORD.
    int dataSize() const;
};

// Values that hold credentials, by name: proxy and mail user names and passwords, and anything
// named like a password. They are never exported and never stored where other users can read them.
bool isCredentialValueName(const QString& name);

// Writers that hold values back to write them later in one go (usage entries). The application's
// end writes them; so does anything that is about to move the store's folder away under them.
void addDeferredSettingsWriter(void (*write)());
void writeDeferredSettings();

// The file-level store of one root. Key paths use "\" between names; leading, trailing and
// doubled separators are ignored, and the empty path is the root itself.
class SettingsStore {
public:
    explicit SettingsStore(quint32 root);

    // False for roots that have no file here (HKEY_CLASSES_ROOT, HKEY_USERS, ...).
    bool isAvailable() const;
    // Native path of the root's file (taken from the environment on every call).
    QString filePath() const;
    static QString filePathFor(quint32 root);
    // The companion file that keeps the root's credentials; empty for a root that keeps them in
    // its own (private) file.
    static QString credentialsFilePathFor(quint32 root);
    // Key and value names compared so far, over all roots: shows that loading and lookups grow
    // linearly with the number of names.
    static quint64 nameComparisons();
    // Times a root's files were read rather than found unchanged by their status, over all roots.
    static quint64 fileReads();

    bool keyExists(const QString& path) const;
    // Creates the key and any missing parent; false when the file cannot be written.
    bool createKey(const QString& path, QString* error = nullptr);
    // Removes the key with all its subkeys; false when it was missing or could not be removed.
    bool deleteKey(const QString& path, QString* error = nullptr);
    // The key's subkeys sorted without regard to case; empty when the key is missing.
    QStringList subKeyNames(const QString& path) const;
    // The key's values in creation order.
    std::vector<RegValue> values(const QString& path) const;
    QStringList valueNames(const QString& path) const;

    std::optional<RegValue> value(const QString& path, const QString& name) const;
    // Creates the key when missing. An existing value keeps its place and the case of its name.
    bool setValue(const QString& path, const RegValue& value, QString* error = nullptr);
    // Several values of one key in one write of the file, in order (a later equal name wins).
    bool setValues(const QString& path, const std::vector<RegValue>& values, QString* error = nullptr);
    // Values of several keys (key path, value) in one write of the file, in order.
    bool setValues(const std::vector<std::pair<QString, RegValue>>& values, QString* error = nullptr);
    // False when the key or value was missing or the file could not be written.
    bool deleteValue(const QString& path, const QString& name, QString* error = nullptr);

private:
    quint32 m_root;
};

// Raised by the typed reads and writes of Registry, with the registry's own messages:
// "Invalid data type for '%s'", "Failed to get data for '%s'", "Failed to set data for '%s'".
class ERegistryException : public std::runtime_error {
public:
    explicit ERegistryException(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A registry accessor: one root, one access mask and at most one open key.
class Registry {
public:
    explicit Registry(quint32 access = KEY_ALL_ACCESS);

    quint32 RootKey() const { return m_root; }
    // Closes the open key.
    void SetRootKey(quint32 root);
    quint32 Access() const { return m_access; }
    void SetAccess(quint32 access) { m_access = access; }

    // A key beginning with "\" is taken from the root, any other from the open key.
    // With canCreate the key and its parents are created when missing.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool HasCurrentKey() const { return m_open; }
    // "\"-separated path of the open key below the root, without leading "\".
    QString CurrentPath() const { return m_path; }

    bool KeyExists(const QString& key) const;
    bool CreateKey(const QString& key);
    // Removes the key and everything below it; false when it is missing.
    bool DeleteKey(const QString& key);
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const;

    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    TRegDataType GetDataType(const QString& name) const;
    // -1 when the value is missing.
    int GetDataSize(const QString& name) const;

    // Typed reads raise ERegistryException for a value of another type; ReadString of a missing
    // value gives an empty text, the other reads raise.
    QString ReadString(const QString& name) const;
    qint32 ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const;
    QByteArray ReadBinaryData(const QString& name) const;

    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, qint32 value);
    void WriteBool(const QString& name, bool value);
    void WriteBinaryData(const QString& name, const QByteArray& value);

private:
    QString resolve(const QString& key) const;
    std::optional<RegValue> fetch(const QString& name) const;
    void put(const RegValue& value);

    quint32 m_root = HKEY_CURRENT_USER;
    quint32 m_access = KEY_ALL_ACCESS;
    bool m_open = false;
    QString m_path;
};

} // namespace vx
