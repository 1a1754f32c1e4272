// Selection model, events, updates and focus of the tree view core.
#include "TreeTestSupport.h"

#include "catalog/dcTreeView.h"

#include <gtest/gtest.h>

using namespace vx;
using vxtest::EventLog;
using vxtest::FakeTreeHost;

namespace {

// P (a, b), Q, R: three top-level rows and two children.
struct Fixture {
    // Declared before the tree so that it is destroyed after it: members are destroyed in reverse
    // order of declaration, so the tree is torn down first and never calls into a host that is
    // already gone.
    FakeTreeHost host; // outlives the tree
    TDCTree tree;
    TDCTreeNode* P;
    TDCTreeNode* a;
    TDCTreeNode* b;
    TDCTreeNode* Q;
    TDCTreeNode* R;
    // P is left collapsed, so a and b start out hidden; a test that needs them as visible rows
    // expands P itself, and selecting b makes the tree expand P (the "expanding:P" events below).
    Fixture() {
        tree.SetHost(&host);
        TDCTreeNodes& items = tree.Items();
        P = items.AddChild(nullptr, "P");
        a = items.AddChild(P, "a");
        b = items.AddChild(P, "b");
        Q = items.AddChild(nullptr, "Q");
        R = items.AddChild(nullptr, "R");
    }
};

} // namespace

// Each case starts from Q selected with its events drained, then selects b (or Q again) while one
// handler refuses or throws, and checks whether an exception came out, the exact event sequence,
// the selected node and that exactly one node stays selected.
TEST(TreeViewSelection, EventLogs) {
    struct Case {
        const char* name;
        bool selectSame;
        bool refuse;
        bool throwInChanging;
        bool throwInExpanding;
        bool throwInChange;
        QStringList events;
        QString selectedAfter;
        bool throws;
    };
    // The first case gives the full order for a hidden target: changing, then P is expanded to
    // reveal b, then selectionchanged and change. A throw in OnChanging acts like a refusal and Q
    // stays selected; a throw in OnExpanding still ends with b selected and both later events
    // fired, but without expanded:P, and the exception reaches the caller afterwards.
    const std::vector<Case> cases = {
        {"another node",
         false,
         false,
         false,
         false,
         false,
         {"changing:b", "expanding:P", "expanded:P", "selectionchanged:b", "change:b"},
         "b",
         false},
        {"the same node", true, false, false, false, false, {}, "Q", false},
        {"refused", false, true, false, false, false, {"changing:b"}, "Q", false},
        {"OnChanging throws", false, false, true, false, false, {"changing:b"}, "Q", true},
        {"OnExpanding throws",
         false,
         false,
         false,
         true,
         false,
         {"changing:b", "expanding:P", "selectionchanged:b", "change:b"},
         "b",
         true},
        {"OnChange throws",
         false,
         false,
         false,
         false,
         true,
         {"changing:b", "expanding:P", "expanded:P", "selectionchanged:b", "change:b"},
         "b",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        EventLog log(f.tree);
        // Q is selected first so that every case starts from the same selection; take() then
        // drains these setup events, so only the events of the second SetSelected are compared.
        f.tree.SetSelected(f.Q);
        log.take();
        log.refuseChanging = c.refuse;
        log.throwInChanging = c.throwInChanging;
        log.throwInExpanding = c.throwInExpanding;
        log.throwInChange = c.throwInChange;
        bool threw = false;
        try {
            f.tree.SetSelected(c.selectSame ? f.Q : f.b);
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(log.take(), c.events);
        EXPECT_EQ(vxtest::nameOf(f.tree.GetSelected()), c.selectedAfter);
        EXPECT_EQ(f.tree.GetSelectionCount(), 1);
        // Q's own flag must agree with the tree's answer: it stays true only in the cases where Q
        // is still the selected node.
        EXPECT_EQ(f.Q->GetSelected(), c.selectedAfter == "Q");
    }
}

// With a 200 ms delay, changing and change still fire at once for each selection; only
// selectionchanged waits. Each new selection comes 50 ms after the last, before the delay runs
// out, so P and Q never get one, and R gets a single selectionchanged 200 ms after its own
// selection.
TEST(TreeViewSelection, ChangeDelayHoldsBackOnlySelectionChanged) {
    Fixture f;
    EventLog log(f.tree);
    f.tree.SetChangeDelay(200);
    f.tree.SetSelected(f.P);
    f.host.advance(f.tree, 50);
    f.tree.SetSelected(f.Q);
    f.host.advance(f.tree, 50);
    f.tree.SetSelected(f.R);
    EXPECT_EQ(log.take(), (QStringList{"changing:P", "change:P", "changing:Q", "change:Q", "changing:R", "change:R"}));
    // 199 ms after R's selection is one millisecond short of the delay, so nothing may have fired
    // yet.
    f.host.advance(f.tree, 199);
    EXPECT_TRUE(log.take().isEmpty());
    f.host.advance(f.tree, 1); // 200 ms after the last selection
    EXPECT_EQ(log.take(), QStringList{"selectionchanged:R"});
    // Once selectionchanged has fired, no ttSelectionChange entry is left among the host's timers,
    // and the 1000 ms that follow add no further events.
    EXPECT_EQ(f.host.timers.count(ttSelectionChange), 0u);
    f.host.advance(f.tree, 1000);
    EXPECT_TRUE(log.take().isEmpty());
}

// With no host set, the delay is not applied: selectionchanged comes between changing and change,
// the same order as an undelayed selection in the first case.
TEST(TreeViewSelection, ChangeDelayWithoutWindowFiresAtOnce) {
    TDCTree tree; // the null host has no window
    EventLog log(tree);
    tree.SetChangeDelay(200);
    TDCTreeNode* n = tree.Items().AddChild(nullptr, "N");
    tree.SetSelected(n);
    EXPECT_EQ(log.take(), (QStringList{"changing:N", "selectionchanged:N", "change:N"}));
}

// FocusIn selects the top row only while nothing is selected, with the usual changing and change
// events; once R is selected, a second FocusIn leaves R and fires nothing.
TEST(TreeViewSelection, FocusInSelectsTopRowOnlyWithoutSelection) {
    Fixture f;
    EventLog log(f.tree);
    f.tree.SetTopItem(f.Q);
    f.tree.FocusIn();
    EXPECT_EQ(f.tree.GetSelected(), f.Q);
    EXPECT_EQ(log.take({"changing", "change"}), (QStringList{"changing:Q", "change:Q"}));
    f.tree.SetSelected(f.R);
    log.take();
    f.tree.FocusIn();
    EXPECT_EQ(f.tree.GetSelected(), f.R);
    EXPECT_TRUE(log.take().isEmpty());
}

// When the selected node is deleted, the row after it takes the selection, or the row before it
// when it was the last row; the replacement's changing and change come before the deletion event
// of the removed node.
TEST(TreeViewSelection, DeletingSelectedNodeSelectsNextOrPreviousRow) {
    {
        Fixture f;
        EventLog log(f.tree);
        f.tree.SetSelected(f.Q);
        log.take();
        f.Q->Delete();
        EXPECT_EQ(f.tree.GetSelected(), f.R);
        EXPECT_EQ(log.take({"changing", "change", "deletion"}), (QStringList{"changing:R", "change:R", "deletion:Q"}));
    }
    {
        Fixture f; // the last row: the previous one
        EventLog log(f.tree);
        f.tree.SetSelected(f.R);
        log.take();
        f.R->Delete();
        EXPECT_EQ(f.tree.GetSelected(), f.Q);
        EXPECT_EQ(log.take({"changing", "change"}), (QStringList{"changing:Q", "change:Q"}));
    }
    {
        // Deleting P removes a and b as well: the selection goes straight to Q, the first row
        // after the subtree, and the deletions come children first, then P.
        Fixture f; // a whole subtree: the row after it, with no stops on nodes that go too
        EventLog log(f.tree);
        f.tree.SetSelected(f.a);
        log.take();
        f.P->Delete();
        EXPECT_EQ(f.tree.GetSelected(), f.Q);
        EXPECT_EQ(log.take({"changing", "change", "deletion"}),
                  (QStringList{"changing:Q", "change:Q", "deletion:a", "deletion:b", "deletion:P"}));
    }
    {
        Fixture f; // inside an update: when the update ends
        EventLog log(f.tree);
        f.tree.SetSelected(f.Q);
        log.take();
        // Inside an update the replacement R is already the selected node, but its changing and
        // change events wait until EndUpdate.
        f.tree.Items().BeginUpdate();
        f.Q->Delete();
        EXPECT_EQ(f.tree.GetSelected(), f.R); // held back
        EXPECT_TRUE(log.take({"changing", "change"}).isEmpty());
        f.tree.Items().EndUpdate();
        EXPECT_EQ(f.tree.GetSelected(), f.R);
        EXPECT_EQ(log.take({"changing", "change"}), (QStringList{"changing:R", "change:R"}));
    }
    {
        // Deleting the selected P holds Q as its replacement; deleting Q in the same update moves
        // the held choice on to R.
        Fixture f; // the held-back node is deleted too: the next one is held instead
        f.tree.SetSelected(f.P);
        f.tree.Items().BeginUpdate();
        f.P->Delete();
        f.Q->Delete();
        f.tree.Items().EndUpdate();
        EXPECT_EQ(f.tree.GetSelected(), f.R);
    }
}

// With OnChanging refusing every change, clearing the tree must still drop every pointer it keeps
// into its nodes: selection, anchor, top item, hot node, right-click node, edit candidate and drop
// target all read null afterwards.
TEST(TreeViewSelection, RefusedChangeLeavesNoPointerToFreedNodes) {
    Fixture f;
    EventLog log(f.tree);
    f.tree.SetMultiSelect(true);
    f.tree.SetSelected(f.b);
    f.Q->SetSelected(true);
    f.tree.SetHotNode(f.R);
    f.tree.SetRightClickNode(f.Q);
    f.tree.SetEditCandidate(f.b);
    f.tree.SetTopItem(f.a);
    f.R->SetDropTarget(true);
    log.refuseChanging = true;
    f.tree.Items().Clear();
    EXPECT_EQ(f.tree.Items().GetCount(), 0);
    EXPECT_EQ(f.tree.GetSelected(), nullptr);
    EXPECT_EQ(f.tree.GetSelectionCount(), 0);
    EXPECT_EQ(f.tree.SelectionAnchor(), nullptr);
    EXPECT_EQ(f.tree.GetTopItem(), nullptr);
    EXPECT_EQ(f.tree.HotNode(), nullptr);
    EXPECT_EQ(f.tree.RightClickNode(), nullptr);
    EXPECT_EQ(f.tree.EditCandidate(), nullptr);
    EXPECT_EQ(f.tree.DropTargetNode(), nullptr);
    // New nodes work normally afterwards.
    TDCTreeNode* n = f.tree.Items().AddChild(nullptr, "N");
    EXPECT_EQ(f.tree.GetTopItem(), n);
    log.refuseChanging = false;
    f.tree.FocusIn();
    EXPECT_EQ(f.tree.GetSelected(), n);
}

// When the replacement for the deleted Q is refused, the tree selects nothing rather than keeping
// a deleted node, and only changing:R is logged, with no change event.
TEST(TreeViewSelection, RefusedReplacementAfterDeleteSelectsNothing) {
    Fixture f;
    EventLog log(f.tree);
    f.tree.SetSelected(f.Q);
    log.refuseChanging = true;
    log.take();
    f.Q->Delete();
    EXPECT_EQ(f.tree.GetSelected(), nullptr);
    EXPECT_EQ(f.tree.GetSelectionCount(), 0);
    EXPECT_EQ(log.take({"changing", "change"}), QStringList{"changing:R"});
}

// OnDeletion throwing for a still lets the exception out of Delete, yet the whole subtree of P
// goes (two nodes, Q and R, remain) and the selection moves from a to Q.
TEST(TreeViewSelection, ThrowingDeletionHandlerStillDeletes) {
    Fixture f;
    f.tree.SetSelected(f.a);
    f.tree.OnDeletion = [](TDCCustomTreeView*, TDCTreeNode* n) {
        if (n->Text() == "a")
            throw std::runtime_error("deletion failed");
    };
    EXPECT_THROW(f.P->Delete(), std::runtime_error);
    EXPECT_EQ(f.tree.Items().GetCount(), 2);
    EXPECT_EQ(f.tree.GetSelected(), f.Q);
}

// Clear reports the loss of the selection as changing and change with no node, logged as "-".
TEST(TreeViewSelection, ClearFiresChangeWithNoNode) {
    Fixture f;
    EventLog log(f.tree);
    f.tree.SetSelected(f.Q);
    log.take();
    f.tree.Items().Clear();
    EXPECT_EQ(log.take({"changing", "change"}), (QStringList{"changing:-", "change:-"}));
}

// In multi-selection, the tree's SetSelected sets the focused node, while a node's
// SetSelected(true) adds it without moving the focus; GetSelection(2) is a, the third node added.
TEST(TreeViewSelection, MultiSelectAndSiblingsOnly) {
    Fixture f;
    EventLog log(f.tree);
    f.tree.SetMultiSelect(true);
    f.tree.SetSelected(f.Q);
    f.R->SetSelected(true);
    f.a->SetSelected(true);
    EXPECT_EQ(f.tree.GetSelectionCount(), 3);
    EXPECT_EQ(f.tree.GetSelection(2), f.a);
    EXPECT_EQ(f.tree.GetSelected(), f.Q); // the focused node
    // Only siblings of the focused node stay.
    f.tree.SetSelectOnlySiblings(true);
    EXPECT_FALSE(f.a->GetSelected());
    EXPECT_EQ(f.tree.GetSelectionCount(), 2);
    // A node whose parent differs from the first selected node's cannot join.
    f.b->SetSelected(true);
    EXPECT_FALSE(f.b->GetSelected());
    f.P->SetSelected(true);
    EXPECT_TRUE(f.P->GetSelected());
    // Leaving multi-selection keeps the focused node alone.
    f.tree.SetMultiSelect(false);
    EXPECT_EQ(f.tree.GetSelectionCount(), 1);
    EXPECT_TRUE(f.Q->GetSelected());
    // On a single-selection tree, selecting a node makes it the selected node (with events).
    log.take();
    f.R->SetSelected(true);
    EXPECT_EQ(f.tree.GetSelected(), f.R);
    EXPECT_FALSE(f.Q->GetSelected());
    EXPECT_EQ(log.take({"changing", "change"}), (QStringList{"changing:R", "change:R"}));
}

// SelectRange selects every visible row from the anchor to the target in row order (a, b, Q, R),
// leaves P above the anchor out, moves the focus to R, keeps the anchor at a and reports the whole
// range with a single selectionchanged.
TEST(TreeViewSelection, SelectRangeFromAnchor) {
    Fixture f;
    EventLog log(f.tree);
    f.tree.SetMultiSelect(true);
    f.P->Expand(false);
    f.tree.SetSelected(f.a);
    log.take();
    f.tree.SelectRange(f.R);
    EXPECT_EQ(f.tree.GetSelectionCount(), 4); // a, b, Q, R
    EXPECT_EQ(f.tree.GetSelected(), f.R);
    EXPECT_EQ(f.tree.SelectionAnchor(), f.a);
    EXPECT_FALSE(f.P->GetSelected());
    EXPECT_EQ(log.take({"selectionchanged"}), QStringList{"selectionchanged:R"}); // one notification
}

// ClearSelection(R) clears every other selected node and leaves R as the only one, even though Q
// was the focused node.
TEST(TreeViewSelection, CheckStateOfSelectionAfterClearSelection) {
    Fixture f;
    f.tree.SetMultiSelect(true);
    f.tree.SetSelected(f.Q);
    f.R->SetSelected(true);
    f.P->SetSelected(true);
    f.tree.ClearSelection(f.R);
    EXPECT_EQ(f.tree.GetSelectionCount(), 1);
    EXPECT_TRUE(f.R->GetSelected());
    EXPECT_FALSE(f.Q->GetSelected());
}

// MakeVisible inside an update waits: P is expanded and the view scrolled only at EndUpdate. With
// room for two rows, showing b (the third visible row after P and a) as the last wholly visible
// row puts a at the top.
TEST(TreeViewUpdate, MakeVisibleWaitsForTheUpdate) {
    Fixture f;
    f.host.clientHeight = 20; // two rows
    f.tree.Items().BeginUpdate();
    f.b->MakeVisible();
    EXPECT_FALSE(f.P->Expanded());
    f.tree.Items().EndUpdate();
    EXPECT_TRUE(f.P->Expanded());
    EXPECT_EQ(f.tree.GetTopItem(), f.a); // b is the last wholly visible row
    f.P->MakeVisible();
    EXPECT_EQ(f.tree.GetTopItem(), f.P); // above the top row: becomes the top row
    f.a->MakeVisible();                  // already wholly inside: nothing
    EXPECT_EQ(f.tree.GetTopItem(), f.P);
}

// Updates nest as a count: IsUpdating stays true until each BeginUpdate has its EndUpdate.
TEST(TreeViewUpdate, NestedUpdatesAndHeldSelection) {
    Fixture f;
    EventLog log(f.tree);
    TDCTreeNodes& items = f.tree.Items();
    items.BeginUpdate();
    items.BeginUpdate();
    EXPECT_TRUE(items.IsUpdating());
    items.EndUpdate();
    EXPECT_TRUE(items.IsUpdating());
    items.EndUpdate();
    EXPECT_FALSE(items.IsUpdating());
    items.EndUpdate(); // unbalanced: ignored
    EXPECT_FALSE(items.IsUpdating());

    // While a selection held back by the update waits, OnChange is skipped.
    f.tree.SetSelected(f.Q);
    log.take();
    items.BeginUpdate();
    f.Q->Delete();
    EXPECT_EQ(f.tree.GetSelected(), f.R);
    f.tree.SetSelected(nullptr); // nothing is focused: no change at all
    EXPECT_EQ(log.take({"changing", "change"}), QStringList{});
    items.EndUpdate();
    EXPECT_EQ(f.tree.GetSelected(), f.R);
    EXPECT_EQ(log.take({"changing", "change"}), (QStringList{"changing:R", "change:R"}));
    // An explicit selection inside an update replaces the held one and reports itself.
    items.BeginUpdate();
    f.R->Delete();
    f.tree.SetSelected(f.a);
    items.EndUpdate();
    EXPECT_EQ(f.tree.GetSelected(), f.a);
    EXPECT_EQ(log.take({"changing", "change"}), (QStringList{"changing:a", "change:a"}));
}

// Collapsing P removes a, now hidden, from the selection, and R goes as well: only the focused Q
// remains selected.
TEST(TreeViewSelection, CollapseKeepsOnlyTheSelectedNodeAndAnchorFollows) {
    Fixture f;
    f.tree.SetMultiSelect(true);
    f.P->Expand(false);
    f.tree.SetSelected(f.Q);
    f.a->SetSelected(true);
    f.R->SetSelected(true);
    EXPECT_EQ(f.tree.GetSelectionCount(), 3);
    f.P->Collapse(false);
    EXPECT_EQ(f.tree.GetSelectionCount(), 1);
    EXPECT_TRUE(f.Q->GetSelected());
    // Deleting the anchor moves it toward the focused node.
    f.P->Expand(false);
    f.tree.SetSelected(f.a);
    f.tree.SelectRange(f.R); // anchor a, focused R
    EXPECT_EQ(f.tree.SelectionAnchor(), f.a);
    // With the anchor a deleted, the anchor moves to b, the next row toward the focused R, and the
    // focus on R is unchanged.
    f.a->Delete();
    EXPECT_EQ(f.tree.SelectionAnchor(), f.b);
    EXPECT_EQ(f.tree.GetSelected(), f.R);
}

// SetFocused moves the focused node and expands P to show b, but fires none of the changing,
// change or selectionchanged events; SetFocused(false) on the focused node leaves no node focused.
TEST(TreeViewSelection, SetFocusedMovesFocusWithoutEvents) {
    Fixture f;
    EventLog log(f.tree);
    f.b->SetFocused(true);
    EXPECT_TRUE(f.P->Expanded());
    EXPECT_EQ(f.tree.GetSelected(), f.b);
    f.Q->SetFocused(true);
    EXPECT_FALSE(f.b->GetFocused());
    EXPECT_EQ(f.tree.GetSelected(), f.Q);
    EXPECT_EQ(log.take({"changing", "change", "selectionchanged"}), QStringList{});
    f.Q->SetFocused(false);
    EXPECT_EQ(f.tree.GetSelected(), nullptr);
}

// FullExpand expands every level, including a once it has the child deep, giving six visible rows
// (P, a, deep, b, Q, R); FullCollapse brings it back to the three top-level rows.
TEST(TreeViewUpdate, FullExpandAndCollapse) {
    Fixture f;
    TDCTreeNode* deep = f.tree.Items().AddChild(f.a, "deep");
    f.tree.FullExpand();
    EXPECT_TRUE(f.P->Expanded());
    EXPECT_TRUE(f.a->Expanded());
    EXPECT_TRUE(deep->GetIsVisible());
    EXPECT_EQ(f.tree.Items().VisibleRowCount(), 6);
    f.tree.FullCollapse();
    EXPECT_FALSE(f.P->Expanded());
    EXPECT_FALSE(f.a->Expanded());
    EXPECT_EQ(f.tree.Items().VisibleRowCount(), 3);
}

// Destroying the tree at the end of the scope fires OnDeletion for every node, children before
// their parent, and neither changing nor change: no replacement selection is made while the tree
// goes away.
TEST(TreeViewUpdate, DestroyingFiresDeletionWithoutMovingSelection) {
    QStringList lines;
    {
        Fixture f;
        f.tree.SetSelected(f.Q);
        f.tree.OnDeletion = [&](TDCCustomTreeView*, TDCTreeNode* n) { lines << "deletion:" + n->Text(); };
        f.tree.OnChanging = [&](TDCCustomTreeView*, TDCTreeNode* n, bool&) { lines << "changing"; };
        f.tree.OnChange = [&](TDCCustomTreeView*, TDCTreeNode* n) { lines << "change"; };
    }
    EXPECT_EQ(lines, (QStringList{"deletion:a", "deletion:b", "deletion:P", "deletion:Q", "deletion:R"}));
}

// Print option fonts follow the tree's font while their Parent flag is set; setting a font clears
// the flag, and setting the flag again makes the font follow the tree's -20 once more. Assign
// copies the title, the options, the flags and the fonts.
TEST(TreeViewUpdate, PrintOptionFontsFollowTheTreeUntilSet) {
    TDCTree tree;
    TDCTreePrintOptions& options = tree.PrintOptions();
    TDCFont big = tree.Font();
    big.Height = -20;
    tree.SetFont(big);
    EXPECT_TRUE(options.ParentPrintFont());
    EXPECT_EQ(options.PrintFont().Height, -20);
    TDCFont small = big;
    small.Height = -8;
    options.SetHeaderFont(small);
    EXPECT_FALSE(options.ParentHeaderFont());
    EXPECT_EQ(options.HeaderFont().Height, -8);
    options.SetParentHeaderFont(true);
    EXPECT_EQ(options.HeaderFont().Height, -20);
    options.Title = "T";
    options.Options = TDCTreePrintOptions::poHeader | TDCTreePrintOptions::poFooter;
    options.SetFooterFont(small);
    TDCTree copy;
    copy.PrintOptions().Assign(options);
    EXPECT_EQ(copy.PrintOptions().Title, "T");
    EXPECT_EQ(copy.PrintOptions().Options, options.Options);
    EXPECT_FALSE(copy.PrintOptions().ParentFooterFont());
    EXPECT_EQ(copy.PrintOptions().FooterFont().Height, -8);
}
