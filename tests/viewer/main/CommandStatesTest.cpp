// Which buttons and menu items of the main window are on, shown or checked when, without a window.
#include "Sandbox.h"

#include "viewer/main/CommandStates.h"
#include "viewer/main/WindowMenuBook.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace vx::viewer;

namespace {

// A window with a document page open, prices, history and a local data folder.
ViewerState working() {
    // Every case that changes one field starts from this set, so its expected state differs from
    // the working window by that field alone; the four page flags are set together by one chained
    // assignment.
    ViewerState s;
    s.localData = true;
    s.hasPrices = true;
    s.historyEnabled = true;
    s.print = s.pdf = s.findButton = s.findItem = true;
    s.saveImageShown = s.saveImageEnabled = true;
    return s;
}

// The captions users see and the commands behind them. A button and an item of one caption may
// be two commands; the PDF button and "Save &As PDF..." are one, as are both "Full Screen"s.
const std::pair<const char*, CommandId> kButtonCaptions[] = {
    {"Data Source", CommandId::DataSourceButton},
    {"Update", CommandId::UpdateButton},
    {"History", CommandId::HistoryButton},
    {"Print", CommandId::PrintButton},
    {"PDF", CommandId::SaveAsPdf},
    {"Search", CommandId::SearchButton},
    {"Zoom", CommandId::ZoomButton},
    {"Find Text", CommandId::FindTextButton},
    {"Internet Price", CommandId::InternetPriceButton},
    {"Quick Quote", CommandId::QuickQuoteButton},
    {"Full Screen", CommandId::FullScreen},
    {"Favorites", CommandId::FavoritesButton},
};
// "Data Source" appears in both tables with different commands (DataSourceButton, DataSourceMenu),
// and "Print" and "&Print" are two different items, so a caption alone names no command; the
// buttons and items maps keep the two kinds apart.
const std::pair<const char*, CommandId> kItemCaptions[] = {
    {"Data Source", CommandId::DataSourceMenu},
    {"&Copy", CommandId::Copy},
    {"Copy HTML Text", CommandId::CopyHtml},
    {"&Find...", CommandId::Find},
    {"Search...", CommandId::Search},
    {"Completely Collapse the Tree", CommandId::CollapseTree},
    {"Completely Expand the Tree", CommandId::ExpandTree},
    {"Select Previous Highlighted Item", CommandId::SelectPreviousHighlighted},
    {"Select Next Highlighted Item", CommandId::SelectNextHighlighted},
    {"Highlight Last Update Items", CommandId::HighlightLastUpdate},
    {"Clear Highlighted Items", CommandId::ClearHighlighted},
    {"Zoom", CommandId::Zoom},
    {"Favorites", CommandId::Favorites},
    {"Full Screen", CommandId::FullScreen},
    {"Internet Price", CommandId::InternetPrice},
    {"Quick Quote", CommandId::QuickQuote},
    {"Check for Updates", CommandId::CheckForUpdates},
    {"Last 10 Update Log Files", CommandId::UpdateLogs},
    {"Update Settings...", CommandId::UpdateSettings},
    {"Preferences...", CommandId::Preferences},
    {"Rebuild Search Index...", CommandId::RebuildSearchIndex},
    {"Utilities", CommandId::Utilities},
    {"Save &As PDF...", CommandId::SaveAsPdf},
    {"Save Image as...", CommandId::SaveImage},
    {"Printer Setup...", CommandId::PrinterSetup},
    {"Print Preview...", CommandId::PrintPreview},
    {"&Print", CommandId::Print},
    {"Print", CommandId::PrintMenuPrint},
    {"Open the Current Tessel in a Popout Window", CommandId::Popout},
    {"Return to Normal View", CommandId::ReturnToNormalView},
};

// Buttons come first, then items, giving every caption-command pair once; a command reached by two
// captions (SaveAsPdf, FullScreen) appears twice.
std::vector<std::pair<const char*, CommandId>> allCaptions() {
    std::vector<std::pair<const char*, CommandId>> all(std::begin(kButtonCaptions), std::end(kButtonCaptions));
    all.insert(all.end(), std::begin(kItemCaptions), std::end(kItemCaptions));
    return all;
}

// The states by the captions that show them.
struct Captioned : CommandStates {
    // Keyed by caption, one map per kind, because one caption can name a button and an item with
    // different states, as "Data Source" does when data is not local.
    QHash<QString, CommandState> buttons, items;
};

Captioned computed(const ViewerState& state) {
    Captioned out;
    // The computed states are assigned into the base part, so out still answers lookups by id and
    // the uncaptioned fields such as treePanel and lookupPanel.
    static_cast<CommandStates&>(out) = compute(state);
    // Only commands for which compute gave a state get into the map, so a caption without one is
    // missing rather than holding a default; the tests assert contains to catch that.
    for (const auto& [caption, id] : kButtonCaptions)
        if (out[id])
            out.buttons.insert(QLatin1String(caption), *out[id]);
    for (const auto& [caption, id] : kItemCaptions)
        if (out[id])
            out.items.insert(QLatin1String(caption), *out[id]);
    return out;
}

// Returns the captions whose enabled flag equals on, so on=false gives the disabled set;
// visibility and checked are ignored here.
QSet<QString> onOf(const QHash<QString, CommandState>& commands, bool on = true) {
    QSet<QString> out;
    for (auto it = commands.begin(); it != commands.end(); ++it)
        if (it->enabled == on)
            out.insert(it.key());
    return out;
}

// DisableInterface, then EnableInterface as the window writes them.
ViewerState disabled(ViewerState s) {
    // Clears the page flags and withdraws printer setup but keeps saveImageShown, so "Save Image
    // as..." stays shown while turned off.
    s.interfaceDisabled = true;
    s.print = s.pdf = s.findButton = s.findItem = false;
    s.saveImageEnabled = false;
    s.printerSetupWithdrawn = true;
    return s;
}

// Sets back only the interface, data location, history, Find item and prices; print, pdf,
// findButton, saveImageEnabled and printerSetupWithdrawn stay as disabled() left them, which is
// what the leftOff test measures.
ViewerState enabled(ViewerState s, bool local, bool prices) {
    s.interfaceDisabled = false;
    s.localData = local;
    s.historyEnabled = true;
    s.findItem = true;
    s.hasPrices = prices;
    return s;
}

TEST(CommandStates, DisabledInterfaceTurnsEverythingOffAndLeavesUpdateAlone) {
    const Captioned c = computed(disabled(working()));
    // The set comparison is exact, so any second enabled button fails here, not just a missing
    // Update.
    EXPECT_EQ(onOf(c.buttons), QSet<QString>{"Update"});
    for (const char* b : {"Data Source", "Print", "PDF", "Search", "Internet Price", "Quick Quote", "Favorites",
                          "History", "Zoom", "Find Text", "Full Screen"})
        EXPECT_FALSE(c.buttons.value(QLatin1String(b)).enabled) << b;
    // "Check for Updates" is left out of this list because it is expected on.
    for (const char* i :
         {"&Copy", "Search...", "Save &As PDF...", "&Print", "Print", "Print Preview...", "Last 10 Update Log Files",
          "Printer Setup...", "Save Image as...", "Data Source", "Copy HTML Text", "Zoom", "Favorites", "Full Screen",
          "&Find...", "Internet Price", "Quick Quote", "Completely Collapse the Tree", "Clear Highlighted Items"})
        EXPECT_FALSE(c.items.value(QLatin1String(i)).enabled) << i;
    // The update commands stay usable: an update run is what mends a broken catalogue.
    EXPECT_TRUE(c.buttons.value("Update").enabled);
    EXPECT_TRUE(c.items.value("Check for Updates").enabled);
    // The panels have no caption and are read from the CommandStates part of the result.
    EXPECT_FALSE(c.treePanel.enabled);
    EXPECT_FALSE(c.lookupPanel.visible);
}

TEST(CommandStates, EnabledInterfaceFollowsWhereTheDataLies) {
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
        {true, "History", true, true},
        {false, "History", true, false},
        {true, "Search", true, true},
        {false, "Search", true, false},
        {false, "Check for Updates", false, false},
        {true, "Check for Updates", false, true},
        // Items that need no local folder come back either way, even where a button of the same
        // caption follows the folder.
        {false, "Data Source", false, true},
        {false, "Quick Quote", true, true},
        {false, "Zoom", true, true},
        {false, "Search...", false, true},
        {false, "&Find...", false, true},
        {false, "Last 10 Update Log Files", false, true},
    };
    for (const Case& c : cases) {
        // Each case goes through disable and then enable with prices on, so only the data location
        // varies between cases.
        const Captioned s = computed(enabled(disabled(working()), c.local, true));
        const auto& map = c.button ? s.buttons : s.items;
        ASSERT_TRUE(map.contains(QString::fromLatin1(c.caption))) << c.caption;
        EXPECT_EQ(map.value(QString::fromLatin1(c.caption)).enabled, c.on) << c.caption << " local " << c.local;
        // These checks do not depend on the case's caption and run again for each case; with local
        // data off the Update button, the Check for Updates item, the update divider and its
        // separator are all hidden together.
        EXPECT_EQ(s.treePanel.enabled, c.local);
        EXPECT_TRUE(s.lookupPanel.visible);
        EXPECT_EQ(s.buttons.value("Update").visible, c.local);
        EXPECT_EQ(s.items.value("Check for Updates").visible, c.local);
        EXPECT_EQ(s.updateDivider.visible, c.local);
        EXPECT_EQ(s.checkForUpdatesSeparator.visible, c.local);
    }
}

TEST(CommandStates, EnablingGivesBackAllButWhatFollowsThePageOrThePrices) {
    const ViewerState off = disabled(working());
    const Captioned on = computed(working());
    const Captioned before = computed(off);
    const Captioned after = computed(enabled(off, true, false));
    // Printing, PDF, full screen and Find Text follow the page shown; the price commands the prices.
    const auto leftOff = [](const QHash<QString, CommandState>& was, const QHash<QString, CommandState>& disabled,
                            const QHash<QString, CommandState>& back) {
        // Captions on in the working window and off after disabling, minus those on again after
        // enabling: what enabling does not give back. "Print" is on, is turned off because
        // disabled() clears print, and stays off because enabled() never sets it, so it is in the
        // set; "Update" is on in the disabled window, so it is not.
        return (onOf(was) & onOf(disabled, false)) - onOf(back);
    };
    EXPECT_EQ(leftOff(on.buttons, before.buttons, after.buttons),
              (QSet<QString>{"Print", "PDF", "Find Text", "Internet Price", "Full Screen"}));
    EXPECT_EQ(leftOff(on.items, before.items, after.items),
              (QSet<QString>{"Save &As PDF...", "Save Image as...", "Printer Setup...", "Print Preview...", "&Print",
                             "Print", "Full Screen", "Internet Price"}));
    // With prices loaded they come back too.
    EXPECT_TRUE(computed(enabled(off, true, true)).buttons.value("Internet Price").enabled);
}

// Each case starts from a fresh ViewerState, not working(): on the network the Update button is
// hidden yet still enabled while the item is hidden and off; a missing folder leaves both shown
// but off.
TEST(CommandStates, NetworkDataAndAMissingFolderTakeTheUpdateCommands) {
    struct Case {
        const char* what;
        bool network, missing;
        bool shown, buttonOn, itemOn;
    } cases[] = {
        {"our own folder", false, false, true, true, true},
        {"on the network (the button hides)", true, false, false, true, false},
        {"no data-sources folder", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        ViewerState s;
        s.networkData = c.network;
        s.dataSourcesDirMissing = c.missing;
        const Captioned out = computed(s);
        EXPECT_EQ(out.buttons.value("Update").visible, c.shown) << c.what;
        EXPECT_EQ(out.items.value("Check for Updates").visible, c.shown) << c.what;
        EXPECT_EQ(out.checkForUpdatesSeparator.visible, c.shown) << c.what;
        EXPECT_EQ(out.buttons.value("Update").enabled, c.buttonOn) << c.what;
        EXPECT_EQ(out.items.value("Check for Updates").enabled, c.itemOn) << c.what;
    }
}

TEST(CommandStates, RunsPagesAndWindowsMoveTheirCommands) {
    struct Case {
        const char* what;
        void (*change)(ViewerState&);
        const char* caption;
        bool button;
        bool enabled, visible;
        // An empty checked expects the computed state to carry no checked value at all; false
        // expects an unchecked toggle.
        std::optional<bool> checked;
    };
    // Each case starts from working() and changes one thing; "no zoom elsewhere" changes nothing
    // and expects Zoom enabled but hidden, since Zoom shows only on the photo page.
    const Case cases[] = {
        {"a run holds the search", [](ViewerState& s) { s.searchHeldByRun = true; }, "Search", true, false, true,
         false},
        {"a run holds the search item",
         [](ViewerState& s) { s.searchHeldByRun = true; },
         "Search...",
         false,
         false,
         true,
         {}},
        {"a run holds its settings",
         [](ViewerState& s) { s.updateRunning = true; },
         "Preferences...",
         false,
         false,
         true,
         {}},
        {"a run holds the utilities",
         [](ViewerState& s) { s.updateRunning = true; },
         "Utilities",
         false,
         false,
         true,
         {}},
        {"a run's end under a disabled interface", [](ViewerState& s) { s.interfaceDisabled = true; }, "Search", true,
         false, true, false},
        {"the search page shows", [](ViewerState& s) { s.searchPageShown = true; }, "Search", true, true, true, true},
        {"no zoom over the search page",
         [](ViewerState& s) {
             // With both flags the photo page keeps Zoom shown, but the search page over it turns
             // Zoom off.
             s.photoPage = true;
             s.searchPageShown = true;
         },
         "Zoom",
         true,
         false,
         true,
         {}},
        {"the photo page shows zoom", [](ViewerState& s) { s.photoPage = true; }, "Zoom", true, true, true, {}},
        {"no zoom elsewhere", [](ViewerState&) {}, "Zoom", true, true, false, {}},
        {"the changes tab has no PDF",
         [](ViewerState& s) { s.pdf = false; },
         "Save &As PDF...",
         false,
         false,
         true,
         {}},
        {"prints on", [](ViewerState&) {}, "Print Preview...", false, true, true, {}},
        {"a pop-out's find bar", [](ViewerState& s) { s.findBarShown = true; }, "Find Text", true, true, true, true},
        {"the price window", [](ViewerState& s) { s.priceWindowOpen = true; }, "Internet Price", true, true, true,
         true},
        {"prices rebuilding", [](ViewerState& s) { s.hasPrices = false; }, "Internet Price", false, false, true, {}},
        {"favourites open", [](ViewerState& s) { s.favoritesOpen = true; }, "Favorites", true, true, true, true},
        {"no history yet", [](ViewerState& s) { s.historyEnabled = false; }, "History", true, false, true, {}},
        {"copy HTML with a selection",
         [](ViewerState& s) { s.copyHtmlShown = true; },
         "Copy HTML Text",
         false,
         true,
         true,
         {}},
        {"copy HTML without one", [](ViewerState&) {}, "Copy HTML Text", false, true, false, {}},
        {"a folder page has no image to save",
         [](ViewerState& s) { s.saveImageShown = s.saveImageEnabled = false; },
         "Save Image as...",
         false,
         false,
         false,
         {}},
        {"a pop-out needs a document",
         [](ViewerState& s) { s.popoutAllowed = false; },
         "Open the Current Tessel in a Popout Window",
         false,
         false,
         true,
         {}},
        {"full screen's way back",
         [](ViewerState& s) { s.fullScreen = true; },
         "Return to Normal View",
         false,
         true,
         true,
         {}},
        {"normal view hides it", [](ViewerState&) {}, "Return to Normal View", false, false, false, {}},
    };
    for (const Case& c : cases) {
        ViewerState s = working();
        // change edits the copy in place before compute sees it.
        c.change(s);
        const Captioned out = computed(s);
        const auto& map = c.button ? out.buttons : out.items;
        // ASSERT_TRUE returns from the whole test, so a missing caption stops the cases after it
        // as well.
        ASSERT_TRUE(map.contains(QString::fromLatin1(c.caption))) << c.what;
        const CommandState got = map.value(QString::fromLatin1(c.caption));
        EXPECT_EQ(got.enabled, c.enabled) << c.what;
        EXPECT_EQ(got.visible, c.visible) << c.what;
        EXPECT_EQ(got.checked, c.checked) << c.what;
    }
    // Ties the item caption in kItemCaptions to kPopoutCommandCaption, so the table and the
    // constant cannot drift apart.
    EXPECT_EQ(kPopoutCommandCaption, "Open the Current Tessel in a Popout Window");
}

// The flags pile up rather than reset: mainWindowBusy, for one, is checked with switchingSource
// and updateRunning still set.
TEST(CommandStates, CommandsWithoutACaption) {
    ViewerState s = working();
    EXPECT_FALSE(computed(s).zoomChoices.enabled); // the zoom keys work only on the photo page
    s.photoPage = true;
    EXPECT_TRUE(computed(s).zoomChoices.enabled);
    s.switchingSource = true;
    EXPECT_FALSE(computed(s).currentSource.enabled);
    s.updateRunning = true;
    EXPECT_FALSE(computed(s).partialList.enabled);
    s.mainWindowBusy = true;
    EXPECT_FALSE(computed(s).treePanel.enabled);
    s.fullScreen = true;
    // Full screen hides both menu rows; windowMenuShown then brings back only the window menu.
    EXPECT_FALSE(computed(s).mainMenus.visible);
    EXPECT_FALSE(computed(s).windowMenu.visible);
    s.windowMenuShown = true; // a pop-out opened in full screen
    EXPECT_TRUE(computed(s).windowMenu.visible);
    EXPECT_FALSE(computed(s).mainMenus.visible);
    // Turning off expandUponOpeningEnabled turns the command off, and selectUponOpening comes out
    // as the checked value of its own command.
    s.expandUponOpeningEnabled = false;
    s.selectUponOpening = true;
    EXPECT_FALSE(computed(s).expandUponOpening.enabled);
    EXPECT_EQ(computed(s).selectUponOpening.checked, true);
    s.goToSelectUponOpeningShown = true;
    EXPECT_TRUE(computed(s).goToSelectUponOpening.visible);
}

// The sandbox folder is made so the first case finds a folder that exists; the "gone" path is
// never created.
TEST(CommandStates, LocalDataSourcesNeedTheirOwnExistingFolder) {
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
    // Only a non-network, set and existing folder counts as local.
    for (const Case& c : cases)
        EXPECT_EQ(localDataSources(c.network, c.folder), c.local) << c.what;
    // The search button is checked only when both arguments are true.
    EXPECT_TRUE(searchButtonChecked(true, true));
    EXPECT_FALSE(searchButtonChecked(true, false));
    EXPECT_FALSE(searchButtonChecked(false, true));
}

// Every caption of the window has its command, and every command its state, keyed by the command
// alone: two captions of one command switch together.
TEST(CommandStates, EveryCaptionHasItsCommand) {
    // Three states: working, disabled, and enabled again without local data or prices; every
    // caption must have a state in each.
    const ViewerState states[] = {working(), disabled(working()), enabled(disabled(working()), false, false)};
    for (const ViewerState& state : states) {
        // Indexing CommandStates by id gives an optional, empty when the command keeps its own
        // state.
        const CommandStates c = compute(state);
        for (const auto& [caption, id] : allCaptions())
            EXPECT_TRUE(c[id].has_value()) << caption;
        // The print menu's items follow the page as the File menu's do.
        EXPECT_EQ(c[CommandId::PrintMenuPreview]->enabled, c[CommandId::PrintPreview]->enabled);
        EXPECT_EQ(c[CommandId::PrintMenuPrint]->enabled, c[CommandId::Print]->enabled);
        // Commands that keep their own state.
        for (const CommandId id :
             {CommandId::HelpButton, CommandId::RunDiagnostics, CommandId::WhatsNew, CommandId::About})
            EXPECT_FALSE(c[id].has_value()) << int(id);
    }
    // 12 button captions plus 30 item captions give 42 entries; with exactly two shared commands
    // that is 40 distinct ids, so a third shared id, or a lost one, fails the count.
    QSet<int> ids;
    for (const auto& [caption, id] : allCaptions())
        ids.insert(int(id));
    // Two captions, one command: PDF and "Save &As PDF...", the button and the item "Full Screen".
    EXPECT_EQ(ids.size(), std::size(kButtonCaptions) + std::size(kItemCaptions) - 2);

    // While a run shows, "Check for Updates" reads "View Update Status..." and keeps its state.
    ViewerState run = working();
    // With the run shown no state is given for CheckForUpdates; once it is not shown, network data
    // hides the item as in the network case above.
    run.updateRunning = run.updateRunShown = true;
    run.networkData = true;
    EXPECT_FALSE(compute(run)[CommandId::CheckForUpdates].has_value());
    run.updateRunShown = false;
    EXPECT_FALSE(compute(run)[CommandId::CheckForUpdates]->visible);
}

} // namespace
