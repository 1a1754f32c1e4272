/*
 * Tests WorkFolder, a per-run folder under the sandbox's temp path, and its static removeAbandoned
 * sweep. The first test checks that the folder is created with mode 0700, that empty() removes
 * everything inside it, including a symbolic link, without following that link, and that remove()
 * deletes the folder itself. The second test leaves one folder behind when its object goes out of
 * scope. It then checks that the sweep for a prefix removes only that folder and keeps folders
 * still held by live objects as well as names that merely resemble the prefix.
 */
#include "platform/WorkFolders.h"
#include "Sandbox.h"
#include "platform/SpecialFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

TEST(WorkFolder, PrivateAndEmptiedWithoutFollowingLinks) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("outside/keep.txt", "keep");
    WorkFolder wf("Tavro HF");
    ASSERT_TRUE(wf.create());
    // Paths below are built as path() + name with no separator, so path() must end with a slash.
    EXPECT_TRUE(wf.path().startsWith(sb->temp() + "/"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(wf.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QDir().mkpath(wf.path() + "sub/deeper");
    QFile f(wf.path() + "sub/deeper/x");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_EQ(::symlink(QFile::encodeName(sb->root() + "/outside").constData(),
                        QFile::encodeName(wf.path() + "link").constData()),
              0);
    EXPECT_TRUE(wf.empty());
    EXPECT_TRUE(QDir(wf.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(vxtest::readFile(sb->root() + "/outside/keep.txt"), "keep");
    const QString p = wf.path();
    EXPECT_TRUE(wf.remove());
    EXPECT_FALSE(QFileInfo::exists(p));
}

TEST(WorkFolder, FoldersOfEndedRunsAreRemovedAndLiveOnesKept) {
    const QString temp = vx::specialFolderPath(vx::SpecialFolder::Temp);
    QString abandoned;
    {
        vx::WorkFolder earlier(QStringLiteral("Tavro"));
        ASSERT_TRUE(earlier.create());
        QFile f(earlier.path() + "left.man");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        abandoned = earlier.path();
    } // a run that ended without removing its folder
    vx::WorkFolder live(QStringLiteral("Tavro"));
    ASSERT_TRUE(live.create());
    vx::WorkFolder other(QStringLiteral("Tavro HF"));
    ASSERT_TRUE(other.create());
    // Names that only look alike stay too.
    QDir().mkpath(temp + "/Tavro.notours");
    // Only the folder whose WorkFolder object was destroyed counts as abandoned: the count is 1,
    // while the live "Tavro" and "Tavro HF" folders and "Tavro.notours" remain.
    EXPECT_EQ(vx::WorkFolder::removeAbandoned(QStringLiteral("Tavro")), 1);
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_TRUE(live.exists());
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(QFileInfo::exists(temp + "/Tavro.notours"));
    EXPECT_TRUE(live.remove());
    EXPECT_TRUE(other.remove());
}
