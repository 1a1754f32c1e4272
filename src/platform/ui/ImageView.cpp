/*
 * Draws a QImage at a zoom in percent, scrolled by m_origin: the widget's top-left corner in
 * zoomed picture pixels. clampOrigin keeps a picture smaller than the view centred and stops a
 * larger one from scrolling past its edges. Zoom changes go through setZoomAt, which keeps one
 * point of the picture fixed, or through zoomToRect. Clicks, right clicks and rubber-band zooms
 * first pass the percent to zoomRequested by pointer, so a listener can change it. Press, move and
 * release form a small drag machine: in Move mode a drag pans, and in Zoom mode a left drag draws
 * a band.
 */
#include "platform/ui/ImageView.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vx {

namespace {
// Pixels the mouse must travel before a press becomes a rectangle or a pan.
constexpr int kDragThreshold = 4;
// Zoom percents are clamped to the range kMinZoom to kMaxZoom wherever they are set.
constexpr double kMaxZoom = 100000;
} // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Move events then arrive only while a button is held, which is the only time mouseMoveEvent
    // acts.
    setMouseTracking(false);
    updateCursor();
}

void ImageView::setImage(const QImage& image) {
    m_image = image;
    // A new image starts at 100%, and the clamp then centres it if it is smaller than the view.
    m_zoom = 100;
    m_origin = QPointF();
    clampOrigin();
    update();
    emit viewChanged();
}

bool ImageView::loadImage(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file. An unreadable image becomes a null image, which
    // empties the view and makes the result false.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    setImage(image);
    return !image.isNull();
}

QSizeF ImageView::scaledSize() const {
    return QSizeF(m_image.size()) * (m_zoom / 100.0);
}

QRectF ImageView::pictureRect() const {
    // The picture's rectangle in widget coordinates: its top-left corner sits at minus the origin.
    return QRectF(-m_origin, scaledSize());
}

void ImageView::clampOrigin() {
    const QSizeF s = scaledSize();
    const double vw = width(), vh = height();
    double x = m_origin.x(), y = m_origin.y();
    // For example, in a 500-pixel-wide view a 300-pixel-wide picture gets x = -100, so it is drawn
    // from 100 to 400. A 2000-pixel-wide picture keeps x within 0 to 1500.
    x = s.width() <= vw ? -(vw - s.width()) / 2 : std::clamp(x, 0.0, s.width() - vw);
    y = s.height() <= vh ? -(vh - s.height()) / 2 : std::clamp(y, 0.0, s.height() - vh);
    m_origin = QPointF(x, y);
}

void ImageView::setViewOrigin(const QPointF& origin) {
    m_origin = origin;
    clampOrigin();
    update();
    emit viewChanged();
}

void ImageView::setZoomAt(double percent, const QPointF& pos) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (m_image.isNull()) {
        m_zoom = percent;
        emit viewChanged();
        return;
    }
    // The picture point under pos, in unzoomed pixels, stays under pos.
    const QPointF picturePoint = (pos + m_origin) / (m_zoom / 100.0);
    m_zoom = percent;
    // For example, zooming from 100 to 200 at pos (50, 50) with origin (0, 0): picturePoint is
    // (50, 50), and the new origin is (100, 100) - (50, 50) = (50, 50), so the same picture point
    // stays under pos before clamping.
    m_origin = picturePoint * (m_zoom / 100.0) - pos;
    clampOrigin();
    update();
    emit viewChanged();
}

void ImageView::setZoom(double percent) {
    setZoomAt(percent, QPointF(width() / 2.0, height() / 2.0));
}

double ImageView::fitWidthZoom() const {
    // A null image or a widget without width gives 100. For example, an 800-pixel-wide view and a
    // 1600-pixel-wide image give 50.
    return m_image.isNull() || width() <= 0 ? 100 : 100.0 * width() / m_image.width();
}

double ImageView::fitHeightZoom() const {
    return m_image.isNull() || height() <= 0 ? 100 : 100.0 * height() / m_image.height();
}

double ImageView::fitZoom() const {
    return std::min(fitWidthZoom(), fitHeightZoom());
}

void ImageView::fit() {
    setZoom(fitZoom());
}

void ImageView::fitWidth() {
    setZoom(fitWidthZoom());
}

void ImageView::fitHeight() {
    setZoom(fitHeightZoom());
}

void ImageView::actualSize() {
    setZoom(100);
}

void ImageView::setMouseMode(MouseMode mode) {
    m_mode = mode;
    updateCursor();
}

void ImageView::setBackground(const QColor& colour) {
    m_background = colour;
    update();
}

void ImageView::updateCursor() {
    setCursor(m_mode == MouseMode::Move ? (m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor) : Qt::CrossCursor);
}

void ImageView::applyUserZoom(double percent, const QPointF& pos) {
    // A connected slot may rewrite percent through the pointer before it is applied.
    emit zoomRequested(&percent);
    setZoomAt(percent, pos);
}

void ImageView::zoomInAt(const QPointF& pos) {
    applyUserZoom(m_zoom * kClickZoomStep, pos);
}

void ImageView::zoomOutAt(const QPointF& pos) {
    applyUserZoom(m_zoom / kClickZoomStep, pos);
}

void ImageView::zoomToRect(const QRect& viewRect) {
    if (m_image.isNull() || viewRect.width() < 1 || viewRect.height() < 1)
        return;
    // The smaller ratio makes the whole band fit. For example, an 800 x 600 view and a 200 x 100
    // band give min(4, 6) = 4.
    const double factor = std::min(double(width()) / viewRect.width(), double(height()) / viewRect.height());
    // The rectangle's centre, in unzoomed picture pixels, goes to the middle of the view.
    const QPointF centre = (QPointF(viewRect.center()) + m_origin) / (m_zoom / 100.0);
    double percent = m_zoom * factor;
    emit zoomRequested(&percent);
    // The clamp comes after listeners have changed the percent.
    m_zoom = std::clamp(percent, kMinZoom, kMaxZoom);
    m_origin = centre * (m_zoom / 100.0) - QPointF(width() / 2.0, height() / 2.0);
    clampOrigin();
    update();
    emit viewChanged();
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    if (!m_image.isNull()) {
        const QRectF target = pictureRect();
        const QRectF visible = target.intersected(QRectF(rect()));
        if (!visible.isEmpty()) {
            // Only the visible part of the picture is scaled, however far it is zoomed in.
            const double scale = m_zoom / 100.0;
            // Maps the visible area back into image pixels, so the cost of drawing stays bounded
            // at high zoom.
            const QRectF source((visible.topLeft() - target.topLeft()) / scale, visible.size() / scale);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(visible, m_image, source);
        }
    }
    if (!m_band.isNull()) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // Pulled in by one pixel so the one-pixel pen stays inside the band.
        p.drawRect(m_band.adjusted(0, 0, -1, -1));
    }
}

void ImageView::resizeEvent(QResizeEvent*) {
    // Recentres or reclamps for the new size. No viewChanged is emitted here.
    clampOrigin();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    m_button = event->button();
    m_pressPos = m_lastPos = event->position().toPoint();
    // Every press starts undragged. It becomes a drag only once the mouse travels kDragThreshold
    // pixels, measured as Manhattan distance.
    m_dragging = false;
    m_band = QRect();
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    if (m_button == Qt::NoButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (!m_dragging && (pos - m_pressPos).manhattanLength() >= kDragThreshold)
        m_dragging = true;
    if (!m_dragging)
        return;
    if (m_mode == MouseMode::Move) {
        updateCursor();
        // The origin moves opposite to the mouse: dragging 10 pixels right lowers x by 10, so the
        // picture follows the hand.
        m_origin += QPointF(m_lastPos - pos);
        clampOrigin();
        update();
        emit viewChanged();
    } else if (m_button == Qt::LeftButton) {
        m_band = QRect(QPoint(std::min(m_pressPos.x(), pos.x()), std::min(m_pressPos.y(), pos.y())),
                       QSize(std::abs(pos.x() - m_pressPos.x()), std::abs(pos.y() - m_pressPos.y())));
        update();
    }
    m_lastPos = pos;
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = m_button;
    const bool dragged = m_dragging;
    m_button = Qt::NoButton;
    m_dragging = false;
    const QRect band = m_band;
    m_band = QRect();
    updateCursor();
    update();
    // The state is already cleared, so a release of a different button, or any release in Move
    // mode, ends here.
    if (button != event->button() || m_mode != MouseMode::Zoom)
        return;
    if (dragged && button == Qt::LeftButton)
        zoomToRect(band);
    else if (!dragged && button == Qt::LeftButton)
        zoomInAt(event->position());
    else if (!dragged && button == Qt::RightButton)
        zoomOutAt(event->position());
}

void ImageView::mouseDoubleClickEvent(QMouseEvent*) {
    // The release that follows is part of the double click, not a zoom.
    m_button = Qt::NoButton;
    emit doubleClicked();
}

} // namespace vx
