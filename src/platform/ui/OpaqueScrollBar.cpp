/*
 * Keeps a scroll bar marked as painting opaquely only while its style draws it whole. A filter
 * object parented to the bar re-applies the flag on each polish or style change, since those
 * events reset it.
 */
#include "platform/ui/OpaqueScrollBar.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>

namespace vx {

namespace {

class OpaqueScrollBar : public QObject {
public:
    // The filter is the bar's child, so it is deleted with the bar and needs no other owner.
    explicit OpaqueScrollBar(QScrollBar* bar) : QObject(bar) {
        bar->installEventFilter(this);
        apply(bar);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            apply(static_cast<QScrollBar*>(watched));
        // Returning false never swallows the event; the filter only watches.
        return false;
    }

private:
    static void apply(QScrollBar* bar) {
        // Style-sheet targets and transient (overlay) bars leave the flag off because what lies
        // behind them can show through.
        bar->setAttribute(Qt::WA_OpaquePaintEvent,
                          !bar->testAttribute(Qt::WA_StyleSheetTarget) &&
                              !bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar));
    }
};

} // namespace

void keepScrollBarOpaque(QScrollBar* bar) {
    new OpaqueScrollBar(bar);
}

} // namespace vx
