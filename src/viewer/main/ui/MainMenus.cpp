/*
 * Builds the main window's menu bar in two calls. buildMainMenus adds File, Edit, View, Links and
 * Update. finishMainMenus, called once the Window menu exists, adds Help and the hidden shortcuts.
 * Each command item becomes a QAction registered with CommandActions under its CommandId; Exit and
 * the Ctrl+L action are handed back through MainMenus instead. Edit, View and Links come from the
 * kMenuItems table, and the other menus are built by hand. MainMenus::menus lines up with MainMenu
 * only when finishMainMenus follows buildMainMenus.
 */
#include "MainMenus.h"
#include "viewer/main/ui/CommandActions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vx::viewer {

namespace {

// The items of the Edit, View and Links menus, in their order; no caption: a separator.
struct MenuItem {
    // Selects the Edit, View or Links menu; any other value ends up in Links, because the loop in
    // buildMainMenus falls through to it.
    MainMenu menu;
    CommandId command;
    const char* caption;
    QKeyCombination key = Qt::Key_unknown;
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;

    // A standard key wins over key, and with neither set the sequence is empty, so addMenuItem
    // sets no shortcut: Find gets the platform's Find key, Collapse gets F9 and Zoom gets none.
    QKeySequence shortcut() const {
        if (standardKey != QKeySequence::UnknownKey)
            return QKeySequence(standardKey);
        return key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key);
    }
};
// Items are appended in table order, so moving an entry moves it in its menu; an entry with a null
// caption and a value-initialised command becomes a separator.
const MenuItem kMenuItems[] = {
    {EditMenu, CommandId::Copy, "&Copy"},
    {EditMenu, CommandId::CopyHtml, "Copy HTML Text"},
    {EditMenu, {}, nullptr},
    {EditMenu, CommandId::Find, "&Find...", Qt::Key_unknown, QKeySequence::Find},
    {EditMenu, CommandId::Search, "Search..."},
    {ViewMenu, CommandId::CollapseTree, "Completely Collapse the Tree", Qt::Key_F9},
    {ViewMenu, CommandId::ExpandTree, "Completely Expand the Tree"},
    {ViewMenu, {}, nullptr},
    {ViewMenu, CommandId::SelectPreviousHighlighted, "Select Previous Highlighted Item", Qt::Key_F7},
    {ViewMenu, CommandId::SelectNextHighlighted, "Select Next Highlighted Item", Qt::Key_F8},
    {ViewMenu, CommandId::HighlightLastUpdate, "Highlight Last Update Items", Qt::CTRL | Qt::Key_Insert},
    {ViewMenu, CommandId::ClearHighlighted, "Clear Highlighted Items", Qt::CTRL | Qt::Key_Delete},
    {ViewMenu, {}, nullptr},
    {ViewMenu, CommandId::Zoom, "Zoom"},
    {ViewMenu, CommandId::Favorites, "Favorites"},
    {ViewMenu, CommandId::FullScreen, "Full Screen", Qt::Key_F11},
    {LinksMenu, CommandId::InternetPrice, "Internet Price", Qt::CTRL | Qt::Key_I},
    {LinksMenu, CommandId::QuickQuote, "Quick Quote", Qt::CTRL | Qt::Key_Q},
};

// Only a non-empty shortcut is set; the action is created by the menu, which owns it.
QAction* addMenuItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}) {
    QAction* a = menu->addAction(caption);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

// A menu item that is a command's action.
QAction* addCommandItem(CommandActions& commands, CommandId id, QMenu* menu, const QString& caption,
                        const QKeySequence& shortcut = {}) {
    QAction* a = addMenuItem(menu, caption, shortcut);
    commands.add(id, a);
    return a;
}

QMenu* buildFileMenu(QMenuBar* bar, CommandActions& commands, MainMenus& menus) {
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addSeparator();
    const auto item = [&commands](CommandId id, QMenu* menu, const QString& caption,
                                  const QKeySequence& shortcut = {}) {
        return addCommandItem(commands, id, menu, caption, shortcut);
    };
    using enum CommandId;
    item(SaveAsPdf, file, QStringLiteral("Save &As PDF..."), QKeySequence(QStringLiteral("Ctrl+S")));
    item(SaveImage, file, QStringLiteral("Save Image as..."));
    file->addSeparator();
    item(PrinterSetup, file, QStringLiteral("Printer Setup..."));
    item(PrintPreview, file, QStringLiteral("Print Preview..."));
    item(Print, file, QStringLiteral("&Print"), QKeySequence::Print);
    file->addSeparator();
    // Exit is not registered as a command, so the window must connect menus.exit itself.
    menus.exit = addMenuItem(file, QStringLiteral("E&xit"));
    return file;
}

// Hidden items: their shortcuts work while the menus do not show them.
void buildHiddenShortcuts(QMainWindow& window, CommandActions& commands, MainMenus& menus) {
    // Full screen's way back, shown on the menu bar only then.
    commands.add(CommandId::ReturnToNormalView, window.menuBar()->addAction(QStringLiteral("Return to Normal View")));
    // Parented to the window and added to it, so Ctrl+L fires while no menu lists the action.
    auto* lookupKey = new QAction(QStringLiteral("Lookup By Name"), &window);
    lookupKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    window.addAction(lookupKey);
    menus.lookupKey = lookupKey;
}

} // namespace

MainMenus buildMainMenus(QMainWindow& window, CommandActions& commands) {
    MainMenus menus;
    QMenuBar* bar = window.menuBar();
    QMenu* file = buildFileMenu(bar, commands, menus);
    const auto item = [&commands](CommandId id, QMenu* menu, const QString& caption,
                                  const QKeySequence& shortcut = {}) {
        return addCommandItem(commands, id, menu, caption, shortcut);
    };
    using enum CommandId;
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    QMenu* links = bar->addMenu(QStringLiteral("&Links"));
    // Separators are placed by table position, so each must sit between the items it divides.
    for (const MenuItem& i : kMenuItems) {
        QMenu* menu = i.menu == EditMenu ? edit : i.menu == ViewMenu ? view : links;
        if (i.caption)
            item(i.command, menu, QLatin1String(i.caption), i.shortcut());
        else
            menu->addSeparator();
    }

    QMenu* update = bar->addMenu(QStringLiteral("&Update"));
    item(CheckForUpdates, update, QStringLiteral("Check for Updates"));
    // Kept in menus so the separator can be reached after the build.
    menus.checkForUpdatesSeparator = update->addSeparator();
    // The submenu's own menuAction is registered as UpdateLogs, not an item inside it.
    commands.add(UpdateLogs, update->addMenu(QStringLiteral("Last 10 Update Log Files"))->menuAction());
    update->addSeparator();
    item(UpdateSettings, update, QStringLiteral("Update Settings..."));
    item(Preferences, update, QStringLiteral("Preferences..."));

    // Five menus at indexes 0 to 4, matching FileMenu to UpdateMenu; value() returns null for
    // WindowMenu and HelpMenu until finishMainMenus appends them.
    menus.menus = {file, edit, view, links, update};
    return menus;
}

void finishMainMenus(MainMenus& menus, QMainWindow& window, CommandActions& commands, QMenu* windowMenu) {
    using enum CommandId;
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    QMenu* utilities = help->addMenu(QStringLiteral("Utilities"));
    commands.add(Utilities, utilities->menuAction());
    addCommandItem(commands, RunDiagnostics, utilities, QStringLiteral("Run Diagnostics Test..."));
    help->addSeparator();
    addCommandItem(commands, About, help, QStringLiteral("&About..."));

    // These become indexes 5 and 6, WindowMenu and HelpMenu; windowMenu is stored as given, even
    // if null.
    menus.menus << windowMenu << help;

    // Runs after Help is added, so "Return to Normal View" is placed on the menu bar after Help.
    buildHiddenShortcuts(window, commands, menus);
}

} // namespace vx::viewer
