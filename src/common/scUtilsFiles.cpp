// Files, folders and paths.
#include "scUtils.h"

#include "Log.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Wildcard.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vx {

bool DeleteToRecycleBin(const QString& path) {
    const QString native = toNativePath(path);
    if (!QFileInfo::exists(native) && !QFileInfo(native).isSymLink())
        return false;
    return QFile::moveToTrash(native);
}

bool CopyFileOverwrite(const QString& source, const QString& target) {
    // Written beside the target and renamed over it, so a failed copy leaves the old target intact.
    return atomicCopyFile(source, target);
}

bool MoveFileOverwrite(const QString& source, const QString& target) {
    const QByteArray src = QFile::encodeName(toNativePath(source));
    const QByteArray dst = QFile::encodeName(toNativePath(target));
    struct stat st {};
    if (::lstat(src.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // One file system: one rename replaces the target; the final file is never missing.
    if (std::rename(src.constData(), dst.constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    if (!CopyFileOverwrite(source, target))
        return false;
    return ::unlink(src.constData()) == 0;
}

namespace {

// Lists names of entries without following symbolic links; false when the folder cannot be listed
// (missing, not a folder, or no right to read it).
bool listFolder(const QString& folder, QStringList& names) {
    names.clear();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names << QFile::decodeName(d->d_name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    names.sort();
    return complete;
}

} // namespace

void DeleteFilesInFolder(const QString& folder, const QString& mask, bool recurse) {
    const QString base = toNativeFolder(folder);
    QStringList names;
    if (!listFolder(base, names))
        return;
    // Files (and links of any kind, which are removed themselves and never followed).
    for (const QString& name : names) {
        const QByteArray p = QFile::encodeName(base + name);
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0 || S_ISDIR(st.st_mode) || !matchesMask(name, mask))
            continue;
        if (::unlink(p.constData()) != 0) {
            ::chmod(p.constData(), (st.st_mode & 07777) | S_IWUSR);
            if (::unlink(p.constData()) != 0)
                qCWarning(lcCommon) << "cannot delete" << QFile::decodeName(p) << ":" << std::strerror(errno);
        }
    }
    if (!recurse)
        return;
    for (const QString& name : names) {
        const QByteArray p = QFile::encodeName(base + name);
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        ::chmod(p.constData(), (st.st_mode & 07777) | S_IRWXU);
        DeleteFilesInFolder(base + name + QLatin1Char('/'), mask, true);
        if (::rmdir(p.constData()) != 0) {
            // Left by a mask or a file that could not go; the routine reports nothing.
            if (errno != ENOTEMPTY && errno != EEXIST)
                qCWarning(lcCommon) << "cannot remove the folder" << QFile::decodeName(p) << ":"
                                    << std::strerror(errno);
            return;
        }
    }
}

qint64 GetFileSize64(const QString& path) {
    QFileInfo fi(toNativePath(path));
    return fi.exists() ? fi.size() : 0;
}

bool IsFolderEmpty(const QString& folder) {
    QStringList names;
    if (!listFolder(toNativePath(folder), names))
        return false;
    return names.isEmpty();
}

TDateTime GetFileDate(const QString& path) {
    // One look at the file: a file that is not there has no time.
    const QDateTime modified = QFileInfo(toNativePath(path)).lastModified();
    return modified.isValid() ? fromQDateTime(modified) : 0;
}

int SetFileDate(const QString& path, TDateTime date) {
    const QDateTime dt = toQDateTime(date);
    const qint64 ms = dt.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(std::floor(ms / 1000.0));
    times[1].tv_nsec = static_cast<long>((ms - static_cast<qint64>(times[1].tv_sec) * 1000) * 1000000);
    if (::utimensat(AT_FDCWD, QFile::encodeName(toNativePath(path)).constData(), times, 0) != 0)
        return errno;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Paths

QString StripTrailingBackslash(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == QLatin1Char(' '))
        --end;
    while (end > 0 && path[end - 1] == QLatin1Char('\\'))
        --end;
    return path.left(end);
}

QString SetTrailingBackslash(const QString& path) {
    QString p = StripTrailingBackslash(path);
    // A folder given in the file system's own form keeps its separator ("/opt/x/", never "/opt/x/\").
    if (p.endsWith(QLatin1Char('/')))
        return p;
    return p.isEmpty() ? p : p + QLatin1Char('\\');
}

} // namespace vx
