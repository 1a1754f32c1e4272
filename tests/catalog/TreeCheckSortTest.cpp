// Check boxes, radio buttons, the AutoCheck cascade and sorting.
#include "TreeTestSupport.h"

#include "catalog/dcTreeView.h"

#include <gtest/gtest.h>

using namespace vx;
using vxtest::EventLog;

namespace {

// Child texts in sibling order, used to check where sorting put each node.
QStringList texts(TDCTreeNode* owner) {
    QStringList out;
    for (TDCTreeNode* c = owner->GetFirstChild(); c; c = c->GetNextSibling())
        out << c->Text();
    return out;
}

// G (P (A (A1, A2), B)), all check boxes.
struct CheckFixture {
    TDCTree tree;
    TDCTreeNode *G, *P, *A, *A1, *A2, *B;
    // AutoCheck is turned on only after the nodes exist, so building the tree starts no cascade.
    CheckFixture() {
        tree.SetCheckBoxesType(ctAll);
        TDCTreeNodes& items = tree.Items();
        G = items.AddChild(nullptr, "G");
        P = items.AddChild(G, "P");
        A = items.AddChild(P, "A");
        A1 = items.AddChild(A, "A1");
        A2 = items.AddChild(A, "A2");
        B = items.AddChild(P, "B");
        tree.SetAutoCheck(true);
    }
};

} // namespace

// Checking P checks all its descendants and, since every check-box child of G is then checked, G
// too.
TEST(TreeCheck, AutoCheckCascadeStatesAndEventOrder) {
    CheckFixture f;
    EventLog log(f.tree);
    f.P->SetChecked(true);
    for (TDCTreeNode* n : {f.G, f.P, f.A, f.A1, f.A2, f.B})
        EXPECT_EQ(n->State(), cbChecked) << n->Text().toStdString();
    // statechanged comes for descendants first (A1, A2, A, B), then for the ancestor G, and for P
    // itself last.
    EXPECT_EQ(log.take({"statechanged"}), (QStringList{"statechanged:A1", "statechanged:A2", "statechanged:A",
                                                       "statechanged:B", "statechanged:G", "statechanged:P"}));
    // Unchecking one of two checked children grays the parents up to the top.
    f.A2->SetChecked(false);
    EXPECT_EQ(f.A->State(), cbGrayed);
    EXPECT_EQ(f.P->State(), cbGrayed);
    EXPECT_EQ(f.G->State(), cbGrayed);
    // statechanging runs from the changed node upward through each ancestor.
    EXPECT_EQ(log.take({"statechanging"}),
              (QStringList{"statechanging:A2", "statechanging:A", "statechanging:P", "statechanging:G"}));
    // Reaching a node whose state does not change still asks OnStateChanging.
    f.A1->SetChecked(false);
    // A now has no checked child and becomes unchecked, while B keeps P grayed.
    EXPECT_EQ(f.A->State(), cbUnchecked);
    EXPECT_EQ(f.P->State(), cbGrayed);
    EXPECT_EQ(log.take({"statechanging"}),
              (QStringList{"statechanging:A1", "statechanging:A", "statechanging:P", "statechanging:G"}));
}

// Under ctCustom each node keeps its own type, so B as ntNone drops out of P's count and A alone
// decides P.
TEST(TreeCheck, ChildrenWithoutCheckBoxDoNotCountForTheParent) {
    CheckFixture f;
    f.tree.SetCheckBoxesType(ctCustom);
    f.B->SetNodeType(ntNone);
    f.A->SetChecked(true);
    EXPECT_EQ(f.P->State(), cbChecked); // B does not count
    f.A->SetNodeType(ntNone);
    // With no check-box children left there is nothing to derive, so P keeps its state.
    f.P->UpdateStateFromChildren(); // no check-box children: no change
    EXPECT_EQ(f.P->State(), cbChecked);
}

// AutoCheck is off so only B changes; the handler gets the new state by reference and the node
// takes whatever it leaves there.
TEST(TreeCheck, OnStateChangingMayChangeTheNewState) {
    CheckFixture f;
    f.tree.SetAutoCheck(false);
    f.tree.OnStateChanging = [](TDCCustomTreeView*, TDCTreeNode*, TCheckBoxState& s) {
        if (s == cbChecked)
            s = cbGrayed;
    };
    f.B->SetChecked(true);
    EXPECT_EQ(f.B->State(), cbGrayed);
}

TEST(TreeCheck, TurningAutoCheckOnSetsParentsWithoutTouchingChildren) {
    TDCTree tree;
    tree.SetCheckBoxesType(ctAll);
    TDCTreeNodes& items = tree.Items();
    TDCTreeNode* p = items.AddChild(nullptr, "p");
    TDCTreeNode* c1 = items.AddChild(p, "c1");
    TDCTreeNode* c2 = items.AddChild(p, "c2");
    TDCTreeNode* q = items.AddChild(nullptr, "q");
    TDCTreeNode* q1 = items.AddChild(q, "q1");
    c1->SetChecked(true);
    // AutoCheck is still off, so q is checked while its only child stays unchecked.
    q->SetChecked(true); // no cascade yet
    q1->SetChecked(false);
    // Turning AutoCheck on recomputes each parent from its children: p grays with one of two
    // children checked, and q becomes unchecked because q1 is.
    tree.SetAutoCheck(true);
    EXPECT_EQ(c1->State(), cbChecked);
    EXPECT_EQ(c2->State(), cbUnchecked);
    EXPECT_EQ(p->State(), cbGrayed);
    EXPECT_EQ(q->State(), cbUnchecked);
    EXPECT_EQ(q1->State(), cbUnchecked);
}

TEST(TreeCheck, RadioButtons) {
    TDCTree tree;
    EventLog log(tree);
    TDCTreeNodes& items = tree.Items();
    TDCTreeNode* p = items.AddChild(nullptr, "p");
    TDCTreeNode* r1 = items.AddChild(p, "r1");
    TDCTreeNode* r2 = items.AddChild(p, "r2");
    TDCTreeNode* r3 = items.AddChild(p, "r3");
    for (TDCTreeNode* r : {r1, r2, r3})
        r->SetNodeType(ntRadioButton);
    // Checking a radio node unchecks the checked sibling radio node, and the parent remembers the
    // checked one.
    r1->SetChecked(true);
    r2->SetChecked(true);
    EXPECT_EQ(r1->State(), cbUnchecked);
    EXPECT_EQ(r2->State(), cbChecked);
    EXPECT_EQ(p->CheckedRadioChild(), r2);
    r2->SetState(cbGrayed); // refused
    EXPECT_EQ(r2->State(), cbChecked);
    // Leaving the radio type forgets it as the checked radio child.
    r2->SetNodeType(ntCheckBox);
    EXPECT_EQ(p->CheckedRadioChild(), nullptr);
    // Becoming a radio button while checked takes the place of the previous one.
    r3->SetChecked(true);
    EXPECT_EQ(p->CheckedRadioChild(), r3);
    // r2 is still checked from before, so becoming a radio button again makes it the checked radio
    // child and unchecks r3.
    r2->SetNodeType(ntRadioButton);
    EXPECT_EQ(p->CheckedRadioChild(), r2);
    EXPECT_EQ(r3->State(), cbUnchecked);
    // A grayed check box turned radio button becomes unchecked without events.
    r1->SetNodeType(ntCheckBox);
    r1->SetState(cbGrayed);
    // Earlier events are cleared so the emptiness check covers only the type change.
    log.take();
    r1->SetNodeType(ntRadioButton);
    EXPECT_EQ(r1->State(), cbUnchecked);
    EXPECT_TRUE(log.take().isEmpty());
    // Moving a checked radio node unchecks the checked radio child of its new owner.
    TDCTreeNode* q = items.AddChild(nullptr, "q");
    TDCTreeNode* s1 = items.AddChild(q, "s1");
    s1->SetNodeType(ntRadioButton);
    s1->SetChecked(true);
    // r2 is checked, so arriving under q unchecks s1 and p loses its checked radio child.
    r2->MoveTo(q, naAddChild);
    EXPECT_EQ(s1->State(), cbUnchecked);
    EXPECT_EQ(q->CheckedRadioChild(), r2);
    EXPECT_EQ(p->CheckedRadioChild(), nullptr);
}

TEST(TreeCheck, AutoCheckCascadeLeavesOneRadioChildChecked) {
    TDCTree tree;
    tree.SetCheckBoxesType(ctCustom);
    tree.SetAutoCheck(true);
    TDCTreeNodes& items = tree.Items();
    TDCTreeNode* p = items.AddChild(nullptr, "p");
    p->SetNodeType(ntCheckBox);
    TDCTreeNode* r1 = items.AddChild(p, "r1");
    TDCTreeNode* r2 = items.AddChild(p, "r2");
    r1->SetNodeType(ntRadioButton);
    r2->SetNodeType(ntRadioButton);
    // The cascade checks each radio child in turn, and each check unchecks the one before, so only
    // the last stays checked.
    p->SetChecked(true);
    EXPECT_EQ(r1->State(), cbUnchecked);
    EXPECT_EQ(r2->State(), cbChecked); // the last of them
    // The cascade tries to gray the children, but radio nodes refuse the grayed state.
    p->SetState(cbGrayed);
    EXPECT_EQ(r2->State(), cbChecked); // radio nodes refuse grayed
}

TEST(TreeCheck, ToggleStateTable) {
    struct Case {
        TDCNodeType type;
        bool allowGrayed;
        bool autoCheck;
        TCheckBoxState from;
        TCheckBoxState to;
    };
    // A check box goes unchecked to checked, then to grayed only when AllowGrayed is on and
    // AutoCheck off, and grayed always goes to unchecked.
    std::vector<Case> cases = {
        {ntCheckBox, false, false, cbUnchecked, cbChecked}, {ntCheckBox, false, false, cbChecked, cbUnchecked},
        {ntCheckBox, false, false, cbGrayed, cbUnchecked},  {ntCheckBox, true, false, cbUnchecked, cbChecked},
        {ntCheckBox, true, false, cbChecked, cbGrayed},     {ntCheckBox, true, false, cbGrayed, cbUnchecked},
        {ntCheckBox, false, true, cbUnchecked, cbChecked},  {ntCheckBox, false, true, cbChecked, cbUnchecked},
        {ntCheckBox, false, true, cbGrayed, cbUnchecked},   {ntCheckBox, true, true, cbUnchecked, cbChecked},
        {ntCheckBox, true, true, cbChecked, cbUnchecked},   {ntCheckBox, true, true, cbGrayed, cbUnchecked},
    };
    for (bool allowGrayed : {false, true})
        for (bool autoCheck : {false, true}) {
            // A radio button goes from unchecked to checked and stays checked on a second toggle;
            // an ntNone node never changes.
            cases.push_back({ntRadioButton, allowGrayed, autoCheck, cbUnchecked, cbChecked});
            cases.push_back({ntRadioButton, allowGrayed, autoCheck, cbChecked, cbChecked});
            for (TCheckBoxState s : {cbUnchecked, cbChecked, cbGrayed})
                cases.push_back({ntNone, allowGrayed, autoCheck, s, s});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " grayed " << c.allowGrayed << " auto "
                                        << c.autoCheck << " from " << int(c.from));
        TDCTree tree;
        tree.SetCheckBoxesType(ctCustom);
        tree.SetAutoCheck(c.autoCheck);
        TDCTreeNode* n = tree.Items().AddChild(nullptr, "n");
        n->SetAllowGrayed(c.allowGrayed);
        // The state is set before the type, so a radio node is only set up from unchecked or
        // checked; the assertion confirms the setup gave the wanted starting state.
        n->SetState(c.from);
        n->SetNodeType(c.type);
        ASSERT_EQ(n->State(), c.from);
        n->ToggleState();
        EXPECT_EQ(n->State(), c.to);
        // A read-only node never toggles.
        n->SetState(c.from);
        n->SetReadOnly(true);
        n->ToggleState();
        EXPECT_EQ(n->State(), c.from);
    }
}

TEST(TreeCheck, AllowGrayedOffUnchecksGrayedNode) {
    TDCTree tree;
    TDCTreeNode* n = tree.Items().AddChild(nullptr, "n");
    n->SetNodeType(ntCheckBox);
    n->SetAllowGrayed(true);
    n->SetState(cbGrayed);
    // Turning AllowGrayed off turns a grayed node into an unchecked one.
    n->SetAllowGrayed(false);
    EXPECT_EQ(n->State(), cbUnchecked);
}

TEST(TreeCheck, CheckBoxesTypeAllMakesEveryNodeACheckBox) {
    TDCTree tree;
    TDCTreeNode* a = tree.Items().AddChild(nullptr, "a");
    TDCTreeNode* a1 = tree.Items().AddChild(a, "a1");
    // ctAll changes the existing nodes at every depth and gives each later node the check-box
    // type.
    tree.SetCheckBoxesType(ctAll);
    EXPECT_EQ(a->NodeType(), ntCheckBox);
    EXPECT_EQ(a1->NodeType(), ntCheckBox);
    EXPECT_EQ(tree.Items().AddChild(a, "new")->NodeType(), ntCheckBox);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Compares only the first letter, without regard to case: "a-1" and "A-2" are equal.
int firstLetter(const QString& x, const QString& y) {
    // An empty text compares as a null QChar, which sorts before any letter.
    const QChar a = x.isEmpty() ? QChar() : x.at(0).toLower();
    const QChar b = y.isEmpty() ? QChar() : y.at(0).toLower();
    return a < b ? -1 : (a == b ? 0 : 1);
}

} // namespace

TEST(TreeSort, StableAscendingAndExactlyReversedDescending) {
    TDCTree tree;
    // The comparator ties all texts with the same first letter, so the order within a tie shows
    // whether the sort is stable.
    tree.SetTextCompare(firstLetter);
    for (const char* t : {"b-1", "a-1", "B-2", "A-2", "c-1", "a-3"})
        tree.Items().AddChild(nullptr, QString::fromUtf8(t));
    tree.SetSortType(stText);
    const QStringList ascending{"a-1", "A-2", "a-3", "b-1", "B-2", "c-1"};
    EXPECT_EQ(texts(tree.Root()), ascending);
    tree.SetSortOrder(soDescending);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // Descending is the exact reverse of ascending, ties included, rather than keeping the
    // insertion order inside a tie.
    EXPECT_EQ(texts(tree.Root()), descending);
}

// Children already in order are sorted with one comparison per adjacent pair: 100 children cost 99
// calls.
TEST(TreeSort, OrderedChildrenCostOneComparisonEach) {
    TDCTree tree;
    int comparisons = 0;
    tree.SetTextCompare([&](const QString& a, const QString& b) {
        ++comparisons;
        return a.compare(b);
    });
    for (int i = 0; i < 100; ++i)
        tree.Items().AddChild(nullptr, QString::asprintf("%03d", i));
    tree.SetSortType(stText);
    EXPECT_EQ(comparisons, 99);
}

TEST(TreeSort, NewAndRenamedNodesFindTheirPlace) {
    TDCTree tree;
    tree.SetTextCompare(firstLetter);
    // The sort type is set before any node is added, so each AddChild goes straight to its place.
    tree.SetSortType(stText);
    TDCTreeNodes& items = tree.Items();
    items.AddChild(nullptr, "m");
    items.AddChild(nullptr, "c");
    items.AddChild(nullptr, "x");
    TDCTreeNode* e = items.AddChild(nullptr, "e");
    EXPECT_EQ(texts(tree.Root()), (QStringList{"c", "e", "m", "x"}));
    // Renaming a node moves it to the place of its new text.
    e->SetText("z");
    EXPECT_EQ(texts(tree.Root()), (QStringList{"c", "m", "x", "z"}));
    e->SetText("a");
    EXPECT_EQ(texts(tree.Root()), (QStringList{"a", "c", "m", "x"}));
    // Inside an update nothing moves until the update ends.
    items.BeginUpdate();
    items.AddChild(nullptr, "b");
    e->SetText("y");
    EXPECT_EQ(texts(tree.Root()), (QStringList{"y", "c", "m", "x", "b"}));
    items.EndUpdate();
    EXPECT_EQ(texts(tree.Root()), (QStringList{"b", "c", "m", "x", "y"}));
    // Children of a collapsed node are sorted by AlphaSort too.
    TDCTreeNode* c = items.GetItem(1);
    items.BeginUpdate();
    items.AddChild(c, "q");
    items.AddChild(c, "d");
    items.EndUpdate();
    EXPECT_EQ(texts(c), (QStringList{"d", "q"}));
    // A move sorts the new owner's children.
    items.GetFirstNode()->MoveTo(c, naAddChildFirst);
    EXPECT_EQ(texts(c), (QStringList{"b", "d", "q"}));
}

TEST(TreeSort, SortByDataNeedsOnCompare) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    static int values[3] = {3, 1, 2};
    TDCTreeNode* n3 = items.AddChildObject(nullptr, "x", &values[0]);
    items.AddChildObject(nullptr, "y", &values[1]);
    items.AddChildObject(nullptr, "z", &values[2]);
    // stData sorts only through OnCompare; without a handler IsSorting is false and the order
    // stays as added.
    tree.SetSortType(stData);
    EXPECT_FALSE(tree.IsSorting());
    EXPECT_EQ(texts(tree.Root()), (QStringList{"x", "y", "z"}));
    tree.OnCompare = [](TDCCustomTreeView*, TDCTreeNode* a, TDCTreeNode* b, void*, int& result) {
        result = *static_cast<int*>(a->Data()) - *static_cast<int*>(b->Data());
    };
    // The values 3, 1, 2 of x, y and z give y, z, x.
    tree.AlphaSort();
    EXPECT_EQ(texts(tree.Root()), (QStringList{"y", "z", "x"}));
    static int zero = 0;
    // Changing a node's data sorts again: x now holds 0 and goes first.
    n3->SetData(&zero);
    EXPECT_EQ(texts(tree.Root()), (QStringList{"x", "y", "z"}));
}

// The default comparison ignores case, so "Banana" sorts between "apple" and "banana2".
TEST(TreeSort, DefaultComparisonIgnoresCase) {
    TDCTree tree;
    for (const char* t : {"cherry", "Banana", "apple", "banana2"})
        tree.Items().AddChild(nullptr, QString::fromUtf8(t));
    tree.SetSortType(stText);
    EXPECT_EQ(texts(tree.Root()), (QStringList{"apple", "Banana", "banana2", "cherry"}));
}
