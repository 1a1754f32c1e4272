#pragma once
// The steps every uninstaller of the system shares: which folders may go to the desktop trash,
// the network test, the removal of the program's ".desktop" shortcuts and the script that removes
// the program once it ended.
#include <QString>
#include <QStringList>

#include <functional>

namespace vx {

// Who and what an uninstall works on; empty values stand for this process and this user.
struct UninstallContext {
    QString programFile;                                        // the running program; empty: this process's file
    QString homeDir;                                            // empty: the user's home folder
    QStringList shortcutFolders;                                // empty: the user's applications folder and the desktop
    std::function<bool(const QString& folder)> isNetworkFolder; // empty: the file system decides
    qint64 processId = 0; // whose end the removal script waits for; 0: this process
    int checks = 120;
    int intervalMs = 500;

    // Fills the empty values with this process's and this user's.
    void fillDefaults();
};

// The folder a settings value names ("\" path, trailing separator or not): native, without the
// trailing separator.
QString uninstallFolder(const QString& settingValue);

// The root, the home folder and any folder above it never go to the trash.
bool removableFolder(const QString& folder, const QString& homeDir);

// A "\\" path, or a folder the context's network test places on the network.
bool onNetworkFolder(const UninstallContext& context, const QString& folder);

// Deletes every file named fileName (exact case) in the folders and their subfolders; links go as
// links and folders behind links are never entered. The paths removed.
QStringList RemoveProgramLinks(const QStringList& folders, const QString& fileName);

// Writes and starts the script that removes the program file, alsoFiles and the program folder
// (when empty) once the process ended; the script's path, empty when it could not be started.
QString startProgramRemoval(const UninstallContext& context, const QStringList& alsoFiles = {});

} // namespace vx
