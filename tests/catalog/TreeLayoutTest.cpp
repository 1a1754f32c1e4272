// Row heights, button boxes, image lists, geometry and hit testing of the tree view.
#include "TreeViewFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vx;
using vxtest::EventLog;
using vxtest::Fixture;
using vxtest::LayoutHost;
using vxtest::nameOf;

TEST(TreeLayout, RowHeightsAndButtonBoxes) {
    Fixture f;
    // 13-pixel line: text 14, row 18.
    EXPECT_EQ(f.tree.NodeRowHeight(f.A), 18);
    EXPECT_EQ(f.tree.NodeTextWidth(f.a1), 16); // 12 + 2, even, + 2
    struct Case {
        int row, column, box;
    };
    // The rule gives 9 for 18-pixel rows in a 19-pixel column.
    for (const Case& c : std::vector<Case>{
             {18, 19, 9}, {16, 19, 9}, {13, 19, 7}, {8, 19, 5}, {4, 19, 3}, {18, 10, 5}, {18, 14, 7}, {18, 6, 3}})
        EXPECT_EQ(TDCCustomTreeView::ButtonBoxSize(c.row, c.column), c.box) << c.row << "x" << c.column;

    TImageList images16(16, 16), images21(16, 21);
    f.tree.SetImages(&images16);
    f.B->SetText("B2"); // drops the cached height
    EXPECT_EQ(f.tree.NodeRowHeight(f.B), 18);
    f.tree.SetImages(&images21);
    f.B->SetText("B3");
    EXPECT_EQ(f.tree.NodeRowHeight(f.B), 22);
    f.tree.SetImages(nullptr);

    // Multi-line texts: one line height per line, word wrap at the client width.
    f.tree.MultiLineNodes = true;
    f.B->SetText("one\r\ntwo\nthree");
    EXPECT_EQ(f.tree.NodeTextHeight(f.B), 39);
    f.tree.WordWrap = true;
    f.host.clientWidth = 19 + 4 + 6 * 10;
    f.B->SetText("aaaa bbbb cccc dddddddddddddd");
    EXPECT_EQ(f.tree.NodeLines(f.B), (QStringList{"aaaa bbbb", "cccc", "dddddddddd", "dddd"}));
}

// The horizontal extent is the widest shown row: it follows expansion, texts and the indent, and
// on a word-wrapped tree the client width the labels wrap at.
TEST(TreeLayout, WidestRowFollowsRowsTextsIndentAndWrapWidth) {
    Fixture f;
    // Label left: (level + 1) x Indent; label width: 6 per character + 2, even, + 2.
    EXPECT_EQ(f.tree.WidestRow(), 38 + 16); // a1
    f.c1->SetText("c1 longer");
    EXPECT_EQ(f.tree.WidestRow(), 38 + 16); // c1 is not shown
    f.C->Expand(false);
    EXPECT_EQ(f.tree.WidestRow(), 38 + 58);
    f.C->Collapse(false);
    EXPECT_EQ(f.tree.WidestRow(), 38 + 16);
    f.a2->SetText("a2 much longer text");
    EXPECT_EQ(f.tree.WidestRow(), 38 + 118);
    f.tree.SetIndent(10);
    EXPECT_EQ(f.tree.WidestRow(), 20 + 118);

    f.tree.MultiLineNodes = true;
    f.tree.WordWrap = true;
    EXPECT_EQ(f.tree.WidestRow(), 20 + 118); // fits in 200 pixels
    f.host.clientWidth = 20 + 4 + 60;        // "a2 much" / "longer" / "text"
    EXPECT_EQ(f.tree.WidestRow(), 20 + 46);
}

// Until a row is shown its width is guessed from the font's average character width; shown, it is
// measured, and the range grows so that the end of its label can be scrolled to.
TEST(TreeLayout, WidestRowGuessesUnshownRowsAndGrowsOnceShown) {
    // "W" is twice as wide as the average character.
    class WideW : public vxtest::FixedMetrics {
    public:
        int TextWidth(const TDCFont&, const QString& text) const override {
            return 6 * int(text.size()) + 6 * int(text.count(u'W'));
        }
        int AverageCharWidth(const TDCFont&) const override { return 6; }
    };
    Fixture f;
    WideW metrics;
    f.tree.SetMetrics(&metrics);
    f.host.clientWidth = 40;
    f.host.clientHeight = 18;        // one row shown
    f.B->SetText("WWWWWWWWWW");      // 60 guessed, 120 measured
    f.a2->SetText("aaaaaaaaaaaaaa"); // 84 either way
    // Label left: 19 for top-level rows, 38 for children; width + 2, even, + 2.
    EXPECT_EQ(f.tree.WidestRow(), 38 + 88);
    EXPECT_EQ(f.tree.RowGeometry(f.B, 0).label.width(), 124); // B shown
    EXPECT_EQ(f.tree.WidestRow(), 19 + 124);
    f.tree.SetHorzOffset(1000);
    EXPECT_EQ(f.tree.HorzOffset(), 19 + 124 - 40);
    EXPECT_EQ(f.tree.RowGeometry(f.B, 0).label.right() + 1, 40); // its end in view
    // A text that changes is measured again and may narrow the range.
    f.B->SetText("B");
    EXPECT_EQ(f.tree.WidestRow(), 38 + 88);
    // Rows with texts on several lines are measured, as before.
    f.tree.MultiLineNodes = true;
    f.D->SetText("WWWWWWWWWWWWWWWW");
    EXPECT_EQ(f.tree.WidestRow(), 19 + 196);
}

TEST(TreeLayout, TreeFollowsItsImageListsAndDropsFreedOnes) {
    Fixture f;
    auto images = std::make_unique<TImageList>(16, 16);
    auto states = std::make_unique<TImageList>(12, 12);
    f.tree.SetImages(images.get());
    f.tree.SetStateImages(states.get());
    EXPECT_EQ(f.tree.NodeRowHeight(f.B), 18);
    EXPECT_EQ(f.tree.RowGeometry(f.B, 0).state.width(), 0);

    // New sizes and images re-measure the rows without touching the nodes.
    images->SetSize(16, 21);
    EXPECT_EQ(f.tree.NodeRowHeight(f.B), 22);
    f.B->SetStateIndex(0);
    states->Add(QImage(12, 12, QImage::Format_ARGB32));
    EXPECT_EQ(f.tree.RowGeometry(f.B, 0).state.width(), 12);

    // Freed lists are dropped: nothing is measured or drawn from them afterwards.
    states.reset();
    EXPECT_EQ(f.tree.StateImages(), nullptr);
    EXPECT_EQ(f.tree.RowGeometry(f.B, 0).state.width(), 0);
    images.reset();
    EXPECT_EQ(f.tree.Images(), nullptr);
    EXPECT_EQ(f.tree.NodeRowHeight(f.B), 18);
    EXPECT_FALSE(f.tree.Paint(QRect(0, 0, 200, 100)).empty());

    // A list outliving the tree is not told about it afterwards.
    TImageList shared(16, 16);
    {
        TDCTree other;
        other.SetImages(&shared);
        other.SetStateImages(&shared);
    }
    shared.Add(QImage(16, 16, QImage::Format_ARGB32));
    TImageList copy(shared); // a copy has the images but not the users
    EXPECT_EQ(copy.Count(), 1);
}

TEST(TreeLayout, GeometryWithoutRootAndWithChecks) {
    Fixture f;
    f.tree.ShowRoot = false;
    TDCRowGeometry g = f.tree.RowGeometry(f.A, 0);
    EXPECT_EQ(g.button.width(), 0);
    EXPECT_EQ(g.label.left(), 0);
    const std::vector<TDCPaintStep> steps = f.tree.Paint(QRect(0, 0, 200, 18));
    for (const TDCPaintStep& s : steps)
        EXPECT_FALSE(s.kind == TDCPaintStep::ButtonBox || s.kind == TDCPaintStep::DottedLine)
            << "row A has no button or lines";
    f.tree.ShowRoot = true;
    f.tree.SetCheckBoxesType(ctCustom);
    f.a1->SetNodeType(ntCheckBox);
    g = f.tree.RowGeometry(f.a1, 18);
    EXPECT_EQ(g.check, QRect(38, 18, 17, 18));
    EXPECT_EQ(g.checkBox, QRect(40, 20, 13, 13));
    EXPECT_EQ(g.label.left(), 55);
    f.tree.SetHorzOffset(0);
}

TEST(TreeLayout, HitTestFlags) {
    Fixture f;
    f.tree.SetCheckBoxesType(ctCustom);
    f.a1->SetNodeType(ntCheckBox);
    struct Case {
        int x, y;
        THitTests flags;
        const char* node;
    };
    // Rows: A 0-17, a1 18-35, a2 36-53, B 54-71, C 72-89, D 90-107 (client 200 x 100).
    const std::vector<Case> cases = {
        {5, -1, htAbove, "-"},
        {5, 100, htBelow, "-"},
        {-1, 5, htToLeft, "-"},
        {-1, -1, htAbove | htToLeft, "-"},
        {200, 5, htToRight, "-"},
        {5, 5, htOnButton, "A"},
        {22, 5, htOnLabel | htOnItem, "A"},
        {100, 5, htOnRight | htOnItem, "A"},
        {5, 23, htOnIndent, "a1"},
        {25, 23, htOnIndent, "a1"}, // button column of a node without children
        {45, 26, htOnCheckBox, "a1"},
        {39, 19, 0, "a1"}, // check column outside the box
        {60, 26, htOnLabel | htOnItem, "a1"},
        {5, 60, htOnIndent, "B"},
        {5, 75, htOnButton, "C"},
    };
    for (const Case& c : cases) {
        TDCTreeNode* node = nullptr;
        EXPECT_EQ(f.tree.HitTest(c.x, c.y, &node), c.flags) << c.x << "," << c.y;
        EXPECT_EQ(nameOf(node), QString::fromUtf8(c.node)) << c.x << "," << c.y;
    }
    EXPECT_EQ(f.tree.GetHitTestInfoAt(45, 26), 0);
    EXPECT_EQ(nameOf(f.tree.GetNodeAt(60, 26)), "a1");
    EXPECT_EQ(f.tree.GetNodeAt(5, 5), nullptr);
    f.C->Collapse(false);
    f.D->Delete();
    EXPECT_EQ(f.tree.HitTest(5, 95), htNowhere);
}
