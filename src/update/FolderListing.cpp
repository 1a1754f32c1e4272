/*
 * Keeps one directory descriptor, opened by the constructor and closed by the destructor. Exact
 * lookups call fstatat relative to it. A listing of regular-file names is read lazily, with an
 * exact set and a lower-case map built from it on demand, and it serves case-insensitive
 * resolution and the listing queries. The listing and its indexes are read at most once per
 * object, while namesWhere reads the folder afresh. writtenAll spreads its stat calls over up to
 * four threads and resolves the remaining names on the calling thread.
 */
#include "FolderListing.h"

#include "platform/Paths.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <thread>

namespace vx {

namespace {

// Lookups are spread over threads only in batches worth a thread's start.
constexpr size_t kLookupsPerThread = 128;
constexpr size_t kMaxLookupThreads = 4;

// Local date-time of a file's last write. The C library's local time, unlike a local
// QDateTime, does not read the time zone again for every file.
std::optional<TDateTime> localWriteTime(const struct stat& st) {
    struct tm local {};
    const time_t secs = st.st_mtim.tv_sec;
    // A failed conversion gives nothing rather than a made-up time.
    if (!::localtime_r(&secs, &local))
        return std::nullopt;
    // tm_year counts from 1900 and tm_mon from 0. A leap second (tm_sec 60) is clamped to 59, and
    // nanoseconds become milliseconds: 250000000 ns gives 250.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          qMin(local.tm_sec, 59), int(st.st_mtim.tv_nsec / 1000000));
}

int openFolder(const QString& folder) {
    // O_DIRECTORY makes the open fail for anything that is not a folder, which leaves the
    // descriptor at -1.
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The names of the regular files of an open folder (links to them included), in directory
// order. The type comes from the directory entry; only links and file systems that do not tell
// are asked with a stat.
// maybe(raw name) passes over entries before they are looked at or decoded.
template <typename Visit, typename Maybe> void listFiles(int fd, Visit&& visit, Maybe&& maybe) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate and m_fd stays open for later lookups.
    const int own = ::dup(fd);
    DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return;
    }
    ::rewinddir(dir);
    while (const struct dirent* e = ::readdir(dir)) {
        if (!maybe(e->d_name))
            continue;
        struct stat st {};
        // fstatat without flags follows links, so a link counts when its target is a regular file.
        // Broken links, folders and devices are skipped.
        const bool file = e->d_type == DT_REG || ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) &&
                                                  ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode));
        if (file)
            visit(QFile::decodeName(e->d_name));
    }
    ::closedir(dir);
}

bool lessIgnoringCase(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    // Names equal apart from case fall back to case-sensitive order, so "A.pkg" sorts before
    // "a.pkg" and std::sort gets a strict, total order.
    return c != 0 ? c < 0 : a < b;
}

} // namespace

// m_folder is declared before m_fd, so it is set before openFolder reads it.
FolderListing::FolderListing(const QString& folder) : m_folder(toNativeFolder(folder)), m_fd(openFolder(m_folder)) {}

FolderListing::~FolderListing() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderListing::statExact(const QString& name, struct stat* st) const {
    // Flag 0 follows links. Unsafe names and a closed folder fail without a system call.
    return m_fd >= 0 && isSafeName(name) && ::fstatat(m_fd, QFile::encodeName(name).constData(), st, 0) == 0 &&
           S_ISREG(st->st_mode);
}

void FolderListing::list() const {
    if (m_listed)
        return;
    // Set before the descriptor check, so a folder that failed to open is not retried and keeps an
    // empty listing.
    m_listed = true;
    if (m_fd < 0)
        return;
    listFiles(
        m_fd, [this](const QString& name) { m_names << name; }, [](const char*) { return true; });
}

const QSet<QString>& FolderListing::exactNames() const {
    list();
    if (!m_exactIndexed) {
        m_exactIndexed = true;
        m_exact.reserve(m_names.size());
        for (const QString& name : std::as_const(m_names))
            m_exact.insert(name);
    }
    return m_exact;
}

const QHash<QString, QString>& FolderListing::foldedNames() const {
    list();
    if (!m_foldedIndexed) {
        // Names that differ only in case share one key, and the later one in directory order
        // overwrites the earlier.
        m_foldedIndexed = true;
        m_folded.reserve(m_names.size());
        for (const QString& name : std::as_const(m_names))
            m_folded.insert(name.toLower(), name);
    }
    return m_folded;
}

std::optional<QString> FolderListing::find(const QString& name, struct stat* st) const {
    if (statExact(name, st))
        return name;
    return resolveOtherCase(name, st);
}

std::optional<QString> FolderListing::resolveOtherCase(const QString& name, struct stat* st) const {
    if (!isSafeName(name))
        return std::nullopt;
    const QHash<QString, QString>& folded = foldedNames();
    const auto it = folded.constFind(name.toLower());
    // The folded name equal to name itself means the exact stat just failed, so the file is gone
    // or is not a regular file. The other-case name is stat'ed again because the listing may be
    // stale, and that stat also fills st.
    if (it == folded.constEnd() || *it == name || !statExact(*it, st))
        return std::nullopt;
    return *it;
}

std::optional<QString> FolderListing::find(const QString& name) const {
    struct stat st {};
    return find(name, &st);
}

std::optional<QString> FolderListing::path(const QString& name) const {
    const std::optional<QString> found = find(name);
    if (!found)
        return std::nullopt;
    return m_folder + *found;
}

std::optional<TDateTime> FolderListing::written(const QString& name) const {
    struct stat st {};
    if (!find(name, &st))
        return std::nullopt;
    return localWriteTime(st);
}

std::vector<std::optional<TDateTime>> FolderListing::writtenAll(const QStringList& names) const {
    const size_t count = size_t(names.size());
    std::vector<std::optional<TDateTime>> result(count);
    if (m_fd < 0)
        return result;
    std::vector<QByteArray> encoded(count);
    for (size_t i = 0; i < count; ++i)
        if (isSafeName(names[qsizetype(i)]))
            encoded[i] = QFile::encodeName(names[qsizetype(i)]);
    // The workers only ask the system; everything else stays on this thread.
    std::vector<struct stat> stats(count);
    // char rather than the bit-packed vector<bool>, so threads writing neighbouring entries touch
    // separate bytes.
    std::vector<char> found(count, 0);
    auto lookUp = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            found[i] = !encoded[i].isEmpty() && ::fstatat(m_fd, encoded[i].constData(), &stats[i], 0) == 0 &&
                       S_ISREG(stats[i].st_mode);
    };
    // count / 128, clamped to 1..4: 255 names use one thread, 300 use two with chunks of 150, and
    // 1000 use four with chunks of 250. An empty list gives chunk 0 and no lookups.
    const size_t threads = std::clamp<size_t>(count / kLookupsPerThread, 1, kMaxLookupThreads);
    const size_t chunk = (count + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(lookUp, t * chunk, std::min(count, (t + 1) * chunk));
    // The calling thread takes the first chunk itself, then waits for the workers.
    lookUp(0, std::min(count, chunk));
    for (std::thread& w : workers)
        w.join();
    // Misses are retried by other case only after the join, because resolveOtherCase fills the
    // mutable listing. Unsafe names keep an empty result.
    for (size_t i = 0; i < count; ++i) {
        struct stat st {};
        if (found[i])
            result[i] = localWriteTime(stats[i]);
        else if (!encoded[i].isEmpty() && resolveOtherCase(names[qsizetype(i)], &st))
            result[i] = localWriteTime(st);
    }
    return result;
}

bool FolderListing::hasExactly(const QString& name) const {
    struct stat st {};
    return statExact(name, &st);
}

bool FolderListing::listedExactly(const QString& name) const {
    if (!isSafeName(name))
        return false;
    // Answers from the cached listing, so a file created after the first listing is not seen,
    // unlike with hasExactly.
    return exactNames().contains(name);
}

std::optional<QString> FolderListing::listed(const QString& name) const {
    if (listedExactly(name))
        return name;
    if (!isSafeName(name))
        return std::nullopt;
    // Unlike find, no stat confirms the name, so a file removed since the listing is still
    // returned.
    const QHash<QString, QString>& folded = foldedNames();
    const auto it = folded.constFind(name.toLower());
    if (it == folded.constEnd())
        return std::nullopt;
    return *it;
}

QStringList FolderListing::namesWhere(const std::function<bool(const char*)>& maybe) const {
    QStringList names;
    // Nothing is cached: each call walks the folder again, and maybe sees every raw name.
    if (m_fd >= 0)
        listFiles(
            m_fd, [&](const QString& name) { names << name; }, maybe);
    return names;
}

QStringList FolderListing::endingWith(const QString& suffix) const {
    // Works from the cached listing, and the suffix test ignores case, so ".MAN" matches "x.man".
    list();
    QStringList found;
    for (const QString& name : std::as_const(m_names))
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            found << name;
    std::sort(found.begin(), found.end(), lessIgnoringCase);
    return found;
}

} // namespace vx
