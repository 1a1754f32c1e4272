/*
 * Pure rules for the menu-open flag, the Edit menu's HTML copy item, finding the help archive and
 * the Links menu's addresses. Callers pass in the state and apply the result themselves.
 */
#include "CommandRules.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace vx::viewer {

MenuStateChange applyMenuSignal(bool menuOpen, MenuSignal signal) {
    // Starts from the current flag, so a signal that changes nothing returns it as it was, with no
    // interval.
    MenuStateChange c;
    c.menuOpen = menuOpen;
    switch (signal) {
    case MenuSignal::MenuOpened:
        c.menuOpen = true;
        break;
    case MenuSignal::LoopEntered:
        // The scheduler looks again soon after the menu closes.
        c.menuOpen = true;
        c.schedulerInterval = 1000;
        break;
    case MenuSignal::MenuClosed:
        // A single menu closing leaves the flag set; only the loop's end clears it.
        break;
    case MenuSignal::LoopExited:
        c.menuOpen = false;
        break;
    }
    return c;
}

bool copyHtmlTextShown(bool documentPage, bool viewHasSelection) {
    return documentPage && viewHasSelection;
}

QString findHelpArchive(const QString& dataSourcesDir) {
    if (dataSourcesDir.isEmpty())
        return QString();
    // A missing find gives an empty path, and the isFile check then turns it, or a directory of
    // that name, into an empty result.
    const QString found = findInFolder(toNativePath(dataSourcesDir), kHelpArchiveName).value_or(QString());
    return QFileInfo(found).isFile() ? found : QString();
}

QString installFilesAddress(const QString& updateServerHost) {
    return QStringLiteral("http://") + updateServerHost + QStringLiteral("/products/tessels/varnex.html#cd_files");
}

QString supportSiteAddress(const QString& buildSetting, const QString& updateServerHost) {
    if (!buildSetting.isEmpty())
        return buildSetting;
    return QStringLiteral("http://") + updateServerHost + QStringLiteral("/support/");
}

} // namespace vx::viewer
