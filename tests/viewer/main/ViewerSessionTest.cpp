// The session's own state without a window: the display settings and the values the windows
// show are read under the names the settings store keeps, and the run guards move only through
// the session's verbs.
#include "QuietEnvironment.h"
#include "Sandbox.h"

#include "common/RegUtils.h"
#include "viewer/main/ViewerSession.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vx;
using namespace vx::viewer;
using vxtest::quietEnvironment;

TEST(ViewerSessionState, DisplaySettingsAreReadUnderTheirStoredNames) {
    ViewerSession s(quietEnvironment());
    // Defaults with nothing stored.
    s.readDisplaySettings();
    // With nothing stored, each field keeps its default.
    EXPECT_EQ(s.display().FProgressThreshold, 10);
    EXPECT_EQ(s.display().FHighlightColor, 128);
    EXPECT_EQ(s.display().lookupPanelHeight, 250);
    EXPECT_DOUBLE_EQ(s.display().FMarginLeft, 0.6);
    EXPECT_DOUBLE_EQ(s.display().FMarginBottom, 0.15);
    EXPECT_TRUE(s.display().FShowToolbarCaptions);

    // The window values live under "App Settings" and the page margins under "Doc Settings";
    // readDisplaySettings must use exactly these names.
    WriteRegInteger("App Settings", "Progress Bar Threshold", 3);
    WriteRegInteger("App Settings", "Search Highlight Color", 255);
    WriteRegBool("App Settings", "Larger Fonts", true);
    WriteRegBool("App Settings", "Show Toolbar Captions", false);
    WriteRegBool("App Settings", "Reflected Toolbar Images", false);
    WriteRegBool("App Settings", "Auto Size Toolbar Images", false);
    WriteRegInteger("App Settings", "Toolbar Image Size", 80);
    WriteRegBool("App Settings", "Form Transitions", false);
    WriteRegBool("App Settings", "Maximized", true);
    WriteRegInteger("App Settings", "Lookup By Name Panel Height", 300);
    WriteRegInteger("App Settings", "Lookup By Name Panel Width", 600);
    WriteRegFloat("Doc Settings", "Margin Top", 0.5);
    WriteRegFloat("Doc Settings", "Margin Right", 0.25);
    WriteRegString("App Settings", "Display Poup Hints", "1");
    s.readDisplaySettings();
    // The reference points into the session, which stays alive for the rest of the test.
    const ViewerSession::DisplaySettings& d = s.display();
    EXPECT_EQ(d.FProgressThreshold, 3);
    EXPECT_EQ(d.FHighlightColor, 255);
    EXPECT_TRUE(d.FLargerFonts);
    EXPECT_FALSE(d.FShowToolbarCaptions);
    EXPECT_FALSE(d.FReflectedToolbar);
    EXPECT_FALSE(d.FAutoSizeToolbar);
    EXPECT_EQ(d.FToolbarImageSize, 80);
    EXPECT_FALSE(d.formTransitions);
    EXPECT_TRUE(d.maximized);
    EXPECT_EQ(d.lookupPanelHeight, 300);
    EXPECT_EQ(d.lookupPanelWidth, 600);
    EXPECT_DOUBLE_EQ(d.FMarginTop, 0.5);
    EXPECT_DOUBLE_EQ(d.FMarginRight, 0.25);
    // The misspelt value of earlier versions goes.
    EXPECT_FALSE(RegValueExists("App Settings", "Display Poup Hints"));
}

TEST(ViewerSessionState, LayoutIsSavedUnderTheNamesItIsReadBackWith) {
    ViewerSession s(quietEnvironment());
    // A normal window saves its frame and the tree panel's width, and writes Maximized as false.
    s.saveWindowLayout(WindowStateKind::Normal, QRect(10, 20, 900, 700), 240);
    const StoredGeometry g = s.storedGeometry();
    EXPECT_EQ(g.left.value_or(-1), 10);
    EXPECT_EQ(g.top.value_or(-1), 20);
    EXPECT_EQ(g.width.value_or(-1), 900);
    EXPECT_EQ(g.height.value_or(-1), 700);
    EXPECT_EQ(g.treePanelWidth.value_or(-1), 240);
    // The default passed here is true, so a false result shows that the value was written.
    EXPECT_FALSE(ReadRegBool("App Settings", "Maximized", true));
    // A maximised save gets an empty rectangle, writes only the flag and keeps the stored frame.
    s.saveWindowLayout(WindowStateKind::Maximized, QRect(), 250);
    EXPECT_TRUE(ReadRegBool("App Settings", "Maximized", false));
    EXPECT_EQ(s.storedGeometry().width.value_or(-1), 900); // a maximised window keeps its normal frame
}

TEST(ViewerSessionState, ValuesTheWindowsShowComeFromTheStore) {
    ViewerSession s(quietEnvironment());
    // readVersion fills program(), which supplies the build date used as the fallback below.
    s.readVersion();
    // No run yet: the build date.
    EXPECT_DOUBLE_EQ(s.lastUpdatePerformed(), s.program().FBuildDate.toDouble());
    // A stored value, here a day count plus half a day, takes over from the build date.
    WriteRegFloat("Update", "Last Update Performed", 45000.5);
    EXPECT_DOUBLE_EQ(s.lastUpdatePerformed(), 45000.5);

    EXPECT_TRUE(s.startupDefaultItem().isEmpty());
    // Opening a source names the startup key: the source name followed by " - Default".
    s.openSource("/data/US/", "U.S. Tessels", 2);
    // The value is written after openSource, so startupDefaultItem reads the store on each call.
    WriteRegString("Startup", "U.S. Tessels - Default", "D10004");
    EXPECT_EQ(s.startupDefaultItem(), "D10004");
}

TEST(ViewerSessionState, RunGuardsAndTheStartItemMoveThroughVerbs) {
    ViewerSession s(quietEnvironment());
    EXPECT_TRUE(s.guards().FFirstActivation);
    s.activated();
    EXPECT_FALSE(s.guards().FFirstActivation);

    // Both flags are set, and endUpdateRun clears both.
    s.setUpdateRunning(true);
    s.beginUpdateRun();
    EXPECT_TRUE(s.guards().updateRunActive);
    s.endUpdateRun(); // the run returned: neither flag stays
    EXPECT_FALSE(s.guards().updateRunActive);
    EXPECT_FALSE(s.guards().FUpdateRunning);

    s.disableInterface();
    EXPECT_TRUE(s.guards().FInterfaceDisabled);
    s.enableInterface();
    EXPECT_FALSE(s.guards().FInterfaceDisabled);
    EXPECT_FALSE(s.guards().FClosing);
    s.beginClose();
    EXPECT_TRUE(s.guards().FClosing);

    // The source id and the item id are kept as a pair and cleared together.
    s.requestStartItem("9", "D10004");
    EXPECT_EQ(s.source().FStartupSourceId, "9");
    EXPECT_EQ(s.source().FStartupItemId, "D10004");
    s.clearStartItem();
    EXPECT_TRUE(s.source().FStartupSourceId.isEmpty());
    EXPECT_TRUE(s.source().FStartupItemId.isEmpty());
}

TEST(ViewerSessionState, PageLoadingAndBusyLastWhileTheirScopes) {
    ViewerSession s(quietEnvironment());
    {
        // PageLoading sets the flag for its scope; end() clears it early, and the destructor that
        // runs later does not set it again.
        ViewerSession::PageLoading loading(s);
        EXPECT_TRUE(s.guards().FPageLoading);
        loading.end(); // the page shows before its handler is done
        EXPECT_FALSE(s.guards().FPageLoading);
    }
    EXPECT_FALSE(s.guards().FPageLoading);
    // Both guards are destroyed while the exception unwinds, which clears both flags.
    try {
        ViewerSession::PageLoading loading(s);
        ViewerSession::MainWindowBusy busy(s);
        EXPECT_TRUE(s.guards().FPageLoading);
        EXPECT_TRUE(s.guards().mainWindowBusy);
        throw std::runtime_error("the load failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(s.guards().FPageLoading);
    EXPECT_FALSE(s.guards().mainWindowBusy);
}

// Each ToolbarClosed adds one to the count and its destructor takes one off; the toolbar opens
// again only at zero.
TEST(ViewerSessionState, ToolbarOpensOnlyWhenItsLastCloserGoes) {
    ViewerSession s(quietEnvironment());
    EXPECT_EQ(s.guards().toolbarClosed, 0);
    try {
        ViewerSession::ToolbarClosed outer(s);
        {
            // A command run from inside another (a wait pumped the events) leaves it closed.
            ViewerSession::ToolbarClosed inner(s);
            EXPECT_EQ(s.guards().toolbarClosed, 2);
        }
        EXPECT_EQ(s.guards().toolbarClosed, 1);
        throw std::runtime_error("the command failed");
    } catch (const std::runtime_error&) {
    }
    // The outer guard's destructor ran during unwinding and brought the count back to 0.
    EXPECT_EQ(s.guards().toolbarClosed, 0);
}
