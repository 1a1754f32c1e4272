/*
 * Checks that atomicWriteFile replaces a file with new content and the given mode and reports a
 * message when the folder is missing. It also checks that atomicReplace moves a staged file over
 * its target.
 */
#include "platform/AtomicFile.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace vx;

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
    auto* sb = vxtest::Sandbox::current();
    const QString p = sb->writeFile("data/Info.Tavro", "old");
    EXPECT_TRUE(atomicWriteFile(p, "new content", 0600));
    EXPECT_EQ(vxtest::readFile(p), "new content");
    EXPECT_EQ(QFileInfo(p).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QString error;
    EXPECT_FALSE(atomicWriteFile(sb->root() + "/missing/dir/x", "x", -1, &error));
    EXPECT_FALSE(error.isEmpty());
    const QString staged = sb->writeFile("data/Catalog.~man", "staged");
    EXPECT_TRUE(atomicReplace(staged, sb->root() + "/data/Catalog.man"));
    EXPECT_EQ(vxtest::readFile(sb->root() + "/data/Catalog.man"), "staged");
    EXPECT_FALSE(QFile::exists(staged));
    // The staged file is gone after the first move, so a second move fails and leaves the target
    // as it was.
    EXPECT_FALSE(atomicReplace(staged, sb->root() + "/data/Catalog.man"));
    EXPECT_EQ(vxtest::readFile(sb->root() + "/data/Catalog.man"), "staged");
}
