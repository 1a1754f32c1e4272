// Keys, type-ahead, mouse, label editing, band selection and drag decisions of the tree view, on a
// fake window with fixed text metrics.
#include "TreeViewFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vx;
using vxtest::EventLog;
using vxtest::Fixture;
using vxtest::LayoutHost;
using vxtest::nameOf;

// Each case starts a new fixture on the node named in start, sends one key with the given
// modifiers, then compares the focused node and the expanded nodes. The expectations show the
// fixture's starting shape: A expanded with children a1 and a2, then B, then C collapsed with a
// child, then D, in rows 18 pixels high.
TEST(TreeInput, Keys) {
    struct Case {
        const char* start;
        int key;
        TShiftState shift;
        const char* selected;
        const char* expanded; // nodes expanded afterwards
    };
    // Left on expanded A collapses it and keeps A. Left on a child jumps to its parent. Right on
    // collapsed C only expands it, while Right on expanded A moves to a1. With Ctrl, Home and Down
    // leave the focus on B, and Ctrl+* keeps B focused but expands C as well, hence "AC".
    const std::vector<Case> cases = {
        {"A", Qt::Key_Left, 0, "A", ""},
        {"a2", Qt::Key_Left, 0, "A", "A"},
        {"B", Qt::Key_Left, 0, "B", "A"},
        {"C", Qt::Key_Right, 0, "C", "AC"},
        {"A", Qt::Key_Right, 0, "a1", "A"},
        {"B", Qt::Key_Right, 0, "B", "A"},
        {"a2", Qt::Key_Down, 0, "B", "A"},
        {"a2", Qt::Key_Up, 0, "a1", "A"},
        {"A", Qt::Key_Up, 0, "A", "A"},
        {"B", Qt::Key_Home, 0, "A", "A"},
        {"A", Qt::Key_End, 0, "D", "A"},
        // 100 - 18 leaves 82: four rows of 18 fit.
        {"A", Qt::Key_PageDown, 0, "C", "A"},
        {"D", Qt::Key_PageUp, 0, "a1", "A"},
        {"a1", Qt::Key_PageUp, 0, "A", "A"},
        {"B", Qt::Key_Home, ssCtrl, "B", "A"},
        {"B", Qt::Key_Down, ssCtrl, "B", "A"},
        {"B", Qt::Key_Asterisk, ssCtrl, "B", "AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " key " + std::to_string(c.key));
        Fixture f;
        f.tree.SetSelected(f.node(QString::fromUtf8(c.start)));
        f.tree.KeyDown(c.key, c.shift);
        EXPECT_EQ(nameOf(f.tree.GetSelected()), QString::fromUtf8(c.selected));
        QString expanded;
        // Walks every node in tree order, collapsed branches included, so the string lists the
        // expanded nodes in a fixed order, such as "AC".
        for (TDCTreeNode* n = f.tree.Items().GetFirstNode(); n; n = n->GetNext())
            if (n->Expanded())
                expanded += n->Text();
        EXPECT_EQ(expanded, QString::fromUtf8(c.expanded));
    }
}

// With MultiSelect, SetSelected makes a2 the anchor. Each Shift key moves the focus as the plain
// key would and selects every visible row between the anchor and the focus, both ends included.
TEST(TreeInput, ShiftKeysExtendFromTheAnchor) {
    struct Case {
        int key;
        QStringList selected;
        const char* focused;
    };
    const std::vector<Case> cases = {
        {Qt::Key_Down, {"a2", "B"}, "B"},
        {Qt::Key_Up, {"a1", "a2"}, "a1"},
        {Qt::Key_End, {"a2", "B", "C", "c1", "D"}, "D"},
        {Qt::Key_Home, {"A", "a1", "a2"}, "A"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Expanding C makes c1 a visible row, so the End case's range from a2 to D takes it in.
        f.C->Expand(false);
        f.tree.SetMultiSelect(true);
        f.tree.SetSelected(f.a2);
        f.tree.KeyDown(c.key, ssShift);
        QStringList selected;
        for (TDCTreeNode* n = f.tree.Items().GetFirstNode(); n; n = n->GetNext())
            if (n->GetSelected())
                selected << n->Text();
        EXPECT_EQ(selected, c.selected) << c.key;
        EXPECT_EQ(nameOf(f.tree.GetSelected()), QString::fromUtf8(c.focused)) << c.key;
        // Extending never moves the anchor: it is still a2 after Up as well as after Down.
        EXPECT_EQ(nameOf(f.tree.SelectionAnchor()), "a2") << c.key;
    }
    // Without MultiSelect Shift changes nothing of the plain keys.
    Fixture f;
    f.tree.SetSelected(f.a2);
    f.tree.KeyDown(Qt::Key_Down, ssShift);
    // A count of 1 shows that a2 lost its selection when the focus moved to B.
    EXPECT_EQ(f.tree.GetSelectionCount(), 1);
    EXPECT_EQ(nameOf(f.tree.GetSelected()), "B");
}

TEST(TreeInput, CtrlKeysOnlyScroll) {
    Fixture f;
    // A 10-pixel client width leaves the labels wider than the view, so there is room to scroll
    // sideways.
    f.host.clientWidth = 10;
    f.tree.SetSelected(f.B);
    f.tree.KeyDown(Qt::Key_Right, ssCtrl);
    // One Ctrl+Right moves the horizontal offset by 5 pixels.
    EXPECT_EQ(f.tree.HorzOffset(), 5);
    f.tree.KeyDown(Qt::Key_Home, ssCtrl);
    EXPECT_EQ(f.tree.HorzOffset(), 0);
    // Ctrl+Down scrolls the top row by one, from A to a1, while the focus stays on B.
    f.tree.KeyDown(Qt::Key_Down, ssCtrl);
    EXPECT_EQ(nameOf(f.tree.GetTopItem()), "a1");
    EXPECT_EQ(nameOf(f.tree.GetSelected()), "B");
}

TEST(TreeInput, Characters) {
    Fixture f;
    f.tree.SetCheckBoxesType(ctCustom);
    f.B->SetNodeType(ntCheckBox);
    QStringList clicks;
    f.tree.OnCheckClick = [&](TDCCustomTreeView*, TDCTreeNode* n) { clicks << n->Text(); };
    f.tree.SetSelected(f.B);
    // Space on the focused node's box sets it to checked and fires OnCheckClick once for that
    // node.
    f.tree.KeyPress(QLatin1Char(' '));
    EXPECT_EQ(f.B->State(), cbChecked);
    EXPECT_EQ(clicks, QStringList{"B"});
    // Space on a node without a box is type-ahead with a blank.
    f.tree.SetSelected(f.C);
    // Type-ahead reads time from the host clock. The 10000 ms gap before the next press at 20000
    // keeps the two blanks from joining, so the text is a single " ".
    f.host.now = 10000;
    f.tree.KeyPress(QLatin1Char(' '));
    EXPECT_EQ(f.C->State(), cbUnchecked);
    // Renaming C to " C" gives a label that starts with a blank, so the next space is kept as the
    // type-ahead text.
    f.C->SetText(" C");
    f.host.now = 20000;
    f.tree.KeyPress(QLatin1Char(' '));
    EXPECT_EQ(f.tree.IncrementalText(), " ");
    // '+', '-' and '*' act on the focused node C: expand, collapse, then expand again.
    f.tree.KeyPress(QLatin1Char('+'));
    EXPECT_TRUE(f.C->Expanded());
    f.tree.KeyPress(QLatin1Char('-'));
    EXPECT_FALSE(f.C->Expanded());
    f.tree.KeyPress(QLatin1Char('*'));
    EXPECT_TRUE(f.C->Expanded());
}

TEST(TreeInput, TypeAhead) {
    TDCTree tree;
    LayoutHost host(tree);
    tree.SetHost(&host);
    // The tree gets its time from this clock, so stepping host.now decides which presses join one
    // type-ahead text.
    tree.SetClock([&] { return host.now; });
    for (const char* t : {"Alpha", "Beta", "abacus", "Abbey", "Gamma"})
        tree.Items().AddChild(nullptr, QString::fromUtf8(t));
    tree.SetSelected(tree.Items().GetFirstNode());
    struct Step {
        qint64 at;
        char ch;
        const char* selected;
    };
    // Matching ignores case: "a" finds Alpha and "AB" finds abacus. The search starts at the
    // selected node itself. Gaps of 200 ms or less extend the text, while the 600 ms and 800 ms
    // gaps start a new one.
    const std::vector<Step> steps = {
        {1000, 'a', "Alpha"},  // the selected node itself matches
        {1200, 'b', "abacus"}, // "AB" from Alpha on
        {1400, 'b', "Abbey"},  // "ABB"
        {2000, 'a', "Abbey"},  // 600 ms later: "A" alone, from Abbey itself
        {2100, 'x', "Abbey"},  // "AX" matches nothing
        {2200, 'g', "Abbey"},  // "AG": the last successful text stays "A"
        {3000, 'b', "Beta"},   // from Abbey down nothing; wraps to the top
    };
    for (const Step& s : steps) {
        host.now = s.at;
        tree.KeyPress(QLatin1Char(s.ch));
        EXPECT_EQ(nameOf(tree.GetSelected()), QString::fromUtf8(s.selected)) << s.at;
    }
    // host is declared after tree, so it is destroyed first. Releasing it keeps the tree's
    // teardown from telling a host that no longer exists.
    tree.SetHost(nullptr);
}

TEST(TreeInput, EditTimerStartsOnlyOnSecondClickOfFocusedTree) {
    struct Case {
        const char* name;
        bool focused;
        bool preselect;
        bool onLabel;
        bool doubleClick;
        bool edits;
    };
    // Only the first case meets every condition: the tree is focused, B is already selected, the
    // press lands on B's label and there is no double click. Each other case breaks exactly one of
    // these and must not edit.
    const std::vector<Case> cases = {
        {"second click on the focused label", true, true, true, false, true},
        {"first click into an unfocused tree", false, true, true, false, false},
        {"click on another node", true, false, true, false, false},
        {"click right of the label", true, true, false, false, false},
        {"double click", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Allowing every edit leaves the click rules alone to decide the outcome.
        f.tree.OnEditing = [](TDCCustomTreeView*, TDCTreeNode*, bool& allow) { allow = true; };
        f.tree.SetSelected(c.preselect ? f.B : f.C);
        f.host.focused = c.focused;
        QPoint p = f.label(f.B);
        if (!c.onLabel)
            p.setX(150);
        f.tree.MouseDown(mbLeft, 0, p.x(), p.y());
        f.tree.MouseUp(mbLeft, 0, p.x(), p.y());
        if (c.doubleClick) {
            // The double click arrives 100 ms into the edit delay and must cancel the pending
            // edit.
            f.host.advance(f.tree, 100);
            f.tree.DoubleClick(p.x(), p.y());
            f.tree.MouseUp(mbLeft, 0, p.x(), p.y());
        }
        EXPECT_EQ(nameOf(f.tree.GetSelected()), "B");
        // The editor is still hidden 749 ms after the click and is shown by 1749 ms, so the delay
        // falls between the two.
        f.host.advance(f.tree, 749);
        EXPECT_FALSE(f.host.editorShown);
        f.host.advance(f.tree, 1000);
        EXPECT_EQ(f.host.editorShown, c.edits);
        EXPECT_EQ(f.tree.IsEditing(), c.edits);
    }
}

TEST(TreeInput, ClicksOnButtonsAndBoxes) {
    Fixture f;
    EventLog log(f.tree);
    f.tree.SetCheckBoxesType(ctCustom);
    f.a1->SetNodeType(ntCheckBox);
    QStringList clicks;
    f.tree.OnCheckClick = [&](TDCCustomTreeView*, TDCTreeNode* n) { clicks << n->Text(); };
    f.tree.SetSelected(f.B);
    // Discards the events logged by SetSelected, so the check below sees only what the box click
    // causes.
    log.take();
    // (45, 26) lies on a1's box, since a1's row spans y 18 to 36. The click checks the box and
    // fires OnCheckClick without moving the focus off B and without raising changing or change.
    f.tree.MouseDown(mbLeft, 0, 45, 26);
    f.tree.MouseUp(mbLeft, 0, 45, 26);
    EXPECT_EQ(f.a1->State(), cbChecked);
    EXPECT_EQ(clicks, QStringList{"a1"});
    EXPECT_EQ(nameOf(f.tree.GetSelected()), "B");
    EXPECT_EQ(log.take({"changing", "change"}), QStringList{});
    // The button toggles without selecting.
    f.tree.MouseDown(mbLeft, 0, 5, 5);
    EXPECT_FALSE(f.A->Expanded());
    EXPECT_EQ(nameOf(f.tree.GetSelected()), "B");
    // A double click on the item toggles it; on the parent's button column it collapses the parent.
    f.A->Expand(false);
    f.tree.DoubleClick(25, 23); // own button column of a1: nothing
    EXPECT_TRUE(f.A->Expanded());
    f.tree.DoubleClick(5, 23);
    EXPECT_FALSE(f.A->Expanded());
}

TEST(TreeInput, AutoExpandAndRightClickHighlight) {
    Fixture f;
    f.tree.AutoExpand = true;
    f.tree.SetSelected(f.A);
    // With AutoExpand, clicking C expands it and collapses A, which the fixture had expanded.
    f.click(f.C);
    EXPECT_FALSE(f.A->Expanded());
    EXPECT_TRUE(f.C->Expanded());
    EXPECT_EQ(nameOf(f.tree.GetSelected()), "C");

    Fixture g;
    g.tree.RightClickSelect = true;
    g.tree.SetSelected(g.B);
    const QPoint p = g.label(g.D);
    // With RightClickSelect, a right press only highlights D: D shows as selected and B does not,
    // yet GetSelected still returns B. The release restores B.
    g.tree.MouseDown(mbRight, 0, p.x(), p.y());
    EXPECT_TRUE(g.D->GetSelected());
    EXPECT_FALSE(g.B->GetSelected());
    EXPECT_EQ(nameOf(g.tree.GetSelected()), "B");
    g.tree.MouseUp(mbRight, 0, p.x(), p.y());
    EXPECT_FALSE(g.D->GetSelected());
    EXPECT_TRUE(g.B->GetSelected());
    // Moving more than 5 pixels away also ends it.
    g.tree.MouseDown(mbRight, 0, p.x(), p.y());
    g.tree.MouseMove(0, p.x(), p.y() + 6);
    EXPECT_FALSE(g.D->GetSelected());
    // raMakeSelected selects.
    g.tree.OnRightClickNode = [](TDCCustomTreeView*, TDCTreeNode*, TDCRightClickAction& a) { a = raMakeSelected; };
    // With raMakeSelected, the right press moves the real selection to D.
    g.tree.MouseDown(mbRight, 0, p.x(), p.y());
    EXPECT_EQ(nameOf(g.tree.GetSelected()), "D");
}

TEST(TreeInput, WheelAndLastPage) {
    TDCTree tree;
    LayoutHost host(tree);
    tree.SetHost(&host);
    for (int i = 0; i < 20; ++i)
        tree.Items().AddChild(nullptr, QString::number(i));
    // Wheel deltas add up. The first -60 scrolls nothing; the second completes -120 and scrolls
    // three rows, and +120 scrolls those three back.
    tree.MouseWheel(-60);
    EXPECT_EQ(nameOf(tree.GetTopItem()), "0");
    tree.MouseWheel(-60);
    EXPECT_EQ(nameOf(tree.GetTopItem()), "3");
    tree.MouseWheel(120);
    EXPECT_EQ(nameOf(tree.GetTopItem()), "0");
    // The last page is always full: five 18-pixel rows fit into 100 pixels.
    tree.SetTopItem(tree.Items().GetLastNode());
    TDCScrollInfo info = tree.ComputeScrollInfo();
    EXPECT_EQ(nameOf(tree.GetTopItem()), "15");
    EXPECT_EQ(info.vPos, 15);
    // vMax is the last row index, 19, and vPage is the five rows that fit.
    EXPECT_EQ(info.vMax, 19);
    EXPECT_EQ(info.vPage, 5);
    EXPECT_TRUE(info.vertical);
    tree.ScrollToRow(19);
    EXPECT_EQ(nameOf(tree.GetTopItem()), "15");
    tree.SetHost(nullptr);
}

TEST(TreeEdit, EnterEscAndValidation) {
    struct Case {
        const char* name;
        bool readOnly;
        bool allow;
        const char* typed; // null: no change
        int key;           // Qt::Key_Return or Key_Escape
        TDCValidateCode code;
        bool started;
        QStringList events;
        const char* textAfter;
    };
    // The events show the order. OnValidateEditText sees the typed text, then OnEdited may rewrite
    // it, then OnAfterEditing reports the node's final text and whether the edit was cancelled.
    // Enter without a change still validates. Esc skips both validation and OnEdited. vcCancel
    // keeps B and reports a cancel.
    const std::vector<Case> cases = {
        {"enter with a change",
         false,
         true,
         "Bee",
         Qt::Key_Return,
         vcOk,
         true,
         {"validate:Bee", "edited:Bee", "after:B2:0"},
         "B2"},
        {"enter without change", false, true, nullptr, Qt::Key_Return, vcOk, true, {"validate:B", "after:B:0"}, "B"},
        {"esc", false, true, "Bee", Qt::Key_Escape, vcOk, true, {"after:B:1"}, "B"},
        {"validation cancels", false, true, "Bee", Qt::Key_Return, vcCancel, true, {"validate:Bee", "after:B:1"}, "B"},
        {"read-only tree refused", true, false, nullptr, 0, vcOk, false, {}, "B"},
        {"read-only tree allowed by OnEditing",
         true,
         true,
         "Bee",
         Qt::Key_Return,
         vcOk,
         true,
         {"validate:Bee", "edited:Bee", "after:B2:0"},
         "B2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        QStringList events;
        f.tree.SetReadOnly(c.readOnly);
        // OnEditing receives allow already set to the opposite of ReadOnly, and the handler may
        // overturn it either way, as the last case does on a read-only tree.
        f.tree.OnEditing = [&](TDCCustomTreeView*, TDCTreeNode*, bool& allow) {
            EXPECT_EQ(allow, !c.readOnly);
            allow = c.allow;
        };
        f.tree.OnValidateEditText = [&](TDCCustomTreeView*, TDCTreeNode*, QString& text, TDCValidateCode& code) {
            events << "validate:" + text;
            code = c.code;
        };
        f.tree.OnEdited = [&](TDCCustomTreeView*, TDCTreeNode*, QString& text) {
            events << "edited:" + text;
            // The rewritten text is what the node gets, as "after:B2" and textAfter B2 show.
            text = "B2";
        };
        f.tree.OnAfterEditing = [&](TDCCustomTreeView*, TDCTreeNode* n, bool cancelled) {
            events << QStringLiteral("after:%1:%2").arg(n->Text()).arg(int(cancelled));
        };
        // EditText reports whether an edit began. When OnEditing refuses, no editor is shown and
        // no event fires.
        EXPECT_EQ(f.tree.EditText(f.B), c.started);
        EXPECT_EQ(f.host.editorShown, c.started);
        if (c.started) {
            EXPECT_EQ(nameOf(f.tree.GetSelected()), "B");
            if (c.typed)
                f.host.type(QString::fromUtf8(c.typed));
            if (c.key == Qt::Key_Return)
                f.tree.EditorAccept();
            else
                f.tree.EditorCancel();
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(f.B->Text(), QString::fromUtf8(c.textAfter));
        EXPECT_FALSE(f.tree.IsEditing());
        EXPECT_FALSE(f.host.editorShown);
    }
}

TEST(TreeEdit, ContinueEditingAbandonsTheClick) {
    Fixture f;
    f.tree.OnEditing = [](TDCCustomTreeView*, TDCTreeNode*, bool& allow) { allow = true; };
    // Empty text is replaced by "?", and vcContinueEditing keeps the editor open showing that
    // text.
    f.tree.OnValidateEditText = [](TDCCustomTreeView*, TDCTreeNode*, QString& text, TDCValidateCode& code) {
        if (text.isEmpty()) {
            text = "?";
            code = vcContinueEditing;
        }
    };
    f.tree.EditText(f.B);
    f.host.type("");
    // The click on D tries to end the edit. Validation keeps it open, so the click is dropped and
    // B stays selected.
    f.click(f.D);
    EXPECT_TRUE(f.tree.IsEditing());
    EXPECT_EQ(f.host.editorText, "?");
    EXPECT_EQ(nameOf(f.tree.GetSelected()), "B");
    f.host.type("Bx");
    // This time validation passes: the edit is committed as "Bx" and the same click goes on to
    // select D.
    f.click(f.D);
    EXPECT_FALSE(f.tree.IsEditing());
    EXPECT_EQ(f.B->Text(), "Bx");
    EXPECT_EQ(nameOf(f.tree.GetSelected()), "D");
    // Deleting the edited node ends the edit first.
    QStringList after;
    f.tree.OnAfterEditing = [&](TDCCustomTreeView*, TDCTreeNode* n, bool) { after << n->Text(); };
    f.tree.EditText(f.C);
    f.host.type("C2");
    // OnAfterEditing sees "C2" as the node's text, so the typed text reaches C before C is
    // deleted.
    f.C->Delete();
    EXPECT_EQ(after, QStringList{"C2"});
    EXPECT_FALSE(f.tree.IsEditing());
    EXPECT_FALSE(f.host.editorShown);
}

TEST(TreeBand, SelectsTheRowsItCovers) {
    Fixture f;
    f.tree.SetMultiSelect(true);
    // From right of the labels, below A, down across a1, a2 and B.
    f.tree.MouseDown(mbLeft, 0, 10, 20);
    EXPECT_TRUE(f.tree.IsBanding());
    // With 18-pixel rows, a band from y 20 to y 60 covers rows 1 to 3: a1, a2 and B.
    f.tree.MouseMove(0, 60, 60);
    QStringList selected;
    for (int i = 0; i < f.tree.GetSelectionCount(); ++i)
        selected << f.tree.GetSelection(i)->Text();
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"B", "a1", "a2"}));
    // Pulling the corner back to y 40 covers only rows 1 and 2, so B's selection is dropped while
    // the band is still active.
    f.tree.MouseMove(0, 60, 40); // shrink: B goes
    selected.clear();
    for (int i = 0; i < f.tree.GetSelectionCount(); ++i)
        selected << f.tree.GetSelection(i)->Text();
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"a1", "a2"}));
    f.tree.MouseUp(mbLeft, 0, 60, 40);
    EXPECT_FALSE(f.tree.IsBanding());
    // Esc ends a band.
    f.tree.MouseDown(mbLeft, 0, 10, 95);
    // KeyDown returns true when Esc ends the band, marking the key as handled.
    EXPECT_TRUE(f.tree.KeyDown(Qt::Key_Escape, 0));
    EXPECT_FALSE(f.tree.IsBanding());
}

TEST(TreeBand, RowsInsertedAboveMoveTheAnchor) {
    Fixture f;
    f.tree.SetMultiSelect(true);
    f.tree.MouseDown(mbLeft, 0, 5, 23); // indent of a1
    ASSERT_TRUE(f.tree.IsBanding());
    EXPECT_EQ(f.tree.BandAnchor(), QPoint(5, 23));
    // The anchor moves with the content: one new row above pushes it down by one row, from y 23 to
    // 41.
    f.tree.Items().AddChildFirst(nullptr, "new");
    EXPECT_EQ(f.tree.BandAnchor(), QPoint(5, 41));
    f.tree.Items().AddChild(nullptr, "last"); // below the band: no change
    EXPECT_EQ(f.tree.BandAnchor(), QPoint(5, 41));
    f.tree.MouseUp(mbLeft, 0, 5, 23);
}

TEST(TreeBand, ShiftClickRangeWithSiblingsOnly) {
    Fixture f;
    f.tree.SetMultiSelect(true);
    f.tree.SetSelectOnlySiblings(true);
    f.tree.SetSelected(f.a1);
    // With SelectOnlySiblings, a Shift+click range from a1 to B keeps only the anchor's siblings,
    // a1 and a2, because B has a different parent. The anchor stays a1.
    f.click(f.B, ssShift);
    QStringList selected;
    for (TDCTreeNode* n = f.tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (n->GetSelected())
            selected << n->Text();
    EXPECT_EQ(selected, (QStringList{"a1", "a2"}));
    EXPECT_EQ(nameOf(f.tree.SelectionAnchor()), "a1");
    // Ctrl+click toggles one node.
    f.click(f.a2, ssCtrl);
    EXPECT_FALSE(f.a2->GetSelected());
    EXPECT_TRUE(f.a1->GetSelected());
}

TEST(TreeDrag, ExpandOnDragAndEscape) {
    Fixture f;
    f.tree.SetDragExpandDelay(300);
    const QPoint c = f.label(f.C);
    f.tree.DragEnter(c.x(), c.y());
    EXPECT_EQ(f.tree.DropTargetNode(), f.C);
    EXPECT_TRUE(f.C->DropTarget());
    // With a 300 ms delay, the hovered node C is still collapsed at 299 ms and expands at 300 ms.
    f.host.advance(f.tree, 299);
    EXPECT_FALSE(f.C->Expanded());
    f.host.advance(f.tree, 1);
    EXPECT_TRUE(f.C->Expanded());
    // Over a node without children when the time is up: nothing expands.
    f.C->Collapse(false);
    // Hovering C again and then moving to B after 100 ms moves the mark to B. When the delay runs
    // out, B is under the point and has no children, so nothing expands and C stays collapsed.
    f.tree.DragMove(c.x(), c.y());
    f.host.advance(f.tree, 100);
    const QPoint b = f.label(f.B);
    f.tree.DragMove(b.x(), b.y());
    EXPECT_EQ(f.tree.DropTargetNode(), f.B);
    EXPECT_FALSE(f.C->DropTarget());
    f.host.advance(f.tree, 300);
    EXPECT_FALSE(f.C->Expanded());
    // A point on no node keeps the mark.
    f.tree.DragMove(150, b.y());
    EXPECT_EQ(f.tree.DropTargetNode(), f.B);
    // The drop handler reads the last drop target.
    TDCTreeNode* seen = nullptr;
    // LastDropTarget is still set while OnDragDrop runs. Both it and DropTargetNode are cleared
    // once the drop is done.
    f.tree.OnDragDrop = [&](TDCCustomTreeView* t, int, int) { seen = t->LastDropTarget(); };
    f.tree.DragDrop(b.x(), b.y());
    EXPECT_EQ(seen, f.B);
    EXPECT_EQ(f.tree.DropTargetNode(), nullptr);
    EXPECT_EQ(f.tree.LastDropTarget(), nullptr);
    // Esc cancels a drag over the tree and is swallowed; without a drag it is not.
    f.tree.DragEnter(b.x(), b.y());
    EXPECT_TRUE(f.tree.KeyDown(Qt::Key_Escape, 0));
    EXPECT_EQ(f.host.dragsCancelled, 1);
    EXPECT_FALSE(f.tree.IsDraggingOver());
    EXPECT_FALSE(f.tree.KeyDown(Qt::Key_Escape, 0));
}

TEST(TreeDrag, AutoScrollNearTheBottomStopsAtTheLastRow) {
    TDCTree tree;
    LayoutHost host(tree);
    tree.SetHost(&host);
    for (int i = 0; i < 10; ++i)
        tree.Items().AddChild(nullptr, QString::number(i));
    // y 95 is near the bottom edge of the 100-pixel view, and entering there starts one
    // auto-scroll timer.
    tree.DragEnter(20, 95);
    EXPECT_EQ(host.timers.count(ttAutoScroll), 1u);
    // The view scrolls one row per 100 ms: top row 1 after 100 ms, top row 4 after 400 ms.
    host.advance(tree, 100);
    EXPECT_EQ(nameOf(tree.GetTopItem()), "1");
    host.advance(tree, 300);
    EXPECT_EQ(nameOf(tree.GetTopItem()), "4");
    // With row 4 on top, y 95 falls in view row 5 (95 / 18 rounded down), which is node 9.
    EXPECT_EQ(nameOf(tree.DropTargetNode()), "9"); // the mark follows the content under the point
    host.advance(tree, 100); // 5 is the last page's top row: the view did not move, the timer stops
    EXPECT_EQ(nameOf(tree.GetTopItem()), "5");
    host.advance(tree, 100);
    EXPECT_EQ(nameOf(tree.GetTopItem()), "5");
    EXPECT_EQ(host.timers.count(ttAutoScroll), 0u);
    tree.DragLeave();
    tree.SetHost(nullptr);
}

TEST(TreeDrag, AutomaticDragStartsAfterFivePixels) {
    Fixture f;
    f.tree.AutomaticDrag = true;
    const QPoint p = f.label(f.B);
    f.tree.MouseDown(mbLeft, 0, p.x(), p.y());
    EXPECT_TRUE(f.tree.DragArmed());
    // The threshold applies per axis. A move of 4 pixels on both axes, about 5.7 pixels
    // diagonally, starts nothing, while 5 pixels on x alone starts the drag of B.
    f.tree.MouseMove(ssLeft, p.x() + 4, p.y() + 4);
    EXPECT_EQ(f.host.dragStarted, nullptr);
    f.tree.MouseMove(ssLeft, p.x() + 5, p.y());
    EXPECT_EQ(f.host.dragStarted, f.B);
    EXPECT_TRUE(f.tree.IsDragging());
    // CancelMode ends the drag in progress.
    f.tree.CancelMode();
    EXPECT_FALSE(f.tree.IsDragging());
}
