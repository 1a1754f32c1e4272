#include "platform/Rounding.h"

#include <gtest/gtest.h>

#include <climits>

using namespace vx;

TEST(Rounding, UpToEvenForOddNegativeAndLargeValues) {
    static_assert(roundUpToEven(3) == 4, "usable in constant expressions");
    const struct {
        int in, out;
    } cases[] = {
        {0, 0},
        {1, 2},
        {2, 2},
        {13, 14}, // a text height between two even rows
        {14, 14},
        {-1, 0},
        {-2, -2},
        {-3, -2},
        {INT_MIN, INT_MIN},
        {INT_MIN + 1, INT_MIN + 2},
        {INT_MAX - 2, INT_MAX - 1},
        {INT_MAX - 1, INT_MAX - 1},
        {INT_MAX, INT_MAX - 1}, // no even int above: down, never an overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundUpToEven(c.in), c.out) << c.in;
}
