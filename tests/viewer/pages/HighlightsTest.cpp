// Highlighted items on a headless catalogue tree: marking, clearing, stepping, and the marking
// commands from downloads, saved logs, recent days and new products.
#include "viewer/pages/Highlights.h"

#include "catalog/QueltTree.h"
#include "update/UpdateLogFiles.h"
#include "viewer/search/SearchEngine.h"

#include "Sandbox.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Builds a six-node tree and checks that marking an item colours and bolds it and its ancestors,
// that clearing removes colour and match flags, and how stepping moves between marks. It also
// checks the commands that mark items by download flag, age, version and the newest saved update
// log. Catalogue gives every node an ID and version 3, so only the values a test changes pick
// items out. marked() counts a node as highlighted only when it has both kColor and bold.
constexpr TColor kColor = 128;

// Top > Folder > Sub > {d1, d2}; Top > d3 (absolute indexes 0..5).
struct Catalogue {
    TQueltTree tree;
    TQueltTreeNode *top, *folder, *sub, *d1, *d2, *d3;
    Catalogue() {
        top = tree.AddChild(nullptr, "Top");
        folder = tree.AddChild(top, "Folder");
        sub = tree.AddChild(folder, "Sub");
        d1 = tree.AddChild(sub, "D1");
        d2 = tree.AddChild(sub, "D2");
        d3 = tree.AddChild(top, "D3");
        int id = 0;
        for (TQueltTreeNode* n : {top, folder, sub, d1, d2, d3}) {
            n->Record_ID = QString("ID%1").arg(id++);
            n->Version = 3;
        }
    }
    static bool marked(const TQueltTreeNode* n) {
        return n->GetFont().Color == kColor && (n->GetFont().Styles & TDCFont::fsBold);
    }
};

} // namespace

TEST(HighlightsTest, MarkingClearingAndStepping) {
    Catalogue c;
    // Marking a leaf marks each of its ancestors too, but sets no Search_Match.
    markHighlighted(c.d1, kColor);
    for (TQueltTreeNode* n : {c.d1, c.sub, c.folder, c.top})
        EXPECT_TRUE(Catalogue::marked(n)) << n->Text().toStdString();
    EXPECT_FALSE(Catalogue::marked(c.d3));
    EXPECT_FALSE(c.top->Search_Match);
    ClearHighlights(c.tree);
    // Clearing resets both the font mark and Search_Match on every node.
    for (int i = 0; i < c.tree.GetCount(); ++i) {
        EXPECT_FALSE(Catalogue::marked(c.tree.GetItem(i)));
        EXPECT_FALSE(c.tree.GetItem(i)->Search_Match);
    }

    markHighlighted(c.d1, kColor);
    markHighlighted(c.d2, kColor);
    markHighlighted(c.d3, kColor);
    // Stepping needs the colour to match, so d2 at index 4 no longer counts.
    c.d2->SetFontColor(0xFF); // recoloured: skipped
    struct Step {
        int from;
        bool next;
        int expected;
    } steps[] = {{0, true, 3}, {3, true, 5}, {5, true, -1}, {5, false, 3}, {3, false, -1}, {0, false, -1}};
    for (const Step& s : steps)
        EXPECT_EQ(s.next ? NextHighlighted(c.tree, s.from, kColor) : PreviousHighlighted(c.tree, s.from, kColor),
                  s.expected)
            << s.from << (s.next ? " next" : " previous");
}

TEST(HighlightsTest, CommandsMarkWhatTheyPromise) {
    Catalogue c;
    c.d2->Download = true;
    // The count of marked items is returned, and each marked item also gets Search_Match.
    EXPECT_EQ(HighlightDownloaded(c.tree, kColor), 1);
    EXPECT_TRUE(c.d2->Search_Match);

    const TDateTime today = EncodeDate(2026, 12, 14);
    c.d1->Last_Modified = today - 3;
    c.d2->Last_Modified = today - 10;
    c.d3->Last_Modified = today - 20;
    // With a 7-day window only d1, 3 days old, qualifies. With 14 days, d2 at 10 days joins, and
    // d3 at 20 days stays out.
    EXPECT_EQ(HighlightRecent(c.tree, 7, today, kColor), 1);
    EXPECT_FALSE(c.d2->Search_Match); // cleared first
    EXPECT_EQ(HighlightRecent(c.tree, 14, today, kColor), 2);
    EXPECT_TRUE(c.d2->Search_Match);
    EXPECT_FALSE(c.d3->Search_Match);

    c.d3->Version = 1;
    // Version 1 marks a new product only on items without children, so top is passed over.
    c.top->Version = 1; // a folder is no new product
    EXPECT_EQ(HighlightNewProducts(c.tree, kColor), 1);
    EXPECT_TRUE(c.d3->Search_Match);
    EXPECT_FALSE(c.top->Search_Match);
}

TEST(HighlightsTest, LastUpdateFromTheNewestSavedLog) {
    const QString appData = vxtest::Sandbox::current()->path("appdata/");
    QDir().mkpath(appData);
    Catalogue c;
    markHighlighted(c.d3, kColor);
    // No logs: only the marks go.
    EXPECT_EQ(NewestUpdateLog(appData), "");
    // With no log path the result is -1, and the earlier mark on d3 is still cleared.
    EXPECT_EQ(HighlightFromLogFile(c.tree, NewestUpdateLog(appData), kColor), -1);
    EXPECT_FALSE(c.d3->Search_Match);

    // Written in shuffled order; the newest by date-time sorts first as text ("9..." > "4...").
    auto save = [&](TDateTime start, const QString& id) {
        TQueltTree log;
        TQueltTreeNode* run = log.AddChild(nullptr, "run");
        log.AddChild(run, "item")->Record_ID = id;
        ASSERT_FALSE(SaveUpdateLog(log, appData, start).isEmpty());
    };
    save(45000.25, "id4"); // newest
    save(9999.5, "ID3");   // oldest
    save(44000.75, "id1");
    const QString newest = NewestUpdateLog(appData);
    EXPECT_TRUE(newest.endsWith("45000.25.pbl")) << newest.toStdString();
    EXPECT_EQ(HighlightFromLogFile(c.tree, newest, kColor), 1);
    EXPECT_TRUE(c.tree.GetItem(4)->Search_Match); // "ID4", letter case ignored

    // The menu lists logs newest first by date value: 45000.25 first and 9999.5 last, although
    // "9999.5" would come first in a plain text sort.
    const QList<UpdateLogMenuItem> items = UpdateLogMenuItems(appData);
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0].path.endsWith("45000.25.pbl"));
    EXPECT_TRUE(items[2].path.endsWith("9999.5.pbl"));
}
