// The version and system routines of the toolbox: versions, system information, waiting with the
// event loop running, special folders and the installation identifier.
#include "Sandbox.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <ctime>

using namespace vx;
using vxtest::Sandbox;

// Delay keeps the event loop running while it waits, so a 5 ms timer started before the call fires
// once during a 60 ms delay.
TEST(Delay, RunsTimersWhileWaiting) {
    int fired = 0;
    QTimer::singleShot(5, [&] { ++fired; });
    QElapsedTimer t;
    t.start();
    Delay(60);
    EXPECT_GE(t.elapsed(), 60);
    EXPECT_EQ(fired, 1);
}

// Thread processor time is read with clock_gettime and converted to milliseconds. Busy polling for
// 300 ms would use close to that much, so the check allows under 30.
TEST(Delay, SleepsInsteadOfPolling) {
    // The wait is spent asleep: the thread's processor time stays far below the time waited.
    auto threadCpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    const double before = threadCpuMs();
    QElapsedTimer t;
    t.start();
    Delay(300);
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_LT(threadCpuMs() - before, 30.0);
}

TEST(CompareVersions, ComparesPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"7.40.2.5", "7.40.2.10", 2},
        {"7.40.2.10", "7.40.2.5", 1},
        {"1.0", "1.0.0.0", 0},
        {"", "0", 0},
        {"", "", 0},
        {"7.100", "8.0", 2},
        {"8.0", "7.100", 1},
        {"7.40", "7.40.0.1", 2},
        {"7.40.2.5.9", "7.40.2.5.1", 0},
        {"7.x.1", "7.0.1", 0},
        {"10.0", "9.99.999.999", 1},
        {"7.1000", "7.999", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.result) << c.a << " vs " << c.b;
    // A first part that is not a number raises EConvertError, on either side.
    EXPECT_THROW(CompareVersions("x.1", "1.0"), EConvertError);
    EXPECT_THROW(CompareVersions("1.0", "beta"), EConvertError);
}

// The version code depends on the platform family flag and the major and minor numbers. The table
// also checks the edges, where minor 100 under major 6 still gives 10 but minor 101 gives 0, and
// each code maps to its name, 0 being Unknown.
TEST(SystemInfo, WindowsVersionTableAndIdentifiers) {
    struct Case {
        bool nt;
        int major, minor, code;
        const char* name;
    } cases[] = {
        {false, 4, 0, 1, "Win95"},        {false, 4, 10, 2, "Win98"},   {false, 4, 90, 5, "WinME"},
        {true, 4, 0, 4, "WinNT"},         {true, 5, 0, 6, "Win2000"},   {true, 5, 1, 8, "WinXP"},
        {true, 5, 2, 7, "WinServer2003"}, {true, 6, 0, 9, "Vista"},     {true, 6, 1, 10, "Windows 7"},
        {true, 6, 100, 10, "Windows 7"},  {true, 6, 101, 0, "Unknown"}, {true, 7, 0, 10, "Windows 7"},
        {true, 10, 0, 0, "Unknown"},      {false, 5, 0, 0, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsVersionCode(c.nt, c.major, c.minor), c.code);
        EXPECT_EQ(WindowsVersionName(c.code), QString::fromUtf8(c.name));
    }
    // On this platform no version is detected, so the code is 0 and the name is Unknown.
    EXPECT_EQ(GetWindowsVersion(), 0);
    EXPECT_EQ(GetWindowsVersionName(), "Unknown");
    EXPECT_FALSE(IsRunningOnWine());
    // Two fresh identifiers are each 25 ASCII letters or digits and differ from each other.
    const QString a = NewInstallationID(), b = NewInstallationID();
    EXPECT_EQ(a.size(), 25);
    EXPECT_NE(a, b);
    for (QChar c : a)
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
    EXPECT_FALSE(GetWindowsUserName().isEmpty());
}

// Special folders resolve into the sandbox's home and machine directories, in system form with no
// trailing backslash; an identifier with no mapping gives an empty string.
TEST(SpecialFolders, FollowTheEnvironment) {
    auto* sb = Sandbox::current();
    EXPECT_EQ(toNativePath(GetSpecialFolder(CSIDL_APPDATA)), sb->home() + "/.local/share");
    EXPECT_EQ(toNativePath(GetSpecialFolder(CSIDL_PERSONAL)), sb->home() + "/Documents");
    EXPECT_EQ(toNativePath(GetSpecialFolder(CSIDL_COMMON_APPDATA)), sb->machine());
    EXPECT_FALSE(GetSpecialFolder(CSIDL_APPDATA).endsWith('\\'));
    EXPECT_EQ(GetSpecialFolder(0x7f), "");
}

// The first name is written under the current-user root and the second under the local-machine
// root, each as a 25-character ID; the first must not also appear at the machine root.
TEST(WriteInstallationID, WritesAFreshIdentifierUnderTheRightRoot) {
    WriteInstallationID("Quelt Varnex");
    WriteInstallationID("Quelt Varnex Gateway");
    Registry user(KEY_READ);
    user.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Quelt Varnex"));
    const QString first = user.ReadString("ID");
    EXPECT_EQ(first.size(), 25);
    Registry machine(KEY_READ);
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKeyReadOnly("\\SOFTWARE\\Quelt Varnex Gateway"));
    EXPECT_EQ(machine.ReadString("ID").size(), 25);
    EXPECT_FALSE(machine.KeyExists("\\SOFTWARE\\Quelt Varnex"));
    // It always writes: a second call replaces the value.
    WriteInstallationID("Quelt Varnex");
    ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Quelt Varnex"));
    EXPECT_NE(user.ReadString("ID"), first);
}
