/*
 * Provides the steps an uninstaller shares. fillDefaults should run first, because onNetworkFolder
 * and startProgramRemoval read the context's program file, process id and network test.
 * startProgramRemoval turns the context into SelfRemovalOptions and hands them to
 * SelfRemovalScript to write and start the removal script.
 */
#include "UninstallSteps.h"

#include "common/SelfRemovalScript.h"
#include "platform/NetworkFolder.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vx {

void UninstallContext::fillDefaults() {
    if (programFile.isEmpty())
        programFile = QCoreApplication::applicationFilePath();
    if (homeDir.isEmpty())
        homeDir = QDir::homePath();
    if (shortcutFolders.isEmpty())
        shortcutFolders = {specialFolderPath(SpecialFolder::AppData) + QStringLiteral("/applications"),
                           specialFolderPath(SpecialFolder::Desktop)};
    // The vx:: prefix calls the free function, not this member of the same name.
    if (!isNetworkFolder)
        isNetworkFolder = [](const QString& folder) { return vx::isNetworkFolder(folder); };
    if (processId == 0)
        processId = QCoreApplication::applicationPid();
}

QString uninstallFolder(const QString& settingValue) {
    QString p = toNativePath(settingValue);
    // "/opt/vx//" becomes "/opt/vx", while "/" itself stays, because size > 1.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

bool removableFolder(const QString& folder, const QString& homeDir) {
    // canonicalFilePath resolves links and is empty for a path that does not exist; such a folder
    // is never removable.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString home = QFileInfo(homeDir).canonicalFilePath();
    if (canonical.isEmpty() || canonical == QLatin1String("/"))
        return false;
    // With home /home/u, "/home" and "/home/u" are refused and "/home/u/app" is allowed. If home
    // cannot be resolved, every folder except "/" passes.
    return home.isEmpty() || !(home == canonical || home.startsWith(canonical + QLatin1Char('/')));
}

bool onNetworkFolder(const UninstallContext& context, const QString& folder) {
    // A "\\" path counts without calling the test, and an empty test counts as not networked.
    return folder.startsWith(QLatin1String("\\\\")) || (context.isNetworkFolder && context.isNetworkFolder(folder));
}

QStringList RemoveProgramLinks(const QStringList& folders, const QString& fileName) {
    QStringList removed;
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        // Links are not followed because FollowSymlinks is not set; hidden and system files are
        // included.
        QDirIterator it(folder, {fileName}, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The name filter may ignore case, so the exact compare keeps only fileName. Only
            // files actually removed are reported.
            if (it.fileName() == fileName && QFile::remove(path))
                removed << path;
        }
    }
    return removed;
}

QString startProgramRemoval(const UninstallContext& context, const QStringList& alsoFiles) {
    SelfRemovalOptions options;
    options.programFile = context.programFile;
    // The installer writes the program with its signature; both go.
    options.alsoFiles = alsoFiles;
    // The signature file is added to the caller's list.
    options.alsoFiles << signatureFileName(context.programFile);
    // Only removed if empty once the files are gone.
    options.programFolder = QFileInfo(context.programFile).absolutePath();
    options.processId = context.processId;
    options.checks = context.checks;
    options.intervalMs = context.intervalMs;
    const QString script = writeSelfRemovalScript(options);
    // Empty when either writing or starting fails.
    if (script.isEmpty() || !startSelfRemovalScript(script))
        return QString();
    return script;
}

} // namespace vx
