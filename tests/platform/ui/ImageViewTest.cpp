// The picture view: zoom about a point, fit, pan limits, rectangle zoom, the zoom filter and the
// double click.
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

using namespace vx;

namespace {

// Only the size of the picture matters to the zoom arithmetic below. The fill just makes it a
// valid, opaque image.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    return img;
}

// The event is delivered synchronously to the widget. On a release no button is held any more. On
// a move the event reports no button of its own but keeps the button in the held set, which is how
// the view tells a drag from a hover.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPointF pos) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(ImageView, ZoomKeepsThePointUnderTheMouse) {
    ImageView v;
    v.resize(400, 300);
    v.setImage(picture(2000, 1000));
    EXPECT_DOUBLE_EQ(v.zoom(), 100);
    // Fitting a 2000×1000 picture into 400×300: the width allows 400/2000 = 20 % and the height
    // 300/1000 = 30 %. Here the width is the tighter limit.
    EXPECT_DOUBLE_EQ(v.fitZoom(), 20);
    EXPECT_DOUBLE_EQ(v.fitWidthZoom(), 20);
    EXPECT_DOUBLE_EQ(v.fitHeightZoom(), 30);
    v.setViewOrigin(QPointF(500, 200));
    const QPointF mousePos(100, 50);
    // The picture point under the mouse is (mouse + origin) / scale. With origin (500, 200) at 100
    // % that is (600, 250). At 125 % it stays put only if the origin becomes (600·1.25−100,
    // 250·1.25−50) = (650, 262.5).
    const QPointF before = (mousePos + v.viewOrigin()) / (v.zoom() / 100);
    v.zoomInAt(mousePos);
    // One zoom-in step multiplies by 1.25.
    EXPECT_DOUBLE_EQ(v.zoom(), 125);
    const QPointF after = (mousePos + v.viewOrigin()) / (v.zoom() / 100);
    EXPECT_NEAR(before.x(), after.x(), 1e-9);
    EXPECT_NEAR(before.y(), after.y(), 1e-9);

    // A picture smaller than the view is centred; a pan cannot leave the picture.
    v.fit();
    // At 20 % the picture is 400×200. The view is 300 high, so the picture is centred with
    // (300−200)/2 = 50 above it.
    EXPECT_EQ(v.pictureRect(), QRectF(0, 50, 400, 200));
    v.setZoom(100);
    v.setViewOrigin(QPointF(-50, 99999));
    // At 100 % the picture is 2000×1000 in a 400×300 view. The origin is clamped to x ≥ 0 and y ≤
    // 1000−300 = 700.
    EXPECT_EQ(v.viewOrigin(), QPointF(0, 700));
}

TEST(ImageView, MouseZoomsPansAndAsksTheOwner) {
    ImageView v;
    v.resize(400, 300);
    v.setImage(picture(800, 600));
    double asked = 0;
    QObject::connect(&v, &ImageView::zoomRequested, [&](double* percent) {
        asked = *percent;
        *percent = std::min(*percent, 150.0);
    });
    mouse(&v, QEvent::MouseButtonPress, Qt::LeftButton, {200, 150});
    mouse(&v, QEvent::MouseButtonRelease, Qt::LeftButton, {200, 150});
    // A left click asks for 100·1.25 = 125 before applying it. The owner sees the value through
    // the pointer and may change it.
    EXPECT_DOUBLE_EQ(asked, 125);
    mouse(&v, QEvent::MouseButtonPress, Qt::LeftButton, {200, 150});
    mouse(&v, QEvent::MouseButtonRelease, Qt::LeftButton, {200, 150});
    // The second click asks for 125·1.25 = 156.25. The handler lowers it to its cap of 150.
    EXPECT_DOUBLE_EQ(asked, 156.25);
    EXPECT_DOUBLE_EQ(v.zoom(), 150); // capped by the owner
    mouse(&v, QEvent::MouseButtonPress, Qt::RightButton, {200, 150});
    mouse(&v, QEvent::MouseButtonRelease, Qt::RightButton, {200, 150});
    // A right click zooms out one step: 150 / 1.25 = 120.
    EXPECT_DOUBLE_EQ(v.zoom(), 120);

    // A dragged rectangle of half the view doubles the zoom.
    mouse(&v, QEvent::MouseButtonPress, Qt::LeftButton, {100, 75});
    // The drag runs from (100, 75) to (300, 225), a 200×150 rectangle. That is half the 400×300
    // view in each direction, so 120 doubles to 240 before the owner caps it.
    mouse(&v, QEvent::MouseMove, Qt::LeftButton, {200, 120});
    mouse(&v, QEvent::MouseMove, Qt::LeftButton, {300, 225});
    mouse(&v, QEvent::MouseButtonRelease, Qt::LeftButton, {300, 225});
    EXPECT_DOUBLE_EQ(asked, 240);
    EXPECT_DOUBLE_EQ(v.zoom(), 150);

    // Move mode: dragging pans, clicks do not zoom.
    v.setZoom(200);
    v.setMouseMode(ImageView::MouseMode::Move);
    const QPointF origin = v.viewOrigin();
    mouse(&v, QEvent::MouseButtonPress, Qt::LeftButton, {200, 150});
    mouse(&v, QEvent::MouseMove, Qt::LeftButton, {180, 140});
    mouse(&v, QEvent::MouseButtonRelease, Qt::LeftButton, {180, 140});
    // Dragging the mouse by (−20, −10) moves the origin by (+20, +10), so the picture follows the
    // mouse.
    EXPECT_EQ(v.viewOrigin(), origin + QPointF(20, 10));
    mouse(&v, QEvent::MouseButtonPress, Qt::LeftButton, {200, 150});
    mouse(&v, QEvent::MouseButtonRelease, Qt::LeftButton, {200, 150});
    // A click without movement in Move mode leaves the zoom at 200.
    EXPECT_DOUBLE_EQ(v.zoom(), 200);
}

TEST(ImageView, DoubleClickIsNoZoomAndBadDataLeavesItEmpty) {
    ImageView v;
    v.resize(400, 300);
    v.setImage(picture(800, 600));
    int doubles = 0;
    QObject::connect(&v, &ImageView::doubleClicked, [&] { ++doubles; });
    // The release that follows a double click must not count as a single click. Otherwise the zoom
    // would leave 100.
    mouse(&v, QEvent::MouseButtonDblClick, Qt::LeftButton, {10, 10});
    mouse(&v, QEvent::MouseButtonRelease, Qt::LeftButton, {10, 10});
    EXPECT_EQ(doubles, 1);
    EXPECT_DOUBLE_EQ(v.zoom(), 100);

    // The bytes start like a GIF header but hold no picture. Loading fails and leaves the view
    // without an image.
    EXPECT_FALSE(v.loadImage("GIF89a truncated"));
    EXPECT_FALSE(v.hasImage());
    // These calls on an empty view are checked only for returning normally.
    v.fit(); // no picture: nothing to fit, no crash
    v.zoomToRect(QRect(0, 0, 10, 10));
    v.grab();
}
