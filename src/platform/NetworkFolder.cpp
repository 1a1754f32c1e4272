#include "NetworkFolder.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/vfs.h>

namespace vx {

bool isNetworkFileSystem(quint64 magic, const QString& typeName) {
    static const quint64 magics[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x564C,     // NCP
        0x5346414F, // AFS
        0x73757245, // Coda
        0x00C36400, // Ceph
    };
    for (quint64 m : magics)
        if (magic == m)
            return true;
    static const char* const names[] = {"nfs",   "nfs4", "cifs", "smb3", "smbfs", "ncpfs",         "fuse.sshfs",
                                        "sshfs", "afs",  "ceph", "9p",   "davfs", "fuse.smbnetfs", "fuse.rclone"};
    const QString type = typeName.toLower();
    for (const char* n : names)
        if (type == QLatin1String(n))
            return true;
    return false;
}

bool isNetworkFolder(const QString& folder) {
    if (folder.startsWith(QLatin1String("\\\\")) || folder.startsWith(QLatin1String("//")))
        return true;
    if (folder.isEmpty())
        return false;
    // The nearest existing folder decides (the value may name one not made yet).
    QString native = QDir::cleanPath(toNativePath(folder));
    while (!native.isEmpty() && !QFileInfo::exists(native))
        native = QFileInfo(native).path() == native ? QString() : QFileInfo(native).path();
    if (native.isEmpty())
        return false;
    struct statfs fs {};
    const quint64 magic = ::statfs(QFile::encodeName(native).constData(), &fs) == 0 ? quint64(fs.f_type) : 0;
    return isNetworkFileSystem(magic, QString::fromUtf8(QStorageInfo(native).fileSystemType()));
}

} // namespace vx
