// Zoom text, zoom cap and items, and where the image window opens.
#include "viewer/pages/PhotoView.h"

#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

// Checks zoom labels with locale grouping and rounding, the 2000% cap, and which menu tag gives
// which zoom command. It also checks where the image window opens against the desktop and the main
// window, and that the stored frame reads back as written. 37.6 rounds to 38, and the German
// locale groups with '.'; English is set again so later tests see the default. Values under the
// cap, fractions included, pass through unchanged. Tags 3 to 7 give 50, 100, 200, 300 and 400
// percent, and tags outside 0 to 7 give None. A frame that does not fit is centred on the main
// window with its size kept: 640 x 480 lands at (280,210), and an empty frame becomes 800 x 600 at
// (200,150). Before anything is stored, the stored frame is invalid.
TEST(PhotoZoom, TextCapAndMenuItems) {
    setLocaleValues(LocaleValues::english());
    EXPECT_EQ(zoomText(2000), "Zoom = 2,000%");
    EXPECT_EQ(zoomText(100), "Zoom = 100%");
    EXPECT_EQ(zoomText(37.6), "Zoom = 38%");
    EXPECT_EQ(zoomText(123456.4), "Zoom = 123,456%");
    setLocaleValues(LocaleValues::german());
    EXPECT_EQ(zoomText(2000), "Zoom = 2.000%");
    setLocaleValues(LocaleValues::english());

    EXPECT_EQ(capPhotoZoom(2500), 2000);
    EXPECT_EQ(capPhotoZoom(2000), 2000);
    EXPECT_EQ(capPhotoZoom(12.5), 12.5);

    EXPECT_EQ(zoomItemForTag(0).command, ZoomCommand::Fit);
    EXPECT_EQ(zoomItemForTag(1).command, ZoomCommand::FitHeight);
    EXPECT_EQ(zoomItemForTag(2).command, ZoomCommand::FitWidth);
    const double percents[] = {50, 100, 200, 300, 400};
    for (int tag = 3; tag <= 7; ++tag) {
        EXPECT_EQ(zoomItemForTag(tag).command, ZoomCommand::Percent);
        EXPECT_EQ(zoomItemForTag(tag).percent, percents[tag - 3]);
    }
    EXPECT_EQ(zoomItemForTag(8).command, ZoomCommand::None);
    EXPECT_EQ(zoomItemForTag(-1).command, ZoomCommand::None);
}

TEST(ImageWindowPlacement, Table) {
    const QRect desktop(0, 0, 1920, 1080);
    const QRect main(100, 100, 1000, 700); // centre (599, 449)
    struct Case {
        const char* name;
        QRect stored, expected;
    };
    const Case cases[] = {
        {"inside", QRect(50, 60, 800, 600), QRect(50, 60, 800, 600)},
        {"nothing stored", QRect(), QRect(200, 150, 800, 600)},
        {"beyond the width", QRect(1500, 60, 800, 600), QRect(200, 150, 800, 600)},
        {"beyond the height", QRect(50, 900, 640, 480), QRect(280, 210, 640, 480)},
        {"left of the desktop", QRect(-400, 60, 800, 600), QRect(200, 150, 800, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageWindowFrame(c.stored, desktop, main), c.expected);
    }
}

TEST(ImageWindowPlacement, StoredFrameRoundTrip) {
    EXPECT_FALSE(storedImageWindowFrame().isValid());
    storeImageWindowFrame(QRect(10, 20, 640, 480));
    EXPECT_EQ(storedImageWindowFrame(), QRect(10, 20, 640, 480));
}
