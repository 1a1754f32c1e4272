/*
 * Removes the Viewer's per-user installation once, in a fixed order: data folders to the trash,
 * then the uninstall entry and settings key, then the shortcuts. The constructor completes the
 * context; btnUninstallClick does the removal and startSelfRemoval hands the context to the script
 * starter. Messages go through MessageBoxes and are dropped when none was given. Trashed folders
 * and removed shortcuts are collected for the caller.
 */
#include "ViewerUninstall.h"

#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/UninstallEntry.h"
#include "common/ViewerSettingNames.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/SpecialFolders.h"
#include "update/Log.h"

#include <QFileInfo>

namespace vx::viewer {

const QString kShortcutFileName = QStringLiteral("Quelt Varnex.desktop");

ViewerUninstall::ViewerUninstall(const ViewerUninstallContext& context, MessageBoxes* boxes)
    : m_context(context), m_boxes(boxes) {
    m_context.fillDefaults();
    // The documents folder is looked up only when fillDefaults left it empty.
    if (m_context.documentsDir.isEmpty())
        m_context.documentsDir = specialFolderPath(SpecialFolder::Documents);
}

void ViewerUninstall::information(const QString& text) {
    if (m_boxes)
        m_boxes->Show(QStringLiteral("Quelt Varnex Uninstall"), text, MsgType::Information, mbOK, mbOK);
}

// Checks run in order: a damaged or non-removable folder gets a message with its path, then a
// network folder gets its own message, and only then does the folder go to the trash. It is
// recorded only when DeleteToRecycleBin reports success.
void ViewerUninstall::removeDataFolder(const QString& folder, bool intact, const QString& damagedText,
                                       const QString& networkText) {
    if (!intact || !removableFolder(folder, m_context.homeDir)) {
        information(damagedText + QStringLiteral("\r\n\r\n") + folder);
        return;
    }
    if (onNetworkFolder(m_context, folder)) {
        information(networkText);
        return;
    }
    if (DeleteToRecycleBin(folder))
        m_trashed << folder;
}

void ViewerUninstall::btnUninstallClick() {
    if (m_done)
        return;
    // Set before any work, so a second or re-entered call does nothing even if this one throws.
    m_done = true;
    using namespace viewersettings;
    // Both folders are read from the settings root first, since deleting the key below erases
    // them.
    const QString dataSources = ReadRegRootString(kDataSourcesDirectory.name);
    const QString appData = ReadRegRootString(kApplicationDataDirectory.name);

    // The documents folder is only reported, never deleted.
    const QString documents = m_context.documentsDir + QStringLiteral("/Quelt Varnex");
    if (QFileInfo(documents).isDir())
        information(QStringLiteral("Your personal files from the following folder were not automatically deleted."
                                   "\r\n\r\n\"") +
                    documents +
                    QStringLiteral("\"\r\n\r\nYou may delete these files and folders at your convenience?"));

    if (!appData.isEmpty()) {
        const QString folder = uninstallFolder(appData);
        if (QFileInfo(folder).isDir()) {
            // Application data counts as intact when it has a "Search Indexes" folder or a
            // "Spell.cfg".
            const bool intact = QFileInfo(folder + QStringLiteral("/Search Indexes")).isDir() ||
                                QFileInfo::exists(folder + QStringLiteral("/Spell.cfg"));
            removeDataFolder(folder, intact,
                             QStringLiteral("The application data located at the path below, may be corrupted and "
                                            "was not removed."),
                             QStringLiteral("Varnex application data is located on a network drive and was not "
                                            "removed."));
        }
    }
    if (!dataSources.isEmpty()) {
        const QString folder = uninstallFolder(dataSources);
        if (QFileInfo(folder).isDir()) {
            // A data-source folder counts as intact only when "Catalogs.dat" is found in it.
            const bool intact = findInFolder(folder, QStringLiteral("Catalogs.dat")).has_value();
            removeDataFolder(folder, intact,
                             QStringLiteral("The Catalog data located at the path below, may be corrupted and was "
                                            "not removed."),
                             QStringLiteral("Catalog data is located on a network drive and was not removed."));
        }
    }

    // Read before the key goes and written back afterwards, so the key keeps only "ID"; an empty
    // ID is not rewritten.
    const QString id = ReadRegRootString(QStringLiteral("ID"));
    DeleteUninstallEntry();
    bestEffort(lcUpdate(), "removing the settings key", [&] {
        DeleteRegKey(QString());
        if (!id.isEmpty())
            WriteRegString(QString(), QStringLiteral("ID"), id);
    });
    m_shortcuts = RemoveProgramLinks(m_context.shortcutFolders, kShortcutFileName);
}

QString ViewerUninstall::startSelfRemoval() {
    return startProgramRemoval(m_context);
}

} // namespace vx::viewer
