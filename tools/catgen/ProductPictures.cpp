// Pictures of the products, drawn rather than shipped.
#include "GeneratorParts.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vx::catgen::detail {

namespace {

const QColor kBodyColours[] = {QColor(0x3A, 0x3D, 0x42), QColor(0xB8, 0xBC, 0xC2), QColor(0x1F, 0x2E, 0x55),
                               QColor(0xEE, 0xEC, 0xE6)};

void drawProduct(QPainter& g, const QRectF& area, int family, int colour, int view) {
    // Matches makeProduct's colour range of 0–3; the modulo keeps larger values inside the table.
    const QColor body = kBodyColours[colour % 4];
    const QColor edge = body.darker(160);
    const QColor accent(0x2E, 0x8B, 0xC9);
    g.save();
    g.translate(area.center());
    // Shapes use a 100-unit space centred on the area, scaled by its shorter side: a 160x120 area
    // gives s=1.2, so -50..50 spans 120 pixels. Pen widths scale too.
    const qreal s = std::min(area.width(), area.height()) / 100.0;
    g.scale(s, s);
    // View 2 shears and view 1 mirrors horizontally; views 0, 3 and 4 keep the plain front
    // outline.
    if (view == 2)
        g.shear(0.0, 0.12);
    if (view == 1)
        g.scale(-1, 1);
    g.setPen(QPen(edge, 0.8));
    QLinearGradient shade(-40, -40, 40, 40);
    shade.setColorAt(0, body.lighter(130));
    shade.setColorAt(1, body.darker(120));
    g.setBrush(shade);
    // The shape is chosen by the family's folder caption, not its index, so renaming a folder
    // changes the drawing.
    const QString fam = QString::fromLatin1(kFamilies[family].folder);
    if (fam == "Desktops" || fam == "Workstations") {
        g.drawRoundedRect(QRectF(-18, -38, 36, 76), 3, 3);
        g.setBrush(edge);
        for (int i = 0; i < 3; ++i)
            g.drawRect(QRectF(-12, -30 + i * 8, 24, 4));
        g.setBrush(accent);
        g.drawEllipse(QPointF(0, 26), 3, 3);
    } else if (fam == "Notebooks") {
        QPainterPath base;
        base.moveTo(-42, 22);
        base.lineTo(42, 22);
        base.lineTo(34, 8);
        base.lineTo(-34, 8);
        base.closeSubpath();
        g.drawPath(base);
        g.drawRect(QRectF(-34, -34, 68, 42));
        // View 3 lights the notebook screen; the other views show it dark.
        g.setBrush(view == 3 ? QColor(0x8F, 0xC3, 0xE8) : QColor(0x10, 0x18, 0x28));
        g.drawRect(QRectF(-30, -30, 60, 34));
    } else if (fam == "Servers" || fam == "Storage" || fam == "Networking") {
        // There are 1, 2 or 4 stacked 14-unit bays set 16 apart and centred: with 2 bays, the tops
        // are at -16 and 0.
        const int units = fam == "Networking" ? 1 : fam == "Servers" ? 2 : 4;
        for (int u = 0; u < units; ++u) {
            const qreal top = -units * 8 + u * 16;
            g.setBrush(shade);
            g.drawRect(QRectF(-45, top, 90, 14));
            g.setBrush(fam == "Networking" ? QColor(0x20, 0x20, 0x20) : edge);
            for (int i = 0; i < 8; ++i)
                g.drawRect(QRectF(-40 + i * 10, top + 3, 8, 8));
            g.setBrush(QColor(0x3C, 0xD0, 0x5A));
            g.drawEllipse(QPointF(40, top + 7), 1.5, 1.5);
        }
    } else if (fam == "Monitors") {
        g.drawRect(QRectF(-44, -34, 88, 54));
        g.setBrush(QColor(0x16, 0x22, 0x38));
        g.drawRect(QRectF(-40, -30, 80, 46));
        g.setBrush(shade);
        g.drawRect(QRectF(-5, 20, 10, 12));
        g.drawRoundedRect(QRectF(-22, 32, 44, 5), 2, 2);
    } else {
        g.drawRoundedRect(QRectF(-40, -12, 80, 24), 4, 4);
        g.setBrush(edge);
        for (int i = 0; i < 5; ++i)
            g.drawRect(QRectF(-34 + i * 14, -4, 10, 8));
    }
    // View 4 adds an accent ring over the drawn shape.
    if (view == 4) {
        g.setPen(QPen(accent, 1.5));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QPointF(10, 0), 18, 18);
    }
    // Restoring undoes the transform and brushes, so a caller drawing several products (the
    // banner) starts each from the same state.
    g.restore();
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The result of save is not checked; a failed encode returns an empty array.
    image.save(&buffer, "JPG", quality);
    return bytes;
}

QImage picture(int width, int height, int family, int colour, int view) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height);
    bg.setColorAt(0, QColor(0xFA, 0xFA, 0xFA));
    bg.setColorAt(1, QColor(0xDC, 0xE0, 0xE6));
    g.fillRect(image.rect(), bg);
    // The product fills the middle 80%, leaving a 10% margin on each side.
    drawProduct(g, QRectF(width * 0.1, height * 0.1, width * 0.8, height * 0.8), family, colour, view);
    g.end();
    return image;
}

} // namespace

const QByteArray& PictureCache::documentImage(int family, int colour) {
    // View 0 is the key's third part. An empty slot means not yet drawn, so an encode that returns
    // empty is retried on the next call. The returned reference stays valid because std::map
    // entries never move.
    auto& slot = m_docs[{family, colour, 0}];
    if (slot.isEmpty())
        slot = encodeJpeg(picture(200, 150, family, colour, 0), 80);
    return slot;
}

// The full picture is 480x360. The square thumbnail scales it to 266 wide, about 200 high, and
// centres it on white about 33 pixels from the top. The 42-pixel thumbnail is shrunk from that
// square.
const PictureCache::PhotoSet& PictureCache::photo(int family, int colour, int view) {
    PhotoSet& set = m_photos[{family, colour, view}];
    if (set.full.isEmpty()) {
        const QImage full = picture(480, 360, family, colour, view);
        set.full = encodeJpeg(full, 82);
        QImage square(266, 266, QImage::Format_RGB32);
        square.fill(Qt::white);
        QPainter g(&square);
        const QImage scaled = full.scaledToWidth(266, Qt::SmoothTransformation);
        g.drawImage((266 - scaled.width()) / 2, (266 - scaled.height()) / 2, scaled);
        g.end();
        set.t266 = encodeJpeg(square, 80);
        set.t42 = encodeJpeg(square.scaledToWidth(42, Qt::SmoothTransformation), 80);
    }
    return set;
}

const QByteArray& PictureCache::banner() {
    if (m_banner.isEmpty()) {
        QImage image(720, 160, QImage::Format_RGB32);
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        QLinearGradient bg(0, 0, 720, 0);
        bg.setColorAt(0, QColor(0x0B, 0x2A, 0x4A));
        bg.setColorAt(1, QColor(0x2E, 0x8B, 0xC9));
        g.fillRect(image.rect(), bg);
        // Draws the first five families in colour 1, in 110-pixel slots from x=150 to 700 on the
        // 720-wide banner.
        for (int f = 0; f < 5; ++f)
            drawProduct(g, QRectF(150 + f * 110, 20, 110, 120), f, 1, 0);
        g.end();
        m_banner = encodeJpeg(image, 80);
    }
    return m_banner;
}

} // namespace vx::catgen::detail
