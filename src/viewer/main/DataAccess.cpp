/*
 * Checks at start-up that two folders exist and that a probe file can be written and deleted in
 * them: the application data folder always, and the data-sources folder unless the data lie on the
 * network.
 */
#include "DataAccess.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer {

bool probeFolderAccess(const QString& folder) {
    const QString path = QDir(toNativePath(folder)).filePath(QStringLiteral("Tavro.DAT"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.close();
    return QFile::remove(path);
}

DataAccessResult checkDataAccess(const QString& appDataDir, const QString& dataSourcesDir) {
    DataAccessResult result;
    // Filled before any early return, so a failed check still reports where the data lie.
    result.networkData = isNetworkFolder(dataSourcesDir);
    if (appDataDir.isEmpty() || dataSourcesDir.isEmpty())
        return result;
    if (!QFileInfo(toNativePath(appDataDir)).isDir())
        return result;
    if (!result.networkData && !QFileInfo(toNativePath(dataSourcesDir)).isDir())
        return result;
    if (!probeFolderAccess(appDataDir))
        return result;
    if (!result.networkData && !probeFolderAccess(dataSourcesDir))
        return result;
    result.ok = true;
    return result;
}

} // namespace vx::viewer
