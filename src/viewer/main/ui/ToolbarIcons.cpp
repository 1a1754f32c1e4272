/*
 * Paints the toolbar and folder-page button pictures with QPainter on a kFull by kFull (128) pixel
 * square, keeps each one once painted, and makes the faded mirror shown under the toolbar. A
 * toolbar picture is a glossy rounded tile in the button's colour from kTileColours. The pictogram
 * function at the same index in kPictograms is drawn over it on its own layer, whose silhouette
 * also becomes a drop shadow. The pictograms share small drawing pieces: a page, a sheet outline,
 * text lines, a magnifier and an arrow head. toolbarPicture and folderButtonPicture check the
 * index, paint a picture on its first request and return the kept image after that.
 */
#include "viewer/main/ui/ToolbarIcons.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <array>

namespace vx::viewer {

namespace {

// Every coordinate below is written for this 128 pixel square, so a change of kToolbarPictureSize
// alone would misplace each shape.
constexpr int kFull = kToolbarPictureSize;

// The tile colour of each toolbar button, in button order.
const std::array<QRgb, 13> kTileColours = {
    0x2F7FBF, // Data Source
    0x3A9D4A, // Update
    0x7A5FB0, // History
    0x4A6075, // Print
    0xC8412F, // PDF
    0x2D6FD0, // Search
    0x1D93A3, // Zoom
    0xD9822B, // Find Text
    0xB8921C, // Internet Price
    0x4B55B5, // Quick Quote
    0x53708A, // Full Screen
    0xE0A21B, // Favorites
    0x3B8FD9, // Help
};

// Round caps and joins make the thick pictogram strokes end and bend smoothly.
QPen whitePen(qreal width) {
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The tile covers 6..122 on both axes, leaving a 6 pixel margin so the 2 pixel outline and its
// antialiasing stay inside the image. The fill runs from 35% lighter at the top to 15% darker at
// the bottom.
void tile(QPainter& p, const QColor& base) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(6, 6, 116, 116), 26, 26);
    QLinearGradient g(0, 6, 0, 122);
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(1, base.darker(115));
    p.fillPath(shape, g);
    // A soft gloss over the upper half.
    QPainterPath gloss;
    // The gloss is an inset shape over y 10..60 that fades from white at alpha 90 to fully
    // transparent, so it brightens only the top of the tile.
    gloss.addRoundedRect(QRectF(12, 10, 104, 50), 22, 22);
    QLinearGradient sheen(0, 10, 0, 60);
    sheen.setColorAt(0, QColor(255, 255, 255, 90));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(gloss, sheen);
    // The outline is drawn last so it lies over both gradients.
    p.setPen(QPen(base.darker(140), 2));
    p.drawPath(shape);
}

QPainterPath arrowHead(QPointF tip, qreal angleDegrees, qreal size) {
    const qreal a = qDegreesToRadians(angleDegrees);
    const QPointF dir(std::cos(a), -std::sin(a));
    const QPointF normal(-dir.y(), dir.x());
    QPainterPath head;
    head.moveTo(tip + dir * size);
    head.lineTo(tip + normal * size * 0.8);
    head.lineTo(tip - normal * size * 0.8);
    head.closeSubpath();
    return head;
}

// The handle is drawn first so the lens, filled with lens and ringed in white, covers its inner
// end. It starts 0.72·(radius, radius) from the centre, just past the rim on the down-right
// diagonal, and runs 0.85·(radius, radius) further. For centre (56, 56) and radius 24 it goes from
// (73.3, 73.3) to (93.7, 93.7). The brush is reset so later shapes are not filled.
void magnifier(QPainter& p, QPointF centre, qreal radius, qreal ring, const QColor& lens) {
    p.setPen(QPen(Qt::white, ring * 1.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF handle = centre + QPointF(radius, radius) * 0.72;
    p.drawLine(handle, handle + QPointF(radius, radius) * 0.85);
    p.setPen(QPen(Qt::white, ring));
    p.setBrush(lens);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(Qt::NoBrush);
}

// A sheet with its top right corner folded over: its outline; corner is the fold's size.
QPainterPath sheetPath(const QRectF& r, qreal corner) {
    // The diagonal from (right - corner, top) to (right, top + corner) cuts the top right corner
    // off the outline.
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - corner, r.top());
    sheet.lineTo(r.right(), r.top() + corner);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    return sheet;
}

void page(QPainter& p, const QRectF& r, const QColor& fold) {
    // The fold is 30% of the width, 18 pixels for a 60 wide page. The flap triangle lies inside
    // the sheet just below the cut diagonal, so it reads as the corner turned down.
    const qreal corner = r.width() * 0.3;
    p.fillPath(sheetPath(r, corner), Qt::white);
    QPainterPath flap;
    flap.moveTo(r.right() - corner, r.top());
    flap.lineTo(r.right() - corner, r.top() + corner);
    flap.lineTo(r.right(), r.top() + corner);
    flap.closeSubpath();
    p.fillPath(flap, fold);
}

void textLines(QPainter& p, qreal left, qreal right, qreal top, int count, qreal step, const QColor& colour) {
    // Rows lie step apart from top, and the last one ends halfway between left and right. For left
    // 34, right 70, top 46, count 4 and step 12 the rows are at y 46, 58, 70 and 82, and the last
    // stops at x 52. The pen stays set on the painter afterwards.
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * step), QPointF(i == count - 1 ? (left + right) / 2 : right, top + i * step));
}

void boldText(QPainter& p, const QRectF& r, const QString& text, int pixelSize, const QColor& colour) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // The size is in pixels, so the text keeps its place in the 128 pixel picture whatever the
    // screen's resolution; font and pen stay set on the painter.
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// The white pictogram of each button, drawn in the 128 x 128 tile; dark is the tile colour a
// shade darker, for strokes over white.
void dataSourcePictogram(QPainter& p, const QColor& /*base*/, const QColor& dark) { // a stack of disks
    QPainterPath body;
    body.addRect(QRectF(34, 42, 60, 48));
    body.addEllipse(QRectF(34, 30, 60, 22));
    body.addEllipse(QRectF(34, 79, 60, 22));
    // Winding fill makes the rectangle and the overlapping ellipses one solid shape; the default
    // odd-even rule would leave holes where they overlap.
    body.setFillRule(Qt::WindingFill);
    p.fillPath(body, Qt::white);
    p.setPen(QPen(dark, 4));
    // Each arc starts at 180 degrees and sweeps 180 degrees, in Qt's sixteenths of a degree, so it
    // draws the lower half of its ellipse. This gives the front rim of the top disk and two more
    // rims below it.
    p.drawArc(QRectF(34, 30, 60, 22), 180 * 16, 180 * 16);
    p.drawArc(QRectF(34, 47, 60, 22), 180 * 16, 180 * 16);
    p.drawArc(QRectF(34, 63, 60, 22), 180 * 16, 180 * 16);
}

void updatePictogram(QPainter& p, const QColor& /*base*/, const QColor& /*dark*/) { // two arrows turning round
    p.setPen(whitePen(10));
    const QRectF circle(34, 34, 60, 60);
    // Two 130 degree arcs on the circle of radius 30 around (64, 64), one from 30 to 160 degrees
    // and one from 210 to 340 degrees, leave gaps where the arrow heads go.
    p.drawArc(circle, 30 * 16, 130 * 16);
    p.drawArc(circle, 210 * 16, 130 * 16);
    // Maps an angle to its point on that circle, with y negated as Qt counts arc angles
    // counter-clockwise on screen.
    const auto at = [&](qreal deg) {
        const qreal a = qDegreesToRadians(deg);
        return QPointF(64 + 30 * std::cos(a), 64 - 30 * std::sin(a));
    };
    // Each head sits at the end of an arc and points 90 degrees past the radius there, along the
    // counter-clockwise tangent, so both arrows turn the same way. at(160) is about (35.8, 53.7).
    p.fillPath(arrowHead(at(160), 160 + 90, 13), Qt::white);
    p.fillPath(arrowHead(at(340), 340 + 90, 13), Qt::white);
}

void historyPictogram(QPainter& p, const QColor& /*base*/, const QColor& dark) { // a clock
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(64, 64), 38, 38);
    p.setPen(QPen(dark, 7, Qt::SolidLine, Qt::RoundCap));
    // The hands run 26 pixels straight up and out to (84, 74).
    p.drawLine(QPointF(64, 64), QPointF(64, 38));
    p.drawLine(QPointF(64, 64), QPointF(84, 74));
    p.setBrush(dark);
    p.drawEllipse(QPointF(64, 64), 4, 4);
    p.setBrush(Qt::NoBrush);
}

void printPictogram(QPainter& p, const QColor& base, const QColor& dark) { // a printer with its sheet
    // The sheet is filled before the body and overlaps it, so only its top shows behind the
    // printer. The dark slot and the output sheet go over the body.
    p.fillRect(QRectF(42, 26, 44, 26), Qt::white);
    QPainterPath body;
    body.addRoundedRect(QRectF(26, 48, 76, 36), 8, 8);
    p.fillPath(body, Qt::white);
    p.fillRect(QRectF(38, 68, 52, 6), dark);
    p.fillRect(QRectF(42, 74, 44, 30), Qt::white);
    // Two lines on the output sheet, at y 84 and 94; the second one stops at x 64.
    textLines(p, 50, 78, 84, 2, 10, base);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7C, 0xD0, 0x5A));
    p.drawEllipse(QPointF(92, 58), 4, 4);
    p.setBrush(Qt::NoBrush);
}

void pdfPictogram(QPainter& p, const QColor& base, const QColor& dark) { // a page with a band
    page(p, QRectF(34, 22, 60, 84), base.lighter(160));
    // The band starts at x 26, left of the page's edge at 34, so it sticks out over the page.
    p.fillRect(QRectF(26, 58, 64, 28), dark);
    boldText(p, QRectF(26, 58, 64, 28), QStringLiteral("PDF"), 22, Qt::white);
}

void searchPictogram(QPainter& p, const QColor& base, const QColor& /*dark*/) {
    magnifier(p, QPointF(56, 56), 24, 9, base.lighter(130));
}

void zoomPictogram(QPainter& p, const QColor& base, const QColor& dark) { // a magnifier with a plus
    // Reuses the search magnifier and adds a plus centred on its lens at (56, 56), with 12 pixel
    // arms.
    searchPictogram(p, base, dark);
    p.setPen(whitePen(7));
    p.drawLine(QPointF(44, 56), QPointF(68, 56));
    p.drawLine(QPointF(56, 44), QPointF(56, 68));
}

void findTextPictogram(QPainter& p, const QColor& base, const QColor& /*dark*/) { // text under a magnifier
    page(p, QRectF(26, 22, 60, 80), base.lighter(150));
    textLines(p, 34, 70, 46, 4, 12, base);
    // The lens is white at alpha 90, so the text lines show through the glass.
    magnifier(p, QPointF(80, 80), 16, 7, QColor(255, 255, 255, 90));
}

void internetPricePictogram(QPainter& p, const QColor& /*base*/, const QColor& dark) { // a price tag
    QPainterPath tag;
    tag.moveTo(24, 62);
    tag.lineTo(58, 26);
    tag.lineTo(102, 26);
    tag.lineTo(102, 70);
    tag.lineTo(66, 104);
    tag.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(88, 40), 6, 6);
    // subtracted punches the hole out of the tag, so the tile shows through it.
    p.fillPath(tag.subtracted(hole), Qt::white);
    boldText(p, QRectF(40, 42, 48, 48), QStringLiteral("$"), 40, dark);
}

void quickQuotePictogram(QPainter& p, const QColor& base, const QColor& /*dark*/) { // a clipboard with a tick
    QPainterPath board;
    board.addRoundedRect(QRectF(32, 28, 64, 78), 8, 8);
    p.fillPath(board, Qt::white);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(48, 20, 32, 16), 5, 5);
    p.fillPath(clip, base.lighter(150));
    textLines(p, 44, 84, 52, 3, 12, base);
    p.setPen(QPen(QColor(0x3A, 0x9D, 0x4A), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(62, 90), QPointF(70, 98), QPointF(86, 80)}));
}

void fullScreenPictogram(QPainter& p, const QColor& /*base*/, const QColor& /*dark*/) { // corners pulled outwards
    p.setPen(whitePen(10));
    p.drawPolyline(QPolygonF({QPointF(30, 52), QPointF(30, 30), QPointF(52, 30)}));
    p.drawPolyline(QPolygonF({QPointF(76, 30), QPointF(98, 30), QPointF(98, 52)}));
    p.drawPolyline(QPolygonF({QPointF(98, 76), QPointF(98, 98), QPointF(76, 98)}));
    p.drawPolyline(QPolygonF({QPointF(52, 98), QPointF(30, 98), QPointF(30, 76)}));
    p.fillRect(QRectF(46, 50, 36, 28), QColor(255, 255, 255, 170));
}

void favoritesPictogram(QPainter& p, const QColor& /*base*/, const QColor& /*dark*/) { // a star
    QPolygonF star;
    // Ten points every 36 degrees from straight up, alternating between radius 42 and radius 18
    // around (64, 67), make a five-pointed star.
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 == 0 ? 42 : 18;
        const qreal a = qDegreesToRadians(90.0 + i * 36.0);
        star << QPointF(64 + r * std::cos(a), 67 - r * std::sin(a));
    }
    QPainterPath path;
    path.addPolygon(star);
    path.closeSubpath();
    p.fillPath(path, Qt::white);
}

void helpPictogram(QPainter& p, const QColor& /*base*/, const QColor& dark) { // a question mark on a disc
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(64, 64), 38, 38);
    p.setBrush(Qt::NoBrush);
    boldText(p, QRectF(26, 24, 76, 80), QStringLiteral("?"), 58, dark);
}

using Pictogram = void (*)(QPainter& p, const QColor& base, const QColor& dark);

// In button order, as kTileColours.
const std::array<Pictogram, 13> kPictograms = {
    dataSourcePictogram, updatePictogram,    historyPictogram,  printPictogram,         pdfPictogram,
    searchPictogram,     zoomPictogram,      findTextPictogram, internetPricePictogram, quickQuotePictogram,
    fullScreenPictogram, favoritesPictogram, helpPictogram,
};

// index must lie in 0..12 because it reads both arrays unchecked; toolbarPicture checks it first.
QImage paintToolbarPicture(int index) {
    QImage image(kFull, kFull, QImage::Format_ARGB32_Premultiplied);
    // A transparent start leaves the corners outside the rounded tile clear.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor base = QColor::fromRgb(kTileColours[size_t(index)]);
    tile(p, base);
    // The pictogram over a faint shadow, so it stands out of light tiles too.
    QImage shape(kFull, kFull, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner painter is scoped so it ends before the layer is copied and drawn; a QPainter
        // must finish before its image is used.
        QPainter s(&shape);
        s.setRenderHint(QPainter::Antialiasing);
        s.setRenderHint(QPainter::TextAntialiasing);
        kPictograms[size_t(index)](s, base, base.darker(120));
    }
    QImage shadow = shape;
    {
        QPainter s(&shadow);
        // SourceIn keeps each pixel's alpha from the layer and takes its colour from the fill. An
        // opaque pixel becomes black at alpha 70, and a transparent one stays transparent.
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(shadow.rect(), QColor(0, 0, 0, 70));
    }
    // The shadow lands 3 pixels lower, and the pictogram itself is drawn on top of it.
    p.drawImage(QPointF(0, 3), shadow);
    p.drawImage(QPointF(0, 0), shape);
    return image;
}

// imageIndex 0 paints a folder, 2 a retired document and any other value a document. All are drawn
// on the 128 pixel square, and folderButtonPicture scales them down.
QImage paintFolderButtonPicture(int imageIndex) {
    QImage image(kFull, kFull, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (imageIndex == 0) {
        // A folder: its back with the tab, a sheet, and the front flap.
        QPainterPath back;
        back.moveTo(10, 26);
        back.lineTo(50, 26);
        back.lineTo(60, 38);
        back.lineTo(118, 38);
        back.lineTo(118, 108);
        back.lineTo(10, 108);
        back.closeSubpath();
        // The back goes first, then the white sheet, then the front flap, so the sheet shows
        // between the two parts of the folder.
        p.fillPath(back, QColor(0xD9, 0x9A, 0x2B));
        p.fillRect(QRectF(22, 44, 84, 40), Qt::white);
        QPainterPath front;
        front.moveTo(10, 56);
        front.lineTo(118, 56);
        front.lineTo(112, 108);
        front.lineTo(16, 108);
        front.closeSubpath();
        QLinearGradient g(0, 56, 0, 108);
        g.setColorAt(0, QColor(0xFF, 0xD2, 0x6A));
        g.setColorAt(1, QColor(0xF0, 0xB0, 0x3A));
        p.fillPath(front, g);
        // The outlines are drawn after all fills so no fill covers them.
        p.setPen(QPen(QColor(0xA8, 0x72, 0x18), 3));
        p.drawPath(back);
        p.drawPath(front);
        return image;
    }
    // A retired document gets grey paper and grey ink, and a red badge below.
    const bool retired = imageIndex == 2;
    const QRectF r(24, 8, 80, 112);
    const qreal corner = 26;
    const QPainterPath sheet = sheetPath(r, corner);
    p.fillPath(sheet, retired ? QColor(0xEE, 0xEE, 0xEE) : Qt::white);
    // Square caps and miter joins keep the sheet's corners sharp.
    p.setPen(QPen(QColor(0x70, 0x78, 0x84), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(sheet);
    // Draws the fold lines inside the cut corner, as page fills its flap.
    p.drawPolyline(QPolygonF({QPointF(r.right() - corner, r.top()), QPointF(r.right() - corner, r.top() + corner),
                              QPointF(r.right(), r.top() + corner)}));
    const QColor ink = retired ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x2F, 0x6F, 0xBF);
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
    // Five lines run at y 50 to 106, 14 apart, and the last one stops at x 66.
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(38, 50 + i * 14), QPointF(i == 4 ? 66 : 90, 50 + i * 14));
    if (retired) {
        // A red badge with a bar: no longer sold.
        p.setPen(QPen(Qt::white, 4));
        p.setBrush(QColor(0xC8, 0x2A, 0x2A));
        // The badge overlaps the sheet's lower right corner.
        p.drawEllipse(QPointF(92, 96), 26, 26);
        p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(80, 96), QPointF(104, 96));
    }
    return image;
}

} // namespace

QImage toolbarPicture(int index) {
    // An index out of range gives a null image, and nothing is cached for it.
    if (index < 0 || index >= int(kTileColours.size()))
        return QImage();
    // The cache lives for the whole program, so each index is painted only on its first request;
    // QImage is implicitly shared, so returning it does not copy pixels.
    static QHash<int, QImage> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.insert(index, paintToolbarPicture(index));
    return *it;
}

QImage folderButtonPicture(int imageIndex) {
    // Any index out of range falls back to the plain document, so -1 and 7 share the cache entry
    // of 1.
    const int kind = imageIndex >= 0 && imageIndex < kFolderButtonPictures ? imageIndex : 1;
    static QHash<int, QImage> cache;
    auto it = cache.find(kind);
    if (it == cache.end())
        it = cache.insert(
            kind, paintFolderButtonPicture(kind).scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return *it;
}

QImage reflectionOf(const QImage& picture, int height) {
    if (picture.isNull() || height <= 0)
        return QImage();
    // A height above the picture's is clamped to the picture's height.
    height = std::min(height, picture.height());
    // Copies the bottom strip, flips it vertically so the picture's bottom row becomes the
    // reflection's top row, and converts it for the painter. For a 128 high picture and height 40
    // this is rows 88 to 127.
    QImage mirror = picture.copy(0, picture.height() - height, picture.width(), height)
                        .mirrored(false, true)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&mirror);
    // DestinationIn keeps the mirror's colour and multiplies its alpha by the gradient's alpha:
    // about 35% (90/255) at the top, fading to 0 at the bottom.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, 0, 0, height);
    fade.setColorAt(0, QColor(0, 0, 0, 90));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(mirror.rect(), fade);
    return mirror;
}

} // namespace vx::viewer
