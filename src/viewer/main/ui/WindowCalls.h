#pragma once
// The small calls every part of the main window makes: a new menu item, a modal dialog run as the
// window runs its own, a held key and an address opened in the browser.
#include <QKeySequence>
#include <Qt>

class QAction;
class QDialog;
class QMenu;
class QString;

namespace vx::viewer {

class ViewerSession;

// A new item at the end of a menu, with its shortcut when it has one.
QAction* addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {});
// Runs a modal dialog as the window runs its own (the environment's runner when it has one).
int runModal(const ViewerSession& session, QDialog& dialog);
// Whether a key is held (the environment's keyboard when it has one).
bool modifierHeld(const ViewerSession& session, Qt::KeyboardModifier modifier);
// Opens an address in the default browser; false when the shell failed.
bool openUrl(const ViewerSession& session, const QString& url);

} // namespace vx::viewer
