#include "UpdateRunFiles.h"

#include "LogNodes.h"
#include "platform/Result.h"
#include "update/Log.h"

#include "catalog/QueltTree.h"
#include "platform/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

namespace vx {

bool isRegularFile(const QString& path) {
    return QFileInfo(path).isFile();
}

bool holdsBytes(const QString& path, const QByteArray& bytes) {
    if (!isRegularFile(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

QString placedFile(const QString& folder, const QString& name) {
    if (const auto found = findInFolder(folder, name))
        return *found;
    return toNativeFolder(folder) + name;
}

namespace {

enum class EntryKind { File, FileLink, Folder, Other };

bool isFileKind(EntryKind kind) {
    return kind == EntryKind::File || kind == EntryKind::FileLink;
}

// Calls each(name, kind) for the entries of a folder but "." and "..", unsorted, from one read of
// the folder: a data-source folder holds thousands of packages, and a sorted listing with a file
// information object per entry cost more than the rest of a quiet run's chores. A link counts as
// what it points to (FileLink), except that a link to a folder is Other.
// maybe(name) passes over entries by their raw name before they are looked at or decoded; it must
// keep every name the caller could want.
template <typename Each, typename Maybe> void forEachEntry(const QString& folder, Each each, Maybe maybe) {
    const QByteArray native = QFile::encodeName(toNativePath(folder));
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        if (!maybe(n))
            continue;
        unsigned char type = e->d_type;
        struct stat st {};
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_UNKNOWN;
        }
        EntryKind kind = EntryKind::Other;
        if (type == DT_REG)
            kind = EntryKind::File;
        else if (type == DT_DIR)
            kind = EntryKind::Folder;
        else if (type == DT_LNK && ::fstatat(fd, n, &st, 0) == 0 && S_ISREG(st.st_mode))
            kind = EntryKind::FileLink;
        each(QFile::decodeName(n), kind);
    }
    ::closedir(dir);
}

template <typename Each> void forEachEntry(const QString& folder, Each each) {
    forEachEntry(folder, each, [](const char*) { return true; });
}

} // namespace

bool loadTree(TQueltTree& tree, const QString& path) {
    bool loaded = false;
    vx::bestEffort(lcUpdate(), "loading a tree file", [&] { loaded = tree.LoadFromFile(path).ok(); });
    return loaded;
}

QString recordId(const TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    return q ? q->Record_ID : QString();
}

QString sourceFolderName(const QString& filename) {
    QString name = filename;
    const qsizetype slash = name.indexOf(QLatin1Char('\\'));
    if (slash >= 0)
        name.remove(slash, 1);
    return name;
}

bool takeSourceOnce(QSet<QString>& taken, const QString& filename) {
    QString key = filename;
    key.remove(QLatin1Char('\\'));
    key.remove(QLatin1Char('/'));
    const qsizetype before = taken.size();
    taken.insert(key.toLower());
    return taken.size() > before;
}

qint64 packageSizeOf(const TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    bool ok = false;
    const qint64 size = q ? q->Signature.trimmed().toLongLong(&ok) : 0;
    return ok && size > 0 ? size : 0;
}

void logRefusedNames(TQueltTree& log, TDCTreeNode* sourceNode, const QList<QPair<QString, QString>>& refused) {
    for (const auto& [caption, name] : refused)
        addLogNode(log, sourceNode, caption, QStringLiteral("Refused file name \"") + name + QLatin1Char('"'),
                   kLogImageNotAvailable);
}

QString stagedPackageName(const QString& filename) {
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? filename : filename.left(dot)) + QStringLiteral(".~KV");
}

int countUpdatedFiles(const TQueltTree& log) {
    int count = 0;
    for (TDCTreeNode* n = log.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (q && !q->Filename.isEmpty() && (n->ImageIndex() == 1 || n->ImageIndex() == 3))
            ++count;
    }
    return count;
}

bool operator==(const TextKey& a, const TextKey& b) noexcept {
    const qsizetype n = a.text.size();
    return n == b.text.size() && std::memcmp(a.text.constData(), b.text.constData(), size_t(n) * sizeof(QChar)) == 0;
}

size_t qHash(const TextKey& key, size_t seed) noexcept {
    // Eight bytes at a time through Qt's integer hash, the length first: plain arithmetic.
    const char* p = reinterpret_cast<const char*>(key.text.constData());
    size_t left = size_t(key.text.size()) * sizeof(QChar);
    size_t h = ::qHash(quint64(left), seed);
    for (; left >= sizeof(quint64); left -= sizeof(quint64), p += sizeof(quint64)) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        h = ::qHash(word, h);
    }
    if (left > 0) {
        quint64 word = 0;
        std::memcpy(&word, p, left);
        h = ::qHash(word, h);
    }
    return h;
}

bool rawNameHasNonAscii(const char* name, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return true;
    return false;
}

bool rawNameEndsWith(const char* name, size_t size, const char* tail) {
    const size_t n = std::strlen(tail);
    return size >= n && ::strncasecmp(name + size - n, tail, n) == 0;
}

RecordIndex indexByRecordId(const TQueltTree& tree) {
    RecordIndex index;
    index.reserve(tree.GetCount());
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        index.insert(recordId(n), n);
    return index;
}

QHash<TextKey, TDCTreeNode*> firstByRecordId(const TQueltTree& tree) {
    QHash<TextKey, TDCTreeNode*> index;
    index.reserve(tree.GetCount());
    // From the last node to the first: the first in tree order is inserted last and stays.
    for (TDCTreeNode* n = tree.Items().GetLastNode(); n; n = n->GetPrev())
        index.insert(recordId(n), n);
    return index;
}

namespace {

// The half-written file of a replace that was cut short: "." + the file's name + "." + a suffix.
bool isUnfinishedWrite(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.(~?dat|~?man|~?kv|tavro|adm|exe|sig)\\.[^.]+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return name.startsWith(QLatin1Char('.')) && pattern.match(name).hasMatch();
}

// Removes the files of folder that doomed picks (links to files included), after the listing.
template <typename Pick, typename Maybe> void removeFiles(const QString& folder, Pick doomed, Maybe maybe) {
    QStringList names;
    forEachEntry(
        folder,
        [&](const QString& name, EntryKind kind) {
            if (isFileKind(kind) && doomed(name, kind))
                names << name;
        },
        maybe);
    const QString base = toNativeFolder(folder);
    for (const QString& name : names)
        QFile::remove(base + name);
}

template <typename Pick> void removeFiles(const QString& folder, Pick doomed) {
    removeFiles(folder, doomed, [](const char*) { return true; });
}

// Whether a raw name may be a staged or unfinished file of a source folder: one starting with
// ".", ending in "~kv" or "~man" in any letter case, or holding any byte outside ASCII (letter
// case beyond ASCII is left to the names' own comparison). A source folder holds thousands of
// packages, none of which need be decoded to be passed over.
bool maybeStagedInSource(const char* name) {
    if (name[0] == '.')
        return true;
    const size_t size = std::strlen(name);
    return rawNameHasNonAscii(name, size) || rawNameEndsWith(name, size, "~kv") || rawNameEndsWith(name, size, "~man");
}

// Unfinished writes are never links: a link of such a name is someone else's.
bool unfinished(const QString& name, EntryKind kind) {
    return kind == EntryKind::File && isUnfinishedWrite(name);
}

} // namespace

void RemoveStagedUpdateFiles(const QString& dataDir, const QString& appDataDir) {
    const QString data = toNativePath(dataDir);
    if (!data.isEmpty()) {
        removeFiles(data, [](const QString& name, EntryKind kind) {
            return name.compare(QStringLiteral("Catalogs.~dat"), Qt::CaseInsensitive) == 0 || unfinished(name, kind);
        });
        // The sources' folders: neither hidden ones nor links to folders elsewhere.
        QStringList sources;
        forEachEntry(data, [&](const QString& name, EntryKind kind) {
            if (kind == EntryKind::Folder && !name.startsWith(QLatin1Char('.')))
                sources << name;
        });
        const QString base = toNativeFolder(data);
        for (const QString& sub : sources) {
            removeFiles(
                base + sub,
                [](const QString& name, EntryKind kind) {
                    return name.compare(QStringLiteral("Catalog.~man"), Qt::CaseInsensitive) == 0 ||
                           name.endsWith(QStringLiteral(".~KV"), Qt::CaseInsensitive) || unfinished(name, kind);
                },
                maybeStagedInSource);
        }
    }
    const QString appData = toNativePath(appDataDir);
    if (!appData.isEmpty())
        removeFiles(appData, unfinished);
}

} // namespace vx
