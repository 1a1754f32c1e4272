// The settings store's file reader (the user's and the machine's settings files), read through
// the store and the registry accessor. A write after the read must keep every value read.
// fuzz target links: vx_platform
#include "FuzzSupport.h"

#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

using namespace vx;

namespace {

using Snapshot = std::map<QString, std::vector<RegValue>>;

// Values are compared position by position, so two lists match only when every name, type and
// payload field agrees at the same index; the same values in another order count as different.
bool sameValues(const std::vector<RegValue>& a, const std::vector<RegValue>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].text != b[i].text || a[i].number != b[i].number ||
            a[i].binary != b[i].binary)
            return false;
    return true;
}

// Every key below path with its values, read through the store and the registry accessor.
void walk(const SettingsStore& store, const QString& path, int depth, Snapshot& out) {
    // The root key is the empty path, and each visited key's values are recorded under its own
    // path.
    out[path] = store.values(path);
    Registry reg(KEY_READ);
    // The accessor reads each value by its reported type and the results are discarded; a rejected
    // read throws ERegistryException, which is swallowed so one bad value does not end the walk.
    if (reg.OpenKeyReadOnly("\\" + path)) {
        for (const QString& name : reg.GetValueNames()) {
            reg.GetDataSize(name);
            try {
                switch (reg.GetDataType(name)) {
                case rdInteger:
                    reg.ReadInteger(name);
                    reg.ReadBool(name);
                    break;
                case rdBinary:
                    reg.ReadBinaryData(name);
                    break;
                default:
                    reg.ReadString(name);
                    break;
                }
            } catch (const ERegistryException&) {
            }
        }
    }
    // The walk stops after recording the values of a key at depth 65, so keys deeper than that
    // never reach the snapshot.
    if (depth > 64)
        return;
    // Children of the root are joined without a leading backslash, for example "Software" rather
    // than "\Software".
    for (const QString& sub : store.subKeyNames(path))
        walk(store, path.isEmpty() ? sub : path + "\\" + sub, depth + 1, out);
}

// The file is removed first so the seed holds only what fill writes; if the file cannot be opened,
// readAll gives an empty seed.
QByteArray settingsFile(const std::function<void(SettingsStore&)>& fill) {
    SettingsStore store(HKEY_CURRENT_USER);
    QFile::remove(store.filePath());
    fill(store);
    QFile f(store.filePath());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

RegValue text(const QString& name, const QString& value, TRegDataType type = rdString) {
    RegValue v;
    v.name = name;
    v.type = type;
    v.text = value;
    return v;
}

RegValue dword(const QString& name, quint32 value) {
    RegValue v;
    v.name = name;
    v.type = rdInteger;
    v.number = value;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{
            {"user.settings", settingsFile([](SettingsStore& s) {
                 const QString key = "Software\\Quelt\\Varnex";
                 s.setValue(key, text("Data Path", "C:\\Program Files\\Varnex\\Data\\"));
                 s.setValue(key, dword("Max Log Files", 10));
                 // The largest quint32 gives the seed a value at the top of the DWORD range.
                 s.setValue(key, dword("Last Check", 0xFFFFFFFFu));
                 s.setValue(key, text("Temp", "%TEMP%\\Tavro\\", rdExpandString));
                 RegValue bin;
                 bin.name = "Window";
                 bin.type = rdBinary;
                 bin.binary = QByteArray("\x00\x01\x02\xff", 4);
                 s.setValue(key + "\\Favorites", bin);
                 s.setValue(key + "\\Highlighted\\Worldwide Tessels", text("10000_div", "1"));
             })},
            {"empty-key.settings", settingsFile([](SettingsStore& s) { s.createKey("Software\\Quelt"); })},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SettingsStore store(HKEY_CURRENT_USER);
    const QString file = store.filePath();
    // A missing file makes the store forget what it read before.
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    store.keyExists(QString());
    // The input is written at the store's own file path, expressed relative to the sandbox root.
    vxfuzz::writeScratch(QDir(vxfuzz::sandbox().root()).relativeFilePath(file), vxfuzz::input(data, size));

    Snapshot before;
    walk(store, QString(), 0, before);

    // When the probe write fails there is no second state to compare, so the input ends here.
    if (!store.setValue("Fuzz Probe", dword("Written", 1)))
        return 0;
    Snapshot after;
    walk(store, QString(), 0, after);
    // Each path seen before the write must still exist with equal values; paths starting with the
    // probe key, in any case, are skipped because the write created them.
    for (const auto& [path, values] : before) {
        if (path.startsWith("Fuzz Probe", Qt::CaseInsensitive))
            continue;
        const auto it = after.find(path);
        VX_FUZZ_CHECK(it != after.end());
        VX_FUZZ_CHECK(sameValues(values, it->second));
    }
    return 0;
}
