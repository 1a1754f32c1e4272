/*
 * Checks that TPopupListEx, once installed, turns a menu's life into custom events sent to the
 * active window. One event arrives when the top menu opens and two more when it closes, hides or
 * is deleted; submenus add none. RecordingWindow keeps each such event's type and parameters.
 * activate makes the window active first, because without an active window nothing is delivered.
 */
#include "common/ui/PopupListEx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

using namespace vx;

namespace {

// A window that records the menu-loop events it gets.
class RecordingWindow : public QWidget {
public:
    struct Got {
        int type;
        quintptr wParam;
        qintptr lParam;
    };
    QList<Got> got;

protected:
    // Accepts and records the three menu-loop event types, so they never reach QWidget::event; all
    // other events go on as usual.
    bool event(QEvent* e) override {
        if (e->type() == WM_MENUCLOSED_EX || e->type() == WM_ENTERMENULOOP_EX || e->type() == WM_EXITMENULOOP_EX) {
            auto* m = static_cast<TMenuLoopEvent*>(e);
            got.append({int(e->type()), m->WParam, m->LParam});
            return true;
        }
        return QWidget::event(e);
    }
};

QList<int> types(const RecordingWindow& w) {
    QList<int> out;
    for (const auto& g : w.got)
        out.append(g.type);
    return out;
}

// Showing alone is not enough, because the window must become the application's active window;
// processEvents lets activation finish before a menu pops up.
void activate(QWidget& w) {
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
}

} // namespace

TEST(PopupListEx, MenuOpenAndCloseReachTheActiveWindowInOrder) {
    TPopupListEx::Install();
    // Repeated Install calls return the same value, so every test may call it.
    EXPECT_EQ(TPopupListEx::Install(), TPopupListEx::Install());
    RecordingWindow window;
    window.resize(200, 200);
    activate(window);
    ASSERT_EQ(QApplication::activeWindow(), &window);

    QMenu menu;
    menu.addAction("One");
    QMenu* sub = menu.addMenu("More");
    sub->addAction("Two");

    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(types(window), QList<int>({0xB3EA}));
    // A submenu opens and closes inside the same loop.
    sub->popup(QPoint(50, 50));
    QApplication::processEvents();
    sub->hide();
    QApplication::processEvents();
    EXPECT_EQ(types(window), QList<int>({0xB3EA}));
    menu.hide();
    QApplication::processEvents();
    ASSERT_EQ(types(window), QList<int>({0xB3EA, 0xB3E9, 0xB3EB}));
    // The opening event's WParam is 1 for a free popup menu and 0 for a menu bar's menu, as the
    // next test checks.
    EXPECT_EQ(window.got[0].wParam, 1u); // a popup menu
    EXPECT_EQ(window.got[1].wParam, 0xFFFF0000u);
    EXPECT_EQ(window.got[1].lParam, 0);
}

TEST(PopupListEx, MenuOfAMenuBarAndAChoiceMade) {
    TPopupListEx::Install();
    RecordingWindow window;
    auto* bar = new QMenuBar(&window);
    QMenu* file = bar->addMenu("File");
    QAction* exit = file->addAction("Exit");
    window.resize(200, 200);
    activate(window);

    bool triggered = false;
    QObject::connect(exit, &QAction::triggered, [&] { triggered = true; });
    file->popup(QPoint(0, 20));
    QApplication::processEvents();
    exit->trigger();
    file->hide(); // a choice closes the menu
    QApplication::processEvents();
    EXPECT_TRUE(triggered);
    ASSERT_EQ(types(window), QList<int>({0xB3EA, 0xB3E9, 0xB3EB}));
    EXPECT_EQ(window.got[0].wParam, 0u);
}

TEST(PopupListEx, NothingIsSentWithoutAnActiveWindowAndADestroyedMenuCloses) {
    TPopupListEx::Install();
    RecordingWindow window; // not shown yet: no window is active
    // Clearing the active window and processing events makes sure no earlier test's window is
    // still active.
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    {
        QMenu menu;
        menu.addAction("One");
        menu.popup(QPoint(10, 10));
        QApplication::processEvents();
        menu.hide();
        QApplication::processEvents();
    }
    EXPECT_TRUE(window.got.isEmpty());

    activate(window);
    auto* menu = new QMenu;
    menu->addAction("One");
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    delete menu;
    QApplication::processEvents();
    EXPECT_EQ(types(window), QList<int>({0xB3EA, 0xB3E9, 0xB3EB}));
    // The next menu starts a new loop.
    QMenu again;
    again.addAction("x");
    again.popup(QPoint(5, 5));
    QApplication::processEvents();
    again.hide();
    QApplication::processEvents();
    // Three events come from the deleted menu and three from this one.
    EXPECT_EQ(types(window).size(), 6);
}
