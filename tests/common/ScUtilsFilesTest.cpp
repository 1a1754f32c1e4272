// Files, folders and paths of the toolbox.
#include "Sandbox.h"
#include "common/scUtils.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;
using vxtest::Sandbox;

// The target folder itself is kept, but everything under it goes, including hidden files, empty
// folders, a read-only file and a read-only subfolder. Symbolic links inside are removed, while
// the files they point at in outside survive.
TEST(DeleteFilesInFolder, EmptiesTheTreeButNeverFollowsLinks) {
    auto* sb = Sandbox::current();
    sb->writeFile("outside/keep.txt", "keep");
    sb->writeFile("outside/sub/keep2.txt", "keep");
    sb->writeFile("target/a.txt", "a");
    const QString ro = sb->writeFile("target/readonly.txt", "r");
    QFile::setPermissions(ro, QFileDevice::ReadOwner);
    sb->writeFile("target/n1/n2/deep.KV", "d");
    sb->writeFile("target/n1/.hidden", "h");
    QDir().mkpath(sb->root() + "/target/emptydir");
    ASSERT_EQ(::symlink(QFile::encodeName(sb->root() + "/outside").constData(),
                        QFile::encodeName(sb->root() + "/target/link").constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(sb->root() + "/outside/keep.txt").constData(),
                        QFile::encodeName(sb->root() + "/target/n1/filelink").constData()),
              0);
    // A read-only folder inside is emptied too.
    QFile::setPermissions(sb->root() + "/target/n1/n2", QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    // The path is passed in system form with a trailing separator, and the all-files mask with
    // true asks for recursion.
    DeleteFilesInFolder(toSystemPath(sb->root() + "/target/"), "*.*", true);

    EXPECT_TRUE(QDir(sb->root() + "/target").exists());
    EXPECT_TRUE(QDir(sb->root() + "/target")
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)
                    .isEmpty());
    EXPECT_EQ(vxtest::readFile(sb->root() + "/outside/keep.txt"), "keep");
    EXPECT_EQ(vxtest::readFile(sb->root() + "/outside/sub/keep2.txt"), "keep");
}

// The mask matches extensions regardless of case, and with recursion off the subfolder's matching
// file stays.
TEST(DeleteFilesInFolder, MaskAndNoRecursion) {
    auto* sb = Sandbox::current();
    sb->writeFile("f/a.pbl", "1");
    sb->writeFile("f/b.PBL", "2");
    sb->writeFile("f/c.txt", "3");
    sb->writeFile("f/sub/d.pbl", "4");
    DeleteFilesInFolder(sb->root() + "/f/", "*.pbl", false);
    EXPECT_FALSE(QFile::exists(sb->root() + "/f/a.pbl"));
    EXPECT_FALSE(QFile::exists(sb->root() + "/f/b.PBL"));
    EXPECT_TRUE(QFile::exists(sb->root() + "/f/c.txt"));
    EXPECT_TRUE(QFile::exists(sb->root() + "/f/sub/d.pbl"));
    DeleteFilesInFolder(sb->root() + "/missing/", "*.*", true); // nothing to do, no crash
}

// A successful move replaces the target's content and removes the source.
TEST(MoveFileOverwrite, ReplacesTheTargetWithoutLosingIt) {
    auto* sb = Sandbox::current();
    const QString src = sb->writeFile("a/new.KV", "new");
    const QString dst = sb->writeFile("b/old.KV", "old");
    EXPECT_TRUE(MoveFileOverwrite(toSystemPath(src), toSystemPath(dst)));
    EXPECT_EQ(vxtest::readFile(dst), "new");
    EXPECT_FALSE(QFile::exists(src));
    // A missing source fails and leaves the target as it was.
    EXPECT_FALSE(MoveFileOverwrite(sb->root() + "/a/none.KV", dst));
    EXPECT_EQ(vxtest::readFile(dst), "new");
    // A target folder that does not exist fails and keeps the source.
    const QString src2 = sb->writeFile("a/x.KV", "x");
    EXPECT_FALSE(MoveFileOverwrite(src2, sb->root() + "/nofolder/x.KV"));
    EXPECT_TRUE(QFile::exists(src2));
}

// The copy fully overwrites longer existing content and carries over the source's owner-execute
// permission. It also keeps the modification time, checked to within one second, given as a
// fraction of a day.
TEST(CopyFileOverwrite, KeepsTimeAndPermissions) {
    auto* sb = Sandbox::current();
    const QString src = sb->writeFile("src.bin", "payload");
    QFile::setPermissions(src, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const TDateTime when = EncodeDateTime(2011, 5, 17, 10, 30, 0);
    ASSERT_EQ(SetFileDate(src, when), 0);
    const QString dst = sb->writeFile("dst.bin", "older content, longer");
    EXPECT_TRUE(CopyFileOverwrite(src, dst));
    EXPECT_EQ(vxtest::readFile(dst), "payload");
    EXPECT_NEAR(GetFileDate(dst), when, 1.0 / 86400);
    EXPECT_TRUE(QFileInfo(dst).isExecutable());
    // A missing source returns false and leaves the target untouched.
    EXPECT_FALSE(CopyFileOverwrite(sb->root() + "/none", dst));
    EXPECT_EQ(vxtest::readFile(dst), "payload");
    EXPECT_EQ(QDir(sb->root()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
}

// A missing file reports size 0 and date 0 rather than failing, and SetFileDate on it returns
// non-zero.
TEST(FileInfoRoutines, SizeDateEmptinessAndTrash) {
    auto* sb = Sandbox::current();
    const QString f = sb->writeFile("d/file.txt", "12345");
    EXPECT_EQ(GetFileSize64(f), 5);
    EXPECT_EQ(GetFileSize64(sb->root() + "/d/none"), 0);
    EXPECT_EQ(GetFileDate(sb->root() + "/d/none"), 0);
    EXPECT_FALSE(IsFolderEmpty(sb->root() + "/d"));
    QDir().mkpath(sb->root() + "/e");
    // A trailing backslash in system form is accepted, and a folder that does not exist counts as
    // not empty.
    EXPECT_TRUE(IsFolderEmpty(toSystemPath(sb->root() + "/e\\")));
    EXPECT_FALSE(IsFolderEmpty(sb->root() + "/nofolder"));
    EXPECT_NE(SetFileDate(sb->root() + "/d/none", 40000), 0);

    // Deleting to the trash succeeds once; a second call on the now missing file returns false.
    EXPECT_TRUE(DeleteToRecycleBin(f));
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_FALSE(DeleteToRecycleBin(f));
}

// IsFolderEmpty must answer false for a folder that can be entered but not listed, rather than
// treating the failed listing as empty.
TEST(FileInfoRoutines, AFolderThatCannotBeListedIsNotEmpty) {
    auto* sb = Sandbox::current();
    // The sandbox is opened up so the unprivileged child process can reach the folders.
    sb->openToOthers();
    const QString open = sb->root() + "/open";
    const QString locked = sb->root() + "/locked";
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QDir().mkpath(locked));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    ::chmod(QFile::encodeName(locked).constData(), 0311); // can be entered, not listed
    // Root reads any folder, so the check runs as a user without that right.
    const int failures = vxtest::runUnprivileged([&] {
        // Each check sets its own bit, so the returned value tells which check failed.
        int f = 0;
        if (!IsFolderEmpty(open))
            f |= 1; // the child must reach the sandbox at all
        if (IsFolderEmpty(locked))
            f |= 2;
        return f;
    });
    EXPECT_EQ(failures, 0);
}

// Both routines first trim trailing blanks, then trailing backslashes. SetTrailingBackslash then
// adds one backslash, unless the result is empty or already ends in a forward slash. A blank
// before the final backslash is kept, since blanks are trimmed only once, before the backslashes.
// A string of only blanks or only backslashes ends up empty.
TEST(Backslashes, TrimBlanksThenBackslashes) {
    struct Case {
        const char* in;
        const char* set;
        const char* strip;
    } cases[] = {
        {"C:\\Data  ", "C:\\Data\\", "C:\\Data"},
        {"C:\\Data\\\\\\", "C:\\Data\\", "C:\\Data"},
        {"C:\\x \\", "C:\\x \\", "C:\\x "},
        {"", "", ""},
        {"   ", "", ""},
        {"\\\\\\", "", ""},
        {"Software\\Quelt Varnex\\", "Software\\Quelt Varnex\\", "Software\\Quelt Varnex"},
        {"/opt/x/", "/opt/x/", "/opt/x/"},
        {"/opt/x/\\", "/opt/x/", "/opt/x/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetTrailingBackslash(QString::fromUtf8(c.in)), QString::fromUtf8(c.set)) << c.in;
        EXPECT_EQ(StripTrailingBackslash(QString::fromUtf8(c.in)), QString::fromUtf8(c.strip)) << c.in;
    }
}
