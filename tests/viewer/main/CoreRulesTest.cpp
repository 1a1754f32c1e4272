// The rules of the main window's start and close that need no window: geometry, access check,
// run-time book and the updater decision.
#include "Sandbox.h"

#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"
#include "platform/DateTime.h"
#include "platform/Signature.h"
#include "viewer/main/DataAccess.h"
#include "viewer/main/RunTimeBook.h"
#include "viewer/main/UpdaterLaunch.h"
#include "viewer/main/WindowGeometry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;
namespace S = vx::viewersettings;

namespace {

// StoredGeometry reads x, y, width, height, panel. On a 1024x768 first start the frame is 924x668
// at 50,50, a 50-pixel margin on each side; past the right edge, 1500,600 with 800x600 on
// 1920x1080 moves to 1120,480, so its right and bottom edges meet the screen at 1920 and 1080; a
// stored width of 500 comes back as 700; on two monitors the same overflow is left alone.
TEST(WindowGeometryRule, Table) {
    const QRect small(0, 0, 1024, 768), large(0, 0, 1920, 1080);
    struct Case {
        const char* what;
        StoredGeometry stored;
        QRect screen;
        int monitors;
        QRect frame;
        int panel;
    } cases[] = {
        {"first start, small screen", {}, small, 1, QRect(50, 50, 924, 668), 188},
        {"first start, large screen", {}, large, 1, QRect(50, 50, 1160, 780), 260},
        {"stored width 500", {10, 10, 500, 600, 300}, large, 1, QRect(10, 10, 700, 600), 300},
        {"negative position", {-40, -5, 800, 600, 5}, large, 1, QRect(0, 0, 800, 600), 260},
        {"narrow panel, small screen", {0, 0, 800, 600, 3}, small, 1, QRect(0, 0, 800, 600), 188},
        {"past the right edge", {1500, 600, 800, 600, 200}, large, 1, QRect(1120, 480, 800, 600), 200},
        {"beyond on two monitors", {2500, 100, 800, 600, 200}, large, 2, QRect(2500, 100, 800, 600), 200},
        {"wider than the screen", {300, 200, 3000, 2000, 200}, small, 1, QRect(0, 0, 1024, 768), 200},
    };
    for (const Case& c : cases) {
        const WindowPlacement p = placeMainWindow(c.stored, c.screen, c.monitors);
        EXPECT_EQ(p.frame, c.frame) << c.what;
        EXPECT_EQ(p.treePanelWidth, c.panel) << c.what;
    }
}

// Some cases decide by magic alone with an empty type, some by type name with magic 0; magic
// 0x65735546 is network for one type name and not for another, so the type name decides between
// them.
TEST(NetworkFolders, Classifier) {
    struct Case {
        quint64 magic;
        const char* type;
        bool network;
    } cases[] = {
        {0x6969, "", true},
        {0xFF534D42, "", true},
        {0xFE534D42, "", true},
        {0x517B, "", true},
        {0x65735546, "fuse.sshfs", true},
        {0, "nfs4", true},
        {0, "CIFS", true},
        {0xEF53, "ext4", false},
        {0x01021994, "tmpfs", false},
        {0x65735546, "fuse.portal", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNetworkFileSystem(c.magic, QString::fromLatin1(c.type)), c.network) << c.type << " " << c.magic;
    // Backslash and double-slash share paths count as network; the local temp folder does not.
    EXPECT_TRUE(isNetworkFolder("\\\\server\\share\\"));
    EXPECT_TRUE(isNetworkFolder("//server/share/"));
    EXPECT_FALSE(isNetworkFolder(QDir::tempPath() + "/"));
}

TEST(DataAccessCheck, Table) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString app = box.path("app/"), data = box.path("data/");
    QDir().mkpath(app);
    QDir().mkpath(data);
    // A folder the probe cannot be written into, whoever runs the test (root passes file modes):
    // its "Tavro.DAT" is taken by a folder.
    const QString readOnly = box.path("ro/");
    // The probe's file name is taken by a directory, so creating it fails in this folder.
    QDir().mkpath(readOnly + "Tavro.DAT/x");
    struct Case {
        const char* what;
        QString app, data;
        bool ok, network;
    } cases[] = {
        {"all fine", app, data, true, false},
        {"value missing", app, "", false, false},
        {"folder missing", app, box.root() + "/nothere/", false, false},
        {"read-only data folder", app, readOnly, false, false},
        {"read-only application data", readOnly, data, false, false},
        {"data on a share", app, "\\\\server\\share\\", true, true},
    };
    // "data on a share" is expected ok with networkData set, though no such share exists in the
    // sandbox.
    for (const Case& c : cases) {
        const DataAccessResult r = checkDataAccess(c.app, c.data);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.networkData, c.network) << c.what;
    }
    // No probe file is left behind in either good folder after all the checks.
    EXPECT_FALSE(QFileInfo::exists(app + "Tavro.DAT"));
    EXPECT_FALSE(QFileInfo::exists(data + "Tavro.DAT"));
}

TEST(RunTimeBookTest, MinutesAverageAndDayRollOver) {
    const TDateTime day = EncodeDate(2026, 3, 2);
    // Seeds two run days and half a day of run time before load at day+0.75.
    WriteRegInteger(S::kAppSection, S::kRunDays.name, 2);
    WriteRegFloat(S::kAppSection, S::kRunTime.name, 0.5);
    RunTimeBook book = RunTimeBook::load(day + 0.75);
    EXPECT_EQ(book.runDay, day);
    const double minute = 1.0 / 1440;
    // This tick comes 0.01 day, 14.4 minutes, after load, yet the time grows by exactly one
    // minute, 1/1440 day: each tick counts one minute. The average is time over days,
    // (0.5+1/1440)/2, written to both sections.
    book.tick(day + 0.76);
    EXPECT_NEAR(ReadRegFloat(S::kAppSection, S::kRunTime.name, 0), 0.5 + minute, 1e-12);
    EXPECT_NEAR(ReadRegFloat(S::kAppSection, S::kAverageRunTime.name, 0), (0.5 + minute) / 2, 1e-12);
    EXPECT_NEAR(ReadRegFloat(S::kUserDataSection, S::kAverageRunTime.name, 0), (0.5 + minute) / 2, 1e-12);
    EXPECT_EQ(book.runDays, 2);
    // Past midnight: this minute still counts for the old day, then a new day starts.
    book.tick(day + 1.001);
    EXPECT_NEAR(ReadRegFloat(S::kAppSection, S::kRunTime.name, 0), 0.5 + 2 * minute, 1e-12);
    EXPECT_EQ(book.runDays, 3);
    EXPECT_EQ(book.runDay, day + 1);
    EXPECT_EQ(book.runTime, 0);
    // The next tick stores 3 days and an average of one minute over three days.
    book.tick(day + 1.002);
    EXPECT_EQ(ReadRegInteger(S::kAppSection, S::kRunDays.name, 0), 3);
    EXPECT_NEAR(ReadRegFloat(S::kAppSection, S::kAverageRunTime.name, 0), minute / 3, 1e-12);
}

TEST(RunTimeBookTest, NoDaysYetAverageIsTheTime) {
    // With no stored days the average after one tick equals the run time itself, one minute.
    RunTimeBook book = RunTimeBook::load(EncodeDate(2026, 3, 2));
    book.tick(EncodeDate(2026, 3, 2));
    EXPECT_NEAR(ReadRegFloat("App Settings", "Average Run Time", 0), 1.0 / 1440, 1e-12);
}

} // namespace
