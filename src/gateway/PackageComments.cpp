/*
 * Caches each package's zip comment under a key taken from the file's stat data, so an unchanged
 * file is not opened again. load() reads the store file once into m_stored. comment() looks in
 * this run's entries, then the store, and only then reads the archive. remember() records a
 * comment the caller already knows. save() rewrites the store with only the stored entries this
 * run served plus the new ones, and skips the write when nothing changed.
 */
#include "PackageComments.h"

#include "gateway/Log.h"

#include "platform/AtomicFile.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <utility>

namespace vx::gateway {

namespace {

const QByteArray kHeader = "Varnex Gateway package comments 1";
// A store is a line per package; anything larger is no store of ours.
constexpr qint64 kLargestStore = 16 * 1024 * 1024;

} // namespace

PackageComments::PackageComments(const QString& storePath) : m_storePath(storePath) {}

// Runs once per object. A missing, oversized or wrongly headed store leaves m_stored empty and
// m_storeRead false, so needsSave() later asks for a full rewrite.
void PackageComments::load() {
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_storePath.isEmpty())
        return;
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestStore)
        return;
    // Read in place: a store has a line per package, and a list of copies of each line's fields
    // cost more than the lookups it serves.
    const QByteArray text = file.readAll();
    const QByteArrayView all(text);
    qsizetype end = all.indexOf('\n');
    // The first line must equal the header exactly; a file with no newline is compared whole.
    if ((end < 0 ? all : all.first(end)) != QByteArrayView(kHeader))
        return;
    m_stored.reserve(text.count('\n'));
    while (end >= 0) {
        const qsizetype start = end + 1;
        end = all.indexOf('\n', start);
        const QByteArrayView line = all.sliced(start, (end < 0 ? all.size() : end) - start);
        QByteArrayView fields[5];
        qsizetype count = 0;
        qsizetype from = 0;
        // Fields past the fifth are still counted, so "1 2 3 4 a b" gives six and is dropped,
        // while an empty trailing line gives one.
        for (;;) {
            const qsizetype space = line.indexOf(' ', from);
            if (count < 5)
                fields[count] = line.sliced(from, (space < 0 ? line.size() : space) - from);
            ++count;
            if (space < 0)
                break;
            from = space + 1;
        }
        if (count != 5)
            continue;
        bool ok[4] = {};
        const Key key{fields[0].toULongLong(&ok[0]), fields[1].toULongLong(&ok[1]), fields[2].toLongLong(&ok[2]),
                      fields[3].toLongLong(&ok[3])};
        if (!(ok[0] && ok[1] && ok[2] && ok[3]))
            continue;
        // Only notes containing '%' are decoded; save() percent-encodes every comment, so spaces
        // arrive as "%20".
        const QByteArrayView note = fields[4];
        m_stored.insert(key, Stored{note.contains('%')
                                        ? QString::fromUtf8(QByteArray::fromPercentEncoding(note.toByteArray()))
                                        : QString::fromUtf8(note),
                                    false});
    }
    m_storeRead = true;
}

const QString& PackageComments::use(Stored& stored) {
    // Each stored entry is counted once, so m_storedUsed reaches m_stored.size() only when every
    // entry was served.
    if (!std::exchange(stored.used, true))
        ++m_storedUsed;
    return stored.comment;
}

QString PackageComments::comment(const QString& path, const struct stat& info) {
    return comment(path, QString(), info);
}

QString PackageComments::comment(const QString& folder, const QString& name, const struct stat& info) {
    load();
    const Key key = fileKeyOf(info);
    // This run's entries come first, because they hold comments read or remembered since the store
    // was loaded.
    if (const auto used = m_used.constFind(key); used != m_used.cend())
        return *used;
    if (const auto stored = m_stored.find(key); stored != m_stored.end())
        return use(*stored);
    const QString path = folder + name;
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
    // A comment equal to the stored one marks that entry used and drops any run entry, so it does
    // not count as new.
    if (const auto stored = m_stored.find(key); stored != m_stored.end() && stored->comment == comment) {
        m_used.remove(key);
        use(*stored);
        return;
    }
    m_used.insert(key, comment);
}

bool PackageComments::needsSave() const {
    // A run that used exactly what the store holds (nothing new) leaves it as it is.
    return !m_storePath.isEmpty() && !(m_storeRead && m_used.isEmpty() && m_storedUsed == m_stored.size());
}

bool PackageComments::save(QString* error) {
    if (!needsSave())
        return true;
    QByteArray text = kHeader;
    const auto line = [&](const Key& k, const QString& comment) {
        text += '\n' + QByteArray::number(k.device) + ' ' + QByteArray::number(k.inode) + ' ' +
                QByteArray::number(k.size) + ' ' + QByteArray::number(k.modifiedNs) + ' ' +
                comment.toUtf8().toPercentEncoding();
    };
    // Unused stored entries are left out, and those replaced in m_used are written from m_used
    // below.
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it)
        if (it->used && !m_used.contains(it.key()))
            line(it.key(), it->comment);
    for (auto it = m_used.cbegin(); it != m_used.cend(); ++it)
        line(it.key(), it.value());
    QDir().mkpath(QFileInfo(m_storePath).path());
    return atomicWriteFile(m_storePath, text + '\n', -1, error);
}

} // namespace vx::gateway
