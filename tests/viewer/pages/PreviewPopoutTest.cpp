// The print preview's geometry and the pop-out windows' arrangement and status texts.
#include "platform/DateTime.h"
#include "viewer/pages/PopoutLayout.h"
#include "viewer/pages/PreviewGeometry.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

TEST(PreviewGeometry, ZoomEntriesAndPlacement) {
    PreviewLayoutInput in;
    in.client = QSize(1200, 900);
    in.pageInches = QSizeF(8.5, 11);
    in.entry = ze100;
    PreviewLayout l = LayoutPreview(in);
    EXPECT_NEAR(l.pageSize.width(), 816, 6); // a Letter page at 100% on 96 ppi
    EXPECT_EQ(l.zoomText, "100%");
    EXPECT_TRUE(l.onePageDown);
    EXPECT_EQ(l.firstPage.x(), (1200 - l.pageSize.width()) / 2);
    EXPECT_EQ(l.firstPage.y(), 5); // taller than the box
    EXPECT_TRUE(l.verticalScroll);
    EXPECT_FALSE(l.horizontalScroll);

    in.entry = zeFitToPage;
    l = LayoutPreview(in);
    EXPECT_DOUBLE_EQ(l.zoom, 890 / 96.0 / 11);
    EXPECT_TRUE(l.fitPageDown);
    EXPECT_FALSE(l.onePageDown);
    EXPECT_FALSE(l.verticalScroll);

    in.entry = zeFitToWidth;
    EXPECT_DOUBLE_EQ(LayoutPreview(in).zoom, 1190 / 96.0 / 8.5);
    in.entry = zeCustom;
    in.currentZoom = 2.25;
    EXPECT_DOUBLE_EQ(LayoutPreview(in).zoom, 2.25);

    // Two pages that do not fit side by side: half the fit-to-width factor.
    in.entry = ze100;
    in.twoPage = true;
    l = LayoutPreview(in);
    EXPECT_DOUBLE_EQ(l.zoom, 1150 / 96.0 / 8.5 / 2);
    EXPECT_FALSE(l.horizontalScroll);
    EXPECT_TRUE(l.showSecond);
    EXPECT_EQ(l.secondPage.x(), l.firstPage.x() + l.pageSize.width() + 20);
    EXPECT_EQ(PreviewZoomEntries().size(), 12);
}

TEST(PreviewGeometry, ButtonsAndZoomLimits) {
    const PreviewButtonState one = PreviewButtons(0, 1, false);
    EXPECT_FALSE(one.first || one.previous || one.next || one.last || one.pageNumber || one.twoPage);
    const PreviewButtonState mid = PreviewButtons(1, 3, false);
    EXPECT_TRUE(mid.first && mid.previous && mid.next && mid.last && mid.pageNumber && mid.twoPage);
    // Two-page mode: the last two pages show from count - 2.
    EXPECT_EQ(PreviewLastIndex(12, true), 10);
    EXPECT_EQ(PreviewLastIndex(12, false), 11);
    EXPECT_FALSE(PreviewButtons(10, 12, true).next);
    EXPECT_TRUE(PreviewButtons(9, 12, true).next);
    EXPECT_FALSE(PreviewButtons(0, 2, true).twoPage);
    EXPECT_EQ(PreviewPageText(0, 12), "Page 1 of 12");

    double z = 1;
    for (int i = 0; i < 30; ++i)
        z = PreviewZoomIn(z);
    EXPECT_GE(z, 20);
    EXPECT_LT(z, 30);
    for (int i = 0; i < 60; ++i)
        z = PreviewZoomOut(z);
    EXPECT_LE(z, 0.1);
    EXPECT_GT(z, 0.06);
}

TEST(Popouts, ArrangeByIndexAmongThePopouts) {
    const QList<QRect> monitors{QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 994)};
    EXPECT_EQ(ArrangeWorkArea(monitors, 0), monitors[0]);
    EXPECT_EQ(ArrangeWorkArea(monitors, 1), QRect(1920, 0, 1280, 994));
    const QRect area = monitors[0];
    for (int i = 0; i < 3; ++i) {
        const QRect v = ArrangeSlot(area, i, 3, false);
        EXPECT_EQ(v, QRect(0, i * 350, 1920, 350));
        const QRect h = ArrangeSlot(area, i, 3, true);
        EXPECT_EQ(h, QRect(i * 640, 0, 640, 1050));
    }
}

TEST(Popouts, StatusTexts) {
    const TDateTime today = EncodeDate(2026, 12, 14);
    EXPECT_EQ(StatusDateText(today + 0.5, today), "Today");
    EXPECT_EQ(StatusDateText(today - 1, today + 0.9), "Yesterday");
    EXPECT_EQ(StatusDateText(today + 1, today), "Tomorrow");
    EXPECT_EQ(StatusDateText(EncodeDate(2026, 12, 7), today), "Monday - December 7th, 2026");
    EXPECT_EQ(StatusDateText(EncodeDate(2026, 12, 2), today), "Wednesday - December 2nd, 2026");

    EXPECT_EQ(StatusPanelHint(0, "Needle", "2"), "");
    EXPECT_EQ(StatusPanelHint(1, "Needle", "2"), "| Quelt Varnex Website Links");
    EXPECT_EQ(StatusPanelHint(2, "Needle", "2"), "| Varnex ID Number for the \"Needle\" Tessel");
    EXPECT_EQ(StatusPanelHint(3, "Needle", "9"), "| Version Number for the \"Needle\" Data Sheet");
    EXPECT_EQ(StatusPanelHint(4, "Needle", "2"), "| Date that the \"Needle\" Tessel was last modified");
    EXPECT_EQ(StatusFreePanelWidth(900, false), 525);
    EXPECT_EQ(StatusFreePanelWidth(900, true), 425);

    EXPECT_EQ(CopyUrlMenuItems("9", "Needle"), QStringList{"Copy the PDF Internet URL"});
    EXPECT_EQ(CopyUrlMenuItems("2", "Needle Data Sheet"), QStringList{"Copy the PDF Internet URL"});
    EXPECT_EQ(CopyUrlMenuItems("2", "Needle"),
              (QStringList{"Copy the HTML Internet URL", "Copy the PDF Internet URL"}));
}
