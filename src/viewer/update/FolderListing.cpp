/*
 * Looks up files in one folder by name, trying the exact name first and then a case-insensitive
 * match, through a descriptor opened once in the constructor. It also removes the leftovers of
 * interrupted runs. Exact lookups stat the name against that descriptor. Case-insensitive lookups
 * read the whole folder the first time one is needed and cache, for the object's life, a name
 * list, an exact-name set and a lower-case map. listFolder serves both the listing and
 * removeEntries. removeRunLeftovers uses removeEntries on the data root, each of its non-hidden
 * subfolders, and the application data folder.
 */
#include "FolderListing.h"

#include "platform/Paths.h"

#include <QFile>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace vx::viewer {

namespace {

// Local date-time of a file's last write. The C library's local time, unlike a local
// QDateTime, does not read the time zone again for every file.
std::optional<TDateTime> localWriteTime(const struct stat& st) {
    struct tm local {};
    const time_t secs = st.st_mtim.tv_sec;
    if (!::localtime_r(&secs, &local))
        return std::nullopt;
    // Seconds are capped at 59, so a leap second (tm_sec 60) still encodes. Milliseconds are cut
    // from nanoseconds: 123456789 ns gives 123.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          qMin(local.tm_sec, 59), int(st.st_mtim.tv_nsec / 1000000));
}

FileKey keyOf(const struct stat& st) {
    FileKey key;
    key.device = quint64(st.st_dev);
    key.inode = quint64(st.st_ino);
    key.size = qint64(st.st_size);
    // The modification time is in whole nanoseconds: 5 s and 250 ns give 5000000250.
    key.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return key;
}

int openFolder(const QString& folder) {
    // O_DIRECTORY makes the open fail on anything but a folder, giving -1. O_CLOEXEC keeps the
    // descriptor out of child processes.
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// One entry of a listed folder: its name and what it is (a link counts as what it points at
// for files, as itself for folders).
struct DirEntry {
    QString name;
    bool file = false;      // a regular file or a link to one
    bool plainFile = false; // a regular file, not a link
    bool plainFolder = false;
};

// Every entry of an open folder but "." and "..", in directory order. The type comes from the
// directory entry; only links and file systems that do not tell are asked with a stat.
template <typename Visit> void listFolder(int fd, Visit&& visit) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used and the caller's descriptor stays open. The duplicate shares the read position, which
    // is why the listing rewinds before reading.
    const int own = ::dup(fd);
    if (own < 0)
        return;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return;
    }
    ::rewinddir(dir);
    while (const struct dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        DirEntry entry;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            // An entry that cannot be stat'ed is skipped.
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Devices, sockets and pipes stay unknown and get none of the flags.
            type = S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            entry.file = entry.plainFile = true;
        } else if (type == DT_DIR) {
            entry.plainFolder = true;
        } else if (type == DT_LNK) {
            struct stat st {};
            // A link is followed: it counts as a file only if it ends at a regular file. A link to
            // a folder is not a plainFolder, so it is never taken as a data source.
            entry.file = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        entry.name = QFile::decodeName(e->d_name);
        visit(entry);
    }
    ::closedir(dir);
}

bool lessIgnoringCase(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    // Ties under case-insensitive comparison are broken by exact comparison, so "a.KV" and "A.kv"
    // always sort the same way.
    return c != 0 ? c < 0 : a < b;
}

} // namespace

FileKey fileKey(const QString& path) {
    struct stat st {};
    // stat follows links. A missing path or anything that is not a regular file gives an empty
    // key.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return keyOf(st);
}

// If the folder cannot be opened, m_fd is -1 and every lookup finds nothing.
FolderListing::FolderListing(const QString& folder) : m_folder(toNativeFolder(folder)), m_fd(openFolder(m_folder)) {}

FolderListing::~FolderListing() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderListing::statExact(const QString& name, struct stat* st) const {
    return m_fd >= 0 && isSafeName(name) && ::fstatat(m_fd, QFile::encodeName(name).constData(), st, 0) == 0 &&
           S_ISREG(st->st_mode);
}

void FolderListing::list() const {
    if (m_listed)
        return;
    // The flag is set before the descriptor check, so a folder that failed to open is never listed
    // and its lists stay empty.
    m_listed = true;
    if (m_fd < 0)
        return;
    listFolder(m_fd, [this](const DirEntry& entry) {
        if (!entry.file)
            return;
        m_names << entry.name;
        m_exact.insert(entry.name);
        // When two names differ only in case, the later one in directory order replaces the
        // earlier in the folded map.
        m_folded.insert(entry.name.toLower(), entry.name);
    });
}

std::optional<QString> FolderListing::resolve(const QString& name, struct stat* st) const {
    // The exact name costs one stat and needs no listing.
    if (statExact(name, st))
        return name;
    if (!isSafeName(name))
        return std::nullopt;
    list();
    const auto it = m_folded.constFind(name.toLower());
    // A folded match equal to the name has already failed the exact stat, so it is rejected. Any
    // other match must still stat as a regular file.
    if (it == m_folded.constEnd() || *it == name || !statExact(*it, st))
        return std::nullopt;
    return *it;
}

std::optional<QString> FolderListing::find(const QString& name) const {
    struct stat st {};
    return resolve(name, &st);
}

std::optional<QString> FolderListing::path(const QString& name) const {
    const std::optional<QString> found = find(name);
    if (!found)
        return std::nullopt;
    return m_folder + *found;
}

std::optional<TDateTime> FolderListing::written(const QString& name) const {
    struct stat st {};
    if (!resolve(name, &st))
        return std::nullopt;
    return localWriteTime(st);
}

bool FolderListing::hasExactly(const QString& name) const {
    struct stat st {};
    return statExact(name, &st);
}

bool FolderListing::listedExactly(const QString& name) const {
    if (!isSafeName(name))
        return false;
    // Answers from the cached listing rather than a stat, so a file created after the first
    // listing is not seen.
    list();
    return m_exact.contains(name);
}

std::optional<QString> FolderListing::listed(const QString& name) const {
    if (listedExactly(name))
        return name;
    if (!isSafeName(name))
        return std::nullopt;
    // Unlike resolve, the folded match is returned without checking that the file still exists.
    const auto it = m_folded.constFind(name.toLower());
    if (it == m_folded.constEnd())
        return std::nullopt;
    return *it;
}

QStringList FolderListing::endingWith(const QString& suffix) const {
    list();
    QStringList found;
    for (const QString& name : std::as_const(m_names))
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            found << name;
    // The suffix is compared ignoring case: ".KV" matches "roads.kv".
    std::sort(found.begin(), found.end(), lessIgnoringCase);
    return found;
}

namespace {

// The half-written file of a replace that was cut short: "." + the file's name + "." + a suffix.
bool isUnfinishedWrite(const QString& name) {
    if (!name.startsWith(QLatin1Char('.')))
        return false;
    // Matches a dot, a name, a dot, one of the listed extensions, a dot and a suffix with no dot.
    // For example, ".Catalog.man.a1B2" matches and ".notes.txt.1" does not.
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.(~?dat|~?man|~?kv|tavro|adm|exe|sig)\\.[^.]+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// Removes the entries of one folder that select() picks; returns the plain subfolders.
template <typename Select> QStringList removeEntries(const QString& folder, Select&& select) {
    QStringList folders;
    const int fd = openFolder(folder);
    if (fd < 0)
        return folders;
    QStringList doomed;
    listFolder(fd, [&](const DirEntry& entry) {
        if (entry.plainFolder) {
            // Hidden folders are no data sources.
            if (!entry.name.startsWith(QLatin1Char('.')))
                folders << entry.name;
        } else if (select(entry)) {
            doomed << entry.name;
        }
    });
    // Deletion waits until the listing is finished, so the folder is not changed while it is being
    // read. Flag 0 never removes a folder, and failed deletions are ignored.
    for (const QString& name : std::as_const(doomed))
        ::unlinkat(fd, QFile::encodeName(name).constData(), 0);
    ::close(fd);
    return folders;
}

} // namespace

void removeRunLeftovers(const QString& dataDir, const QString& appDataDir) {
    const QString data = toNativePath(dataDir);
    if (!data.isEmpty()) {
        const QString root = toNativeFolder(data);
        // The data root loses "Catalogs.~dat" and unfinished writes. Each subfolder loses
        // "Catalog.~man", "*.~KV" and unfinished writes. Links to files count for the named
        // temporaries, but only plain files count as unfinished writes.
        const QStringList sources = removeEntries(root, [](const DirEntry& entry) {
            return (entry.file && entry.name.compare(QStringLiteral("Catalogs.~dat"), Qt::CaseInsensitive) == 0) ||
                   (entry.plainFile && isUnfinishedWrite(entry.name));
        });
        for (const QString& sub : sources) {
            removeEntries(root + sub, [](const DirEntry& entry) {
                return (entry.file && (entry.name.compare(QStringLiteral("Catalog.~man"), Qt::CaseInsensitive) == 0 ||
                                       entry.name.endsWith(QStringLiteral(".~KV"), Qt::CaseInsensitive))) ||
                       (entry.plainFile && isUnfinishedWrite(entry.name));
            });
        }
    }
    const QString appData = toNativePath(appDataDir);
    // The application data folder loses only unfinished writes. An empty setting for either folder
    // skips it.
    if (!appData.isEmpty())
        removeEntries(toNativeFolder(appData),
                      [](const DirEntry& entry) { return entry.plainFile && isUnfinishedWrite(entry.name); });
}

} // namespace vx::viewer
