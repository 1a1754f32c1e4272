#include "viewer/quotes/ui/WindowHelp.h"

#include "common/ui/scUtilsGui.h"

#include <QAction>
#include <QWidget>

namespace vx::viewer::quotes {

void installHelpKey(QWidget* window, const HelpHook& help, const QString& topic) {
    auto* action = new QAction(window);
    action->setObjectName(QStringLiteral("HelpKey"));
    action->setShortcut(QKeySequence(Qt::Key_F1));
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, window, [help, topic]() {
        if (help)
            help(topic);
    });
}

void applyLargerFonts(QWidget* window) {
    ScaleForm(window, 125);
}

} // namespace vx::viewer::quotes
