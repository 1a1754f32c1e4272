#pragma once
// User input as the window system delivers it: queued for the event loop, not sent at once, so a
// loop that excludes user input holds it back as it would hold a real click.
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace vxtest {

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
