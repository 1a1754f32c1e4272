/*
 * Painting helpers that draw onto a QPainter. ColorBlend mixes two colours by a weight out of 256.
 * The drop shadow and both gradients build every row, column or pixel from such a blend. They draw
 * through one-pixel-wide fillRect calls or DrawLine, so each row or column is one flat colour.
 */
#include "common/ui/KVControls.h"

#include <cmath>

namespace vx {

namespace {

// Weight of gradient pixel i of n: round(255 / n × i), halves to even, at most 255.
int gradientWeight(int i, int n) {
    // For example, with n = 4 and i = 2 the weight is 127.5, which rounds to 128; with i = 1 it is
    // 63.75, which rounds to 64.
    const double w = std::nearbyint(255.0 / n * i); // the default rounding mode rounds halves to even
    return std::min(255, int(w));
}

void fillPixel(QPainter& canvas, int x, int y, const QColor& color) {
    canvas.fillRect(x, y, 1, 1, color);
}

} // namespace

QColor ColorBlend(const QColor& a, const QColor& b, int weight) {
    // A weight of 256 gives a and a weight of 0 gives b, and the integer division truncates. For
    // example, mixing red 255 with red 0 at weight 128 gives 127. The result is always opaque,
    // whatever the alpha of the inputs.
    weight = std::clamp(weight, 0, 256);
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    auto mix = [weight](int ca, int cb) { return (ca * weight + cb * (256 - weight)) / 256; };
    return QColor(mix(ra.red(), rb.red()), mix(ra.green(), rb.green()), mix(ra.blue(), rb.blue()));
}

void DrawLine(QPainter& canvas, int x1, int y1, int x2, int y2, const QColor& color) {
    // For straight lines the start pixel is drawn and the end pixel is not, in either direction:
    // x1 = 5 and x2 = 2 fill x = 3 to 5. If both points are the same, nothing is drawn.
    if (y1 == y2) {
        if (x2 > x1)
            canvas.fillRect(x1, y1, x2 - x1, 1, color);
        else if (x2 < x1)
            canvas.fillRect(x2 + 1, y1, x1 - x2, 1, color);
    } else if (x1 == x2) {
        if (y2 > y1)
            canvas.fillRect(x1, y1, 1, y2 - y1, color);
        else
            canvas.fillRect(x1, y2 + 1, 1, y1 - y2, color);
    } else {
        // A diagonal is drawn with the pen and no antialiasing, and the painter's state is saved
        // and restored around it so the caller's pen and hints stay as they were.
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing, false);
        canvas.setPen(color);
        canvas.drawLine(x1, y1, x2, y2);
        canvas.restore();
    }
}

void DrawDropShadow(QPainter& canvas, const QRect& rect, const QColor& color) {
    static const int lineWeights[5] = {228, 209, 180, 158, 144};
    static const int corner[5][5] = {
        {153, 167, 186, 212, 231}, {167, 178, 195, 218, 234}, {186, 195, 208, 226, 239},
        {211, 217, 226, 237, 245}, {231, 234, 239, 245, 250},
    };
    const QColor black(0, 0, 0);
    const int left = rect.left();
    const int top = rect.top();
    const int w = rect.width();
    const int h = rect.height();
    // Five bands run along the bottom and the right edge, inside rect. Band k = 1 is the outermost
    // and keeps 228/256 of the colour, and band 5 keeps 144/256. The bands stop five pixels short
    // of the corner so that they do not overlap the 5×5 corner block.
    for (int k = 1; k <= 5; ++k) {
        const QColor shade = ColorBlend(color, black, lineWeights[k - 1]);
        DrawLine(canvas, left + 5, top + h - k, left + w - 5, top + h - k, shade);
        DrawLine(canvas, left + w - k, top + 5, left + w - k, top + h - 5, shade);
    }
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col)
            fillPixel(canvas, left + w - 5 + col, top + h - 5 + row, ColorBlend(color, black, corner[row][col]));
    }
}

// Row i takes gradientWeight(i, n) of color2. Row 0 is exactly color1, and the last row is close
// to color2 but not exactly it. With n = 2 the weights are 0 and 128.
void DrawVerticalGradient(QPainter& canvas, const QRect& rect, const QColor& color1, const QColor& color2) {
    const int n = rect.height();
    for (int i = 0; i < n; ++i)
        canvas.fillRect(rect.left(), rect.top() + i, rect.width(), 1, ColorBlend(color2, color1, gradientWeight(i, n)));
}

void DrawHorizontalGradient(QPainter& canvas, const QRect& rect, const QColor& color1, const QColor& color2) {
    const int n = rect.width();
    for (int i = 0; i < n; ++i)
        canvas.fillRect(rect.left() + i, rect.top(), 1, rect.height(),
                        ColorBlend(color2, color1, gradientWeight(i, n)));
}

// The colours change every two rows: rows 0 and 1 take color1, rows 2 and 3 take color2, and so
// on.
void DrawPinStripe(QPainter& canvas, const QRect& rect, const QColor& color1, const QColor& color2) {
    for (int i = 0; i < rect.height(); ++i)
        canvas.fillRect(rect.left(), rect.top() + i, rect.width(), 1, (i / 2) % 2 == 0 ? color1 : color2);
}

} // namespace vx
