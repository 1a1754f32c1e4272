// Handlers that delete nodes while the tree is still working with them. Run under
// AddressSanitizer these show any use of a freed node; without it they check what is left.
#include "TreeTestSupport.h"
#include "catalog/dcTreeView.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Children made on demand: every expansion throws the old ones away and makes them again.
void recreateChildren(TDCCustomTreeView* tree, TDCTreeNode* node) {
    const QString base = node->Text();
    while (node->GetFirstChild())
        node->GetFirstChild()->Delete();
    for (int i = 0; i < 2; ++i) {
        TDCTreeNode* c = tree->Items().AddChild(node, base + "." + QString::number(i));
        c->SetHasChildren(true);
    }
}

} // namespace

TEST(TreeHandlerDeletion, SelectingANodeWhoseParentsRecreateTheirChildren) {
    for (const bool onExpanded : {false, true}) {
        TDCTree tree;
        vxtest::FakeTreeHost host;
        tree.SetHost(&host);
        TDCTreeNode* a = tree.Items().AddChild(nullptr, "a");
        TDCTreeNode* b = tree.Items().AddChild(a, "b");
        TDCTreeNode* c = tree.Items().AddChild(b, "c");
        TDCTreeNode* d = tree.Items().AddChild(c, "d");
        auto handler = [](TDCCustomTreeView* t, TDCTreeNode* n) { recreateChildren(t, n); };
        if (onExpanded)
            tree.OnExpanded = handler;
        else
            tree.OnExpanding = [&](TDCCustomTreeView* t, TDCTreeNode* n, bool&) { handler(t, n); };
        QStringList changes;
        tree.OnChange = [&](TDCCustomTreeView*, TDCTreeNode* n) { changes << vxtest::nameOf(n); };

        // Expanding "a" throws away "b" and everything below, "d" included.
        tree.SetSelected(d);
        // Throwing the children away after the expansion collapses the node again.
        EXPECT_EQ(a->Expanded(), !onExpanded);
        ASSERT_EQ(a->GetCount(), 2);
        EXPECT_EQ(a->GetFirstChild()->Text(), "a.0");
        // No event names the deleted node; whatever is selected now exists.
        EXPECT_FALSE(changes.contains("d")) << onExpanded;
        if (TDCTreeNode* s = tree.GetSelected()) {
            EXPECT_TRUE(s == a || s->HasAsParent(a));
        }
        EXPECT_EQ(tree.Items().GetCount(), 1 + 2);
        tree.SetHost(nullptr);
    }
}

TEST(TreeHandlerDeletion, FullExpandWithChildrenMadeOnDemand) {
    TDCTree tree;
    TDCTreeNode* a = tree.Items().AddChild(nullptr, "a");
    a->SetHasChildren(true);
    tree.Items().AddChild(nullptr, "b")->SetHasChildren(true);
    int depth = 0;
    tree.OnExpanding = [&](TDCCustomTreeView* t, TDCTreeNode* n, bool& allow) {
        if (n->GetLevel() >= 2) {
            allow = false;
            return;
        }
        ++depth;
        recreateChildren(t, n);
    };
    tree.FullExpand();
    EXPECT_TRUE(a->Expanded());
    EXPECT_EQ(a->GetCount(), 2);
    EXPECT_TRUE(a->GetFirstChild()->Expanded());
    // Two top-level nodes, two children each, two grandchildren each.
    EXPECT_EQ(tree.Items().GetCount(), 2 + 4 + 8);
}

TEST(TreeHandlerDeletion, StateChangedHandlerDeletesNodesDuringTheCascade) {
    struct Case {
        const char* name;
        const char* victim; // deleted when the trigger's OnStateChanged fires
        const char* trigger;
        int left; // nodes left
    } cases[] = {
        {"the next child", "c2", "c1", 4},  {"the child itself", "c1", "c1", 4},
        {"the checked node", "p", "c2", 1}, {"a node's parent on the way up", "p", "p", 1},
        {"the grand parent", "g", "c3", 0},
    };
    for (const Case& k : cases) {
        TDCTree tree;
        tree.SetCheckBoxesType(ctAll);
        tree.SetAutoCheck(true);
        TDCTreeNode* g = tree.Items().AddChild(nullptr, "g");
        TDCTreeNode* p = tree.Items().AddChild(g, "p");
        for (const char* c : {"c1", "c2", "c3"})
            tree.Items().AddChild(p, QString::fromLatin1(c));
        tree.Items().AddChild(nullptr, "other");
        bool done = false;
        tree.OnStateChanged = [&](TDCCustomTreeView* t, TDCTreeNode* n) {
            if (done || n->Text() != QLatin1String(k.trigger))
                return;
            done = true;
            for (TDCTreeNode* x = t->Items().GetFirstNode(); x; x = x->GetNext())
                if (x->Text() == QLatin1String(k.victim)) {
                    x->Delete();
                    break;
                }
        };
        (std::string(k.trigger) == "c3" ? p->GetLastChild() : p)->SetState(cbChecked);
        EXPECT_TRUE(done) << k.name;
        EXPECT_EQ(tree.Items().GetCount(), k.left + 1) << k.name;
        // Every node left agrees with its children.
        for (TDCTreeNode* x = tree.Items().GetFirstNode(); x; x = x->GetNext()) {
            if (x->GetFirstChild() && x->Text() != "other") {
                EXPECT_NE(x->State(), cbUnchecked) << k.name << " " << x->Text().toStdString();
            }
        }
    }
}

TEST(TreeHandlerDeletion, RadioUncheckHandlerDeletesTheNewRadio) {
    TDCTree tree;
    TDCTreeNode* p = tree.Items().AddChild(nullptr, "p");
    TDCTreeNode* r1 = tree.Items().AddChild(p, "r1");
    TDCTreeNode* r2 = tree.Items().AddChild(p, "r2");
    r1->SetNodeType(ntRadioButton);
    r2->SetNodeType(ntRadioButton);
    r1->SetChecked(true);
    tree.OnStateChanged = [&](TDCCustomTreeView*, TDCTreeNode* n) {
        if (n == r1 && !n->GetChecked())
            r2->Delete();
    };
    r2->SetChecked(true);
    EXPECT_EQ(p->GetCount(), 1);
    EXPECT_FALSE(r1->GetChecked());
    EXPECT_EQ(p->CheckedRadioChild(), nullptr);
}

TEST(TreeHandlerDeletion, NewSelectionDeletesTheParentOfTheNodeBeingDeleted) {
    struct Case {
        const char* name;
        bool onChanging;
        bool deleteWhole; // delete the parent (whose focused child then goes) rather than the child
    } cases[] = {
        {"OnChange, child deleted", false, false},
        {"OnChanging, child deleted", true, false},
        {"OnChange, parent deleted", false, true},
        {"OnChanging, parent deleted", true, true},
    };
    for (const Case& k : cases) {
        TDCTree tree;
        TDCTreeNode* g = tree.Items().AddChild(nullptr, "g");
        TDCTreeNode* p = tree.Items().AddChild(g, "p");
        TDCTreeNode* child = tree.Items().AddChild(p, "child");
        tree.Items().AddChild(nullptr, "next");
        tree.SetSelected(child);
        ASSERT_EQ(tree.GetSelected(), child);
        TDCTreeNode* victim = k.deleteWhole ? g : p;
        bool armed = true;
        auto strike = [&] {
            if (armed) {
                armed = false;
                victim->Delete();
            }
        };
        if (k.onChanging)
            tree.OnChanging = [&](TDCCustomTreeView*, TDCTreeNode*, bool&) { strike(); };
        else
            tree.OnChange = [&](TDCCustomTreeView*, TDCTreeNode*) { strike(); };
        (k.deleteWhole ? p : child)->Delete();
        EXPECT_FALSE(armed) << k.name;
        // "g" (unless it was the victim) and "next" are left, and the selection is on one of
        // them or nowhere.
        QStringList left;
        for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
            left << n->Text();
        const QStringList expected = k.deleteWhole ? QStringList{"next"} : QStringList{"g", "next"};
        EXPECT_EQ(left, expected) << k.name;
        if (TDCTreeNode* s = tree.GetSelected()) {
            EXPECT_TRUE(left.contains(s->Text())) << k.name;
        }
    }
}

TEST(TreeHandlerDeletion, TheHostIsToldOnceWhenItsTreeGoes) {
    struct Host : TDCTreeHost {
        QList<TDCCustomTreeView*> gone;
        int timersStopped = 0;
        void TreeDestroyed(TDCCustomTreeView* tree) override { gone << tree; }
        void StopTimer(int) override { ++timersStopped; }
    };
    Host host;
    auto* tree = new TDCTree;
    tree->SetHost(&host);
    tree->Items().AddChild(nullptr, "a");
    delete tree;
    EXPECT_EQ(host.gone, QList<TDCCustomTreeView*>{tree});
    // Told first: the rest of the teardown no longer calls the host.
    EXPECT_EQ(host.timersStopped, 0);

    // A tree let go of by its host says nothing.
    Host other;
    auto* released = new TDCTree;
    released->SetHost(&other);
    released->SetHost(nullptr);
    delete released;
    EXPECT_TRUE(other.gone.isEmpty());
}
