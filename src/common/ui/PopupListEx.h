#pragma once
// Tells the active window when a menu loop begins and ends. Qt has no menu-loop messages, so an
// application event filter watches the menus: when the first menu opens the active window gets
// MenuLoopEnter ($B3EA); when the last one closes it gets MenuClosed ($B3E9), then MenuLoopExit
// ($B3EB). Windows read them in event() (or customEvent()) as TMenuLoopEvent.
#include <QEvent>
#include <QObject>
#include <QSet>

namespace vx {

// The system's own message numbers, used as Qt event types.
constexpr QEvent::Type WM_MENUCLOSED_EX = QEvent::Type(0xB3E9);
constexpr QEvent::Type WM_ENTERMENULOOP_EX = QEvent::Type(0xB3EA);
constexpr QEvent::Type WM_EXITMENULOOP_EX = QEvent::Type(0xB3EB);

class TMenuLoopEvent : public QEvent {
public:
    TMenuLoopEvent(QEvent::Type type, quintptr wParam, qintptr lParam) : QEvent(type), WParam(wParam), LParam(lParam) {}
    // For the loop messages: 1 for a popup menu, 0 for a menu of a menu bar. For the closing
    // message: $FFFF0000 (the "menu closed" selection), LParam 0.
    quintptr WParam;
    qintptr LParam;
};

class TPopupListEx : public QObject {
    Q_OBJECT
public:
    explicit TPopupListEx(QObject* parent = nullptr);
    ~TPopupListEx() override;

    // Installs the forwarder on the application for the whole run (once; later calls return it).
    static TPopupListEx* Install();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void menuShown(QObject* menu);
    void menuHidden(QObject* menu);

    QSet<QObject*> m_open;
    bool m_popup = false;
};

} // namespace vx
