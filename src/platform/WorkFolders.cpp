/*
 * Creates per-role private folders in the temporary folder with mkdtemp. While the WorkFolder
 * lives, it holds an exclusive flock on an open descriptor of its folder. removeAbandoned sweeps
 * folders of a role whose lock it can take, which means no live object holds them.
 * emptyFolderNoFollow is the shared recursive remover behind empty(), remove() and
 * removeAbandoned(); it uses lstat, so links are unlinked and never entered.
 */
#include "WorkFolders.h"

#include "SpecialFolders.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vx {

namespace {

// create() and removeAbandoned() both build names through this mapping, so their prefixes agree:
// role "A B" gives prefix "A_B.".
QString safeRoleName(const QString& role) {
    QString safe = role;
    safe.replace(QLatin1Char(' '), QLatin1Char('_'));
    return safe;
}

} // namespace

WorkFolder::WorkFolder(QString role) : m_role(std::move(role)) {}

WorkFolder::~WorkFolder() {
    release();
}

void WorkFolder::release() {
    if (m_holdFd >= 0)
        ::close(m_holdFd);
    m_holdFd = -1;
}

bool WorkFolder::create() {
    if (exists())
        return true;
    QString base = specialFolderPath(SpecialFolder::Temp);
    QDir().mkpath(base);
    // mkdtemp replaces the six X's. removeAbandoned's length check (prefix plus 6) depends on this
    // suffix.
    QByteArray tmpl = QFile::encodeName(base + QLatin1Char('/') + safeRoleName(m_role) + QStringLiteral(".XXXXXX"));
    if (!mkdtemp(tmpl.data()))
        return false;
    ::chmod(tmpl.constData(), 0700);
    // Held while this run lives: removeAbandoned() of another run leaves it alone.
    m_holdFd = ::open(tmpl.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_holdFd >= 0)
        ::flock(m_holdFd, LOCK_EX | LOCK_NB);
    m_path = QFile::decodeName(tmpl) + QLatin1Char('/');
    return true;
}

bool WorkFolder::exists() const {
    if (m_path.isEmpty())
        return false;
    struct stat st {};
    return ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WorkFolder::empty() {
    return exists() && emptyFolderNoFollow(m_path);
}

bool WorkFolder::remove() {
    if (!exists())
        return true;
    bool ok = emptyFolderNoFollow(m_path);
    // rmdir is tried even when emptying failed, and both results count. On failure the path and
    // the lock stay, so a later remove() can try again.
    ok = ::rmdir(QFile::encodeName(m_path).constData()) == 0 && ok;
    if (ok) {
        m_path.clear();
        release();
    }
    return ok;
}

int WorkFolder::removeAbandoned(const QString& role) {
    const QString base = specialFolderPath(SpecialFolder::Temp);
    const QString prefix = safeRoleName(role) + QLatin1Char('.');
    int removed = 0;
    for (const QString& name : QDir(base).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // With prefix "A_B." only names of exactly 10 characters that start with it are
        // considered.
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QByteArray path = QFile::encodeName(base + QLatin1Char('/') + name);
        struct stat st {};
        // Only this user's own private folders, never through a link.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
            (st.st_mode & 077) != 0)
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A live run holds its folder.
        const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (abandoned && emptyFolderNoFollow(QFile::decodeName(path)) && ::rmdir(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

bool emptyFolderNoFollow(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists())
        return false;
    bool ok = true;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QByteArray p = QFile::encodeName(e.absoluteFilePath());
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ::chmod(p.constData(), 0700);
            ok = emptyFolderNoFollow(e.absoluteFilePath()) && ok;
            ok = ::rmdir(p.constData()) == 0 && ok;
        } else {
            ok = ::unlink(p.constData()) == 0 && ok;
        }
    }
    return ok;
}

} // namespace vx
