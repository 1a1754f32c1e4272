#pragma once
// The start-up check of the two folders the Viewer writes into, and whether its data lie on the
// network (kept by someone else: no update, no probe there).
#include <QString>

namespace vx::viewer {

// A file-system type (statfs magic and the mount's type name) that lives on another machine:
// NFS, SMB/CIFS, sshfs and their kin.
bool isNetworkFileSystem(quint64 magic, const QString& typeName);
// The folder value begins with "\\" or "//", or the folder lies on a network file system.
bool isNetworkFolder(const QString& folder);

// Writes and deletes the empty probe file "Tavro.DAT" in the folder; true when the delete worked.
bool probeFolderAccess(const QString& folder);

struct DataAccessResult {
    bool ok = false;
    bool networkData = false; // FNetworkData
};

// Both folders named and existing, the probe good in the application data folder and, unless the
// data lie on the network, in the data-sources folder.
DataAccessResult checkDataAccess(const QString& appDataDir, const QString& dataSourcesDir);

} // namespace vx::viewer
