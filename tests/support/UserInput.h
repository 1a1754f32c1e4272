#pragma once
// User input as the window system delivers it: queued for the event loop, not sent at once, so a
// loop that excludes user input holds it back as it would hold a real click.
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace vxtest {

// One mouse event of the window system at a point of the widget, delivered at once to its
// top-level window (which hands it on to the widget under the pointer, as a real press goes).
// False when the widget's window is not shown.
inline bool userMouse(QWidget* widget, QPoint at, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton) {
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return false;
    const QPointF local = widget->mapTo(widget->window(), at);
    const QPointF global = widget->mapToGlobal(at);
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    using WSI = QWindowSystemInterface;
    // Whether a control took the event does not matter here: a press on a label goes unanswered.
    WSI::handleMouseEvent<WSI::SynchronousDelivery>(window, local, global, held,
                                                    type == QEvent::MouseMove ? Qt::NoButton : button, type);
    return true;
}

// A key let go through the window system, as the keyboard lets it go: that also ends the held
// modifiers the program reads (IsCtrlDown), which a key press sent to a widget may leave set.
// held: the modifiers still down after it. False when the widget's window is not shown.
inline bool userKeyRelease(QWidget* widget, int key, Qt::KeyboardModifiers held = Qt::NoModifier) {
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return false;
    using WSI = QWindowSystemInterface;
    WSI::handleKeyEvent<WSI::SynchronousDelivery>(window, QEvent::KeyRelease, key, held);
    return true;
}

// A wheel turn at a point of the widget, through its window as a real wheel sends it.
inline bool userWheel(QWidget* widget, QPoint at, int steps) {
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return false;
    using WSI = QWindowSystemInterface;
    WSI::handleWheelEvent(window, widget->mapTo(widget->window(), at), widget->mapToGlobal(at), QPoint(),
                          QPoint(0, -120 * steps));
    WSI::flushWindowSystemEvents();
    return true;
}

// The pointer comes into the widget's window at a point of the widget, or leaves the window.
inline bool userEnter(QWidget* widget, QPoint at) {
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return false;
    QWindowSystemInterface::handleEnterEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, widget->mapTo(widget->window(), at), widget->mapToGlobal(at));
    return true;
}

inline bool userLeave(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return false;
    QWindowSystemInterface::handleLeaveEvent<QWindowSystemInterface::SynchronousDelivery>(window);
    return true;
}

// Move, press and release at a point of the widget.
inline bool userClick(QWidget* widget, QPoint at) {
    return userMouse(widget, at, QEvent::MouseMove) && userMouse(widget, at, QEvent::MouseButtonPress) &&
           userMouse(widget, at, QEvent::MouseButtonRelease);
}

// A left click in the middle of the widget (its window must be shown).
inline bool queueUserClick(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return false;
    const QPoint centre = widget->rect().center();
    const QPointF local = widget->mapTo(widget->window(), centre);
    const QPointF global = widget->mapToGlobal(centre);
    using WSI = QWindowSystemInterface;
    WSI::handleMouseEvent<WSI::AsynchronousDelivery>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                     QEvent::MouseButtonPress);
    WSI::handleMouseEvent<WSI::AsynchronousDelivery>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease);
    return true;
}

} // namespace vxtest
