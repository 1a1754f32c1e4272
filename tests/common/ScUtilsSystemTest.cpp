// The system routines of the toolbox: waiting with the event loop running.
#include "common/scUtils.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

using namespace vx;

TEST(Delay, RunsTimersWhileWaiting) {
    int fired = 0;
    QTimer::singleShot(5, [&] { ++fired; });
    QElapsedTimer t;
    t.start();
    Delay(60);
    EXPECT_GE(t.elapsed(), 60);
    EXPECT_EQ(fired, 1);
}
