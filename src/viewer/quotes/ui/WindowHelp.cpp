/*
 * F1 help and font scaling shared by the quote and price windows. installHelpKey adds an invisible
 * window-wide F1 action that passes a fixed topic to the help hook and does nothing while the hook
 * is empty. scaleForLargerFonts rescales the window and then gives item views and headers the
 * window's font.
 */
#include "viewer/quotes/ui/WindowHelp.h"

#include "common/ui/scUtilsGui.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QWidget>

namespace vx::viewer::quotes {

void installHelpKey(QWidget* window, const HelpHook& help, const QString& topic) {
    auto* action = new QAction(window);
    action->setObjectName(QStringLiteral("HelpKey"));
    action->setShortcut(QKeySequence(Qt::Key_F1));
    // The window-wide context lets F1 fire whichever child has focus, but not from another window.
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, window, [help, topic]() {
        if (help)
            help(topic);
    });
}

void applyLargerFonts(QWidget* window) {
    scaleForLargerFonts(window, true);
}

void scaleForLargerFonts(QWidget* window, bool on) {
    // 125 then 80 percent gives 1.25 × 0.8 = 1, so switching off undoes switching on.
    ScaleForm(window, on ? 125 : 80);
    // Item views and their headers take the style's own font unless given one.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QHeaderView*>(w))
            w->setFont(window->font());
}

} // namespace vx::viewer::quotes
