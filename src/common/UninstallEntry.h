#pragma once
// The uninstall entry of the Viewer: the key
// "\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quelt Varnex" below the user's settings root,
// whose "UninstallString" starts the program's removal. The installer writes it, the diagnostics
// compare it, the uninstaller deletes it.
#include <QString>

namespace vx {

extern const QString kViewerUninstallKey;

// The program path in double quotes, a blank and "-Uninstall" (programFolder: trailing separator
// or not; programName: the program's file name).
QString UninstallCommand(const QString& programFolder, const QString& programName = QStringLiteral("varnex"));

// "UninstallString" of the entry; empty when it is missing or unreadable.
QString ReadUninstallCommand();
// Deletes the entry; errors are ignored.
void DeleteUninstallEntry();

} // namespace vx
