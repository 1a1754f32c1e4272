// The small calls every part of the main window makes.
#include "WindowCalls.h"
#include "WindowDialogs.h"
#include "viewer/main/ViewerSession.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

namespace vx::viewer {

QAction* addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

int runModal(const ViewerSession& session, QDialog& dialog) {
    // env() is reached through const_cast since the session is taken const. An empty runDialog
    // falls back to the dialog's own exec.
    const auto& run = const_cast<ViewerSession&>(session).env().runDialog;
    return run ? run(dialog) : dialog.exec();
}

bool modifierHeld(const ViewerSession& session, Qt::KeyboardModifier modifier) {
    const auto& keys = const_cast<ViewerSession&>(session).env().keyboardModifiers;
    // Without an environment hook, this queries the keyboard's current state rather than the state
    // of the last event.
    return (keys ? keys() : QGuiApplication::queryKeyboardModifiers()).testFlag(modifier);
}

bool openUrl(const ViewerSession& session, const QString& url) {
    if (const auto& open = const_cast<ViewerSession&>(session).env().openUrl)
        return open(url);
    return QDesktopServices::openUrl(QUrl(url));
}

// A function-local static, so the one shared instance is made on the first call.
WindowDialogs& WindowDialogs::real() {
    static WindowDialogs dialogs;
    return dialogs;
}

} // namespace vx::viewer
