#include "viewer/search/ReadAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

using vx::viewer::ReadAhead;

namespace {

// Runs `f`; a hang ends the test program with a message instead of the suite's time-out.
template <typename F> auto withinSeconds(int seconds, F f) {
    auto future = std::async(std::launch::async, f);
    if (future.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "ReadAhead: hung\n");
        std::_Exit(1);
    }
    return future.get();
}

} // namespace

// Every read is done once, whatever the number of threads, and the caller takes them in order.
TEST(ReadAheadTest, EveryReadIsDoneOnceAndTakenInOrder) {
    for (const int threads : {0, 1, 3}) {
        const size_t count = 1000;
        std::vector<std::atomic<int>> done(count);
        std::atomic<bool> stop{false};
        withinSeconds(30, [&] {
            ReadAhead ahead(
                count, [&](size_t k) { ++done[k]; }, stop, threads);
            for (size_t k = 0; k < count; ++k) {
                ASSERT_TRUE(ahead.take(k)) << threads << " threads, read " << k;
                ASSERT_EQ(done[k].load(), 1) << threads << " threads, read " << k;
            }
        });
        for (size_t k = 0; k < count; ++k)
            EXPECT_EQ(done[k].load(), 1) << threads << " threads, read " << k;
    }
}

// A stop request that comes between the caller's own check and its take: the read no one had begun
// is reported as not done instead of being waited for (which hung the indexer and the close).
TEST(ReadAheadTest, AStopBeforeAnUnclaimedReadEndsTheWait) {
    for (const int threads : {0, 3}) {
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        const bool taken = withinSeconds(10, [&] {
            ReadAhead ahead(
                500, [&](size_t) { ++reads; }, stop, threads);
            for (size_t k = 0; k < 10; ++k)
                if (!ahead.take(k))
                    return false;
            stop = true;
            // The threads may have begun reads ahead; the first one none had begun fails.
            for (size_t k = 10; k < 500; ++k)
                if (!ahead.take(k))
                    return false;
            return true;
        });
        EXPECT_FALSE(taken) << threads << " threads";
        EXPECT_LT(reads.load(), 500) << threads << " threads";
    }
}
