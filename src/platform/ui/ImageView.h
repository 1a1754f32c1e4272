#pragma once
// The picture view of the photo page, the image window and the folder page's preview: a picture at
// a zoom percentage with fit, fit width, fit height and 100 %, smooth scaling, a zoom mode (left
// click zooms in, right click out, a dragged rectangle zooms to its contents) and a move mode
// (dragging pans). Zooms the user asks for pass through zoomRequested first, so the owner may cap
// them.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

namespace vx {

class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class MouseMode { Zoom, Move };
    // A click multiplies or divides the zoom by this step.
    static constexpr double kClickZoomStep = 1.25;
    static constexpr double kMinZoom = 1; // percent

    explicit ImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    // Loads an encoded picture; false (and an empty view) when it cannot be read.
    bool loadImage(const QByteArray& data);
    const QImage& image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }

    double zoom() const { return m_zoom; }
    // Sets the zoom (percent), keeping the centre of the view on the same spot of the picture.
    void setZoom(double percent);
    // Sets the zoom keeping the picture's point under pos (view coordinates) in place.
    void setZoomAt(double percent, const QPointF& pos);
    // The zoom at which the whole picture, its width or its height fills the view.
    double fitZoom() const;
    double fitWidthZoom() const;
    double fitHeightZoom() const;
    void fit();
    void fitWidth();
    void fitHeight();
    void actualSize();

    MouseMode mouseMode() const { return m_mode; }
    void setMouseMode(MouseMode mode);
    void setBackground(const QColor& colour);

    // The view's top-left in zoomed picture pixels (negative while the picture is centred).
    QPointF viewOrigin() const { return m_origin; }
    void setViewOrigin(const QPointF& origin);
    // The zoomed picture's rectangle in view coordinates.
    QRectF pictureRect() const;

    // The user's zoom actions, as the mouse does them (tests call them too).
    void zoomInAt(const QPointF& pos);
    void zoomOutAt(const QPointF& pos);
    void zoomToRect(const QRect& viewRect);

signals:
    // A zoom the user asked for; the owner may change *percent before it applies.
    void zoomRequested(double* percent);
    // The zoom or the visible part changed.
    void viewChanged();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyUserZoom(double percent, const QPointF& pos);
    void clampOrigin();
    void updateCursor();
    QSizeF scaledSize() const;

    QImage m_image;
    double m_zoom = 100;
    QPointF m_origin;
    MouseMode m_mode = MouseMode::Zoom;
    QColor m_background = Qt::white;
    // Mouse gesture state.
    Qt::MouseButton m_button = Qt::NoButton;
    QPoint m_pressPos, m_lastPos;
    bool m_dragging = false;
    QRect m_band;
};

} // namespace vx
