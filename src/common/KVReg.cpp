/*
 * Carries out each TKVReg operation by opening one key of the settings store below RootKey and
 * closing it again, so no key stays open between calls. A scoped Accessor builds the path from
 * BaseKey plus the section, opens it with creation for writes and without for reads and deletes,
 * and the reads fall back when the key or the value is missing. Floats are stored as dot-decimal
 * text and strings with their line breaks turned into bar sequences. WriteValues sends many values
 * in one store call instead.
 */
#include "KVReg.h"

#include "SettingsText.h"
#include "scUtils.h"

namespace vx {

using namespace settingstext;

namespace {

// One accessor per operation; the key is closed when it goes out of scope, also on a throw.
struct Accessor {
    Registry reg;
    bool open = false;
    // The registry object takes the mask of the owner's current Access, so a read-only component
    // opens keys read-only.
    Accessor(const TKVReg& owner, const QString& section, bool create) : reg(TKVReg::AccessMask(owner.Access())) {
        reg.SetRootKey(TKVReg::RootHandle(owner.RootKey()));
        QString path = owner.TrimKeyPath(section);
        // The path is taken from the root, never from a key opened before.
        if (!path.startsWith(QLatin1Char('\\')))
            path.prepend(QLatin1Char('\\'));
        // A failed open leaves open false, and each caller then returns its fallback or does
        // nothing.
        open = reg.OpenKey(path, create);
    }
    ~Accessor() { reg.CloseKey(); }
};

} // namespace

TKVReg::TKVReg(QObject* parent) : QObject(parent) {}

// kAllAccess and any unlisted value get the full access mask.
quint32 TKVReg::AccessMask(TAccess access) {
    switch (access) {
    case kExecute:
        return KEY_EXECUTE;
    case kRead:
        return KEY_READ;
    case kWrite:
        return KEY_WRITE;
    default:
        return KEY_ALL_ACCESS;
    }
}

// hkCurrentUser and any unlisted value both map to the current user root.
quint32 TKVReg::RootHandle(TRootKey root) {
    switch (root) {
    case hkClassesRoot:
        return HKEY_CLASSES_ROOT;
    case hkCurrentConfig:
        return HKEY_CURRENT_CONFIG;
    case hkDynData:
        return HKEY_DYN_DATA;
    case hkLocalMachine:
        return HKEY_LOCAL_MACHINE;
    case hkPerformanceData:
        return HKEY_PERFORMANCE_DATA;
    case hkUsers:
        return HKEY_USERS;
    default:
        return HKEY_CURRENT_USER;
    }
}

// No separator is added: BaseKey "Soft\App" with section "Opts" gives "Soft\AppOpts", so a base
// key needs its own trailing backslash when sections are used.
QString TKVReg::TrimKeyPath(const QString& section) const {
    return StripTrailingBackslash(m_baseKey + section);
}

QString TKVReg::FloatToRegText(double value) {
    return FloatToDotStr(value);
}

double TKVReg::RegTextToFloat(const QString& text, double fallback) {
    return DotStrToFloatDef(text, fallback);
}

bool TKVReg::ReadBool(const QString& section, const QString& name, bool fallback) const {
    Accessor a(*this, section, false);
    // Checking ValueExists first means a missing value gives the fallback rather than a read of
    // absent data.
    return a.open && a.reg.ValueExists(name) ? a.reg.ReadBool(name) : fallback;
}

qint32 TKVReg::ReadInteger(const QString& section, const QString& name, qint32 fallback) const {
    Accessor a(*this, section, false);
    return a.open && a.reg.ValueExists(name) ? a.reg.ReadInteger(name) : fallback;
}

double TKVReg::ReadFloat(const QString& section, const QString& name, double fallback) const {
    Accessor a(*this, section, false);
    // Text that does not convert also yields the fallback.
    return a.open && a.reg.ValueExists(name) ? RegTextToFloat(a.reg.ReadString(name), fallback) : fallback;
}

QString TKVReg::ReadString(const QString& section, const QString& name, const QString& fallback) const {
    Accessor a(*this, section, false);
    // barsToLineBreaks reverses the bar encoding that WriteString applies.
    return a.open && a.reg.ValueExists(name) ? barsToLineBreaks(a.reg.ReadString(name)) : fallback;
}

void TKVReg::WriteBool(const QString& section, const QString& name, bool value) {
    Accessor a(*this, section, true);
    a.reg.WriteBool(name, value);
}

void TKVReg::WriteInteger(const QString& section, const QString& name, qint32 value) {
    Accessor a(*this, section, true);
    a.reg.WriteInteger(name, value);
}

void TKVReg::WriteFloat(const QString& section, const QString& name, double value) {
    Accessor a(*this, section, true);
    a.reg.WriteString(name, FloatToRegText(value));
}

void TKVReg::WriteString(const QString& section, const QString& name, const QString& value) {
    Accessor a(*this, section, true);
    a.reg.WriteString(name, lineBreaksToBars(value, true));
}

void TKVReg::WriteValues(const std::vector<SectionValue>& values) {
    if (values.empty())
        return;
    // The access check runs before anything is sent, so a batch under a mask lacking KEY_SET_VALUE
    // writes nothing; the error names only the first value.
    if (!(AccessMask(m_access) & KEY_SET_VALUE))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(values.front().name));
    std::vector<std::pair<QString, RegValue>> keyed;
    keyed.reserve(values.size());
    for (const SectionValue& v : values)
        keyed.emplace_back(TrimKeyPath(v.section), storedValue(v));
    // The whole batch goes to the store in one call on the root; a failure throws with the first
    // value's name.
    if (!SettingsStore(RootHandle(m_rootKey)).setValues(keyed))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(values.front().name));
}

bool TKVReg::ValueExists(const QString& section, const QString& name) const {
    Accessor a(*this, section, false);
    return a.open && a.reg.ValueExists(name);
}

void TKVReg::DeleteValue(const QString& section, const QString& name) {
    // Opened without create, so deleting from a missing section creates no key.
    Accessor a(*this, section, false);
    if (a.open)
        a.reg.DeleteValue(name);
}

void TKVReg::DeleteSection(const QString& section) {
    Registry reg(AccessMask(m_access));
    reg.SetRootKey(RootHandle(m_rootKey));
    QString path = TrimKeyPath(section);
    if (!path.startsWith(QLatin1Char('\\')))
        path.prepend(QLatin1Char('\\'));
    // A section that does not exist is skipped silently instead of raising an error.
    if (reg.KeyExists(path))
        reg.DeleteKey(path);
}

TRegDataType TKVReg::GetDataType(const QString& section, const QString& name) {
    Accessor a(*this, section, true);
    return a.open ? a.reg.GetDataType(name) : rdUnknown;
}

} // namespace vx
