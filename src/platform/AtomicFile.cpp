/*
 * Writes, copies and moves files so that the final name holds either its old content or the whole
 * new content. Data goes into a hidden temporary in the same folder, every write and close is
 * checked, and only a rename puts it under the final name. StagedFile serves streamed writing:
 * open, write (restart rewinds), then commit or cancel. atomicWriteFile writes a buffer in one go,
 * atomicCopyFile copies a file, and atomicReplace renames, falling back to a copy across file
 * systems. removeStaleTemporaries deletes leftover mkstemp temporaries, and errors come back as
 * strerror text through an optional pointer.
 */
#include "AtomicFile.h"

#include "Log.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vx {

namespace {
// A null error pointer means the caller does not want the text.
void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}
} // namespace

// Written with plain system calls: every write and the final sync are checked, so a full disk or
// a size limit can never leave a short file under the final name (QSaveFile reports success after
// a short write).
bool writeAll(int fd, const char* data, qint64 size) {
    // write may take fewer bytes than asked, so the loop carries on from where it stopped. EINTR
    // is retried, and a write of 0 bytes sets errno to EIO so the caller still finds a cause.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

StagedFile::StagedFile(const QString& destination) : m_destination(QFile::encodeName(destination)) {}

bool StagedFile::open() {
    // "/data/a.cfg" gives the folder "/data/" and the temporary "/data/.a.cfg.~" plus a random
    // base-36 number. A path with no slash gives an empty folder, so the temporary lands in the
    // current directory.
    const qsizetype slash = m_destination.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? m_destination.left(slash + 1) : QByteArray();
    const QByteArray name = m_destination.mid(slash + 1);
    // O_EXCL never opens an existing file. A name clash (EEXIST) tries a new random name, up to 8
    // times, while any other error stops at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_name = folder + '.' + name + ".~" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        m_fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    // m_name is cleared so a later cancel cannot unlink a file this object did not create.
    noteError();
    m_name.clear();
    return false;
}

// On failure the file stays open, so the caller still has to call cancel.
bool StagedFile::write(const char* data, qint64 size) {
    if (writeAll(m_fd, data, size))
        return true;
    noteError();
    return false;
}

// Empties the file and rewinds it; a failure records no error text.
bool StagedFile::restart() {
    return ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0;
}

// A failing close counts as a failed write. On any failure the temporary is unlinked and the
// destination is left untouched.
bool StagedFile::commit() {
    if (m_fd < 0)
        return false;
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 || std::rename(m_name.constData(), m_destination.constData()) != 0) {
        noteError();
        ::unlink(m_name.constData());
        m_name.clear();
        return false;
    }
    m_name.clear();
    return true;
}

// Cancel can be called more than once: after the first call, fd is -1 and the name is empty.
void StagedFile::cancel() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    m_name.clear();
}

// It must run right after the failing call, before anything else changes errno.
void StagedFile::noteError() {
    m_error = QString::fromLocal8Bit(std::strerror(errno));
}

bool atomicWriteFile(const QString& path, const QByteArray& data, int permissions, QString* error, FileSync sync) {
    const QString native = toNativePath(path);
    const QFileInfo info(native);
    // The temporary ".name.XXXXXX" sits in the target's own folder, so the final rename stays
    // within one file system.
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray tmpl =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    // stat follows symbolic links, and a target that is a folder is refused before anything is
    // created.
    if (exists && S_ISDIR(existing.st_mode)) {
        setError(error, QStringLiteral("%1 is a folder").arg(native));
        return false;
    }
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        setError(error, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    };
    // The mode is the explicit permissions, else the existing file's bits, else 0666 minus the
    // umask (umask 022 gives 0644). The umask can only be read by setting it, so it is set to 0
    // and put back at once.
    mode_t mode;
    if (permissions >= 0) {
        mode = static_cast<mode_t>(permissions);
    } else if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The mode comes last: a half-written program must never be executable or readable by others.
    if (!writeAll(fd, data.constData(), data.size()))
        return fail(errno);
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    // Only FileSync::Durable flushes to disk before the rename.
    if (sync == FileSync::Durable && ::fsync(fd) != 0)
        return fail(errno);
    // The descriptor is gone even when close fails, so fail, which closes again, is not used from
    // here on.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        setError(error, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    // rename replaces the target in one step, and a failure leaves the old target as it was.
    if (std::rename(tmpl.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        setError(error, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    return true;
}

namespace {

// atomicCopyFile on paths made native by the caller.
bool copyNative(const QString& source, const QString& target, QString* error) {
    const QByteArray src = QFile::encodeName(source);
    const QFileInfo info(target);
    const QByteArray dst = QFile::encodeName(info.absoluteFilePath());
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    // Only regular files are copied; folders, devices and the like are refused.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        setError(error, QStringLiteral("%1 is no file").arg(source));
        return false;
    }
    QByteArray tmpl =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // fail is defined before out is checked, so it covers both a failed mkstemp and later errors.
    const int out = ::mkstemp(tmpl.data());
    auto fail = [&](int err) {
        ::close(in);
        if (out >= 0) {
            ::close(out);
            ::unlink(tmpl.constData());
        }
        setError(error, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    };
    if (out < 0)
        return fail(errno);
    // Copies in 64 KiB chunks; a read of 0 bytes is the end of the file, and EINTR is retried.
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        if (!writeAll(out, buf, n))
            return fail(errno);
    }
    // The copy is still whole without the source's mode or times; the caller has no way to say so.
    // The mode comes only now, once the copy is complete.
    if (::fchmod(out, st.st_mode & 07777) != 0)
        qCWarning(lcPlatform) << "copy of" << source << "keeps its own permissions:" << std::strerror(errno);
    // Access and modification times are copied to the nanosecond.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0)
        qCWarning(lcPlatform) << "copy of" << source << "keeps its own time:" << std::strerror(errno);
    // Unlike atomicWriteFile, a copy is always flushed before the rename.
    if (::fsync(out) != 0)
        return fail(errno);
    ::close(in);
    const int closed = ::close(out);
    if (closed != 0 || std::rename(tmpl.constData(), dst.constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        setError(error, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    return true;
}

} // namespace

bool atomicCopyFile(const QString& source, const QString& target, QString* error) {
    return copyNative(toNativePath(source), toNativePath(target), error);
}

// Matches only the names mkstemp makes here: ".name." followed by exactly six characters, such as
// ".a.cfg.Ab12Cd" for "a.cfg".
void removeStaleTemporaries(const QString& path) {
    const QFileInfo info(toNativePath(path));
    const QString prefix = QStringLiteral(".") + info.fileName() + QStringLiteral(".");
    const QDir folder(info.absolutePath());
    // QDir::Hidden is needed because every temporary's name begins with a dot.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // mkstemp's six characters after the name, nothing else.
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QString stale = folder.filePath(name);
        if (!QFile::remove(stale))
            qCWarning(lcPlatform) << "cannot remove the unfinished temporary" << stale;
    }
}

// Within one file system a plain rename is enough. Across file systems (EXDEV) the file is copied
// and the source is then unlinked, and a failed unlink only logs a warning, so true can come back
// with the source still in place.
bool atomicReplace(const QString& source, const QString& target, QString* error) {
    // Each path is made native once; the copy below takes them as they are.
    const QString nativeSource = toNativePath(source);
    const QString nativeTarget = toNativePath(target);
    const QByteArray src = QFile::encodeName(nativeSource);
    const QByteArray dst = QFile::encodeName(nativeTarget);
    if (std::rename(src.constData(), dst.constData()) == 0)
        return true;
    if (errno != EXDEV) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Another file system: copy beside the target first, then rename over it.
    if (!copyNative(nativeSource, nativeTarget, error))
        return false;
    if (::unlink(src.constData()) != 0)
        qCWarning(lcPlatform) << "moved" << source << "by copying; the source stays:" << std::strerror(errno);
    return true;
}

} // namespace vx
