/*
 * Builds a FileKey from stat data with the modification time in nanoseconds. A path that fails
 * stat or is no regular file gives the default, invalid key.
 */
#include "FileKey.h"

#include <QFile>

#include <sys/stat.h>

namespace vx {

FileKey fileKeyOf(const struct stat& st) {
    FileKey key;
    key.device = quint64(st.st_dev);
    key.inode = quint64(st.st_ino);
    key.size = qint64(st.st_size);
    key.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return key;
}

FileKey fileKey(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return fileKeyOf(st);
}

} // namespace vx
