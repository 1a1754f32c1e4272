#pragma once
// The main window's menu bar, built in its order, and the window's hidden shortcuts.
#include <QList>

class QAction;
class QMainWindow;
class QMenu;

namespace vx::viewer {

class CommandActions;

// The menu bar's menus, in their order.
enum MainMenu { FileMenu, EditMenu, ViewMenu, LinksMenu, UpdateMenu, WindowMenu, HelpMenu };

struct MainMenus {
    QList<QMenu*> menus; // by MainMenu
    QAction* checkForUpdatesSeparator = nullptr;
    QAction* exit = nullptr;      // "E&xit"
    QAction* lookupKey = nullptr; // Ctrl+L, hidden: to the lookup edit

    QMenu* value(MainMenu menu) const { return menus.value(menu); }
};

// File to Update on the window's menu bar; their items join commands. The Window menu comes next:
// the pop-outs' part makes it.
MainMenus buildMainMenus(QMainWindow& window, CommandActions& commands);
// Help after the Window menu, then the items whose shortcuts work while no menu shows them.
void finishMainMenus(MainMenus& menus, QMainWindow& window, CommandActions& commands, QMenu* windowMenu);

} // namespace vx::viewer
