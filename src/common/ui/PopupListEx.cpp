/*
 * Turns Qt's show and hide events of menu windows into enter and exit messages for the active
 * window. One filter watches every object of the application and is kept in a function-local
 * pointer. A set of open menus decides when the loop starts (the set goes from empty to one
 * member) and when it ends (the set empties again). The forwarder remembers whether the first menu
 * came from a menu bar, so the exit message carries the same flag.
 */
#include "common/ui/PopupListEx.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace vx {

namespace {

void sendToActiveWindow(QEvent::Type type, quintptr wParam, qintptr lParam) {
    QWidget* target = QApplication::activeWindow();
    // With no active window the message is dropped; sendEvent delivers it synchronously.
    if (!target)
        return;
    TMenuLoopEvent event(type, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
}

QPointer<TPopupListEx>& installed() {
    // A QPointer clears itself when the forwarder is destroyed, so a later Install creates a new
    // forwarder.
    static QPointer<TPopupListEx> instance;
    return instance;
}

} // namespace

TPopupListEx::TPopupListEx(QObject* parent) : QObject(parent) {}

TPopupListEx::~TPopupListEx() = default;

TPopupListEx* TPopupListEx::Install() {
    if (!installed()) {
        auto* forwarder = new TPopupListEx(qApp);
        qApp->installEventFilter(forwarder);
        installed() = forwarder;
    }
    return installed();
}

bool TPopupListEx::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isWindow()) {
            if (event->type() == QEvent::Show)
                menuShown(menu);
            else
                menuHidden(menu);
        }
    }
    return false; // every event goes on to its normal handling
}

void TPopupListEx::menuShown(QObject* menu) {
    // A repeated Show of a menu that is already open does not start a second loop.
    if (m_open.contains(menu))
        return;
    const bool first = m_open.isEmpty();
    m_open.insert(menu);
    // A menu destroyed while open counts as closed.
    connect(menu, &QObject::destroyed, this, [this](QObject* gone) { menuHidden(gone); });
    if (first) {
        auto* m = static_cast<QMenu*>(menu);
        QWidget* owner = m->parentWidget();
        // A menu without a parent widget counts as a popup, because qobject_cast of null gives
        // null.
        m_popup = !qobject_cast<QMenuBar*>(owner);
        sendToActiveWindow(WM_ENTERMENULOOP_EX, m_popup ? 1 : 0, 0);
    }
}

void TPopupListEx::menuHidden(QObject* menu) {
    // A menu that was never recorded, or was already removed, is ignored, so a Hide followed by
    // destruction sends the closing messages only once.
    if (!m_open.remove(menu))
        return;
    disconnect(menu, &QObject::destroyed, this, nullptr);
    if (m_open.isEmpty()) {
        sendToActiveWindow(WM_MENUCLOSED_EX, 0xFFFF0000u, 0);
        sendToActiveWindow(WM_EXITMENULOOP_EX, m_popup ? 1 : 0, 0);
    }
}

} // namespace vx
