// Placeholders of the folder boxes, the nearest existing folder, and free space summed per file
// system.
#include "setup/SetupFolders.h"

#include "../common/QtPrinters.h"
#include "Sandbox.h"
#include "platform/Paths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::setup;

namespace {

// Each placeholder expands to a sandbox folder in backslash form. Several placeholders share one
// folder, so collapsing cannot tell them apart and returns the earlier entry of the table, e.g.
// %LOCAL_APPDATA% comes back as %APPDATA%.
TEST(SetupFolders, EveryPlaceholderExpandsAndCollapsesBack) {
    const QString home = toSystemPath(vxtest::Sandbox::current()->home());
    const QString machine = toSystemPath(vxtest::Sandbox::current()->machine());
    struct Case {
        const char* placeholder;
        QString folder;
        const char* collapsed; // where two name one folder, the first in the table comes back
    } cases[] = {
        {"%COMMON_APPDATA%", machine, "%COMMON_APPDATA%"},
        {"%PROGRAM_FILES_COMMON%", home + "\\.local\\opt\\Common Files", "%PROGRAM_FILES_COMMON%"},
        {"%PROGRAM_FILES_COMMONX86%", home + "\\.local\\opt\\Common Files", "%PROGRAM_FILES_COMMON%"},
        {"%APPDATA%", home + "\\.local\\share", "%APPDATA%"},
        {"%LOCAL_APPDATA%", home + "\\.local\\share", "%APPDATA%"},
        {"%PROGRAM_FILES%", home + "\\.local\\opt", "%PROGRAM_FILES%"},
        {"%PROGRAM_FILESX86%", home + "\\.local\\opt", "%PROGRAM_FILES%"},
    };
    for (const Case& c : cases) {
        // The tail with the trailing separator must pass unchanged through both expansion and
        // collapse.
        const QString path = QString::fromLatin1(c.placeholder) + "\\Quelt Varnex\\";
        const QString expanded = ExpandPathPlaceholders(path);
        EXPECT_EQ(expanded, c.folder + "\\Quelt Varnex\\") << c.placeholder;
        EXPECT_EQ(CollapsePathPlaceholders(expanded), QString::fromLatin1(c.collapsed) + "\\Quelt Varnex\\")
            << c.placeholder;
        // The name is found without regard to case.
        EXPECT_EQ(ExpandPathPlaceholders(path.toLower()), c.folder + "\\quelt varnex\\") << c.placeholder;
    }
}

// CollapsePathPlaceholders adds no trailing separator itself. The test appends one, as the folder
// box would.
TEST(SetupFolders, TypedPathsAndUnknownNames) {
    const QString home = vxtest::Sandbox::current()->home();
    // Typed in either separator form, then given its trailing separator by the box.
    EXPECT_EQ(CollapsePathPlaceholders(home + "/.local/opt/Quelt Varnex") + "\\", "%PROGRAM_FILES%\\Quelt Varnex\\");
    // A path already in backslash form collapses the same way as one typed with slashes.
    EXPECT_EQ(CollapsePathPlaceholders(toSystemPath(home) + "\\.local\\opt\\Quelt Varnex\\"),
              "%PROGRAM_FILES%\\Quelt Varnex\\");
    // A folder that merely begins with the same letters is not below it.
    EXPECT_EQ(CollapsePathPlaceholders(home + "/.local/optional/x"), home + "/.local/optional/x");
    // An unknown placeholder name is kept verbatim.
    EXPECT_EQ(ExpandPathPlaceholders("%UNKNOWN%\\x"), "%UNKNOWN%\\x");
    // A placeholder without its closing percent sign is not recognised.
    EXPECT_EQ(ExpandPathPlaceholders("%APPDATA"), "%APPDATA");
    // A path with no placeholder at all passes through unchanged.
    EXPECT_EQ(ExpandPathPlaceholders("\\srv\\share\\x"), "\\srv\\share\\x");
}

TEST(SetupFolders, NearestExistingFolder) {
    const QString home = vxtest::Sandbox::current()->home();
    // An existing folder is returned as itself, in system form with a trailing backslash.
    EXPECT_EQ(FindExistingParentFolder(home + "/Documents"), toSystemPath(home) + "\\Documents\\");
    // Missing levels are dropped one by one until an existing folder is reached, here the home
    // folder.
    EXPECT_EQ(FindExistingParentFolder(home + "/not/yet/there"), toSystemPath(home) + "\\");
    // The placeholder is expanded first. The sandbox has .local but no opt below it, so .local is
    // the nearest existing folder.
    EXPECT_EQ(FindExistingParentFolder("%PROGRAM_FILES%\\Quelt Varnex\\"), toSystemPath(home) + "\\.local\\");
    // An empty path has no parent and yields an empty result.
    EXPECT_EQ(FindExistingParentFolder(""), "");
}

TEST(SetupFolders, NeedsOnOneFileSystemAreSummed) {
    const QString home = vxtest::Sandbox::current()->home();
    const QString machine = vxtest::Sandbox::current()->machine();
    // Two file systems behind the seam: the home folder's and the machine folder's.
    const SpaceProbe probe = [&](const QString& folder) -> std::optional<FileSystemSpace> {
        // Folders below the machine folder belong to file system 2. Everything else belongs to
        // file system 1, and both report 1000 free.
        if (folder.startsWith(machine))
            return FileSystemSpace{2, 1000};
        return FileSystemSpace{1, 1000};
    };
    // Needs are summed per file system before comparing. In case one, 3·400 = 1200 > 1000 fails
    // every need although each fits alone. In case two, 900 fits. In case three, home needs
    // 600+300 = 900 and the machine needs 600, so both fit. In case four, a need of exactly 1000
    // fails, so the sum must stay below the free space.
    struct Case {
        const char* name;
        QList<SpaceNeed> needs;
        QList<bool> enough;
    } cases[] = {
        {"each fits, the sum does not",
         {{home + "/a", 400}, {home + "/b", 400}, {home + "/c", 400}},
         {false, false, false}},
        {"the sum fits", {{home + "/a", 300}, {home + "/b", 300}, {home + "/c", 300}}, {true, true, true}},
        {"two file systems", {{home + "/a", 600}, {machine + "/b", 600}, {home + "/c", 300}}, {true, true, true}},
        {"exactly full is not enough",
         {{home + "/a", 1000}, {machine + "/b", 0}, {machine + "/c", 0}},
         {false, true, true}},
    };
    for (Case& c : cases) {
        measureSpace(c.needs, probe);
        for (int i = 0; i < c.needs.size(); ++i) {
            EXPECT_EQ(c.needs[i].enough, c.enough[i]) << c.name << " #" << i;
            // available reports the file system's free space, not what is left after subtracting
            // the sum.
            EXPECT_EQ(c.needs[i].available, 1000) << c.name;
        }
    }
    // No folder at all: nothing available.
    QList<SpaceNeed> none{{"relative\\path", 1}};
    // A relative path has no folder to measure: it ends with 0 available and is marked as not
    // enough.
    measureSpace(none, probe);
    EXPECT_FALSE(none[0].enough);
    EXPECT_EQ(none[0].available, 0);
}

} // namespace
