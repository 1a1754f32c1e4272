/*
 * Builds, reads and deletes the Viewer's uninstall entry in the settings store. The read and the
 * deletes open a Registry on the root they need and run inside bestEffort under the common log
 * category. Reading returns an empty command unless the key opens.
 */
#include "UninstallEntry.h"

#include "common/Log.h"
#include "platform/Result.h"
#include "platform/SettingsStore.h"

#include <QDir>

namespace vx {

const QString kViewerUninstallKey =
    QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelt Varnex");

const QString kGatewayUninstallKey =
    QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelt Varnex Gateway");

QString UninstallCommand(const QString& programFolder, const QString& programName) {
    QString folder = programFolder;
    // A separator is added only when the folder ends in neither '/' nor '\'. "/opt/vx" with
    // "varnex" gives "/opt/vx/varnex" in quotes, followed by " -Uninstall", where the added
    // separator is the native one.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QDir::separator();
    return QLatin1Char('"') + folder + programName + QStringLiteral("\" -Uninstall");
}

QString ReadUninstallCommand() {
    QString command;
    bestEffort(lcCommon(), "reading the uninstall entry", [&] {
        Registry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        // The key is opened read-only, and command stays empty when the key cannot be opened.
        if (reg.OpenKeyReadOnly(kViewerUninstallKey))
            command = reg.ReadString(QStringLiteral("UninstallString"));
    });
    return command;
}

void DeleteUninstallEntry() {
    DeleteUninstallEntry(HKEY_CURRENT_USER, kViewerUninstallKey);
}

void DeleteUninstallEntry(quint32 root, const QString& key) {
    bestEffort(lcCommon(), "deleting the uninstall entry", [&] {
        // Deleting needs full access, not KEY_READ.
        Registry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(root);
        reg.DeleteKey(key);
    });
}

} // namespace vx
