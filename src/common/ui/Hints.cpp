/*
 * Switches tool tips off per window. SetShowHint stores the switch as a dynamic property on the
 * window and installs one application-wide event filter the first time it is called. The filter
 * finds the top-level window of each widget that gets a ToolTip event and swallows the event when
 * ShowHint reads false for that window. A window that was never switched has no property, so its
 * hints show. The main-window switch is a plain flag that the filter never reads.
 */
#include "common/ui/Hints.h"

#include <QApplication>
#include <QEvent>

namespace vx {

namespace {

constexpr const char* kProperty = "vxShowHint";

// Eats the tool-tip requests of windows whose hints are off.
class HintFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            if (!ShowHint(window))
                return true;
        }
        return false;
    }
};

void ensureFilter() {
    // Made on the first call that has an application object and parented to it, so it lives as
    // long as the application; calls made before that install nothing and leave the next call to
    // try again.
    static HintFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new HintFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

bool g_mainFormShowHint = true;

} // namespace

void SetShowHint(QWidget* window, bool show) {
    if (!window)
        return;
    ensureFilter();
    window->setProperty(kProperty, show);
}

bool ShowHint(const QWidget* window) {
    if (!window)
        return true;
    const QVariant v = window->property(kProperty);
    return !v.isValid() || v.toBool();
}

void SetMainFormShowHint(bool show) {
    g_mainFormShowHint = show;
}

bool MainFormShowHint() {
    return g_mainFormShowHint;
}

} // namespace vx
