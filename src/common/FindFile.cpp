#include "common/FindFile.h"

#include "platform/Paths.h"
#include "platform/Wildcard.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace vx {

namespace {

QString withTrailingDelimiter(QString path) {
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path;
}

} // namespace

TFindFile::TFindFile(QObject* owner) : QObject(owner) {
    m_path = withTrailingDelimiter(toSystemPath(QDir::currentPath()));
}

void TFindFile::setPath(const QString& path) {
    if (path.isEmpty())
        return;
    if (QFileInfo(toNativePath(path)).isDir())
        m_path = withTrailingDelimiter(toSystemPath(path));
}

void TFindFile::Execute() {
    m_files.clear();
    m_sizes.clear();
    searchFolder(m_path);
}

// Reads the folder with lstat so that a symbolic link to a folder is never walked into: a link
// loop cannot hang the search, and a link cannot lead it out of the tree.
void TFindFile::searchFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(toNativePath(folder));
    DIR* dir = opendir(native.constData());
    if (!dir)
        return;

    const bool any = m_attr & fileAttr(ffaAnyFile);
    const bool withHidden = any || (m_attr & fileAttr(ffaHidden));
    const bool withFolders = any || (m_attr & fileAttr(ffaDirectory));

    struct Entry {
        QString name;
        bool isDir = false;        // a real folder (not a link)
        bool isFolderLike = false; // a folder or a link to one
        qint64 size = 0;
    };
    QList<Entry> entries;
    while (dirent* d = readdir(dir)) {
        const QString name = QFile::decodeName(d->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QByteArray full = native + '/' + d->d_name;
        struct stat st;
        if (lstat(full.constData(), &st) != 0)
            continue;
        Entry e;
        e.name = name;
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            if (stat(full.constData(), &target) != 0)
                continue; // a dangling link names nothing that could be opened
            e.isFolderLike = S_ISDIR(target.st_mode);
            e.size = e.isFolderLike ? 0 : qint64(target.st_size);
        } else {
            e.isDir = S_ISDIR(st.st_mode);
            e.isFolderLike = e.isDir;
            e.size = e.isDir ? 0 : qint64(st.st_size);
        }
        entries.append(e);
    }
    closedir(dir);
    // Callers read the order (the newest update log is the last), so names are listed sorted
    // without regard to case, not in whatever order the file system keeps them.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });

    for (const Entry& e : entries) {
        if (e.name.startsWith(QLatin1Char('.')) && !withHidden)
            continue;
        if (e.isFolderLike && !withFolders)
            continue;
        if (!matchesMask(e.name, m_mask))
            continue;
        m_files.append(folder + e.name);
        m_sizes.append(QString::number(e.size));
        if (m_stopOnFirst)
            break;
    }

    if (!m_inSubFolders)
        return;
    for (const Entry& e : entries) {
        if (m_stopOnFirst && !m_files.isEmpty())
            return;
        if (e.isDir)
            searchFolder(folder + e.name + QLatin1Char('\\'));
    }
}

} // namespace vx
