#include "UpdateRunFiles.h"

#include "catalog/QueltTree.h"
#include "platform/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vx {

bool isRegularFile(const QString& path) {
    return QFileInfo(path).isFile();
}

QString placedFile(const QString& folder, const QString& name) {
    if (const auto found = findInFolder(folder, name))
        return *found;
    return toNativeFolder(folder) + name;
}

FolderFiles::FolderFiles(const QString& folder) : m_folder(toNativeFolder(folder)) {
    // Unsorted: a folder of thousands of packages is only looked names up in.
    for (QDirIterator it(m_folder, QDir::Files | QDir::Hidden); it.hasNext();) {
        it.next();
        const QString name = it.fileName();
        m_exact.insert(name);
        m_folded.insert(name.toLower(), name);
    }
}

std::optional<QString> FolderFiles::find(const QString& name) const {
    if (!isSafeName(name))
        return std::nullopt;
    if (m_exact.contains(name))
        return m_folder + name;
    const auto it = m_folded.constFind(name.toLower());
    if (it == m_folded.constEnd())
        return std::nullopt;
    return m_folder + *it;
}

bool loadTree(TQueltTree& tree, const QString& path) {
    try {
        return tree.LoadFromFile(path).ok();
    } catch (const std::exception&) {
        return false;
    }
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

QMultiHash<QString, TDCTreeNode*> indexByRecordId(const TQueltTree& tree) {
    QMultiHash<QString, TDCTreeNode*> index;
    index.reserve(tree.GetCount());
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        index.insert(recordId(n), n);
    return index;
}

namespace {

// The half-written file of a replace that was cut short: "." + the file's name + "." + a suffix.
bool isUnfinishedWrite(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.(~?dat|~?man|~?kv|tavro|adm|exe|sig)\\.[^.]+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

void removeUnfinishedWrites(const QDir& dir) {
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (isUnfinishedWrite(name))
            QFile::remove(dir.filePath(name));
}

} // namespace

void RemoveStagedUpdateFiles(const QString& dataDir, const QString& appDataDir) {
    const QString data = toNativePath(dataDir);
    if (!data.isEmpty()) {
        QDir dir(data);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            if (name.compare(QStringLiteral("Catalogs.~dat"), Qt::CaseInsensitive) == 0)
                QFile::remove(dir.filePath(name));
        removeUnfinishedWrites(dir);
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            QDir source(dir.filePath(sub));
            for (const QString& name : source.entryList(QDir::Files | QDir::Hidden)) {
                if (name.compare(QStringLiteral("Catalog.~man"), Qt::CaseInsensitive) == 0 ||
                    name.endsWith(QStringLiteral(".~KV"), Qt::CaseInsensitive))
                    QFile::remove(source.filePath(name));
            }
            removeUnfinishedWrites(source);
        }
    }
    const QString appData = toNativePath(appDataDir);
    if (!appData.isEmpty())
        removeUnfinishedWrites(QDir(appData));
}

} // namespace vx
