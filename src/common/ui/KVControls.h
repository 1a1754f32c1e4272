#pragma once
// Drawing helpers of the panel: colour blends, exact one-pixel lines, gradients, pin stripes and
// the drop shadow. They draw without anti-aliasing so that every pixel is the one computed.
#include <QColor>
#include <QPainter>
#include <QRect>

namespace vx {

// Each channel (a × weight + b × (256 − weight)) div 256; weight from 0 to 256.
QColor ColorBlend(const QColor& a, const QColor& b, int weight);
// From (x1, y1) towards (x2, y2), the end point itself not drawn; horizontal or vertical lines.
void DrawLine(QPainter& canvas, int x1, int y1, int x2, int y2, const QColor& color);
// The five-pixel shadow along the bottom and the right of the rectangle, darkening `color`.
void DrawDropShadow(QPainter& canvas, const QRect& rect, const QColor& color);
// From color1 at the top (left) towards color2 at the bottom (right).
void DrawVerticalGradient(QPainter& canvas, const QRect& rect, const QColor& color1, const QColor& color2);
void DrawHorizontalGradient(QPainter& canvas, const QRect& rect, const QColor& color1, const QColor& color2);
// Horizontal stripes two pixels high: two rows of color1, two of color2, repeating.
void DrawPinStripe(QPainter& canvas, const QRect& rect, const QColor& color1, const QColor& color2);

} // namespace vx
