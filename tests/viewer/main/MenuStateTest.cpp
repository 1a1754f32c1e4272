// Which buttons and menu items of the main window are on, shown or checked when, without a window.
#include "Sandbox.h"

#include "viewer/main/MenuState.h"

#include <QDir>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

using namespace vx::viewer;

namespace {

// Final enabled flag per caption, kept separately for toolbar buttons and menu items.
struct Effective {
    QMap<QString, bool> buttons, items;
};

// What the window ends with after applying the switches in order.
Effective effective(const InterfaceState& state) {
    Effective e;
    // Switches apply in order, so a later switch naming the same caption overrides an earlier one.
    // A caption named by no switch is absent from the maps, which lets tests tell "left alone"
    // from "turned off".
    for (const CommandSwitch& c : state.switches) {
        for (const QString& b : c.buttons)
            e.buttons[b] = c.enabled;
        for (const QString& i : c.items)
            e.items[i] = c.enabled;
    }
    return e;
}

// Collects the captions whose final flag equals value.
QSet<QString> keysOf(const QMap<QString, bool>& map, bool value) {
    QSet<QString> out;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value() == value)
            out.insert(it.key());
    return out;
}

// The tree panel and lookup are turned off, and updateShown stays empty, so the update commands'
// visibility is left as it was. Every caption that is named ends off.
TEST(MenuState, DisabledInterfaceTurnsEverythingOffAndLeavesUpdateAlone) {
    const InterfaceState s = disabledInterface();
    EXPECT_FALSE(s.treePanelEnabled);
    EXPECT_FALSE(s.lookupShown);
    EXPECT_FALSE(s.updateShown.has_value());
    const Effective e = effective(s);
    EXPECT_TRUE(keysOf(e.buttons, true).isEmpty());
    EXPECT_TRUE(keysOf(e.items, true).isEmpty());
    for (const char* b : {"Data Source", "Print", "PDF", "Search", "Internet Price", "Quick Quote", "Favorites"})
        EXPECT_TRUE(e.buttons.contains(QString::fromLatin1(b))) << b;
    for (const char* i : {"&Copy", "Search...", "Save &As PDF...", "&Print", "Last 10 Update Log Files"})
        EXPECT_TRUE(e.items.contains(QString::fromLatin1(i))) << i;
    // The update commands stay usable: an update run is what mends a broken catalogue.
    EXPECT_FALSE(e.buttons.contains("Update"));
    EXPECT_FALSE(e.items.contains("Check for Updates"));
}

// Each case checks one caption's final flag, for a local or a non-local data source. The tree
// panel and updateShown follow local, while lookup is shown either way.
TEST(MenuState, EnabledInterfaceFollowsWhereTheDataLies) {
    struct Case {
        bool local;
        const char* caption;
        bool button; // a button, else a menu item
        bool on;
    };
    const Case cases[] = {
        {true, "Data Source", true, true},
        {false, "Data Source", true, false},
        {true, "Update", true, true},
        {false, "Update", true, false},
        {true, "Favorites", true, true},
        {false, "Favorites", true, false},
        {false, "Check for Updates", false, false},
        {true, "Check for Updates", false, true},
        // Items that need no local folder come back either way, even where a button of the same
        // caption follows the folder.
        {false, "Data Source", false, true},
        {false, "Quick Quote", true, true},
        {false, "Search...", false, true},
        {false, "Last 10 Update Log Files", false, true},
    };
    for (const Case& c : cases) {
        const InterfaceState s = enabledInterface(c.local);
        const Effective e = effective(s);
        const auto& map = c.button ? e.buttons : e.items;
        ASSERT_TRUE(map.contains(QString::fromLatin1(c.caption))) << c.caption;
        EXPECT_EQ(map.value(QString::fromLatin1(c.caption)), c.on) << c.caption << " local " << c.local;
        EXPECT_EQ(s.treePanelEnabled, c.local);
        EXPECT_TRUE(s.lookupShown);
        ASSERT_TRUE(s.updateShown.has_value());
        EXPECT_EQ(*s.updateShown, c.local);
    }
}

// The difference holds captions the disabled state turns off that the enabled state leaves off or
// does not name, that is, the ones enabling does not give back.
TEST(MenuState, EnablingGivesBackAllButWhatFollowsThePageOrThePrices) {
    const Effective off = effective(disabledInterface());
    const Effective on = effective(enabledInterface(true));
    // Printing, PDF, full screen and Find follow the page shown; the price commands the prices.
    const QSet<QString> buttonsLeftOff = keysOf(off.buttons, false) - keysOf(on.buttons, true);
    EXPECT_EQ(buttonsLeftOff, (QSet<QString>{"Print", "PDF", "Find Text", "Internet Price", "Full Screen"}));
    const QSet<QString> itemsLeftOff = keysOf(off.items, false) - keysOf(on.items, true);
    EXPECT_EQ(itemsLeftOff, (QSet<QString>{"Save &As PDF...", "Save Image as...", "Printer Setup...",
                                           "Print Preview...", "&Print", "Print", "Full Screen", "Internet Price"}));
}

// A source counts as local only when it is not on the network, its folder is set, and that folder
// exists. updateCommandsShown returns the inverse of its argument.
TEST(MenuState, LocalDataSourcesNeedTheirOwnExistingFolder) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString folder = box.path("data/");
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        bool network;
        QString folder;
        bool local;
    };
    const Case cases[] = {
        {"an existing folder of ours", false, folder, true},
        {"on the network", true, folder, false},
        {"no folder set", false, QString(), false},
        {"a folder that is gone", false, box.root() + "/gone/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localDataSources(c.network, c.folder), c.local) << c.what;
    EXPECT_TRUE(updateCommandsShown(false));
    EXPECT_FALSE(updateCommandsShown(true));
}

// Of these argument pairs, searchButtonEnabled and internetPriceEnabled are true only for (true,
// false). treePanelEnabled is true only for (false, false), and searchButtonChecked only for
// (true, true).
TEST(MenuState, SmallRulesOfTheRunAndTheSearchPage) {
    EXPECT_TRUE(searchButtonEnabled(true, false));
    EXPECT_FALSE(searchButtonEnabled(true, true)); // a run's end does not turn it on under a disabled interface
    EXPECT_FALSE(searchButtonEnabled(false, false));
    EXPECT_TRUE(treePanelEnabled(false, false));
    EXPECT_FALSE(treePanelEnabled(true, false));
    EXPECT_FALSE(treePanelEnabled(false, true));
    EXPECT_TRUE(searchButtonChecked(true, true));
    EXPECT_FALSE(searchButtonChecked(true, false));
    EXPECT_FALSE(searchButtonChecked(false, true));
    EXPECT_TRUE(internetPriceEnabled(true, false));
    EXPECT_FALSE(internetPriceEnabled(true, true));
    EXPECT_FALSE(internetPriceEnabled(false, false));
}

} // namespace
