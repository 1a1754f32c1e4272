#include "SettingsStore.h"

#include "AtomicFile.h"
#include "SpecialFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vx {

namespace {

// File layout: one header line "VARNEXREG1 <generation>" and the key tree as JSON. The generation
// is new on every write, so a reader can tell from the first line whether its copy is current
// (time stamps are too coarse for that and inode numbers are reused).
const QByteArray kMagic = "VARNEXREG1";
constexpr int kLockTimeoutMs = 15000;

struct KeyNode {
    QString name;
    std::vector<RegValue> values;
    std::vector<std::unique_ptr<KeyNode>> subkeys; // sorted without regard to case

    KeyNode* child(const QString& n) const {
        for (const auto& k : subkeys)
            if (k->name.compare(n, Qt::CaseInsensitive) == 0)
                return k.get();
        return nullptr;
    }
    KeyNode* addChild(const QString& n) {
        auto pos = std::lower_bound(subkeys.begin(), subkeys.end(), n, [](const auto& k, const QString& v) {
            return k->name.compare(v, Qt::CaseInsensitive) < 0;
        });
        auto node = std::make_unique<KeyNode>();
        node->name = n;
        KeyNode* raw = node.get();
        subkeys.insert(pos, std::move(node));
        return raw;
    }
    int valueIndex(const QString& n) const {
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].name.compare(n, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
};

struct RootCache {
    QByteArray stamp; // header line of the file the tree was read from; empty: no tree
    std::unique_ptr<KeyNode> tree;
    bool corrupt = false;
    bool unreadable = false; // exists but cannot be read: never overwrite it
};

std::mutex g_mutex;
std::map<QString, RootCache> g_cache;

QStringList splitPath(const QString& path) {
    QStringList parts;
    for (const QString& p : path.split(QLatin1Char('\\')))
        if (!p.isEmpty())
            parts << p;
    return parts;
}

const char* typeName(TRegDataType t) {
    switch (t) {
    case rdString:
        return "sz";
    case rdExpandString:
        return "expand_sz";
    case rdInteger:
        return "dword";
    case rdBinary:
        return "binary";
    default:
        return "";
    }
}

QJsonObject toJson(const KeyNode& k) {
    QJsonObject o;
    o.insert("name", k.name);
    QJsonArray values;
    for (const RegValue& v : k.values) {
        QJsonObject jv;
        jv.insert("name", v.name);
        jv.insert("type", QString::fromLatin1(typeName(v.type)));
        if (v.type == rdInteger)
            jv.insert("data", double(v.number));
        else if (v.type == rdBinary)
            jv.insert("data", QString::fromLatin1(v.binary.toBase64()));
        else
            jv.insert("data", v.text);
        values.append(jv);
    }
    o.insert("values", values);
    QJsonArray keys;
    for (const auto& s : k.subkeys)
        keys.append(toJson(*s));
    o.insert("keys", keys);
    return o;
}

bool fromJson(const QJsonObject& o, KeyNode& k, int depth) {
    if (depth > 512)
        return false;
    k.name = o.value("name").toString();
    for (const QJsonValue& jv : o.value("values").toArray()) {
        const QJsonObject v = jv.toObject();
        RegValue r;
        r.name = v.value("name").toString();
        const QString t = v.value("type").toString();
        if (t == "sz" || t == "expand_sz") {
            r.type = t == "sz" ? rdString : rdExpandString;
            r.text = v.value("data").toString();
        } else if (t == "dword") {
            r.type = rdInteger;
            r.number = quint32(qint64(v.value("data").toDouble()));
        } else if (t == "binary") {
            r.type = rdBinary;
            r.binary = QByteArray::fromBase64(v.value("data").toString().toLatin1());
        } else {
            continue;
        }
        if (k.valueIndex(r.name) < 0)
            k.values.push_back(std::move(r));
    }
    for (const QJsonValue& js : o.value("keys").toArray()) {
        auto sub = std::make_unique<KeyNode>();
        if (!fromJson(js.toObject(), *sub, depth + 1))
            return false;
        if (sub->name.isEmpty() || k.child(sub->name))
            continue;
        KeyNode* slot = k.addChild(sub->name);
        *slot = std::move(*sub);
    }
    return true;
}

// Brings the cached tree of a file up to date. Caller holds g_mutex.
RootCache& refresh(const QString& file) {
    RootCache& c = g_cache[file];
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // A missing file is an empty root.
        c.unreadable = QFileInfo::exists(file);
        if (c.stamp != "-" || !c.tree || c.unreadable) {
            c.tree = std::make_unique<KeyNode>();
            c.stamp = c.unreadable ? QByteArray() : QByteArray("-");
            c.corrupt = false;
        }
        return c;
    }
    const QByteArray header = f.readLine(256).trimmed();
    if (c.tree && !header.isEmpty() && header == c.stamp)
        return c;
    c.tree = std::make_unique<KeyNode>();
    c.stamp = header;
    c.corrupt = false;
    c.unreadable = false;
    if (header.isEmpty() && f.atEnd())
        return c; // an empty file holds nothing
    if (!header.startsWith(kMagic + ' ')) {
        c.corrupt = true;
        return c;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !fromJson(doc.object(), *c.tree, 0)) {
        c.tree = std::make_unique<KeyNode>();
        c.corrupt = true;
    }
    return c;
}

const KeyNode* find(const KeyNode& root, const QString& path) {
    const KeyNode* k = &root;
    for (const QString& part : splitPath(path)) {
        k = k->child(part);
        if (!k)
            return nullptr;
    }
    return k;
}

KeyNode* findOrCreate(KeyNode& root, const QString& path, bool* created) {
    KeyNode* k = &root;
    for (const QString& part : splitPath(path)) {
        KeyNode* next = k->child(part);
        if (!next) {
            next = k->addChild(part);
            *created = true;
        }
        k = next;
    }
    return k;
}

template <typename F> auto withTree(const QString& file, F f) {
    std::lock_guard lock(g_mutex);
    RootCache& c = refresh(file);
    return f(*c.tree);
}

enum class Outcome { Unchanged, Changed, Missing };

// Runs one change under the root's lock file against the newest state of the file and writes
// the result back atomically.
bool mutate(const QString& file, const std::function<Outcome(KeyNode&)>& change, QString* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (file.isEmpty())
        return fail(QStringLiteral("no settings file for this root"));
    std::lock_guard guard(g_mutex);
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create folder %1").arg(folder));
        // The user's own settings folder is private; the machine folder is set up by the installer.
        if (file == SettingsStore::filePathFor(HKEY_CURRENT_USER))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QLockFile lock(file + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    // Short polls: QLockFile's own wait sleeps 100 ms and more between tries, far longer than a
    // write of another process holds the lock.
    QDeadlineTimer deadline(kLockTimeoutMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return fail(QStringLiteral("settings file %1 is locked").arg(file));
        QThread::usleep(500 + QRandomGenerator::global()->bounded(1500));
    }
    RootCache& c = refresh(file);
    if (c.unreadable)
        return fail(QStringLiteral("cannot read settings file %1").arg(file));
    if (c.corrupt) {
        // Keep the damaged file for inspection rather than overwrite it silently.
        const QString aside = file + QStringLiteral(".bad");
        QFile::remove(aside);
        QFile::rename(file, aside);
        c.corrupt = false;
    }
    const Outcome outcome = change(*c.tree);
    if (outcome == Outcome::Missing)
        return fail(QStringLiteral("not found"));
    if (outcome == Outcome::Unchanged)
        return true;
    const QByteArray stamp =
        kMagic + ' ' + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    QByteArray data = stamp + '\n' + QJsonDocument(toJson(*c.tree)).toJson(QJsonDocument::Indented);
    QString writeError;
    if (!atomicWriteFile(file, data, 0600, &writeError)) {
        c.tree.reset(); // our copy no longer matches the file
        c.stamp.clear();
        return fail(writeError);
    }
    c.stamp = stamp;
    return true;
}

QString normalized(const QString& path) {
    return splitPath(path).join(QLatin1Char('\\'));
}

} // namespace

int RegValue::dataSize() const {
    switch (type) {
    case rdString:
    case rdExpandString:
        return int((text.size() + 1) * 2);
    case rdInteger:
        return 4;
    default:
        return int(binary.size());
    }
}

// ---------------------------------------------------------------------------------------------

SettingsStore::SettingsStore(quint32 root) : m_root(root) {}

QString SettingsStore::filePathFor(quint32 root) {
    if (root == HKEY_CURRENT_USER) {
        const QString config = specialFolderPath(SpecialFolder::Config);
        return config.isEmpty() ? QString() : config + QStringLiteral("/varnex/user.settings");
    }
    if (root == HKEY_LOCAL_MACHINE) {
        const QString machine = specialFolderPath(SpecialFolder::CommonAppData);
        return machine.isEmpty() ? QString() : machine + QStringLiteral("/machine.settings");
    }
    return QString();
}

QString SettingsStore::filePath() const {
    return filePathFor(m_root);
}

bool SettingsStore::isAvailable() const {
    return !filePath().isEmpty();
}

bool SettingsStore::keyExists(const QString& path) const {
    const QString file = filePath();
    if (file.isEmpty())
        return false;
    return withTree(file, [&](KeyNode& t) { return find(t, path) != nullptr; });
}

bool SettingsStore::createKey(const QString& path, QString* error) {
    if (keyExists(path))
        return true;
    return mutate(
        filePath(),
        [&](KeyNode& t) {
            bool created = false;
            findOrCreate(t, path, &created);
            return created ? Outcome::Changed : Outcome::Unchanged;
        },
        error);
}

bool SettingsStore::deleteKey(const QString& path, QString* error) {
    const QStringList parts = splitPath(path);
    // The root itself cannot be deleted.
    if (parts.isEmpty() || !keyExists(path))
        return false;
    return mutate(
        filePath(),
        [&](KeyNode& t) {
            KeyNode* parent = const_cast<KeyNode*>(find(t, parts.mid(0, parts.size() - 1).join('\\')));
            if (!parent)
                return Outcome::Missing;
            auto it = std::find_if(parent->subkeys.begin(), parent->subkeys.end(), [&](const auto& k) {
                return k->name.compare(parts.last(), Qt::CaseInsensitive) == 0;
            });
            if (it == parent->subkeys.end())
                return Outcome::Missing;
            parent->subkeys.erase(it);
            return Outcome::Changed;
        },
        error);
}

QStringList SettingsStore::subKeyNames(const QString& path) const {
    const QString file = filePath();
    if (file.isEmpty())
        return {};
    return withTree(file, [&](KeyNode& t) {
        QStringList names;
        if (const KeyNode* k = find(t, path))
            for (const auto& s : k->subkeys)
                names << s->name;
        return names;
    });
}

std::vector<RegValue> SettingsStore::values(const QString& path) const {
    const QString file = filePath();
    if (file.isEmpty())
        return {};
    return withTree(file, [&](KeyNode& t) {
        const KeyNode* k = find(t, path);
        return k ? k->values : std::vector<RegValue>();
    });
}

QStringList SettingsStore::valueNames(const QString& path) const {
    QStringList names;
    for (const RegValue& v : values(path))
        names << v.name;
    return names;
}

std::optional<RegValue> SettingsStore::value(const QString& path, const QString& name) const {
    const QString file = filePath();
    if (file.isEmpty())
        return std::nullopt;
    return withTree(file, [&](KeyNode& t) -> std::optional<RegValue> {
        const KeyNode* k = find(t, path);
        if (!k)
            return std::nullopt;
        const int i = k->valueIndex(name);
        if (i < 0)
            return std::nullopt;
        return k->values[size_t(i)];
    });
}

bool SettingsStore::setValue(const QString& path, const RegValue& value, QString* error) {
    return mutate(
        filePath(),
        [&](KeyNode& t) {
            bool created = false;
            KeyNode* k = findOrCreate(t, path, &created);
            const int i = k->valueIndex(value.name);
            if (i < 0) {
                k->values.push_back(value);
            } else {
                RegValue& slot = k->values[size_t(i)];
                const QString keepName = slot.name;
                slot = value;
                slot.name = keepName;
            }
            return Outcome::Changed;
        },
        error);
}

bool SettingsStore::deleteValue(const QString& path, const QString& name, QString* error) {
    if (!value(path, name))
        return false;
    return mutate(
        filePath(),
        [&](KeyNode& t) {
            KeyNode* k = const_cast<KeyNode*>(find(t, path));
            if (!k)
                return Outcome::Missing;
            const int i = k->valueIndex(name);
            if (i < 0)
                return Outcome::Missing;
            k->values.erase(k->values.begin() + i);
            return Outcome::Changed;
        },
        error);
}

// ---------------------------------------------------------------------------------------------

ERegistryException::ERegistryException(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

namespace {
[[noreturn]] void raise(const char* format, const QString& name) {
    throw ERegistryException(QString::fromLatin1(format).arg(name));
}
} // namespace

Registry::Registry(quint32 access) : m_access(access) {}

void Registry::SetRootKey(quint32 root) {
    CloseKey();
    m_root = root;
}

QString Registry::resolve(const QString& key) const {
    if (key.startsWith(QLatin1Char('\\')) || !m_open)
        return normalized(key);
    return normalized(m_path + QLatin1Char('\\') + key);
}

bool Registry::OpenKey(const QString& key, bool canCreate) {
    SettingsStore store(m_root);
    if (!store.isAvailable())
        return false;
    const QString path = resolve(key);
    if (!store.keyExists(path) && !(canCreate && store.createKey(path)))
        return false;
    m_path = path;
    m_open = true;
    return true;
}

bool Registry::OpenKeyReadOnly(const QString& key) {
    m_access = KEY_READ;
    return OpenKey(key, false);
}

void Registry::CloseKey() {
    m_open = false;
    m_path.clear();
}

bool Registry::KeyExists(const QString& key) const {
    return SettingsStore(m_root).keyExists(resolve(key));
}

bool Registry::CreateKey(const QString& key) {
    return SettingsStore(m_root).createKey(resolve(key));
}

bool Registry::DeleteKey(const QString& key) {
    const QString path = resolve(key);
    const bool ok = SettingsStore(m_root).deleteKey(path);
    if (ok && m_open &&
        (m_path.compare(path, Qt::CaseInsensitive) == 0 ||
         m_path.startsWith(path + QLatin1Char('\\'), Qt::CaseInsensitive)))
        CloseKey();
    return ok;
}

QStringList Registry::GetKeyNames() const {
    return m_open ? SettingsStore(m_root).subKeyNames(m_path) : QStringList();
}

QStringList Registry::GetValueNames() const {
    return m_open && (m_access & KEY_QUERY_VALUE) ? SettingsStore(m_root).valueNames(m_path) : QStringList();
}

bool Registry::HasSubKeys() const {
    return !GetKeyNames().isEmpty();
}

std::optional<RegValue> Registry::fetch(const QString& name) const {
    if (!m_open || !(m_access & KEY_QUERY_VALUE))
        return std::nullopt;
    return SettingsStore(m_root).value(m_path, name);
}

bool Registry::ValueExists(const QString& name) const {
    return fetch(name).has_value();
}

bool Registry::DeleteValue(const QString& name) {
    if (!m_open || !(m_access & KEY_SET_VALUE))
        return false;
    return SettingsStore(m_root).deleteValue(m_path, name);
}

TRegDataType Registry::GetDataType(const QString& name) const {
    const auto v = fetch(name);
    return v ? v->type : rdUnknown;
}

int Registry::GetDataSize(const QString& name) const {
    const auto v = fetch(name);
    return v ? v->dataSize() : -1;
}

QString Registry::ReadString(const QString& name) const {
    const auto v = fetch(name);
    if (!v || v->dataSize() <= 0)
        return QString();
    if (v->type == rdString || v->type == rdExpandString)
        return v->text;
    raise("Invalid data type for '%1'", name);
}

qint32 Registry::ReadInteger(const QString& name) const {
    const auto v = fetch(name);
    if (!v || v->dataSize() > 4)
        raise("Failed to get data for '%1'", name);
    if (v->type != rdInteger)
        raise("Invalid data type for '%1'", name);
    return qint32(v->number);
}

bool Registry::ReadBool(const QString& name) const {
    return ReadInteger(name) != 0;
}

QByteArray Registry::ReadBinaryData(const QString& name) const {
    const auto v = fetch(name);
    if (!v)
        raise("Failed to get data for '%1'", name);
    if (v->type != rdBinary && v->type != rdUnknown)
        raise("Invalid data type for '%1'", name);
    return v->binary;
}

void Registry::put(const RegValue& value) {
    if (!m_open || !(m_access & KEY_SET_VALUE) || !SettingsStore(m_root).setValue(m_path, value))
        raise("Failed to set data for '%1'", value.name);
}

void Registry::WriteString(const QString& name, const QString& value) {
    RegValue v;
    v.name = name;
    v.type = rdString;
    v.text = value;
    put(v);
}

void Registry::WriteExpandString(const QString& name, const QString& value) {
    RegValue v;
    v.name = name;
    v.type = rdExpandString;
    v.text = value;
    put(v);
}

void Registry::WriteInteger(const QString& name, qint32 value) {
    RegValue v;
    v.name = name;
    v.type = rdInteger;
    v.number = quint32(value);
    put(v);
}

void Registry::WriteBool(const QString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteBinaryData(const QString& name, const QByteArray& value) {
    RegValue v;
    v.name = name;
    v.type = rdBinary;
    v.binary = value;
    put(v);
}

} // namespace vx
