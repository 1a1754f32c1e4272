#pragma once
// A small component that reads and writes typed settings below one key of the settings store:
// each operation names a section (a subkey path below BaseKey; empty: the base key itself) and a
// value name, opens the store, does one thing and closes it again.
#include "SettingsText.h"

#include "platform/SettingsStore.h"

#include <QObject>
#include <QString>

namespace vx {

class TKVReg : public QObject {
    Q_OBJECT
    Q_PROPERTY(TAccess Access READ Access WRITE SetAccess)
    Q_PROPERTY(QString BaseKey READ BaseKey WRITE SetBaseKey)
    Q_PROPERTY(TRootKey RootKey READ RootKey WRITE SetRootKey)

public:
    // The order of the values is part of the stored form.
    enum TAccess { kAllAccess, kExecute, kRead, kWrite };
    Q_ENUM(TAccess)
    enum TRootKey {
        hkClassesRoot,
        hkCurrentConfig,
        hkCurrentUser,
        hkDynData,
        hkLocalMachine,
        hkPerformanceData,
        hkUsers
    };
    Q_ENUM(TRootKey)

    explicit TKVReg(QObject* parent = nullptr);

    TAccess Access() const { return m_access; }
    void SetAccess(TAccess value) { m_access = value; }
    QString BaseKey() const { return m_baseKey; }
    void SetBaseKey(const QString& value) { m_baseKey = value; }
    TRootKey RootKey() const { return m_rootKey; }
    void SetRootKey(TRootKey value) { m_rootKey = value; }

    bool ReadBool(const QString& section, const QString& name, bool fallback) const;
    qint32 ReadInteger(const QString& section, const QString& name, qint32 fallback) const;
    double ReadFloat(const QString& section, const QString& name, double fallback) const;
    QString ReadString(const QString& section, const QString& name, const QString& fallback) const;
    void WriteBool(const QString& section, const QString& name, bool value);
    void WriteInteger(const QString& section, const QString& name, qint32 value);
    void WriteFloat(const QString& section, const QString& name, double value);
    void WriteString(const QString& section, const QString& name, const QString& value);
    // Values of any sections in one write of the settings file, stored as the single writes store
    // them; raises ERegistryException when the file cannot be written.
    void WriteValues(const std::vector<settingstext::SectionValue>& values);
    // Whether the value exists (no key is created).
    bool ValueExists(const QString& section, const QString& name) const;
    // Removes one value; nothing when it does not exist.
    void DeleteValue(const QString& section, const QString& name);
    // Removes the section's key with all its subkeys; nothing when it does not exist.
    void DeleteSection(const QString& section);
    // Opens the key creating it; rdUnknown when the value is missing.
    TRegDataType GetDataType(const QString& section, const QString& name);

    static quint32 AccessMask(TAccess access);
    static quint32 RootHandle(TRootKey root);
    // BaseKey followed directly by the section, trailing blanks and then backslashes removed.
    QString TrimKeyPath(const QString& section) const;
    // General format, 15 digits, every non-digit turned into ".".
    static QString FloatToRegText(double value);
    // Every non-digit becomes the locale's decimal separator; the fallback when that does not convert.
    static double RegTextToFloat(const QString& text, double fallback);

private:
    TAccess m_access = kAllAccess;
    QString m_baseKey;
    TRootKey m_rootKey = hkCurrentUser;
};

} // namespace vx
