/*
 * Paints the panel in layers from the outside in: the shadow band first, then the border, then the
 * chosen background in what remains, each layer shrinking the rectangle for the next. TKVPanel
 * keeps its settings in one look record. Every setter goes through changed(), which narrows the
 * children's area by the same border and shadow widths and asks for a repaint. The paint event
 * hands the whole widget size and the record to PaintKVPanel.
 */
#include "common/ui/KVPanel.h"

#include "common/ui/KVControls.h"

#include <QPaintEvent>

namespace vx {

void PaintKVPanel(QPainter& canvas, const QSize& size, const KVPanelLook& look) {
    QRect r(QPoint(0, 0), size);
    if (look.DropShadow) {
        DrawDropShadow(canvas, r, look.Color);
        // The shadow takes five pixels off the right and the bottom, so for a 100×50 panel the
        // border and fill use 95×45.
        r.adjust(0, 0, -5, -5);
    }
    if (look.BorderColor.isValid()) {
        // These are the inclusive right and bottom edges: for r at (0, 0) with width 95, x2 is 94.
        const int x2 = r.left() + r.width() - 1;
        const int y2 = r.top() + r.height() - 1;
        canvas.fillRect(r.left(), r.top(), r.width(), 1, look.BorderColor);
        canvas.fillRect(r.left(), y2, r.width(), 1, look.BorderColor);
        canvas.fillRect(r.left(), r.top(), 1, r.height(), look.BorderColor);
        canvas.fillRect(x2, r.top(), 1, r.height(), look.BorderColor);
        r.adjust(1, 1, -1, -1);
    }
    // A panel no bigger than its shadow and border leaves nothing to fill, so it stops here rather
    // than pass an empty or negative rectangle to the fill helpers.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    switch (look.BackgroundPattern) {
    case bpSolid:
        canvas.fillRect(r, look.BackgroundColor1);
        break;
    case bpPinStripe:
        DrawPinStripe(canvas, r, look.BackgroundColor1, look.BackgroundColor2);
        break;
    case bpVerticalGradient:
        DrawVerticalGradient(canvas, r, look.BackgroundColor1, look.BackgroundColor2);
        break;
    case bpHorizontalGradient:
        DrawHorizontalGradient(canvas, r, look.BackgroundColor1, look.BackgroundColor2);
        break;
    }
}

TKVPanel::TKVPanel(QWidget* parent) : QWidget(parent) {
    // The shadow darkens the parent's background colour, so it matches what surrounds the panel.
    if (parent)
        m_look.Color = parent->palette().color(parent->backgroundRole());
    else
        m_look.Color = palette().color(QPalette::Window);
    // No background fill of our own: the two corners beside the shadow, which the panel leaves
    // alone, show the parent's background.
    setAutoFillBackground(false);
}

void TKVPanel::setBackgroundPattern(TBackgroundPattern pattern) {
    m_look.BackgroundPattern = pattern;
    changed();
}

void TKVPanel::setBorderColor(const QColor& color) {
    m_look.BorderColor = color;
    changed();
}

void TKVPanel::setBackgroundColor1(const QColor& color) {
    m_look.BackgroundColor1 = color;
    changed();
}

void TKVPanel::setBackgroundColor2(const QColor& color) {
    m_look.BackgroundColor2 = color;
    changed();
}

void TKVPanel::setDropShadow(bool on) {
    m_look.DropShadow = on;
    changed();
}

void TKVPanel::setColor(const QColor& color) {
    m_look.Color = color;
    changed();
}

void TKVPanel::changed() {
    // The area given to children loses the border and the shadow.
    const int border = m_look.BorderColor.isValid() ? 1 : 0;
    const int shadow = m_look.DropShadow ? 5 : 0;
    // Left and top lose only the border, while right and bottom also lose the shadow, matching the
    // rectangle PaintKVPanel shrinks.
    setContentsMargins(border, border, border + shadow, border + shadow);
    update();
}

void TKVPanel::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    PaintKVPanel(canvas, size(), m_look);
}

void TKVPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pattern is drawn over the whole size, so a resize repaints everything.
    update();
}

} // namespace vx
