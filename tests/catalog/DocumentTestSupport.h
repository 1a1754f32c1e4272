/*
 * Shared helpers for the paginator and document view tests. TextCapture replays a recorded
 * QPicture through a paint engine that only records text with its page position, so tests can
 * check which words landed on a page and where. The free functions build PNG bytes, numbered
 * filler paragraphs and placeholders to feed into test documents.
 */
#pragma once
// Helpers of the paginator and document view tests: text drawn on a recorded page, small images,
// filler text and placeholders.
#include "catalog/DocumentPaginator.h"

#include <QBuffer>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>

namespace vxtest {

using namespace vx;

// Plays a recorded page back and keeps the text drawn on it, line by line from top to bottom.
class TextCapture : public QPaintDevice {
public:
    // Accepts every begin and end and ignores state changes and pixmaps. drawTextItem maps the
    // item's origin through the painter's current transform, so the stored positions are in page
    // coordinates rather than local ones.
    struct Engine : QPaintEngine {
        QList<QPair<QPointF, QString>> items;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& ti) override {
            items.append({painter()->transform().map(p), ti.text()});
        }
        Type type() const override { return QPaintEngine::User; }
    };
    // Reports a page of 816 by 1056 device pixels at 96 dpi, which is 8.5 by 11 inches. Any other
    // metric gets 1.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return 816;
        case PdmHeight:
            return 1056;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        default:
            return 1;
        }
    }
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable Engine engine;

    // Joins, in the order they were drawn, the texts whose y lies in [fromY, toY), with no
    // separator. The default bounds take in the whole picture.
    static QString textOf(const QPicture& pic, qreal fromY = -1e9, qreal toY = 1e9) {
        TextCapture dev;
        QPainter p(&dev);
        p.drawPicture(0, 0, pic);
        p.end();
        QString s;
        for (const auto& [pos, text] : dev.engine.items)
            if (pos.y() >= fromY && pos.y() < toY)
                s += text;
        return s;
    }
};

inline QByteArray pngBytes(QColor color, QSize size = QSize(8, 8)) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

inline QByteArray filler(int lines, const QByteArray& what = "Filler") {
    QByteArray s;
    for (int i = 0; i < lines; ++i)
        s += "<p>" + what + " line " + QByteArray::number(i) + "</p>\r\n";
    return s;
}

// A thin wrapper over TPlaceHolder::Make, so the rules of the method type also apply to the
// replacement string and the applied-to segments.
inline TPlaceHolder placeHolder(TPlaceHolderMethodType method, const QString& text, const QString& by = {},
                                TAppliedTo to = atoAll) {
    return TPlaceHolder::Make(method, text, by, to);
}

} // namespace vxtest
