#pragma once
// The start-up check of the two folders the Viewer writes into, and whether its data lie on the
// network (kept by someone else: no update, no probe there).
#include "platform/NetworkFolder.h"

#include <QString>

namespace vx::viewer {

using vx::isNetworkFileSystem;
using vx::isNetworkFolder;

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
