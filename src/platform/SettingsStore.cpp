#include "SettingsStore.h"

#include "AtomicFile.h"
#include "Log.h"
#include "SpecialFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

namespace vx {

namespace {

// File layout: one header line "VARNEXREG1 <generation>" and the key tree as JSON. The generation
// is new on every write, so no two writes leave the same bytes, whatever the tree.
const QByteArray kMagic = "VARNEXREG1";
constexpr int kLockTimeoutMs = 15000;

std::atomic<quint64> g_nameComparisons{0};

int compareNames(const QString& a, const QString& b) {
    g_nameComparisons.fetch_add(1, std::memory_order_relaxed);
    return a.compare(b, Qt::CaseInsensitive);
}

struct KeyNode {
    QString name;
    std::vector<RegValue> values;
    // Only in the credentials file: each value's place among all values of its key.
    std::vector<int> positions;
    std::vector<std::unique_ptr<KeyNode>> subkeys; // sorted without regard to case

    KeyNode* child(const QString& n) const {
        for (const auto& k : subkeys)
            if (compareNames(k->name, n) == 0)
                return k.get();
        return nullptr;
    }
    KeyNode* addChild(const QString& n) {
        auto pos = std::lower_bound(subkeys.begin(), subkeys.end(), n,
                                    [](const auto& k, const QString& v) { return compareNames(k->name, v) < 0; });
        auto node = std::make_unique<KeyNode>();
        node->name = n;
        KeyNode* raw = node.get();
        subkeys.insert(pos, std::move(node));
        return raw;
    }
    int valueIndex(const QString& n) const {
        for (size_t i = 0; i < values.size(); ++i)
            if (compareNames(values[i].name, n) == 0)
                return int(i);
        return -1;
    }
};

// The files of one root: the settings, and for the machine root the credentials kept apart.
struct RootFiles {
    QString main;
    QString credentials; // empty: credentials stay in the main file
};

RootFiles filesFor(quint32 root) {
    return {SettingsStore::filePathFor(root), SettingsStore::credentialsFilePathFor(root)};
}

enum class FileState { Missing, Unreadable, Empty, Damaged, Read };

// What stat tells of a file. Any later change of the file gives other values here once the clock
// has passed the file's last status change (see settledAt); until then the bytes are compared.
struct FileIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// One file of a root as it was last read: its bytes, and what stat told just before.
struct FileSnapshot {
    FileState state = FileState::Missing;
    QByteArray bytes;
    FileIdentity identity;
    // The identity describes these bytes, and a change of the file would change it.
    bool settled = false;
};

struct RootCache {
    std::unique_ptr<KeyNode> tree; // null: nothing read yet, or our copy no longer matches the files
    FileSnapshot main;
    FileSnapshot credentials;
    bool corrupt = false;
    bool credentialsCorrupt = false;
    bool unreadable = false;            // the file exists but cannot be read: never overwrite it
    bool credentialsUnreadable = false; // another user's credentials: read the rest, write nothing
};

std::atomic<quint64> g_fileReads{0};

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
    for (size_t i = 0; i < k.values.size(); ++i) {
        const RegValue& v = k.values[i];
        QJsonObject jv;
        jv.insert("name", v.name);
        if (i < k.positions.size())
            jv.insert("index", k.positions[i]);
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

// A DWORD as the file holds it: a whole number that fits 32 bits (a negative one, as written by
// hand, is taken as its two's complement). Anything else is a damaged value.
std::optional<quint32> dwordFromJson(const QJsonValue& data) {
    if (!data.isDouble())
        return std::nullopt;
    const double d = data.toDouble();
    if (!(d >= -2147483648.0 && d <= 4294967295.0) || d != std::floor(d))
        return std::nullopt;
    return quint32(qint64(d));
}

// Names already taken in one key, found without regard to case in constant time, so that a key
// with many values or subkeys loads in time linear in their number.
class NameSet {
public:
    explicit NameSet(qsizetype expected) { m_names.reserve(expected); }
    // False when the name was taken already.
    bool insert(const QString& name) {
        const qsizetype before = m_names.size();
        m_names.insert(name.toCaseFolded());
        return m_names.size() != before;
    }
    bool contains(const QString& name) const { return m_names.contains(name.toCaseFolded()); }

private:
    QSet<QString> m_names;
};

// withPositions: the file is a credentials file, whose values carry their places.
bool fromJson(const QJsonObject& o, KeyNode& k, int depth, bool withPositions) {
    if (depth > 512)
        return false;
    k.name = o.value("name").toString();
    const QJsonArray values = o.value("values").toArray();
    NameSet valueNames(values.size());
    for (const QJsonValue& jv : values) {
        const QJsonObject v = jv.toObject();
        RegValue r;
        r.name = v.value("name").toString();
        const QString t = v.value("type").toString();
        if (t == "sz" || t == "expand_sz") {
            r.type = t == "sz" ? rdString : rdExpandString;
            r.text = v.value("data").toString();
        } else if (t == "dword") {
            const auto number = dwordFromJson(v.value("data"));
            if (!number)
                continue; // damaged: reads as missing
            r.type = rdInteger;
            r.number = *number;
        } else if (t == "binary") {
            r.type = rdBinary;
            r.binary = QByteArray::fromBase64(v.value("data").toString().toLatin1());
        } else {
            continue;
        }
        if (!valueNames.insert(r.name))
            continue; // the first of two equal names holds
        k.values.push_back(std::move(r));
        if (withPositions)
            k.positions.push_back(v.value("index").toInt(-1));
    }
    const QJsonArray keys = o.value("keys").toArray();
    NameSet keyNames(keys.size());
    for (const QJsonValue& js : keys) {
        auto sub = std::make_unique<KeyNode>();
        if (!fromJson(js.toObject(), *sub, depth + 1, withPositions))
            return false;
        if (sub->name.isEmpty() || !keyNames.insert(sub->name))
            continue;
        k.subkeys.push_back(std::move(sub));
    }
    // Written sorted, so this costs little; a file edited by hand is put in order here.
    std::stable_sort(k.subkeys.begin(), k.subkeys.end(),
                     [](const auto& a, const auto& b) { return compareNames(a->name, b->name) < 0; });
    return true;
}

qint64 nanos(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.present = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = nanos(st.st_mtim);
    id.changedNs = nanos(st.st_ctim);
    return id;
}

// The clock the kernel stamps file changes from, read before the file is looked at.
qint64 fileClockNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return nanos(t);
}

// Whether every change of the file after the clock read `now` gives it another status-change
// time than the one it has, so that stat alone shows the change. A change stamps the file with
// the coarse clock cut down to the file system's resolution, and that resolution divides the
// stamp's nanoseconds (a whole second may stand for a coarser one: two seconds are allowed).
bool settledAt(const FileIdentity& id, qint64 now) {
    if (!id.present)
        return true;
    const qint64 fraction = ((id.changedNs % 1000000000) + 1000000000) % 1000000000;
    const qint64 resolution = fraction == 0 ? 2000000000 : std::gcd(fraction, qint64(1000000000));
    return id.changedNs + resolution <= now;
}

// False when stat fails for another reason than a missing file (the file is then read again).
bool statIdentity(const QByteArray& path, FileIdentity& id) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
        id = identityOf(st);
        return true;
    }
    id = FileIdentity();
    return errno == ENOENT || errno == ENOTDIR;
}

// Reads one store file's bytes; now: fileClockNs() from before the read.
FileSnapshot loadFile(const QString& file, qint64 now) {
    g_fileReads.fetch_add(1, std::memory_order_relaxed);
    const QByteArray path = QFile::encodeName(file);
    FileSnapshot snap;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        snap.settled = statIdentity(path, snap.identity);
        if (snap.identity.present) {
            snap.state = FileState::Unreadable;
            // Another user's file stays unreadable until its mode or owner changes, which stat shows.
            snap.settled = snap.settled && (openError == EACCES || openError == EPERM) && settledAt(snap.identity, now);
        }
        return snap;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        snap.identity = identityOf(st);
        snap.bytes.resize(qsizetype(std::max<off_t>(st.st_size, 0)) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == snap.bytes.size())
                snap.bytes.resize(got * 2 + 4096);
            const ssize_t n = ::read(fd, snap.bytes.data() + got, size_t(snap.bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += n;
        }
        snap.bytes.truncate(got);
    }
    ::close(fd);
    if (!ok) { // a folder under the file's name, or a failing disk
        snap.state = FileState::Unreadable;
        snap.bytes.clear();
        snap.settled = false;
        return snap;
    }
    snap.state = FileState::Read;
    snap.settled = settledAt(snap.identity, now);
    return snap;
}

bool sameContent(const FileSnapshot& a, const FileSnapshot& b) {
    return a.state == b.state && a.bytes == b.bytes;
}

// Parses the bytes of one store file into tree: a first line "VARNEXREG1 <generation>" of at
// most 255 characters, then the key tree as JSON.
FileState parseStoreFile(const QByteArray& bytes, KeyNode& tree, bool withPositions = false) {
    const qsizetype eol = bytes.indexOf('\n');
    const qsizetype lineLength = std::min<qsizetype>(eol < 0 ? bytes.size() : eol + 1, 255);
    const QByteArray header = bytes.left(lineLength).trimmed();
    if (header.isEmpty() && lineLength == bytes.size())
        return FileState::Empty;
    if (!header.startsWith(kMagic + ' '))
        return FileState::Damaged;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(lineLength), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !fromJson(doc.object(), tree, 0, withPositions))
        return FileState::Damaged;
    return FileState::Read;
}

// Puts the values of the credentials tree back into their keys at the places they were taken from.
void mergeCredentials(KeyNode& into, KeyNode& from) {
    if (!from.values.empty()) {
        // A value of both files was written before credentials were kept apart: the companion's holds.
        NameSet secretNames(qsizetype(from.values.size()));
        for (const RegValue& v : from.values)
            secretNames.insert(v.name);
        std::vector<RegValue> open;
        open.reserve(into.values.size());
        for (RegValue& v : into.values)
            if (!secretNames.contains(v.name))
                open.push_back(std::move(v));
        // Credentials by their places; one without a place goes last.
        auto placeOf = [&](size_t i) {
            const int at = i < from.positions.size() ? from.positions[i] : -1;
            return at < 0 ? std::numeric_limits<size_t>::max() : size_t(at);
        };
        std::vector<size_t> order(from.values.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return placeOf(a) < placeOf(b); });
        std::vector<RegValue> merged;
        merged.reserve(open.size() + from.values.size());
        size_t next = 0;
        for (size_t i : order) {
            while (next < open.size() && merged.size() < placeOf(i))
                merged.push_back(std::move(open[next++]));
            merged.push_back(std::move(from.values[i]));
        }
        while (next < open.size())
            merged.push_back(std::move(open[next++]));
        into.values = std::move(merged);
    }
    if (from.subkeys.empty())
        return;
    QHash<QString, KeyNode*> subkeys;
    subkeys.reserve(qsizetype(into.subkeys.size()));
    for (const auto& k : into.subkeys)
        subkeys.insert(k->name.toCaseFolded(), k.get());
    for (auto& sub : from.subkeys) {
        KeyNode* target = subkeys.value(sub->name.toCaseFolded());
        if (!target)
            target = into.addChild(sub->name);
        mergeCredentials(*target, *sub);
    }
}

// Splits the tree into what everybody may read and the credentials, which keep their places.
// True when there are credentials.
bool splitCredentials(const KeyNode& all, KeyNode& open, KeyNode& secret) {
    open.name = secret.name = all.name;
    bool any = false;
    for (size_t i = 0; i < all.values.size(); ++i) {
        if (isCredentialValueName(all.values[i].name)) {
            secret.values.push_back(all.values[i]);
            secret.positions.push_back(int(i));
            any = true;
        } else {
            open.values.push_back(all.values[i]);
        }
    }
    for (const auto& sub : all.subkeys) {
        auto o = std::make_unique<KeyNode>();
        auto c = std::make_unique<KeyNode>();
        if (splitCredentials(*sub, *o, *c)) {
            secret.subkeys.push_back(std::move(c));
            any = true;
        }
        open.subkeys.push_back(std::move(o));
    }
    return any;
}

// Brings the cached tree of a root up to date. Caller holds g_mutex. Files whose status is as it
// was when they were read are not read again; files whose status may hide a change are read and
// compared with the bytes the tree came from.
RootCache& refresh(const RootFiles& files) {
    RootCache& c = g_cache[files.main];
    const qint64 now = fileClockNs();
    auto unchanged = [](const QString& file, const FileSnapshot& snap) {
        FileIdentity id;
        return snap.settled && statIdentity(QFile::encodeName(file), id) && id == snap.identity;
    };
    if (c.tree && unchanged(files.main, c.main) &&
        (files.credentials.isEmpty() || unchanged(files.credentials, c.credentials)))
        return c;
    FileSnapshot main = loadFile(files.main, now);
    if (main.state == FileState::Unreadable)
        main.settled = false; // tried again on every read
    FileSnapshot credentials;
    if (!files.credentials.isEmpty())
        credentials = loadFile(files.credentials, now);
    const bool same = c.tree && sameContent(main, c.main) && sameContent(credentials, c.credentials);
    c.main = std::move(main);
    c.credentials = std::move(credentials);
    if (same)
        return c;
    c.tree = std::make_unique<KeyNode>();
    const bool wasUnreadable = c.unreadable;
    c.corrupt = c.credentialsCorrupt = c.unreadable = c.credentialsUnreadable = false;
    // Reads cannot report these: they see no values.
    if (c.main.state == FileState::Unreadable) {
        c.unreadable = true;
        if (!wasUnreadable)
            qCWarning(lcPlatform) << "cannot read the settings file" << files.main;
    } else if (c.main.state == FileState::Read && parseStoreFile(c.main.bytes, *c.tree) == FileState::Damaged) {
        c.tree = std::make_unique<KeyNode>();
        c.corrupt = true;
        qCWarning(lcPlatform) << "the settings file" << files.main << "is damaged; its values are not read";
    }
    if (c.credentials.state == FileState::Unreadable) {
        // Another user's credentials cannot be read; that user sees the rest of the settings.
        c.credentialsUnreadable = true;
    } else if (c.credentials.state == FileState::Read) {
        KeyNode secret;
        switch (parseStoreFile(c.credentials.bytes, secret, true)) {
        case FileState::Read:
            mergeCredentials(*c.tree, secret);
            break;
        case FileState::Damaged:
            c.credentialsCorrupt = true;
            qCWarning(lcPlatform) << "the credentials file" << files.credentials
                                  << "is damaged; its values are not read";
            break;
        default:
            break;
        }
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

template <typename F> auto withTree(const RootFiles& files, F f) {
    std::lock_guard lock(g_mutex);
    RootCache& c = refresh(files);
    return f(*c.tree);
}

// Keeps a damaged file for inspection rather than overwrite it silently.
void setAside(const QString& file) {
    const QString aside = file + QStringLiteral(".bad");
    if (QFile::exists(aside) && !QFile::remove(aside))
        qCWarning(lcPlatform) << "cannot remove the earlier damaged settings file" << aside;
    if (QFile::rename(file, aside))
        qCWarning(lcPlatform) << "damaged settings file kept as" << aside;
    else
        qCWarning(lcPlatform) << "cannot keep the damaged settings file" << file << "; it is written over";
}

QByteArray newStamp() {
    return kMagic + ' ' + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

enum class Outcome { Unchanged, Changed, Missing };

// The bytes just written are what the tree holds; the next read takes the file's status (another
// writer may have come in between) and compares the bytes.
void written(FileSnapshot& snap, QByteArray bytes) {
    snap.state = FileState::Read;
    snap.bytes = std::move(bytes);
    snap.identity = FileIdentity();
    snap.settled = false;
}

#ifdef VARNEX_SETTINGS_UNSYNCED
// Fuzz builds write the store thousands of times a second into a scratch folder: crash safety on
// power loss means nothing there, the wait for the disk everything.
constexpr FileSync kStoreSync = FileSync::Unsynced;

// QLockFile syncs the lock file it makes; this lock (an flock on a file that stays) does not.
class UnsyncedLock {
public:
    explicit UnsyncedLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~UnsyncedLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UnsyncedLock(const UnsyncedLock&) = delete;
    UnsyncedLock& operator=(const UnsyncedLock&) = delete;
    bool tryLock(int) { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }
    QLockFile::LockError error() const { return m_fd >= 0 ? QLockFile::LockFailedError : QLockFile::PermissionError; }

private:
    int m_fd;
};
#else
constexpr FileSync kStoreSync = FileSync::Durable;
#endif

// Runs one change under the root's lock file against the newest state of the file and writes
// the result back atomically.
bool mutate(const RootFiles& files, const std::function<Outcome(KeyNode&)>& change, QString* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString& file = files.main;
    if (file.isEmpty())
        return fail(QStringLiteral("no settings file for this root"));
    std::lock_guard guard(g_mutex);
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create folder %1").arg(folder));
        // The user's own settings folder is private; the machine's is open to every user whatever
        // the umask of the process that happens to create it.
        if (files.credentials.isEmpty())
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
#ifdef VARNEX_SETTINGS_UNSYNCED
    UnsyncedLock lock(file + QStringLiteral(".flock"));
#else
    QLockFile lock(file + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
#endif
    // Short polls: QLockFile's own wait sleeps 100 ms and more between tries, far longer than a
    // write of another process holds the lock.
    QDeadlineTimer deadline(kLockTimeoutMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return fail(QStringLiteral("settings file %1 is locked").arg(file));
        QThread::usleep(500 + QRandomGenerator::global()->bounded(1500));
    }
    RootCache& c = refresh(files);
    if (c.unreadable || c.credentialsUnreadable)
        return fail(QStringLiteral("cannot read settings file %1").arg(c.unreadable ? file : files.credentials));
    if (c.corrupt) {
        setAside(file);
        c.corrupt = false;
    }
    if (c.credentialsCorrupt) {
        setAside(files.credentials);
        c.credentialsCorrupt = false;
    }
    const Outcome outcome = change(*c.tree);
    if (outcome == Outcome::Missing)
        return fail(QStringLiteral("not found"));
    if (outcome == Outcome::Unchanged)
        return true;
    auto serialized = [](const QByteArray& stamp, const KeyNode& tree) {
        return stamp + '\n' + QJsonDocument(toJson(tree)).toJson(QJsonDocument::Indented);
    };
    auto failWrite = [&](const QString& text) {
        c.tree.reset(); // our copy no longer matches the files
        return fail(text);
    };
    const QByteArray stamp = newStamp();
    QString writeError;
    if (files.credentials.isEmpty()) {
        // The user's own file: private as a whole.
        QByteArray bytes = serialized(stamp, *c.tree);
        if (!atomicWriteFile(file, bytes, 0600, &writeError, kStoreSync))
            return failWrite(writeError);
        written(c.main, std::move(bytes));
        return true;
    }
    // The machine's settings are read by every user; its credentials by the owner only. The
    // credentials go first, so a failure never leaves them in the file everybody reads.
    KeyNode open, secret;
    if (splitCredentials(*c.tree, open, secret)) {
        QByteArray bytes = serialized(newStamp(), secret);
        if (!atomicWriteFile(files.credentials, bytes, 0600, &writeError, kStoreSync))
            return failWrite(writeError);
        written(c.credentials, std::move(bytes));
    } else if (QFileInfo::exists(files.credentials) && !QFile::remove(files.credentials)) {
        return failWrite(QStringLiteral("cannot remove %1").arg(files.credentials));
    } else {
        c.credentials = FileSnapshot();
    }
    QByteArray bytes = serialized(stamp, open);
    if (!atomicWriteFile(file, bytes, 0644, &writeError, kStoreSync))
        return failWrite(writeError);
    written(c.main, std::move(bytes));
    return true;
}

QString normalized(const QString& path) {
    return splitPath(path).join(QLatin1Char('\\'));
}

} // namespace

bool isCredentialValueName(const QString& name) {
    static const QStringList names = {"Proxy User Name", "Proxy Password", "User Name", "Password",
                                      "ProxyUsername",   "ProxyPassword",  "UserName"};
    for (const QString& n : names)
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return name.contains(QStringLiteral("password"), Qt::CaseInsensitive);
}

namespace {
struct DeferredWriters {
    std::mutex lock;
    std::vector<void (*)()> writers;
};
DeferredWriters& deferredWriters() {
    static DeferredWriters w;
    return w;
}
} // namespace

void addDeferredSettingsWriter(void (*write)()) {
    DeferredWriters& w = deferredWriters();
    std::lock_guard<std::mutex> locked(w.lock);
    if (std::find(w.writers.begin(), w.writers.end(), write) == w.writers.end())
        w.writers.push_back(write);
}

void writeDeferredSettings() {
    std::vector<void (*)()> writers;
    {
        DeferredWriters& w = deferredWriters();
        std::lock_guard<std::mutex> locked(w.lock);
        writers = w.writers;
    }
    for (auto write : writers)
        write();
}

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

QString SettingsStore::credentialsFilePathFor(quint32 root) {
    if (root != HKEY_LOCAL_MACHINE)
        return QString();
    const QString machine = specialFolderPath(SpecialFolder::CommonAppData);
    return machine.isEmpty() ? QString() : machine + QStringLiteral("/machine.credentials");
}

quint64 SettingsStore::nameComparisons() {
    return g_nameComparisons.load(std::memory_order_relaxed);
}

quint64 SettingsStore::fileReads() {
    return g_fileReads.load(std::memory_order_relaxed);
}

bool SettingsStore::isAvailable() const {
    return !filePath().isEmpty();
}

bool SettingsStore::keyExists(const QString& path) const {
    const RootFiles files = filesFor(m_root);
    if (files.main.isEmpty())
        return false;
    return withTree(files, [&](KeyNode& t) { return find(t, path) != nullptr; });
}

bool SettingsStore::createKey(const QString& path, QString* error) {
    if (keyExists(path))
        return true;
    return mutate(
        filesFor(m_root),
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
        filesFor(m_root),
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
    const RootFiles files = filesFor(m_root);
    if (files.main.isEmpty())
        return {};
    return withTree(files, [&](KeyNode& t) {
        QStringList names;
        if (const KeyNode* k = find(t, path))
            for (const auto& s : k->subkeys)
                names << s->name;
        return names;
    });
}

std::vector<RegValue> SettingsStore::values(const QString& path) const {
    const RootFiles files = filesFor(m_root);
    if (files.main.isEmpty())
        return {};
    return withTree(files, [&](KeyNode& t) {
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
    const RootFiles files = filesFor(m_root);
    if (files.main.isEmpty())
        return std::nullopt;
    return withTree(files, [&](KeyNode& t) -> std::optional<RegValue> {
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
    return setValues(path, {value}, error);
}

namespace {

bool sameValue(const RegValue& a, const RegValue& b) {
    return a.type == b.type && a.text == b.text && a.number == b.number && a.binary == b.binary;
}

} // namespace

bool SettingsStore::setValues(const QString& path, const std::vector<RegValue>& values, QString* error) {
    if (values.empty())
        return createKey(path, error); // the key is made all the same
    std::vector<std::pair<QString, RegValue>> keyed;
    keyed.reserve(values.size());
    for (const RegValue& value : values)
        keyed.emplace_back(path, value);
    return setValues(keyed, error);
}

bool SettingsStore::setValues(const std::vector<std::pair<QString, RegValue>>& values, QString* error) {
    const RootFiles files = filesFor(m_root);
    // Values the file holds already (a run writes some values every time): nothing is written, so
    // the lock file, whose making waits for the disk, is not taken either.
    if (!files.main.isEmpty() && withTree(files, [&](KeyNode& t) {
            return std::all_of(values.begin(), values.end(), [&t](const std::pair<QString, RegValue>& v) {
                const KeyNode* k = find(t, v.first);
                const int i = k ? k->valueIndex(v.second.name) : -1;
                return i >= 0 && sameValue(k->values[size_t(i)], v.second);
            });
        }))
        return true;
    return mutate(
        files,
        [&](KeyNode& t) {
            bool changed = false;
            for (const auto& [path, value] : values) {
                bool created = false;
                KeyNode* k = findOrCreate(t, path, &created);
                changed = changed || created;
                const int i = k->valueIndex(value.name);
                if (i < 0) {
                    k->values.push_back(value);
                    changed = true;
                    continue;
                }
                RegValue& slot = k->values[size_t(i)];
                if (sameValue(slot, value))
                    continue;
                const QString keepName = slot.name;
                slot = value;
                slot.name = keepName;
                changed = true;
            }
            return changed ? Outcome::Changed : Outcome::Unchanged;
        },
        error);
}

bool SettingsStore::deleteValue(const QString& path, const QString& name, QString* error) {
    if (!value(path, name))
        return false;
    return mutate(
        filesFor(m_root),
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
