#include "WorkFolders.h"

#include "SpecialFolders.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vx {

WorkFolder::WorkFolder(QString role) : m_role(std::move(role)) {}

bool WorkFolder::create() {
    if (exists())
        return true;
    QString base = specialFolderPath(SpecialFolder::Temp);
    QDir().mkpath(base);
    QString safeRole = m_role;
    safeRole.replace(QLatin1Char(' '), QLatin1Char('_'));
    QByteArray tmpl = QFile::encodeName(base + QLatin1Char('/') + safeRole + QStringLiteral(".XXXXXX"));
    if (!mkdtemp(tmpl.data()))
        return false;
    ::chmod(tmpl.constData(), 0700);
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
    ok = ::rmdir(QFile::encodeName(m_path).constData()) == 0 && ok;
    if (ok)
        m_path.clear();
    return ok;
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
