// Structure of the tree: adding, deleting, moving, indexes, navigation, expansion.
#include "TreeTestSupport.h"

#include "catalog/dcTreeView.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <vector>

using namespace vx;
using vxtest::EventLog;
using vxtest::FakeTreeHost;

namespace {

// Collects every node below owner, not owner itself, in depth-first pre-order: a node comes before
// its children, and its children come before its next sibling. checkTree uses this order as the
// reference for absolute indexes and for GetNext and GetPrev.
void walk(TDCTreeNode* owner, std::vector<TDCTreeNode*>& out) {
    for (TDCTreeNode* c = owner->GetFirstChild(); c; c = c->GetNextSibling()) {
        out.push_back(c);
        walk(c, out);
    }
}

// Same walk, but it descends only into expanded nodes, which gives the rows a viewer sees, top to
// bottom. Top-level nodes are always included because owner's own Expanded flag is never checked.
void walkRows(TDCTreeNode* owner, std::vector<TDCTreeNode*>& out) {
    for (TDCTreeNode* c = owner->GetFirstChild(); c; c = c->GetNextSibling()) {
        out.push_back(c);
        if (c->Expanded())
            walkRows(c, out);
    }
}

// Every count, index and link the tree keeps agrees with a plain depth-first walk.
void checkTree(TDCCustomTreeView& tree) {
    // The reference order is built from the first-child and next-sibling links alone, so
    // everything below checks the tree's cached counts and indexes against those links.
    std::vector<TDCTreeNode*> all;
    walk(tree.Root(), all);
    TDCTreeNodes& items = tree.Items();
    // ASSERT_ inside a void helper returns only from checkTree, so callers that must stop on a
    // failure wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(items.GetCount(), int(all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
        TDCTreeNode* n = all[i];
        ASSERT_EQ(n->GetAbsoluteIndex(), int(i));
        // GetNext and GetPrev cross levels. For example, the last descendant of one node is
        // followed by the next sibling of its nearest ancestor that has one.
        ASSERT_EQ(n->GetNext(), i + 1 < all.size() ? all[i + 1] : nullptr);
        ASSERT_EQ(n->GetPrev(), i > 0 ? all[i - 1] : nullptr);
        int children = 0;
        for (TDCTreeNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) {
            ASSERT_EQ(c->Parent(), n);
            ASSERT_EQ(c->GetLevel(), n->GetLevel() + 1);
            ++children;
        }
        ASSERT_EQ(n->GetCount(), children);
        std::vector<TDCTreeNode*> below;
        walk(n, below);
        // DescendantCount counts nodes at every depth below n, not just its direct children.
        ASSERT_EQ(n->DescendantCount(), int(below.size()));
        // HasChildren must match the real child count. The caption is streamed so that a failure
        // names the node.
        ASSERT_EQ(n->HasChildren(), children > 0) << n->Text().toStdString();
        // A node without children may not stay expanded.
        // TreeNodes.LastChildGoneClearsHasChildrenAndExpanded relies on this.
        if (children == 0) {
            ASSERT_FALSE(n->Expanded());
        }
    }
    // GetItem forwards (the one-entry cache), backwards and in a scattered order.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(items.GetItem(int(i)), all[i]);
    // `i-- > 0` counts from size-1 down to 0 without the unsigned index wrapping around. The
    // reverse order probes lookups that run against the forward direction the cache suits.
    for (size_t i = all.size(); i-- > 0;)
        ASSERT_EQ(items.GetItem(int(i)), all[i]);
    // Multiplying by 7919 modulo the count scatters the probed indexes across the tree. Stepping i
    // by 7 samples about a seventh of them.
    for (size_t i = 0; i < all.size(); i += 7)
        ASSERT_EQ(items.GetItem(int((i * 7919) % all.size())), all[(i * 7919) % all.size()]);
    // On an empty tree, both the first and the last node must be null.
    ASSERT_EQ(items.GetFirstNode(), all.empty() ? nullptr : all.front());
    ASSERT_EQ(items.GetLastNode(), all.empty() ? nullptr : all.back());

    std::vector<TDCTreeNode*> rows;
    walkRows(tree.Root(), rows);
    // The visible-row count must equal the rows reached through expanded nodes only.
    ASSERT_EQ(items.VisibleRowCount(), int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(items.GetVisibleItem(int(r)), rows[r]);
        ASSERT_EQ(rows[r]->GetVisibleIndex(), int(r));
        ASSERT_EQ(rows[r]->GetNextVisible(), r + 1 < rows.size() ? rows[r + 1] : nullptr);
        ASSERT_EQ(rows[r]->GetPrevVisible(), r > 0 ? rows[r - 1] : nullptr);
    }
    // GetLastExpandedNode must be the bottom visible row, that is, the last node reachable through
    // expanded ancestors.
    ASSERT_EQ(items.GetLastExpandedNode(), rows.empty() ? nullptr : rows.back());
}

// Returns the captions of owner's direct children in sibling order. Tests compare the result with
// an expected QStringList.
QStringList texts(TDCTreeNode* owner) {
    QStringList out;
    for (TDCTreeNode* c = owner->GetFirstChild(); c; c = c->GetNextSibling())
        out << c->Text();
    return out;
}

// Runs f and returns the message of a thrown E. Exceptions of other types propagate. If nothing is
// thrown, the returned text makes the mismatch plain in the expectation.
template <class E> QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(TreeNodes, NewNodeDefaults) {
    TDCTree tree;
    // The colour is set before the node exists, so the node's Color shows that it inherits from
    // the tree while ParentColor holds.
    tree.SetColor(0x123456);
    TDCTreeNode* n = tree.Items().AddChild(nullptr, "A");
    EXPECT_TRUE(n->ParentColor());
    EXPECT_TRUE(n->ParentFont());
    EXPECT_EQ(n->Color(), 0x123456);
    EXPECT_EQ(n->StateIndex(), -1);
    EXPECT_EQ(n->OverlayIndex(), -1);
    EXPECT_EQ(n->ImageIndex(), 0);
    EXPECT_EQ(n->NodeType(), ntNone);
    EXPECT_EQ(n->State(), cbUnchecked);
    EXPECT_EQ(n->Parent(), nullptr);
    EXPECT_EQ(n->GetLevel(), 0);
    // The EXPECT_EQ below checks that adding the only node also makes it the tree's top row.
    EXPECT_EQ(tree.GetTopItem(), n); // the first node of an empty tree is the top row
}

TEST(TreeNodes, InternalAddModes) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    // A gets child x at the line marked 344 and sibling B, so each case starts from the top level
    // A, B with x under A.
    TDCTreeNode* a = items.AddChild(nullptr, "A");
    TDCTreeNode* b = items.Add(a, "B");
    struct Case {
        TDCNodeAttachMode mode;
        bool withNode;
        QStringList top;
        QStringList underA;
    };
    // Each case lists the top-level captions, and the captions under A, after "n" is added.
    // Without a node, the child modes fall back to the top level: naAddChild and naInsert append
    // there, while naAddChildFirst prepends.
    const std::vector<Case> cases = {
        {naAdd, true, {"A", "B", "n"}, {}},         // last sibling
        {naAddFirst, true, {"n", "A", "B"}, {}},    // first sibling
        {naAddChild, true, {"A", "B"}, {"x", "n"}}, // last child
        {naAddChildFirst, true, {"A", "B"}, {"n", "x"}},
        {naInsert, true, {"n", "A", "B"}, {}}, // just before
        {naAdd, false, {"A", "B", "n"}, {}},   // no node: top level
        {naAddFirst, false, {"n", "A", "B"}, {}},
        {naAddChild, false, {"A", "B", "n"}, {}},
        {naAddChildFirst, false, {"n", "A", "B"}, {}},
        {naInsert, false, {"A", "B", "n"}, {}},
    };
    // x is added after the table is built, so the child-mode cases expect n to sit beside x under
    // A.
    TDCTreeNode* x = items.AddChild(a, "x");
    for (const Case& c : cases) {
        // The trace number packs the mode and the flag together. For example, mode 2 with a node
        // gives 21.
        SCOPED_TRACE(int(c.mode) * 10 + int(c.withNode));
        TDCTreeNode* n = items.InternalAdd(c.withNode ? a : nullptr, "n", c.mode);
        EXPECT_EQ(texts(tree.Root()), c.top);
        if (!c.underA.isEmpty()) {
            EXPECT_EQ(texts(a), c.underA);
        }
        // Deleting n restores A, B and x, so every case starts from the same tree. The checkTree
        // call after it verifies the removal left counts and links consistent.
        n->Delete();
        checkTree(tree);
    }
    (void)x;
    (void)b;
}

namespace {

// Walks every level and asserts that each sibling pair compares as less than or equal under the
// tree's own CompareNodes.
void checkSorted(TDCTreeNode* owner) {
    TDCCustomTreeView* tree = owner->TreeView();
    for (TDCTreeNode* c = owner->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->GetNextSibling()) {
            ASSERT_LE(tree->CompareNodes(c, c->GetNextSibling()), 0) << c->Text().toStdString();
        }
        checkSorted(c);
    }
}

// Random inserts, deletes, moves, renames and expansions; the tree is checked as it goes.
void randomEdits(bool sorted) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    if (sorted) {
        // Captions are numbers, so the comparer orders them by integer value, putting "9" before
        // "10". The difference of two values in 0..999 cannot overflow.
        tree.SetTextCompare([](const QString& a, const QString& b) { return a.toInt() - b.toInt(); });
        tree.SetSortType(stText);
    }
    // Fixed seeds make each run repeat the same edit sequence. The sorted and unsorted variants
    // use different seeds.
    std::mt19937 rng(sorted ? 815 : 4711);
    auto pick = [&]() -> TDCTreeNode* {
        const int count = items.GetCount();
        // Returns null on an empty tree and, otherwise, about one time in eight. This exercises
        // top-level adds and moves with no destination.
        if (count == 0 || rng() % 8 == 0)
            return nullptr;
        return items.GetItem(int(rng() % unsigned(count)));
    };
    int made = 0;
    int moves = 0;
    int most = 0;
    for (int step = 0; step < 1500; ++step) {
        most = std::max(most, items.GetCount());
        // op is in 0..10: 0-4 adds, 5-6 deletes, 7-8 moves, 9 renames and 10 toggles expansion.
        // Adds are forced while there are fewer than 3 nodes, so the tree keeps something to edit.
        const unsigned op = rng() % 11;
        if (op < 5 || items.GetCount() < 3) {
            // The caption ++made * 7919 % 1000 spreads the new numbers over 0..999. rng() % 5
            // picks one of the attach mode values 0 to 4.
            items.InternalAdd(pick(), QString::number(++made * 7919 % 1000), TDCNodeAttachMode(rng() % 5));
        } else if (op < 7) {
            if (TDCTreeNode* n = pick())
                n->Delete();
        } else if (op < 9) {
            TDCTreeNode* n = pick();
            TDCTreeNode* d = pick();
            // Without a node to move, the step ends here, which also skips the periodic check for
            // that step.
            if (!n)
                continue;
            const auto mode = TDCNodeAttachMode(rng() % 5);
            // Predicts exactly the moves MoveTo must refuse. These are a move onto itself, a move
            // into its own subtree, and a move with no destination in a mode that needs one: the
            // two child modes and naInsert. TreeNodes.ErrorTexts checks the same cases.
            const bool bad = d == n || (d && d->HasAsParent(n)) ||
                             (!d && (mode == naAddChild || mode == naAddChildFirst || mode == naInsert));
            if (bad) {
                EXPECT_THROW(n->MoveTo(d, mode), EInvalidOperation);
            } else {
                // The random third argument sometimes asks the move to make the node visible.
                // TreeNodes.MoveWithNoDestinationAndMakeVisible shows this expanding the new
                // ancestors.
                n->MoveTo(d, mode, rng() % 2 == 0);
                ++moves;
            }
        } else if (op < 10) {
            if (TDCTreeNode* n = pick())
                n->SetText(QString::number(rng() % 1000));
        } else {
            if (TDCTreeNode* n = pick())
                n->SetExpanded(!n->Expanded());
        }
        // The full check runs every 25 steps and on each of the last 49 steps (1451 to 1499).
        if (step % 25 == 0 || step > 1450) {
            ASSERT_NO_FATAL_FAILURE(checkTree(tree)) << "step " << step;
        }
    }
    // These bounds make sure the random run really exercised many moves and grew a tree of more
    // than 100 nodes.
    EXPECT_GT(moves, 200);
    EXPECT_GT(most, 100);
    if (sorted) {
        // New and renamed nodes are placed only while visible; the update's end sorts everything.
        items.BeginUpdate();
        // An empty BeginUpdate/EndUpdate pair is enough to trigger the full sort that checkSorted
        // then verifies.
        items.EndUpdate();
        ASSERT_NO_FATAL_FAILURE(checkSorted(tree.Root()));
        checkTree(tree);
    }
    // Clear must work from whatever shape the random edits left, and it must leave an empty tree
    // that is still consistent.
    items.Clear();
    checkTree(tree);
    EXPECT_EQ(items.GetCount(), 0);
}

} // namespace

TEST(TreeNodes, RandomEditsKeepCountsAndIndexes) {
    randomEdits(false);
}

TEST(TreeNodes, RandomEditsOnSortedTree) {
    randomEdits(true);
}

TEST(TreeNodes, LongSiblingListsByIndex) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    std::vector<TDCTreeNode*> all;
    // There are 700 top-level nodes, and every hundredth one gets a child. Each child is pushed
    // right after its parent, so all holds 707 nodes in depth-first order.
    for (int i = 0; i < 700; ++i) {
        all.push_back(items.AddChild(nullptr, QString::number(i)));
        if (i % 100 == 0) {
            all.push_back(items.AddChild(all.back(), "child"));
        }
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 500; ++k) {
            const int i = int(rng() % all.size());
            // GetItem is called at random indexes, which defeats any one-entry cache and makes
            // lookups go through whatever index the long sibling list keeps.
            ASSERT_EQ(items.GetItem(i), all[size_t(i)]);
        }
        // Any change drops the index of the list.
        const size_t victim = 5 + size_t(round) * 50;
        // Deleting one node and prepending "first" shifts every later absolute index. The next
        // round's random lookups therefore check that stale positions are not reused.
        all[victim]->Delete();
        all.erase(all.begin() + long(victim));
        // AddChildFirst with no parent puts the node at the front of the top level, which is
        // absolute index 0, matching an insert at the front of all.
        all.insert(all.begin(), items.AddChildFirst(nullptr, "first"));
    }
    checkTree(tree);
}

// Nodes of a large tree come from the pool's large slabs (past a few MB of nodes): each keeps its
// own caption and data, none overlaps another, and a tree built again in the freed slots is whole.
TEST(TreeNodes, LargeTreeNodesStayApart) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    // 60 folders times 1000 leaves give 60,060 nodes per pass.
    constexpr int kFolders = 60, kLeaves = 1000;
    // The second pass builds the same tree again after Clear freed the first, so it runs in reused
    // memory.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<TDCTreeNode*> all;
        items.BeginUpdate();
        for (int f = 0; f < kFolders; ++f) {
            TDCTreeNode* folder = items.AddChild(nullptr, QStringLiteral("folder %1").arg(f));
            all.push_back(folder);
            for (int l = 0; l < kLeaves; ++l) {
                TDCTreeNode* leaf = items.AddChildObject(folder, QStringLiteral("%1/%2").arg(f).arg(l),
                                                         reinterpret_cast<void*>(quintptr(f * kLeaves + l + 1)));
                all.push_back(leaf);
            }
        }
        items.EndUpdate();
        ASSERT_EQ(items.GetCount(), kFolders * (kLeaves + 1));
        std::vector<TDCTreeNode*> sorted = all;
        // After sorting the addresses, each gap must be at least sizeof(TDCTreeNode); otherwise
        // two node objects would overlap.
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_GE(reinterpret_cast<const char*>(sorted[i]) - reinterpret_cast<const char*>(sorted[i - 1]),
                      std::ptrdiff_t(sizeof(TDCTreeNode)));
        // all holds nodes in creation order: each folder, then its 1000 leaves, so at walks the
        // captions in the same order.
        size_t at = 0;
        for (int f = 0; f < kFolders; ++f) {
            ASSERT_EQ(all[at++]->Text(), QStringLiteral("folder %1").arg(f));
            for (int l = 0; l < kLeaves; ++l, ++at) {
                ASSERT_EQ(all[at]->Text(), QStringLiteral("%1/%2").arg(f).arg(l));
                ASSERT_EQ(all[at]->Data(), reinterpret_cast<void*>(quintptr(f * kLeaves + l + 1)));
            }
        }
        checkTree(tree);
        items.Clear();
        ASSERT_EQ(items.GetCount(), 0);
    }
}

TEST(TreeNodes, LastChildGoneClearsHasChildrenAndExpanded) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    TDCTreeNode* p = items.AddChild(nullptr, "P");
    TDCTreeNode* c1 = items.AddChild(p, "c1");
    TDCTreeNode* c2 = items.AddChild(p, "c2");
    p->Expand(false);
    ASSERT_TRUE(p->Expanded());
    // One child remains, so P keeps both HasChildren and its expansion.
    c1->Delete();
    EXPECT_TRUE(p->HasChildren());
    EXPECT_TRUE(p->Expanded());
    // Moving the last child away counts as it going.
    TDCTreeNode* q = items.AddChild(nullptr, "Q");
    c2->MoveTo(q, naAddChild);
    EXPECT_FALSE(p->HasChildren());
    EXPECT_FALSE(p->Expanded());
    q->Expand(false);
    // Deleting the only child clears q's flags the same way a move does.
    c2->Delete();
    EXPECT_FALSE(q->HasChildren());
    EXPECT_FALSE(q->Expanded());
    checkTree(tree);
}

TEST(TreeNodes, DeletionFiresChildrenFirst) {
    TDCTree tree;
    EventLog log(tree);
    TDCTreeNodes& items = tree.Items();
    TDCTreeNode* p = items.AddChild(nullptr, "P");
    TDCTreeNode* a = items.AddChild(p, "a");
    items.AddChild(a, "a1");
    items.AddChild(p, "b");
    // take() drops the events recorded while the tree was built, so only the deletion's events are
    // compared.
    log.take();
    p->Delete();
    // The expected order is post-order: a1 before a, and every child before P.
    EXPECT_EQ(log.take({"deletion"}), (QStringList{"deletion:a1", "deletion:a", "deletion:b", "deletion:P"}));
    EXPECT_EQ(items.GetCount(), 0);
}

TEST(TreeNodes, ErrorTexts) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    // A has children a1 and a2, so the absolute indexes are 0..2 and index 3 is out of range. A is
    // collapsed, so there is one visible row and visible index 1 is out of range.
    TDCTreeNode* a = items.AddChild(nullptr, "A");
    TDCTreeNode* a1 = items.AddChild(a, "a1");
    items.AddChild(a, "a2");
    TDCTree other;
    // foreign belongs to a different tree, so moving beside it fails with "Invalid Node".
    TDCTreeNode* foreign = other.Items().AddChild(nullptr, "F");

    EXPECT_EQ(errorOf<ETreeViewError>([&] { items.GetItem(3); }), "Index out of bounds (3)");
    EXPECT_EQ(errorOf<ETreeViewError>([&] { items.GetItem(-1); }), "Index out of bounds (-1)");
    EXPECT_EQ(errorOf<ETreeViewError>([&] { items.GetVisibleItem(1); }), "Index out of bounds (1)");
    // A node's GetItem indexes its own child list and throws EListError, unlike the tree-wide
    // ETreeViewError above.
    EXPECT_EQ(errorOf<EListError>([&] { a->GetItem(2); }), "List index out of bounds (2)");
    EXPECT_EQ(errorOf<EListError>([&] { a->GetItem(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(a->GetItem(1)->Text(), "a2");
    EXPECT_EQ(errorOf<EInvalidOperation>([&] { a->MoveTo(a1, naAddChild); }), "Trying move to child");
    EXPECT_EQ(errorOf<EInvalidOperation>([&] { a->MoveTo(foreign, naAdd); }), "Invalid Node");
    EXPECT_EQ(errorOf<EInvalidOperation>([&] { a->MoveTo(a, naAdd); }), "Invalid operation");
    for (TDCNodeAttachMode mode : {naAddChild, naAddChildFirst, naInsert})
        EXPECT_EQ(errorOf<EInvalidOperation>([&] { a1->MoveTo(nullptr, mode); }), "Invalid operation");
    // Each setter is given -1 and must refuse it with the same message.
    for (auto set : std::vector<std::function<void()>>{
             [&] { tree.SetChangeDelay(-1); }, [&] { tree.SetDragExpandDelay(-1); }, [&] { tree.SetIndent(-1); }})
        EXPECT_EQ(errorOf<EInvalidOperation>(set), "Invalid value");
    // The refused setters leave the initial values in place.
    EXPECT_EQ(tree.ChangeDelay(), 0);
    EXPECT_EQ(tree.DragExpandDelay(), 100);
    EXPECT_EQ(tree.Indent(), 19);
    // Nothing changed.
    EXPECT_EQ(texts(a), (QStringList{"a1", "a2"}));
    checkTree(tree);
}

TEST(TreeNodes, MoveWithNoDestinationAndMakeVisible) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    TDCTreeNode* a = items.AddChild(nullptr, "A");
    TDCTreeNode* b = items.AddChild(nullptr, "B");
    TDCTreeNode* b1 = items.AddChild(b, "b1");
    TDCTreeNode* deep = items.AddChild(b1, "deep");
    // A node two levels deep moves to the front of the top level with no destination node.
    deep->MoveTo(nullptr, naAddFirst);
    EXPECT_EQ(texts(tree.Root()), (QStringList{"deep", "A", "B"}));
    a->MoveTo(nullptr, naAdd);
    EXPECT_EQ(texts(tree.Root()), (QStringList{"deep", "B", "A"}));
    // The third argument expands b and b1, so a ends up visible.
    a->MoveTo(b1, naAddChild, true);
    EXPECT_TRUE(b->Expanded());
    EXPECT_TRUE(b1->Expanded());
    EXPECT_TRUE(a->GetIsVisible());
    checkTree(tree);
}

TEST(TreeNodes, ExpandWithoutChildrenCallsHookAndStaysCollapsed) {
    struct HookTree : TDCTree {
        int calls = 0;
        void PrepareNode(TDCTreeNode*) override { ++calls; }
    } tree;
    EventLog log(tree);
    TDCTreeNode* n = tree.Items().AddChild(nullptr, "N");
    // The node claims to have children but has none, so expanding it has to go through
    // PrepareNode.
    n->SetHasChildren(true);
    log.take();
    n->Expand(false);
    EXPECT_EQ(tree.calls, 1);
    // Even after the hook runs, there are still no children, so the node stays collapsed and keeps
    // HasChildren. Only "expanding" is logged, with no "expanded".
    EXPECT_FALSE(n->Expanded());
    EXPECT_TRUE(n->HasChildren());
    EXPECT_EQ(log.take({"expanding", "expanded"}), (QStringList{"expanding:N"}));
}

TEST(TreeNodes, ExpandHookMayCreateChildren) {
    struct LazyTree : TDCTree {
        void PrepareNode(TDCTreeNode* node) override {
            // The count guard keeps the hook from adding a second child if it runs again.
            if (node->GetCount() == 0)
                Items().AddChild(node, node->Text() + ".1");
        }
    } tree;
    TDCTreeNode* n = tree.Items().AddChild(nullptr, "N");
    n->SetHasChildren(true);
    n->Expand(false);
    EXPECT_TRUE(n->Expanded());
    EXPECT_EQ(texts(n), QStringList{"N.1"});
}

TEST(TreeNodes, ExpandRecurseAndCollapseEventsAndVetoes) {
    TDCTree tree;
    EventLog log(tree);
    TDCTreeNodes& items = tree.Items();
    TDCTreeNode* p = items.AddChild(nullptr, "P");
    TDCTreeNode* a = items.AddChild(p, "a");
    items.AddChild(a, "a1");
    TDCTreeNode* b = items.AddChild(p, "b");
    items.AddChild(b, "b1");
    log.take();
    p->Expand(true);
    // Each node's "expanding" comes before its descendants' events and its "expanded" comes after
    // them. The leaves a1 and b1 get no events.
    EXPECT_EQ(log.take({"expanding", "expanded"}),
              (QStringList{"expanding:P", "expanding:a", "expanded:a", "expanding:b", "expanded:b", "expanded:P"}));
    EXPECT_TRUE(a->Expanded());
    EXPECT_TRUE(b->Expanded());
    // A refused collapse changes nothing; Collapse(recurse) collapses what is allowed.
    tree.OnCollapsing = [](TDCCustomTreeView*, TDCTreeNode* n, bool& allow) { allow = n->Text() != "P"; };
    p->Collapse(false);
    EXPECT_TRUE(p->Expanded());
    tree.OnCollapsing = [](TDCCustomTreeView*, TDCTreeNode* n, bool& allow) { allow = n->Text() != "a"; };
    // With a refusing, P and b collapse while a keeps its expanded state, hidden under P.
    p->Collapse(true);
    EXPECT_FALSE(p->Expanded());
    EXPECT_TRUE(a->Expanded());
    EXPECT_FALSE(b->Expanded());
    checkTree(tree);
}

// Expand(true) and Collapse(true) over P (a (a1 (x), a2), b (b1), c with HasChildren but no
// children): a refused node keeps its state while the walk goes on below it; each node's
// "-ed" event comes after its descendants'.
TEST(TreeNodes, RecursiveExpandAndCollapseWalkEveryDescendant) {
    struct Case {
        const char* what;
        bool expand;
        QString refused;
        QStringList events;
        QStringList expandedAfter;
    };
    // In the expected events, c gets "expanding" but no "expanded", because it has no real
    // children. Only nodes with real children, or c with its flag, appear in these events.
    const QStringList expandAll{"expanding:P", "expanding:a", "expanding:a1", "expanded:a1", "expanded:a",
                                "expanding:b", "expanded:b",  "expanding:c",  "expanded:P"};
    // c was never expanded, so the collapse walk logs nothing for it. The leaves x, a2 and b1
    // appear in neither list.
    const QStringList collapseAll{"collapsing:P", "collapsing:a", "collapsing:a1", "collapsed:a1",
                                  "collapsed:a",  "collapsing:b", "collapsed:b",   "collapsed:P"};
    const std::vector<Case> cases{
        {"expand all", true, "", expandAll, {"P", "a", "a1", "b"}},
        {"expand, P refuses (recurse goes on)", true, "P", expandAll, {"P", "a", "a1", "b"}},
        {"expand, a refuses",
         true,
         "a",
         {"expanding:P", "expanding:a", "expanding:a1", "expanded:a1", "expanding:b", "expanded:b", "expanding:c",
          "expanded:P"},
         {"P", "a1", "b"}},
        {"collapse all", false, "", collapseAll, {}},
        {"collapse, P refuses (recurse goes on)", false, "P", collapseAll, {}},
        {"collapse, a refuses",
         false,
         "a",
         {"collapsing:P", "collapsing:a", "collapsing:a1", "collapsed:a1", "collapsing:b", "collapsed:b",
          "collapsed:P"},
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDCTree tree;
        TDCTreeNodes& items = tree.Items();
        TDCTreeNode* p = items.AddChild(nullptr, "P");
        TDCTreeNode* a = items.AddChild(p, "a");
        items.AddChild(items.AddChild(a, "a1"), "x");
        items.AddChild(a, "a2");
        items.AddChild(items.AddChild(p, "b"), "b1");
        TDCTreeNode* childless = items.AddChild(p, "c");
        childless->SetHasChildren(true);
        // For the collapse cases, the tree is fully expanded before the handlers are installed, so
        // that expansion is not recorded.
        if (!c.expand)
            p->Expand(true);
        QStringList events;
        // The handlers capture the case by reference and refuse only the node whose caption equals
        // c.refused.
        tree.OnExpanding = [&](TDCCustomTreeView*, TDCTreeNode* n, bool& allow) {
            events << "expanding:" + n->Text();
            allow = n->Text() != c.refused;
        };
        tree.OnExpanded = [&](TDCCustomTreeView*, TDCTreeNode* n) { events << "expanded:" + n->Text(); };
        tree.OnCollapsing = [&](TDCCustomTreeView*, TDCTreeNode* n, bool& allow) {
            events << "collapsing:" + n->Text();
            allow = n->Text() != c.refused;
        };
        tree.OnCollapsed = [&](TDCCustomTreeView*, TDCTreeNode* n) { events << "collapsed:" + n->Text(); };
        if (c.expand)
            p->Expand(true);
        else
            p->Collapse(true);
        EXPECT_EQ(events, c.events);
        QStringList expanded;
        // GetFirstNode and GetNext visit every node depth-first, so the expanded captions come out
        // in tree order.
        for (TDCTreeNode* n = items.GetFirstNode(); n; n = n->GetNext())
            if (n->Expanded())
                expanded << n->Text();
        EXPECT_EQ(expanded, c.expandedAfter);
        // c's flag is cleared first because checkTree requires HasChildren to equal having real
        // children.
        childless->SetHasChildren(false); // the counts and rows agree with a plain walk
        checkTree(tree);
    }
}

TEST(TreeNodes, CollapseMovesSelectionAndTopRowToTheNode) {
    FakeTreeHost host; // outlives the tree, which stops its timers when destroyed
    TDCTree tree;
    tree.SetHost(&host);
    EventLog log(tree);
    TDCTreeNodes& items = tree.Items();
    TDCTreeNode* p = items.AddChild(nullptr, "P");
    TDCTreeNode* c = items.AddChild(p, "c");
    // Twenty children under c put the last one past the first rows shown, so selecting it has to
    // scroll.
    for (int i = 0; i < 20; ++i)
        items.AddChild(c, QString::number(i));
    TDCTreeNode* deep = c->GetLastChild();
    tree.SetSelected(deep); // expands P and c, scrolls
    EXPECT_TRUE(p->Expanded());
    EXPECT_TRUE(c->Expanded());
    EXPECT_NE(tree.GetTopItem(), p);
    // The top row is set inside c's children, which the collapse will hide.
    tree.SetTopItem(c->GetItem(5));
    log.take();
    // The collapse hides both the selected row and the top row. Selection moves to c with changing
    // and change, and only then is collapsed logged.
    c->Collapse(false);
    EXPECT_EQ(tree.GetSelected(), c);
    EXPECT_EQ(tree.GetTopItem(), c);
    EXPECT_EQ(log.take({"changing", "change", "collapsed"}), (QStringList{"changing:c", "change:c", "collapsed:c"}));
}

TEST(TreeNodes, AssignCopiesTreeWithClassesAndProperties) {
    TDCTree source;
    TDCTreeNodes& s = source.Items();
    TDCTreeNode* a = s.AddChild(nullptr, "A");
    TDCTreeNode* a1 = s.AddChild(a, "a1");
    a->SetNodeType(ntCheckBox);
    a1->SetNodeType(ntCheckBox);
    a1->SetState(cbChecked);
    a->SetImageIndex(3);
    a->SetColor(0x0000FF);
    TDCFont bold;
    bold.Styles = TDCFont::fsBold;
    a1->SetFont(bold);
    a->Expand(false);
    TDCTree target;
    // The target starts with "old". A count of 2 after Assign shows that the old node was removed,
    // not kept.
    target.Items().AddChild(nullptr, "old");
    target.Items().Assign(s);
    TDCTreeNode* ta = target.Items().GetFirstNode();
    ASSERT_EQ(target.Items().GetCount(), 2);
    EXPECT_EQ(ta->Text(), "A");
    EXPECT_EQ(ta->ImageIndex(), 3);
    // SetColor on the source cleared ParentColor, and Assign carries that over together with the
    // colour.
    EXPECT_FALSE(ta->ParentColor());
    EXPECT_EQ(ta->Color(), 0x0000FF);
    EXPECT_TRUE(ta->Expanded());
    TDCTreeNode* ta1 = ta->GetFirstChild();
    EXPECT_EQ(ta1->State(), cbChecked);
    EXPECT_EQ(ta1->NodeType(), ntCheckBox);
    EXPECT_FALSE(ta1->ParentFont());
    EXPECT_EQ(ta1->GetFont().Styles, TDCFont::fsBold);
    checkTree(target);
}

TEST(TreeNodes, FontRules) {
    TDCTree tree;
    TDCTreeNode* n = tree.Items().AddChild(nullptr, "N");
    // The font in use equals the tree's: nothing changes.
    n->SetFont(tree.Font());
    EXPECT_TRUE(n->ParentFont());
    EXPECT_FALSE(n->HasOwnFont());
    // A colour alone keeps ParentFont.
    n->SetFontColor(0x2C2C2C);
    EXPECT_TRUE(n->ParentFont());
    EXPECT_EQ(n->GetFont().Color, 0x2C2C2C);
    // Going back to the tree's font drops the colour override.
    n->SetParentFont(true);
    EXPECT_FALSE(n->HasOwnFont());
    TDCFont f = n->GetFont();
    f.Height = -13;
    n->SetFont(f);
    EXPECT_FALSE(n->ParentFont());
    EXPECT_EQ(n->GetFont().Height, -13);
    // Clearing ParentFont after an own font was set keeps that font rather than resetting it.
    n->SetParentFont(false); // keeps the own font
    EXPECT_EQ(n->GetFont().Height, -13);
    // Colours follow the tree while ParentColor.
    tree.SetColor(0x00FF00);
    EXPECT_EQ(n->Color(), 0x00FF00);
    // An explicit colour detaches the node from later tree colour changes until ParentColor is set
    // again.
    n->SetColor(0x0000FF);
    tree.SetColor(0x112233);
    EXPECT_EQ(n->Color(), 0x0000FF);
    n->SetParentColor(true);
    EXPECT_EQ(n->Color(), 0x112233);
}

namespace {
// A node subclass whose macros supply the StaticClass descriptor that registration and ClassType
// compare against.
struct TSpecialTestNode : TDCTreeNode {
    using TDCTreeNode::TDCTreeNode;
    VX_DECLARE_NODE_CLASS(TSpecialTestNode)
};
VX_DEFINE_NODE_CLASS(TSpecialTestNode)
} // namespace

TEST(TreeNodes, NodeClassesByNameAndOnCreateNodeClass) {
    TDCTreeNodeClass special = TSpecialTestNode::StaticClass();
    EXPECT_EQ(FindNodeClass("TDCTreeNode"), TDCTreeNode::StaticClass());
    // Lookup by name finds only registered classes, so it fails before RegisterNodeClass.
    EXPECT_EQ(FindNodeClass("TSpecialTestNode"), nullptr);
    EXPECT_EQ(RegisterNodeClass(special), special);
    // A second descriptor with the same name: registering it returns the first one, which stays
    // the one found by name.
    static const TDCTreeNodeClassInfo again{"TSpecialTestNode", nullptr};
    EXPECT_EQ(RegisterNodeClass(&again), special); // the first registration stays
    EXPECT_EQ(FindNodeClass("TSpecialTestNode"), special);

    TDCTree tree;
    std::vector<int> levels;
    // The handler is called once for each new node with the node's level. It may replace cls; here
    // only level-1 nodes get the special class.
    tree.OnCreateNodeClass = [&](TDCCustomTreeView*, int level, TDCTreeNodeClass& cls) {
        levels.push_back(level);
        if (level == 1)
            cls = special;
    };
    TDCTreeNode* top = tree.Items().AddChild(nullptr, "top");
    TDCTreeNode* child = tree.Items().AddChild(top, "child");
    TDCTreeNode* sibling = tree.Items().Add(top, "sibling");
    // Add places sibling beside top, so its level is 0, like top's.
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 0}));
    EXPECT_NE(dynamic_cast<TSpecialTestNode*>(child), nullptr);
    EXPECT_EQ(dynamic_cast<TSpecialTestNode*>(sibling), nullptr);
    EXPECT_EQ(child->ClassType(), special);
    // The class chosen in the handler does not change the tree's default NodeClass.
    EXPECT_EQ(tree.NodeClass(), TDCTreeNode::StaticClass()); // replaced for one node only
}

TEST(TreeNodes, UpdateGuardEndsTheUpdateAlsoWhenAnErrorLeaves) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();
    {
        TTreeUpdate outer(items);
        EXPECT_TRUE(items.IsUpdating());
        {
            // Guards nest, so the inner guard's end does not end the outer update.
            TTreeUpdate inner(items);
            items.AddChild(nullptr, "a");
        }
        EXPECT_TRUE(items.IsUpdating()); // nested: still inside the outer one
    }
    EXPECT_FALSE(items.IsUpdating());
    // The exception leaves the block while the guard is alive, and the guard's destructor ends the
    // update during unwinding.
    EXPECT_THROW(
        {
            TTreeUpdate update(items);
            items.AddChild(nullptr, "b");
            throw std::runtime_error("load failed");
        },
        std::runtime_error);
    EXPECT_FALSE(items.IsUpdating());
    // Nodes added before the throw stay: "a" and "b" give a count of 2.
    EXPECT_EQ(items.GetCount(), 2);
}

namespace {
QStringList g_catalogLines;
// Keeps only messages logged under the vx.catalog category and ignores all others.
void collectCatalogLines(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QLatin1String(context.category) == QLatin1String("vx.catalog"))
        g_catalogLines << message;
}
// The host's repaint throws, so ending an update fails. The logged message must carry the text "no
// canvas".
struct FailingRepaint : TDCTreeHost {
    void InvalidateAll() override { throw std::logic_error("no canvas"); }
};
} // namespace

// The end of an update that fails while another error leaves: that error arrives, the failed end
// leaves a debug line.
TEST(TreeNodes, UpdateGuardLogsAFailedEndWhileAnErrorLeaves) {
    FailingRepaint host;
    TDCTree tree;
    tree.SetHost(&host);
    // Debug output for the category is switched on; otherwise the debug line would be filtered out
    // before it reaches the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("vx.catalog.debug=true"));
    g_catalogLines.clear();
    // The previous handler is saved so that it can be restored after the check.
    const QtMessageHandler previous = qInstallMessageHandler(collectCatalogLines);
    // A destructor that throws during unwinding would end the program with std::terminate. Here
    // the runtime_error still reaches EXPECT_THROW, so the failed end must be logged instead of
    // thrown.
    EXPECT_THROW(
        {
            TTreeUpdate update(tree.Items());
            throw std::runtime_error("load failed");
        },
        std::runtime_error);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // Detaching the host keeps later repaints, including those during the tree's destruction, away
    // from the throwing InvalidateAll.
    tree.SetHost(nullptr);
    // Exactly one line must be logged, and the joined lines are printed if the count is wrong.
    ASSERT_EQ(g_catalogLines.size(), 1) << g_catalogLines.join('\n').toStdString();
    EXPECT_TRUE(g_catalogLines[0].contains("ending a tree update while unwinding failed: no canvas"))
        << g_catalogLines[0].toStdString();
}
