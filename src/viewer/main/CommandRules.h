#pragma once
// Rules of the main window's application hooks and small commands that need no window: the
// menu-open flag that pauses the update scheduler, the Edit menu's state, the help archive and the
// addresses the Links menu opens.
#include "viewer/pages/HelpArchive.h"

#include <QString>

#include <optional>

namespace vx::viewer {

// What moves the menu-open flag: a main menu opening, and the popup-menu forwarder's messages
// ($B3EA the loop begins, $B3E9 a menu closed, $B3EB the loop ends, like WM_EXITMENULOOP).
enum class MenuSignal { MenuOpened, LoopEntered, MenuClosed, LoopExited };

struct MenuStateChange {
    bool menuOpen = false;
    // The update scheduler's next interval (ms), when it changes.
    std::optional<int> schedulerInterval;
};

MenuStateChange applyMenuSignal(bool menuOpen, MenuSignal signal);

// "Copy HTML Text" shows only on the document page with a selection in the view of its active tab.
bool copyHtmlTextShown(bool documentPage, bool viewHasSelection);

// The help archive in the data-sources folder (native, any letter case); empty when it is missing.
QString findHelpArchive(const QString& dataSourcesDir);

// "App Settings" / "What's New Display": the product version whose What's New was last shown.
inline const QString kWhatsNewDisplay = QStringLiteral("What's New Display");

// The page of installation files on the catalogue server.
QString installFilesAddress(const QString& updateServerHost);
// The maker's support site: the build setting, or a page on the update server when that is empty.
QString supportSiteAddress(const QString& buildSetting, const QString& updateServerHost);

} // namespace vx::viewer
