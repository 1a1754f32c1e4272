// Label colours, the steps of painting a row, the focus rectangle and the tool tips of clipped
// labels.
#include "TreeViewFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vx;
using vxtest::EventLog;
using vxtest::Fixture;
using vxtest::LayoutHost;
using vxtest::nameOf;

// Each case builds a fresh fixture, sets node B's selection, the host focus, HideSelection,
// drop-target and hot state, then checks the background and text colours that LabelColors writes
// back.
TEST(TreePaint, LabelColours) {
    constexpr TColor nodeColor = TDCColors::clWindow;
    constexpr TColor text = TDCColors::clWindowText;
    const TColor A = TDCColors::clHighlight, AT = TDCColors::clHighlightText;
    const TColor I = TDCColors::clBtnFace, IT = TDCColors::clBtnText;
    struct Case {
        bool selected, focused, hide, drop, hot;
        TColor bg, fg;
    };
    // A selected node in an unfocused tree gets window colours when HideSelection is on and
    // button-face colours when it is off. A drop target gets highlight colours even when
    // unselected. An unselected hot node keeps the window background but takes the highlight
    // colour as its text colour.
    const std::vector<Case> cases = {
        {false, false, true, false, false, nodeColor, text},
        {false, true, true, false, false, nodeColor, text},
        {true, true, true, false, false, A, AT},
        {true, true, false, false, false, A, AT},
        {true, false, true, false, false, nodeColor, text},
        {true, false, false, false, false, I, IT},
        {false, false, true, true, false, A, AT},
        {false, true, true, false, true, nodeColor, A},
        {true, true, true, false, true, A, AT},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.tree.SetHideSelection(c.hide);
        if (c.selected)
            f.tree.SetSelected(f.B);
        f.host.focused = c.focused;
        if (c.drop)
            f.B->SetDropTarget(true);
        if (c.hot)
            f.tree.SetHotNode(f.B);
        TColor bg = 0, fg = 0;
        f.tree.LabelColors(f.B, bg, fg);
        // The streamed flags identify which case failed.
        EXPECT_EQ(bg, c.bg) << c.selected << c.focused << c.hide << c.drop << c.hot;
        EXPECT_EQ(fg, c.fg) << c.selected << c.focused << c.hide << c.drop << c.hot;
    }
}

TEST(TreePaint, StepsOfARow) {
    Fixture f;
    f.host.focused = true;
    f.tree.SetSelected(f.A);
    // The paint rectangle is the whole client area, so every row appears in the steps.
    const std::vector<TDCPaintStep> steps = f.tree.Paint(QRect(0, 0, 200, 100));
    QStringList texts;
    int boxes = 0;
    bool focusRect = false;
    for (const TDCPaintStep& s : steps) {
        if (s.kind == TDCPaintStep::Text)
            texts << s.text;
        // Only A and C have button boxes, each 9 wide. The expected index is 1 for C and 0 for A.
        if (s.kind == TDCPaintStep::ButtonBox) {
            ++boxes;
            EXPECT_EQ(s.rect.width(), 9);
            EXPECT_EQ(s.extra, 5);
            EXPECT_EQ(s.index, s.node == f.C ? 1 : 0); // collapsed nodes get the vertical bar
        }
        if (s.kind == TDCPaintStep::FocusRect) {
            focusRect = true;
            EXPECT_EQ(s.rect, f.tree.RowGeometry(f.A, 0).label);
        }
        if (s.kind == TDCPaintStep::Text && s.node == f.A) {
            EXPECT_EQ(s.color, TDCColors::clHighlightText);
        }
    }
    // Here a1 and a2 are painted between A and B because A is expanded, so rows follow the order
    // of the tree.
    EXPECT_EQ(texts, (QStringList{"A", "a1", "a2", "B", "C", "D"}));
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(focusRect);
    // While an update is open, Paint returns no steps; EndUpdate closes the update so the fixture
    // is left balanced.
    f.tree.Items().BeginUpdate();
    EXPECT_TRUE(f.tree.Paint(QRect(0, 0, 200, 100)).empty());
    f.tree.Items().EndUpdate();
}

TEST(TreePaint, FocusRectangleIsTheLabelUnlessTheFullRowIsSelected) {
    struct Case {
        bool rowSelect;
        TDCRowSelectType type;
        bool fullRow;
    };
    for (const Case& c : std::vector<Case>{
             {false, rtPartial, false}, {false, rtFull, false}, {true, rtPartial, false}, {true, rtFull, true}}) {
        Fixture f;
        f.host.focused = true;
        f.tree.RowSelect = c.rowSelect;
        f.tree.RowSelectType = c.type;
        f.tree.SetSelected(f.B);
        const int top = f.tree.RowTop(f.B);
        const QRect expected = c.fullRow ? QRect(0, top, f.host.clientWidth, f.tree.NodeRowHeight(f.B))
                                         : f.tree.RowGeometry(f.B, top).label;
        int focusRects = 0;
        for (const TDCPaintStep& s : f.tree.Paint(QRect(0, 0, 200, 100))) {
            if (s.kind == TDCPaintStep::FocusRect) {
                ++focusRects;
                EXPECT_EQ(s.rect, expected) << c.rowSelect << c.type;
            }
        }
        EXPECT_EQ(focusRects, 1) << c.rowSelect << c.type;
    }
}

TEST(TreeToolTip, OnlyForClippedLabels) {
    Fixture f;
    // Narrowing the client to 60 clips B's long text, so the test expects a tip over it.
    f.host.clientWidth = 60;
    f.B->SetText("A rather long text");
    f.tree.MouseMove(0, 30, 60);
    EXPECT_TRUE(f.host.tipShown);
    EXPECT_EQ(f.host.tipText, "A rather long text");
    f.tree.MouseMove(0, 22, 5); // A fits
    EXPECT_FALSE(f.host.tipShown);
    f.tree.MouseMove(0, 30, 60);
    EXPECT_TRUE(f.host.tipShown);
    // Not while band selecting, dragging over or editing.
    f.tree.SetMultiSelect(true);
    // Moving onto A first makes the next move onto B a fresh arrival, so each refusal below is
    // tested from the same starting point.
    f.tree.MouseMove(0, 22, 5);
    // Band selection is started only after MultiSelect is turned on.
    f.tree.StartBand(150, 95);
    f.tree.MouseMove(0, 30, 60);
    EXPECT_FALSE(f.host.tipShown);
    f.tree.CancelMode();
    f.tree.DragEnter(22, 5);
    f.tree.MouseMove(0, 30, 60);
    EXPECT_FALSE(f.host.tipShown);
    f.tree.DragLeave();
    // The OnEditing handler allows the edit, so EditText really starts editing B.
    f.tree.OnEditing = [](TDCCustomTreeView*, TDCTreeNode*, bool& allow) { allow = true; };
    f.tree.EditText(f.B);
    f.tree.MouseMove(0, 30, 60);
    EXPECT_FALSE(f.host.tipShown);
    f.tree.EndEdit(true);
    f.tree.ToolTips = false;
    f.tree.MouseMove(0, 22, 5);
    f.tree.MouseMove(0, 30, 60);
    EXPECT_FALSE(f.host.tipShown);
}

TEST(TreeToolTip, ComesBackWhenTheMouseReturnsToTheLabel) {
    Fixture f;
    TImageList images(16, 16);
    images.Add(QImage(16, 16, QImage::Format_ARGB32));
    f.tree.SetImages(&images);
    f.host.clientWidth = 60;
    f.B->SetText("A rather long text");
    const TDCRowGeometry g = f.tree.RowGeometry(f.B, f.tree.RowTop(f.B));
    // The vertical middle of B's row keeps every move inside that row, so only the horizontal
    // position changes between icon and label.
    const int y = g.top + g.height / 2;
    // Coming in over the icon: no tip until the label is reached.
    f.tree.MouseMove(0, g.image.left() + 2, y);
    EXPECT_FALSE(f.host.tipShown);
    f.tree.MouseMove(0, g.label.left() + 4, y);
    EXPECT_TRUE(f.host.tipShown);
    // Back to the icon of the same node it hides, and on the label it shows again.
    f.tree.MouseMove(0, g.image.left() + 2, y);
    EXPECT_FALSE(f.host.tipShown);
    f.tree.MouseMove(0, g.label.left() + 6, y);
    EXPECT_TRUE(f.host.tipShown);
    EXPECT_EQ(f.host.tipText, "A rather long text");
    // The image list is a local declared after the fixture, so it is destroyed first; detaching it
    // keeps the tree from holding a pointer to it when the fixture is destroyed.
    f.tree.SetImages(nullptr);
}
