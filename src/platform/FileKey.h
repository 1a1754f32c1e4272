#pragma once
// What a run keeps of a file to know it again without reading it: changed contents get a new
// size, time or inode (a rename keeps them all).
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

struct stat;

namespace vx {

struct FileKey {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool valid() const { return size >= 0; }
    bool operator==(const FileKey&) const = default;
};

inline size_t qHash(const FileKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.device, key.inode, key.size, key.modifiedNs);
}

// The key of a regular file, invalid when there is none.
FileKey fileKey(const QString& path);
// The key described by a stat of the file.
FileKey fileKeyOf(const struct stat& st);

} // namespace vx
