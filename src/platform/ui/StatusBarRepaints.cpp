#include "platform/ui/StatusBarRepaints.h"

#include <QEvent>
#include <QList>
#include <QRect>
#include <QStatusBar>

#include <utility>

namespace vx {

namespace {

// The frames the bar draws round its panels move only when a panel does: a request that left every
// panel where it was (its layout has already run) is not passed on to the bar's own repaint.
class StatusBarRepaints : public QObject {
public:
    explicit StatusBarRepaints(QStatusBar* bar) : QObject(bar) { bar->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::LayoutRequest)
            return false;
        QList<QRect> places;
        for (QObject* child : watched->children())
            if (auto* w = qobject_cast<QWidget*>(child))
                places.append(w->isVisible() ? w->geometry() : QRect());
        return std::exchange(m_places, places) == places;
    }

private:
    QList<QRect> m_places;
};

} // namespace

void repaintStatusBarOnlyWhenPanelsMove(QStatusBar* bar) {
    new StatusBarRepaints(bar);
}

} // namespace vx
