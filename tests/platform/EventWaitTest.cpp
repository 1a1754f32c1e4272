// Waits that handle events, also while the application quits: Qt's nested loops return at once
// then, and a wait built on them alone spun at full speed and left a timer behind at every turn
// (millions in a ten-second wait at a window's close).
#include "platform/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

using namespace vx;

namespace {

// Processor time of the whole process, in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Puts the application in the state between exit() and the end of its main loop.
void startQuitting() {
    QCoreApplication::exit(0);
    QEventLoop probe;
    ASSERT_LT(probe.exec(), 0) << "nested loops should return at once now";
}

class EventWaitTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam())
            startQuitting();
    }
};

TEST_P(EventWaitTest, AWaitLastsItsTimeHandlesEventsAndRests) {
    bool fired = false;
    QTimer::singleShot(50, [&fired] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuMs();
    waitForEvents(400);
    EXPECT_GE(clock.elapsed(), 395);
    EXPECT_TRUE(fired);
    // A spinning wait burns the whole 400 ms.
    EXPECT_LT(cpuMs() - cpu, 200);
}

TEST_P(EventWaitTest, AWaitEndsWhenItsConditionHolds) {
    bool ready = false;
    QTimer::singleShot(60, [&ready] { ready = true; });
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuMs();
    waitForEvents(5000, [&ready] { return ready; });
    EXPECT_TRUE(ready);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_LT(cpuMs() - cpu, 200);
}

TEST_P(EventWaitTest, ANestedLoopRunsUntilItsEnd) {
    QEventLoop loop;
    bool over = false;
    QTimer::singleShot(80, &loop, [&] {
        over = true;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    runNestedLoop(loop, [&over] { return over; });
    EXPECT_TRUE(over);
    EXPECT_GE(clock.elapsed(), 75);
}

INSTANTIATE_TEST_SUITE_P(RunningAndQuitting, EventWaitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Quitting" : "Running"; });

} // namespace
