#pragma once
// The main window's toolbar buttons and menu items found as a user finds them: by the caption
// they show. The commands themselves are the window's command actions.
#include "viewer/main/ui/MainForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>

namespace vxtest {

// A toolbar button by its caption ("Data Source" ... "Help").
inline QToolButton* button(const vx::viewer::TMainForm& form, const QString& caption) {
    // A blank inside a caption shows as a blank that does not break the line.
    const QString shown = QString(caption).replace(QLatin1Char(' '), QChar(0x00A0));
    for (QToolButton* b : form.widgets().ToolBar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->text() == shown)
            return b;
    return nullptr;
}

// Every item of the window's menus: the menu bar's, depth first, then the other menus (the
// buttons' and the trees' pop-ups).
inline QList<QAction*> menuItems(const vx::viewer::TMainForm& form) {
    QList<QAction*> out;
    QSet<const QMenu*> seen;
    const auto walk = [&](const auto& self, const QList<QAction*>& actions) -> void {
        for (QAction* a : actions) {
            if (a->isSeparator())
                continue;
            out.append(a);
            if (QMenu* m = a->menu(); m && !seen.contains(m)) {
                seen.insert(m);
                self(self, m->actions());
            }
        }
    };
    walk(walk, form.menuBar()->actions());
    for (QMenu* m : form.findChildren<QMenu*>())
        if (!seen.contains(m)) {
            seen.insert(m);
            walk(walk, m->actions());
        }
    return out;
}

// The nth menu item of a caption.
inline QAction* menuItem(const vx::viewer::TMainForm& form, const QString& caption, int nth = 0) {
    for (QAction* a : menuItems(form))
        if (a->text() == caption && nth-- == 0)
            return a;
    return nullptr;
}

} // namespace vxtest
