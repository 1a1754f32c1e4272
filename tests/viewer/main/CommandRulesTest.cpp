// The toolbar's size rule and the rules of the main window's small commands.
#include "Sandbox.h"

#include "viewer/main/CommandRules.h"
#include "viewer/main/ToolbarRule.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vx::viewer;

namespace {

TEST(ToolbarRule, SizesFollowTheWidthWithinLimits) {
    struct Case {
        const char* name;
        ToolbarSettings settings;
        int width;
        bool zoom, update;
        int shown, button, image, height, spacing;
    };
    // Default settings have captions, reflection and auto size all on, as the cases below that
    // switch one off show.
    ToolbarSettings plain;
    ToolbarSettings noCaptions;
    noCaptions.showCaptions = false;
    ToolbarSettings flat;
    flat.reflected = false;
    ToolbarSettings fixed;
    fixed.autoSize = false;
    fixed.imageSize = 80;
    ToolbarSettings fixedTiny = fixed;
    fixedTiny.imageSize = 10;
    // Read across the rows, the table expects a button width of image + 40 with captions and image
    // + 26 without, and a toolbar height of button + 6. Auto-sized images are clamped between 24
    // and 54. Hiding Zoom trims the reserve by 3 and hiding Update trims it by 5.
    const Case cases[] = {
        // (1000 - 56) div 13 = 72; images 32; the toolbar 78 high.
        {"all thirteen", plain, 1000, true, true, 13, 72, 32, 78, 1},
        {"without captions", noCaptions, 1000, true, true, 13, 58, 32, 64, 1},
        {"without reflection", flat, 1000, true, true, 13, 72, 32, 71, 5},
        // Zoom hidden: (1000 - 53) div 12 = 78.
        {"twelve", plain, 1000, false, true, 12, 78, 38, 84, 1},
        // Zoom and Update hidden: (1000 - 48) div 11 = 86.
        {"eleven", plain, 1000, false, false, 11, 86, 46, 92, 1},
        // Update hidden, Zoom shown: (1000 - 51) div 12 = 79.
        {"update hidden", plain, 1000, true, false, 12, 79, 39, 85, 1},
        {"very wide", plain, 3000, true, true, 13, 94, 54, 100, 1},
        {"very narrow", plain, 300, true, true, 13, 64, 24, 70, 1},
        {"narrower than the reserve", plain, 20, true, true, 13, 64, 24, 70, 1},
        {"wide without captions", noCaptions, 3000, true, true, 13, 80, 54, 86, 1},
        {"fixed size", fixed, 3000, true, true, 13, 80, 40, 86, 1},
        // A size the preferences never offer still leaves a picture.
        {"fixed size below the range", fixedTiny, 1000, true, true, 13, 64, 24, 70, 1},
    };
    for (const Case& c : cases) {
        const ToolbarLayout l = toolbarLayout(c.settings, c.width, c.zoom, c.update);
        EXPECT_EQ(l.shownButtons, c.shown) << c.name;
        EXPECT_EQ(l.buttonWidth, c.button) << c.name;
        EXPECT_EQ(l.imageSize, c.image) << c.name;
        EXPECT_EQ(l.toolbarHeight, c.height) << c.name;
        EXPECT_EQ(l.spacing, c.spacing) << c.name;
        // The caption and reflection flags pass through unchanged from the settings.
        EXPECT_EQ(l.captions, c.settings.showCaptions) << c.name;
        EXPECT_EQ(l.reflected, c.settings.reflected) << c.name;
    }
}

TEST(CommandRules, MenuSignalsMoveTheFlagAndTheSchedulerInterval) {
    struct Case {
        bool before;
        MenuSignal signal;
        bool after;
        // A signal that leaves the scheduler alone gives an empty optional, which the check
        // compares through value_or(0).
        int interval; // 0: unchanged
    } cases[] = {
        {false, MenuSignal::MenuOpened, true, 0},    {false, MenuSignal::LoopEntered, true, 1000},
        {true, MenuSignal::LoopEntered, true, 1000}, {true, MenuSignal::MenuClosed, true, 0},
        {false, MenuSignal::MenuClosed, false, 0},   {true, MenuSignal::LoopExited, false, 0},
    };
    for (const Case& c : cases) {
        const MenuStateChange r = applyMenuSignal(c.before, c.signal);
        EXPECT_EQ(r.menuOpen, c.after) << int(c.signal);
        EXPECT_EQ(r.schedulerInterval.value_or(0), c.interval) << int(c.signal);
    }
    // The copy-HTML-text command shows only when both of its conditions hold.
    EXPECT_TRUE(copyHtmlTextShown(true, true));
    EXPECT_FALSE(copyHtmlTextShown(true, false));
    EXPECT_FALSE(copyHtmlTextShown(false, true));
}

TEST(CommandRules, HelpArchiveFoundInAnyCaseButNotAsAFolder) {
    const QString dir = vxtest::Sandbox::current()->path("sources/");
    QDir().mkpath(dir);
    // An empty folder or an empty path finds no archive.
    EXPECT_TRUE(findHelpArchive(dir).isEmpty());
    EXPECT_TRUE(findHelpArchive(QString()).isEmpty());
    QDir().mkpath(dir + "Tavro_Help.KV");
    // A folder with the archive's name is not taken for the archive.
    EXPECT_TRUE(findHelpArchive(dir).isEmpty());
    QDir(dir + "Tavro_Help.KV").removeRecursively();
    QFile f(dir + "tavro_help.kv");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The file is found under its lower-case name although the folder test used mixed case, and
    // the path comes back in the file's own spelling.
    EXPECT_EQ(findHelpArchive(dir), dir + "tavro_help.kv");
}

TEST(CommandRules, LinkAddresses) {
    // The host and port given are placed into a fixed products page address.
    EXPECT_EQ(installFilesAddress("updates.example:8080"),
              "http://updates.example:8080/products/tessels/varnex.html#cd_files");
    EXPECT_EQ(supportSiteAddress("", "127.0.0.1:8088"), "http://127.0.0.1:8088/support/");
    EXPECT_EQ(supportSiteAddress("https://support.example/", "127.0.0.1:8088"), "https://support.example/");
}

} // namespace
