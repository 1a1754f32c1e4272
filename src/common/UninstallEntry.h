#pragma once
// The uninstall entry of the Viewer: the key
// "\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quelt Varnex" below the user's settings root,
// whose "UninstallString" starts the program's removal. The installer writes it, the diagnostics
// compare it, the uninstaller deletes it.
#include <QString>

namespace vx {

extern const QString kViewerUninstallKey;
// The Gateway's entry, "...\Uninstall\Quelt Varnex Gateway", lies below the machine's root.
extern const QString kGatewayUninstallKey;

// The program path in double quotes, a blank and "-Uninstall" (programFolder: trailing separator
// or not; programName: the program's file name).
QString UninstallCommand(const QString& programFolder, const QString& programName = QStringLiteral("varnex"));

// "UninstallString" of the entry; empty when it is missing or unreadable.
QString ReadUninstallCommand();
// Deletes the entry; errors are ignored.
void DeleteUninstallEntry();
// Deletes the entry `key` below `root` (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE); errors are ignored.
void DeleteUninstallEntry(quint32 root, const QString& key);

} // namespace vx
