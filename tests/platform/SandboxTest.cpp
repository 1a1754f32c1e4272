/*
 * Checks that the current sandbox points HOME and TMPDIR, as the environment and QDir both see
 * them, at its own folders.
 */
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(Sandbox, PointsHomeAndTempIntoTheSandbox) {
    auto* sb = vxtest::Sandbox::current();
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(qEnvironmentVariable("HOME"), sb->home());
    EXPECT_EQ(qEnvironmentVariable("TMPDIR"), sb->temp());
    EXPECT_EQ(QDir::homePath(), sb->home());
    EXPECT_EQ(QDir::tempPath(), sb->temp());
}
