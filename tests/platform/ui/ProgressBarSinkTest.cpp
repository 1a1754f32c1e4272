// Progress in a window: the bar follows position and total, also totals beyond an int.
#include "platform/ui/ProgressBarSink.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

using namespace vx;

TEST(ProgressBarSink, BarAndLabelFollowTheWork) {
    QProgressBar bar;
    QLabel label;
    ProgressBarSink sink(&bar, &label);
    sink.setTotal(400);
    sink.setPosition(100);
    sink.setText("Copied 100 of 400 bytes (25%)");
    EXPECT_EQ(bar.maximum(), 400);
    EXPECT_EQ(bar.value(), 100);
    EXPECT_EQ(label.text(), "Copied 100 of 400 bytes (25%)");

    // Six gigabytes: scaled into the bar's range, the proportion kept.
    const qint64 big = 6LL * 1024 * 1024 * 1024;
    sink.setTotal(big);
    sink.setPosition(big / 2);
    EXPECT_GT(bar.maximum(), 0);
    EXPECT_NEAR(double(bar.value()) / bar.maximum(), 0.5, 0.01);
    sink.setPosition(big * 2);
    EXPECT_EQ(bar.value(), bar.maximum());

    sink.setBarVisible(false);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_FALSE(sink.cancelled());
    sink.cancel();
    EXPECT_TRUE(sink.cancelled());
}
