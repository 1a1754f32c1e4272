// The data-source switch without a window: the manifest load with its actions cleared, the repair
// of a damaged manifest (deleted with its index, fetched again from a share), the prune with the
// source's highlights, the start-up item and folders, the partial-list rule and the per-source
// start-up values.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "common/RegUtils.h"
#include "update/UpdateSettingNames.h"
#include "viewer/main/SourceSwitch.h"
#include "viewer/main/ViewerSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Adds a node under parent, or at top level when parent is null, captioned "Item " plus the id;
// only a node with a file gets a primary file, named after the id, so add(t, f10, "12", "12.zip",
// false) gives "Item 12" with "12.html" and is not subscribed.
TQueltTreeNode* add(TQueltTree& t, TDCTreeNode* parent, const QString& id, const QString& file = {},
                    bool subscribed = true) {
    TQueltTreeNode* n = t.AddChild(parent, "Item " + id);
    n->Record_ID = id;
    n->Filename = file;
    n->Primary_Filename = file.isEmpty() ? QString() : id + ".html";
    n->Subscribe_To = subscribed;
    return n;
}

// Scans every item by index and returns the first with that record id, or null, which the tests
// read as "pruned".
TQueltTreeNode* byId(TQueltTree& t, const QString& id) {
    for (int i = 0; i < t.GetCount(); ++i)
        if (TQueltTreeNode* n = t.GetItem(i); n && n->Record_ID == id)
            return n;
    return nullptr;
}

// Home "1"; folder "10" with documents "11" and "12" (not subscribed); folder "20" with "21".
void buildCatalogue(TQueltTree& t) {
    // Nodes without a file act as folders.
    add(t, nullptr, "1", "Home.zip");
    TQueltTreeNode* f10 = add(t, nullptr, "10");
    add(t, f10, "11", "11.zip");
    add(t, f10, "12", "12.zip", false);
    TQueltTreeNode* f20 = add(t, nullptr, "20");
    // The "Updated" action lets the tests see whether it is cleared in the tree and whether the
    // saved manifest keeps it.
    add(t, f20, "21", "21.zip")->Action = "Updated";
}

// Records each host callback as a line in the order it is made, so a test can compare the whole
// sequence; search-index requests go to a list of their own.
struct HostLog {
    QStringList steps, indexed;
    SourceSwitchHost host() {
        SourceSwitchHost h;
        h.loading = [this](const QString& name) { steps << "loading " + name; };
        h.notice = [this](const QString& text) { steps << "notice " + text; };
        h.catalogueShown = [this] { steps << "shown"; };
        h.goToItem = [this](const QString& s, const QString& i) { steps << "go " + s + "/" + i; };
        h.select = [this](TDCTreeNode* n) { steps << "select " + AsQuelt(n)->Record_ID; };
        h.createSearchIndex = [this](const QString& name) { indexed << name; };
        return h;
    }
};

class SourceSwitchTest : public ::testing::Test {
protected:
    // Each test gets a sandboxed application-data folder, a data folder with the source folder
    // "U.S. Tessels/" inside it, a saved manifest of the catalogue above, and a small file for
    // every package it names.
    void SetUp() override {
        auto& box = *vxtest::Sandbox::current();
        appData = box.path("appdata/");
        data = box.path("data/");
        folder = data + "U.S. Tessels/";
        QDir().mkpath(folder);
        QDir().mkpath(appData);
        ViewerEnvironment env;
        // Waits return at once; the favourites and highlight-clearing hooks only record their
        // calls.
        env.waiter = [](int, const std::function<bool()>&) {};
        env.loadFavorites = [this](const QString& name) { favorites << name; };
        env.clearSearchHighlights = [this] { ++cleared; };
        session = std::make_unique<ViewerSession>(env);
        // The folders are written to the settings before checkDataAccess so that the session takes
        // them from there.
        WriteRegString("", "Application Data Directory", appData);
        WriteRegString("", "Data Sources Directory", data);
        session->checkDataAccess();
        // Source "3" names its folder with a trailing backslash; opening it resolves to the "U.S.
        // Tessels/" folder made above.
        source = add(session->Catalogs, nullptr, "3", "U.S. Tessels\\");
        TQueltTree t;
        buildCatalogue(t);
        ASSERT_TRUE(t.SaveToFile(folder + "Catalog.man", "1.0"));
        for (const char* f : {"Home.zip", "11.zip", "12.zip", "21.zip"})
            box.writeFile("data/U.S. Tessels/" + QString::fromLatin1(f), "package");
    }

    // A new switch is made on each call, but over the same session and log, so the steps of
    // successive opens pile up unless a test clears them.
    SourceSwitchResult open() {
        SourceSwitch sw(*session);
        return sw.open(*source, log.host());
    }

    QString appData, data, folder;
    std::unique_ptr<ViewerSession> session;
    TQueltTreeNode* source = nullptr;
    HostLog log;
    QStringList favorites;
    int cleared = 0;
};

} // namespace

// Null and a node with an empty id both count as broken, a node without a file as a group, a node
// with a file as a source.
TEST_F(SourceSwitchTest, PicksByTheSelectedNode) {
    TQueltTree list;
    TQueltTreeNode* group = add(list, nullptr, "1");
    TQueltTreeNode* leaf = add(list, group, "2", "Worldwide Tessels\\");
    TQueltTreeNode* broken = add(list, nullptr, "");
    EXPECT_EQ(SourceSwitch::pick(nullptr), SourcePick::Broken);
    EXPECT_EQ(SourceSwitch::pick(broken), SourcePick::Broken);
    EXPECT_EQ(SourceSwitch::pick(group), SourcePick::Group);
    EXPECT_EQ(SourceSwitch::pick(leaf), SourcePick::Source);
    // Trailing backslashes are dropped, even two of them.
    EXPECT_EQ(SourceSwitch::folderName("U.S. Tessels\\\\"), "U.S. Tessels");
}

TEST_F(SourceSwitchTest, LoadsPrunesHighlightsAndSelectsTheStartItem) {
    // The highlight list holds one id per line; "110" is there to show it is not read as "10".
    WriteRegString("Highlighted", "U.S. Tessels", "21\r\n110");
    WriteRegString("Startup", "U.S. Tessels - Default", "21");
    // Only whole ids in the comma list expand: "x10" does not expand "10", while "20" does.
    WriteRegString("Startup", "U.S. Tessels - Expanded", "x10,20");
    const SourceSwitchResult r = open();
    ViewerSession& s = *session;
    EXPECT_TRUE(r.available);
    EXPECT_EQ(r.name, "U.S. Tessels");
    EXPECT_EQ(s.source().FSourceName, "U.S. Tessels");
    EXPECT_EQ(s.source().FSourceNumber, 3);
    EXPECT_EQ(s.source().FSourceDir, folder);
    // The default start item is reached through goToItem with the source number and its id, after
    // the catalogue is shown; nothing is selected directly.
    EXPECT_EQ(log.steps, (QStringList{"loading U.S. Tessels", "shown", "go 3/21"}));
    EXPECT_EQ(log.indexed, QStringList{"U.S. Tessels"});
    EXPECT_EQ(favorites, QStringList{"U.S. Tessels"});
    EXPECT_EQ(cleared, 1);
    // Not subscribed: gone from the tree and, for local data, from the disk.
    EXPECT_TRUE(r.partial);
    // Item "12" was not subscribed: it leaves the tree, and with network data not set its package
    // file is deleted too, while subscribed "11" keeps its file.
    EXPECT_FALSE(byId(s.Tree, "12"));
    EXPECT_FALSE(QFileInfo::exists(folder + "12.zip"));
    EXPECT_TRUE(QFileInfo::exists(folder + "11.zip"));
    // Whole ids only: "110" is not "10".
    EXPECT_TRUE(byId(s.Tree, "21")->Search_Match);
    EXPECT_FALSE(byId(s.Tree, "10")->Search_Match);
    EXPECT_FALSE(byId(s.Tree, "10")->Expanded());
    EXPECT_TRUE(byId(s.Tree, "20")->Expanded());
    // The pending item was for this source: looked for once.
    EXPECT_TRUE(s.source().FStartupItemId.isEmpty());
    // The action was cleared and the manifest saved without it.
    TQueltTree saved;
    ASSERT_TRUE(saved.LoadFromFile(folder + "Catalog.man").ok());
    EXPECT_TRUE(byId(saved, "21")->Action.isEmpty());
}

// Network data is set and a start item is pending for source "2", not for the opened source "3".
TEST_F(SourceSwitchTest, SharedDataKeepsItsFilesAndAPendingItemOfAnotherSource) {
    session->setNetworkData(true);
    session->requestStartItem("2", "77");
    // An index for this source already exists before the open.
    QDir().mkpath(appData + "Search Indexes");
    vxtest::Sandbox::current()->writeFile("appdata/Search Indexes/U.S. Tessels.idx", "index");
    const SourceSwitchResult r = open();
    EXPECT_TRUE(r.partial);
    EXPECT_TRUE(QFileInfo::exists(folder + "12.zip"));
    EXPECT_TRUE(log.indexed.isEmpty());
    // A pending item of another source is passed on as it stands and stays pending afterwards.
    EXPECT_EQ(log.steps.last(), "go 2/77");
    EXPECT_EQ(session->source().FStartupItemId, "77");
    TQueltTree saved;
    ASSERT_TRUE(saved.LoadFromFile(folder + "Catalog.man").ok());
    // With shared data the manifest on disk keeps its action, though the tree in memory has it
    // cleared.
    EXPECT_EQ(byId(saved, "21")->Action, "Updated");
    EXPECT_TRUE(byId(session->Tree, "21")->Action.isEmpty());
}

// With no start-up values, the first node, "1", is selected through the host; a second open with
// an empty host still leaves the first node selected in the tree.
TEST_F(SourceSwitchTest, WithoutStartupValuesTheFirstNodeIsSelected) {
    const SourceSwitchResult r = open();
    EXPECT_EQ(log.steps.last(), "select 1");
    // Nothing selects without a host.
    SourceSwitch sw(*session);
    sw.open(*source, {});
    EXPECT_EQ(session->Tree.GetSelected(), session->Tree.Items().GetFirstNode());
    EXPECT_TRUE(r.available);
}

// A good copy of the manifest is placed on the share first; internet update is switched off and
// the alternate location points at the share, so the repair must take the copy from there.
TEST_F(SourceSwitchTest, DamagedManifestIsReplacedFromTheShareWithItsIndexGone) {
    const QString share = vxtest::Sandbox::current()->path("share/");
    QDir().mkpath(share + "U.S. Tessels");
    ASSERT_TRUE(QFile::copy(folder + "Catalog.man", share + "U.S. Tessels/Catalog.man"));
    WriteRegBool(updatesettings::kSection, updatesettings::kInternetUpdate.name, false);
    WriteRegString(updatesettings::kSection, updatesettings::kAlternateFileLocation.name, share);
    vxtest::Sandbox::current()->writeFile("appdata/Search Indexes/U.S. Tessels.idx", "old");
    vxtest::Sandbox::current()->writeFile("data/U.S. Tessels/Catalog.man", "PK broken");
    const SourceSwitchResult r = open();
    EXPECT_TRUE(r.available);
    ASSERT_EQ(log.steps.size(), 4);
    // The notice is checked word for word as the session words it.
    EXPECT_TRUE(log.steps[1].startsWith("notice The catalog file for \"U.S. Tessels\" was currupt and a new file has "
                                        "be downloaded."));
    EXPECT_FALSE(QFileInfo::exists(appData + "Search Indexes/U.S. Tessels.idx"));
    // The tree is filled from the share's copy of the full catalogue.
    EXPECT_GT(session->Tree.GetCount(), 3);
    // No share to fetch from: the tree stays empty and nothing is shown.
    QFile::remove(share + "U.S. Tessels/Catalog.man");
    vxtest::Sandbox::current()->writeFile("data/U.S. Tessels/Catalog.man", "PK broken");
    log.steps.clear();
    const SourceSwitchResult failed = open();
    EXPECT_FALSE(failed.available);
    EXPECT_EQ(session->Tree.GetCount(), 0);
    EXPECT_EQ(log.steps, QStringList{"loading U.S. Tessels"});
    EXPECT_FALSE(QFileInfo::exists(folder + "Catalog.man"));
    EXPECT_EQ(SourceSwitch::unavailableText(failed.name),
              "A valid catalog file is not available for \"U.S. Tessels\"?");
}

// With shared data a damaged manifest is neither deleted nor replaced; its bytes stay as they
// were.
TEST_F(SourceSwitchTest, SharedDamagedManifestStaysAndNothingIsFetched) {
    session->setNetworkData(true);
    vxtest::Sandbox::current()->writeFile("data/U.S. Tessels/Catalog.man", "PK broken");
    EXPECT_FALSE(open().available);
    EXPECT_EQ(vxtest::readFile(folder + "Catalog.man"), "PK broken");
}

// A folder without a manifest still opens, with an empty tree.
TEST_F(SourceSwitchTest, FolderWithoutManifestOpensEmptyAndABadNameReachesNoFile) {
    QFile::remove(folder + "Catalog.man");
    const SourceSwitchResult empty = open();
    EXPECT_TRUE(empty.available);
    EXPECT_EQ(session->Tree.GetCount(), 0);
    // A folder name of ".." leaves the source unavailable and no source folder set.
    source->Filename = "..\\";
    const SourceSwitchResult bad = open();
    EXPECT_FALSE(bad.available);
    EXPECT_TRUE(session->source().FSourceDir.isEmpty());
}

// A warning needs all four: a partial list, no open menu, a location and the warning switched on;
// the tree colour follows only the partial flag.
TEST_F(SourceSwitchTest, PartialListWarningRule) {
    struct Case {
        const char* name;
        bool partial, menuOpen;
        QString location;
        bool warningOn, warns;
    } cases[] = {
        {"partial, located, on", true, false, "Springfield", true, true},
        {"full list", false, false, "Springfield", true, false},
        {"a menu is open", true, true, "Springfield", true, false},
        {"no location", true, false, "", true, false},
        {"warning switched off", true, false, "Springfield", false, false},
    };
    for (const Case& c : cases) {
        WriteRegString("App Settings", "Location", c.location);
        WriteRegBool("App Settings", "Display Partial Product List Warning", c.warningOn);
        session->setMenuOpen(c.menuOpen);
        SourceSwitchResult r;
        r.partial = c.partial;
        SourceSwitch(*session).finish(r, {});
        EXPECT_EQ(r.warnPartial, c.warns) << c.name;
        EXPECT_EQ(session->Tree.Color(), c.partial ? 0x00EEFFFFu : 0x00FFFFFFu) << c.name;
    }
}

// The highlight key is written on each call: empty when nothing matches, "11" once "11" matches,
// and empty again once keeping highlights is switched off, although "11" still matches.
TEST_F(SourceSwitchTest, HighlightsAreKeptOrEmptiedOnLeaving) {
    open();
    SourceSwitch sw(*session);
    sw.keepHighlights();
    EXPECT_TRUE(ReadRegString("Highlighted", "U.S. Tessels", "").isEmpty());
    byId(session->Tree, "11")->Search_Match = true;
    sw.keepHighlights();
    EXPECT_EQ(ReadRegString("Highlighted", "U.S. Tessels", ""), "11");
    WriteRegBool("App Settings", "Keep Files Highlighted", false);
    sw.keepHighlights();
    // The "x" default would come back if the key were removed, so this proves an empty value was
    // written.
    EXPECT_TRUE(ReadRegString("Highlighted", "U.S. Tessels", "x").isEmpty());
}

// The select mark goes on and off, and clearing it writes an empty default; node "21" is never
// "another" item against itself, while "20" is once "21" is the default.
TEST_F(SourceSwitchTest, StartupValuesOfThePopupMenu) {
    open();
    SourceSwitch sw(*session);
    TQueltTreeNode* f20 = byId(session->Tree, "20");
    TQueltTreeNode* doc = byId(session->Tree, "21");
    EXPECT_FALSE(sw.otherStartupItem(doc));
    sw.setSelectUponOpening(doc, true);
    EXPECT_TRUE(sw.startupMarks(doc).select);
    EXPECT_FALSE(sw.otherStartupItem(doc));
    EXPECT_TRUE(sw.otherStartupItem(f20));
    sw.setSelectUponOpening(doc, false);
    EXPECT_TRUE(ReadRegString("Startup", "U.S. Tessels - Default", "x").isEmpty());
    WriteRegString("Startup", "U.S. Tessels - Expanded", "120,5");
    sw.setExpandUponOpening(f20, true);
    // Expanding appends the id to the list already there: "120,5" becomes "120,5,20", and removal
    // takes only the whole id "20", leaving "120" alone.
    EXPECT_EQ(ReadRegString("Startup", "U.S. Tessels - Expanded", ""), "120,5,20");
    EXPECT_TRUE(sw.startupMarks(f20).expand);
    sw.setExpandUponOpening(f20, false);
    EXPECT_EQ(ReadRegString("Startup", "U.S. Tessels - Expanded", ""), "120,5");
}

// The first pick is allowed while the manifest exists; once it is removed and the data is shared,
// the pick is refused with the unavailable text.
TEST_F(SourceSwitchTest, PickingASourceFetchesAMissingManifestOnlyForLocalData) {
    EXPECT_TRUE(SourceSwitch(*session).mayPick(source, {}).allow);
    QFile::remove(folder + "Catalog.man");
    session->setNetworkData(true);
    const SourceLeave refused = SourceSwitch(*session).mayPick(source, {});
    EXPECT_FALSE(refused.allow);
    EXPECT_EQ(refused.message, "A valid catalog file is not available for \"U.S. Tessels\"?");
    // An index thread that does not stop keeps the selection where it is, without a word.
    SourceSwitchHost busyIndex;
    busyIndex.indexerRunning = [] { return true; };
    const SourceLeave busy = SourceSwitch(*session).mayPick(source, busyIndex);
    EXPECT_FALSE(busy.allow);
    EXPECT_TRUE(busy.message.isEmpty());
}

// Each group after the first becomes a separator; the number is the item's position in the whole
// list, so "Product Photos" is 4, and the caption loses its backslashes.
TEST(SourceMenu, GroupsAreSeparatorsAndTheSelectedSourceIsChecked) {
    TQueltTree list;
    TQueltTreeNode* tessels = add(list, nullptr, "1");
    add(list, tessels, "2", "Worldwide Tessels\\");
    TQueltTreeNode* us = add(list, tessels, "3", "U.S.\\ Tessels\\");
    TQueltTreeNode* photos = add(list, nullptr, "6");
    add(list, photos, "7", "Product Photos\\");
    list.SetSelected(us);
    QStringList lines;
    for (const SourceMenuEntry& e : SourceSwitch::menuEntries(list))
        lines << (e.separator
                      ? QStringLiteral("-")
                      : QString::number(e.index) + ":" + e.caption + (e.checked ? QStringLiteral("*") : QString()));
    EXPECT_EQ(lines, (QStringList{"1:Worldwide Tessels", "2:U.S. Tessels*", "-", "4:Product Photos"}));
}
