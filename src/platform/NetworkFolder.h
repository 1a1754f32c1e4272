#pragma once
// Whether a folder lies on another machine (the stand-in for a remote drive).
#include <QString>

namespace vx {

// A file-system type (statfs magic and the mount's type name) that lives on another machine:
// NFS, SMB/CIFS, sshfs and their kin.
bool isNetworkFileSystem(quint64 magic, const QString& typeName);
// The folder value begins with "\\" or "//", or the folder lies on a network file system.
bool isNetworkFolder(const QString& folder);

} // namespace vx
