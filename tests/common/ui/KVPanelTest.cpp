/*
 * Checks how PaintKVPanel draws a panel look into an image: ColorBlend's weights, the pin-stripe,
 * gradient and solid backgrounds, and the border with its drop shadow. It then checks that
 * TKVPanel shrinks its contents rect for the border and shadow and paints the same way, and that
 * TSheenImage lets clicks through until it catches the mouse.
 */
#include "common/ui/KVPanel.h"
#include "common/ui/KVControls.h"
#include "common/ui/SheenImage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vx;

namespace {

// Filled in before painting, so a pixel still holding this colour is one PaintKVPanel left alone.
const QRgb kUntouched = qRgb(1, 2, 3);

QImage paint(const KVPanelLook& look, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kUntouched);
    QPainter p(&img);
    PaintKVPanel(p, img.size(), look);
    return img;
}

QRgb rgb(const QColor& c) {
    return c.rgb();
}

} // namespace

TEST(KVControls, ColorBlendWeighsEachChannel) {
    struct Case {
        QColor a, b;
        int w;
        QColor expected;
    } cases[] = {
        {QColor(255, 255, 255), QColor(0, 0, 0), 256, QColor(255, 255, 255)},
        {QColor(255, 255, 255), QColor(0, 0, 0), 0, QColor(0, 0, 0)},
        {QColor(200, 100, 50), QColor(0, 0, 0), 228, QColor(178, 89, 44)},
        {QColor(0, 0, 255), QColor(255, 0, 0), 128, QColor(127, 0, 127)},
    };
    // The weight is out of 256 and goes to a, with the rest going to b and fractions dropped:
    // 200·228/256 = 178.1 gives 178, and 255·128/256 = 127.5 gives 127.
    for (const auto& c : cases)
        EXPECT_EQ(ColorBlend(c.a, c.b, c.w).rgb(), c.expected.rgb()) << c.w;
}

TEST(KVPanel, PinStripeRowsAlternateInPairs) {
    KVPanelLook look;
    look.BackgroundPattern = bpPinStripe;
    look.BackgroundColor1 = Qt::red;
    look.BackgroundColor2 = Qt::blue;
    const QImage img = paint(look, 4, 6);
    // Stripes go two rows at a time from row 0, with BackgroundColor1 first.
    const QRgb rows[6] = {rgb(Qt::red), rgb(Qt::red), rgb(Qt::blue), rgb(Qt::blue), rgb(Qt::red), rgb(Qt::red)};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(img.pixel(x, y), rows[y]) << x << "," << y;
}

TEST(KVPanel, GradientsRunFromTheFirstColourTowardsTheSecond) {
    KVPanelLook look;
    look.BackgroundColor1 = QColor(0, 0, 0);
    look.BackgroundColor2 = QColor(255, 255, 255);

    look.BackgroundPattern = bpVerticalGradient;
    QImage v = paint(look, 3, 10);
    EXPECT_EQ(v.pixel(1, 0), qRgb(0, 0, 0));
    // Pixel i has weight round(255 / n * i): 9 of 10 gives round(229.5) = 230 (half to even).
    EXPECT_EQ(v.pixel(1, 9), qRgb(229, 229, 229));
    // A vertical gradient changes only down the rows, so the columns agree and red rises on every
    // row.
    EXPECT_EQ(v.pixel(0, 5), v.pixel(2, 5));
    for (int y = 1; y < 10; ++y)
        EXPECT_GT(qRed(v.pixel(0, y)), qRed(v.pixel(0, y - 1)));

    look.BackgroundPattern = bpHorizontalGradient;
    QImage h = paint(look, 2, 2);
    // n = 2: weights 0 and round(127.5) = 128.
    EXPECT_EQ(h.pixel(0, 1), qRgb(0, 0, 0));
    // In a horizontal gradient only the column sets the shade.
    EXPECT_EQ(h.pixel(1, 0), qRgb(127, 127, 127));
    EXPECT_EQ(h.pixel(1, 1), qRgb(127, 127, 127));

    look.BackgroundPattern = bpSolid;
    QImage s = paint(look, 5, 5);
    // Solid fill uses BackgroundColor1 alone, black here, all the way to the far corner.
    EXPECT_EQ(s.pixel(4, 4), qRgb(0, 0, 0));
}

TEST(KVPanel, BorderAndShadowFrameTheBackground) {
    KVPanelLook look;
    look.BackgroundPattern = bpSolid;
    look.BackgroundColor1 = Qt::white;
    look.BorderColor = Qt::red;
    look.DropShadow = true;
    look.Color = QColor(200, 200, 200);
    // The shadow takes the last 5 columns and rows; the border frames the 35 by 25 area that is
    // left, with its far lines at W-6 and H-6.
    const int W = 40, H = 30;
    const QImage img = paint(look, W, H);
    const QColor black(0, 0, 0);

    // Border along the area left of and above the shadow.
    EXPECT_EQ(img.pixel(0, 0), rgb(Qt::red));
    EXPECT_EQ(img.pixel(W - 6, H - 6), rgb(Qt::red));
    EXPECT_EQ(img.pixel(W - 6, 3), rgb(Qt::red));
    EXPECT_EQ(img.pixel(1, 1), rgb(Qt::white));
    EXPECT_EQ(img.pixel(W - 7, H - 7), rgb(Qt::white));
    // Shadow bands: line k counted inwards from the edge.
    const int weights[5] = {228, 209, 180, 158, 144};
    // The weight on the panel Color falls from 228 at the outer line to 144 at the fifth, so the
    // shade darkens inwards; the bands begin 5 pixels in from the top and left.
    for (int k = 1; k <= 5; ++k) {
        const QRgb shade = ColorBlend(look.Color, black, weights[k - 1]).rgb();
        EXPECT_EQ(img.pixel(5, H - k), shade) << k;
        EXPECT_EQ(img.pixel(W - 6, H - k), shade) << k;
        EXPECT_EQ(img.pixel(W - k, 5), shade) << k;
        EXPECT_EQ(img.pixel(W - k, H - 6), shade) << k;
    }
    // Corner square from its table.
    EXPECT_EQ(img.pixel(W - 5, H - 5), ColorBlend(look.Color, black, 153).rgb());
    EXPECT_EQ(img.pixel(W - 1, H - 5), ColorBlend(look.Color, black, 231).rgb());
    EXPECT_EQ(img.pixel(W - 5, H - 2), ColorBlend(look.Color, black, 211).rgb());
    EXPECT_EQ(img.pixel(W - 1, H - 1), ColorBlend(look.Color, black, 250).rgb());
    // The corners beside the bands are left alone.
    EXPECT_EQ(img.pixel(W - 1, 0), kUntouched);
    EXPECT_EQ(img.pixel(W - 5, 4), kUntouched);
    EXPECT_EQ(img.pixel(0, H - 1), kUntouched);
    EXPECT_EQ(img.pixel(4, H - 5), kUntouched);
}

TEST(KVPanel, ChildrenGetTheAreaInsideBorderAndShadow) {
    QWidget parent;
    TKVPanel panel(&parent);
    panel.resize(100, 60);
    EXPECT_EQ(panel.contentsRect(), QRect(0, 0, 100, 60));
    panel.setBorderColor(Qt::black);
    panel.setDropShadow(true);
    // The border takes 1 pixel on each side and the shadow 5 more: 100 - 2 - 5 = 93 wide and 60 -
    // 2 - 5 = 53 high.
    EXPECT_EQ(panel.contentsRect(), QRect(1, 1, 93, 53));
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget;
    child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(child);
    parent.show();
    QApplication::processEvents();
    EXPECT_EQ(child->geometry(), QRect(1, 1, 93, 53));
    panel.setBorderColor(QColor()); // clNone
    QApplication::processEvents();
    // With no border colour only the shadow's 5 pixels are taken, leaving 95 by 55 from the
    // origin.
    EXPECT_EQ(child->geometry(), QRect(0, 0, 95, 55));
}

TEST(KVPanel, WidgetPaintsThroughThePaintFunction) {
    QWidget parent;
    TKVPanel panel(&parent);
    panel.setBackgroundPattern(bpPinStripe);
    panel.setBackgroundColor1(Qt::green);
    panel.setBackgroundColor2(Qt::yellow);
    panel.setBorderColor(Qt::blue);
    panel.resize(20, 12);
    // With no Color of its own, the panel takes the parent's window colour.
    EXPECT_EQ(panel.Color().rgb(), parent.palette().color(QPalette::Window).rgb());
    const QImage shot = panel.grab().toImage();
    // The border covers row 0 and the stripes still count from row 0 beneath it, so rows 1, 3 and
    // 5 come out green, yellow, green.
    EXPECT_EQ(shot.pixel(0, 0), rgb(Qt::blue));
    EXPECT_EQ(shot.pixel(5, 1), rgb(Qt::green));
    EXPECT_EQ(shot.pixel(5, 3), rgb(Qt::yellow));
    EXPECT_EQ(shot.pixel(5, 5), rgb(Qt::green));
}

TEST(SheenImage, PassesTheMouseOnUnlessItCatchesIt) {
    QWidget window;
    window.resize(100, 100);
    auto* beneath = new QPushButton("x", &window);
    beneath->setGeometry(0, 0, 100, 100);
    auto* image = new TSheenImage(&window);
    image->setGeometry(10, 10, 50, 50);
    image->raise();
    // By default the image hit-tests as 0 and childAt finds the button beneath it; catching the
    // mouse makes it 1, and then the image is found.
    EXPECT_FALSE(image->CatchMouse());
    EXPECT_EQ(image->HitTest(), 0);
    EXPECT_EQ(window.childAt(20, 20), beneath);
    image->setCatchMouse(true);
    EXPECT_EQ(image->HitTest(), 1);
    EXPECT_EQ(window.childAt(20, 20), image);
}
