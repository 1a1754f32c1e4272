#include "PackageComments.h"

#include "gateway/Log.h"

#include "platform/AtomicFile.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vx::gateway {

namespace {

const QByteArray kHeader = "Varnex Gateway package comments 1";
// A store is a line per package; anything larger is no store of ours.
constexpr qint64 kLargestStore = 16 * 1024 * 1024;

} // namespace

PackageComments::PackageComments(const QString& storePath) : m_storePath(storePath) {}

void PackageComments::load() {
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_storePath.isEmpty())
        return;
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestStore)
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 5)
            continue;
        bool ok[4] = {};
        const Key key{fields[0].toULongLong(&ok[0]), fields[1].toULongLong(&ok[1]), fields[2].toLongLong(&ok[2]),
                      fields[3].toLongLong(&ok[3])};
        if (ok[0] && ok[1] && ok[2] && ok[3])
            m_stored.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(fields[4])));
    }
    m_storeRead = true;
}

QString PackageComments::comment(const QString& path, const struct stat& info) {
    load();
    const Key key = fileKeyOf(info);
    if (const auto used = m_used.constFind(key); used != m_used.cend())
        return *used;
    if (const auto stored = m_stored.constFind(key); stored != m_stored.cend()) {
        m_used.insert(key, *stored);
        return *stored;
    }
    const QString comment = readZipComment(path);
    // Kept only when the file did not change while it was read.
    if (fileKey(path) == key)
        m_used.insert(key, comment);
    return comment;
}

void PackageComments::remember(const QString& path, const QString& comment) {
    remember(fileKey(path), comment);
}

void PackageComments::remember(const Key& key, const QString& comment) {
    if (!key.valid())
        return;
    load();
    m_used.insert(key, comment);
}

bool PackageComments::save(QString* error) {
    if (m_storePath.isEmpty())
        return true;
    // A run that looked up exactly what the store holds (nothing new) leaves it as it is.
    if (m_storeRead && m_used == m_stored)
        return true;
    QByteArray text = kHeader;
    for (auto it = m_used.cbegin(); it != m_used.cend(); ++it) {
        const Key& k = it.key();
        text += '\n' + QByteArray::number(k.device) + ' ' + QByteArray::number(k.inode) + ' ' +
                QByteArray::number(k.size) + ' ' + QByteArray::number(k.modifiedNs) + ' ' +
                it.value().toUtf8().toPercentEncoding();
    }
    QDir().mkpath(QFileInfo(m_storePath).path());
    return atomicWriteFile(m_storePath, text + '\n', -1, error);
}

} // namespace vx::gateway
