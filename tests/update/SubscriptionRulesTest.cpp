// The rules of the file-subscription dialogs on a small hand-made manifest.
#include "update/SubscriptionRules.h"
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using vx::SubscriptionRules;

namespace {

// The fixture's manifest has two roots. Servers holds Rack, with R1 ticked and R2 not, and Tower,
// which is ticked. Retired Products holds Old (2001-03-01, ticked), Exact (2005-06-15, ticked) and
// Newer (2010-01-02, not ticked).
class SubscriptionRulesTest : public testing::Test {
protected:
    void SetUp() override {
        vx::RegisterQueltTreeNode();
        m_servers = add(nullptr, "Servers", "100");
        m_rack = add(m_servers, "Rack", "110");
        m_r1 = add(m_rack, "R1", "111", true);
        m_r2 = add(m_rack, "R2", "112", false);
        m_tower = add(m_servers, "Tower", "120", true);
        m_retired = add(nullptr, "Retired Products", "90000");
        m_old = add(m_retired, "Old", "901", true, vx::EncodeDate(2001, 3, 1));
        m_exact = add(m_retired, "Exact", "902", true, vx::EncodeDate(2005, 6, 15));
        m_newer = add(m_retired, "Newer", "903", false, vx::EncodeDate(2010, 1, 2));
    }
    // A nonzero retired date marks the node Discontinued with that date. Zero leaves it current.
    vx::TQueltTreeNode* add(vx::TDCTreeNode* parent, const QString& text, const QString& id, bool subscribed = false,
                            vx::TDateTime retired = 0) {
        vx::TQueltTreeNode* n = m_tree.AddChild(parent, text);
        n->Record_ID = id;
        n->Subscribe_To = subscribed;
        n->Discontinued = retired != 0;
        n->Discontinued_Date = retired;
        return n;
    }
    vx::TQueltTree m_tree;
    vx::TQueltTreeNode *m_servers, *m_rack, *m_r1, *m_r2, *m_tower, *m_retired, *m_old, *m_exact, *m_newer;
};

// Rack has one of its two leaves ticked, so it shows grayed, and Servers above it shows grayed
// too. After R1 is unticked, Rack has no ticked leaf and loses its subscription, while Servers,
// still partly ticked through Tower, keeps its own.
TEST_F(SubscriptionRulesTest, TicksComeFromSubscribeToAndGoBackWithPartlyTickedFoldersKept) {
    SubscriptionRules::takeTicks(m_tree);
    EXPECT_TRUE(m_r1->GetChecked());
    EXPECT_FALSE(m_r2->GetChecked());
    EXPECT_EQ(m_rack->State(), vx::cbGrayed);
    EXPECT_EQ(m_servers->State(), vx::cbGrayed);
    // The user unticks the rack's other leaf and the whole retired group.
    m_r1->SetChecked(false);
    // Unticking the group reaches its children, so Old comes back unsubscribed as well.
    m_retired->SetChecked(false);
    SubscriptionRules::giveTicks(m_tree);
    EXPECT_FALSE(m_rack->Subscribe_To);
    EXPECT_FALSE(m_r1->Subscribe_To);
    EXPECT_TRUE(m_servers->Subscribe_To); // partly ticked: still subscribed
    EXPECT_TRUE(m_tower->Subscribe_To);
    EXPECT_FALSE(m_old->Subscribe_To);
    EXPECT_FALSE(m_retired->Subscribe_To);
}

TEST_F(SubscriptionRulesTest, SelectAndDeselectAll) {
    SubscriptionRules::takeTicks(m_tree);
    // Every node is checked here, folders included, because GetNext walks the whole tree.
    SubscriptionRules::selectAll(m_tree);
    for (vx::TDCTreeNode* n = m_tree.Items().GetFirstNode(); n; n = n->GetNext())
        EXPECT_TRUE(n->GetChecked()) << n->Text().toStdString();
    SubscriptionRules::deselectAll(m_tree);
    for (vx::TDCTreeNode* n = m_tree.Items().GetFirstNode(); n; n = n->GetNext())
        EXPECT_FALSE(n->GetChecked()) << n->Text().toStdString();
}

// The start date is the earliest ticked retired date, which is Old's 2001-03-01. Ticking from
// 2005-06-15 includes Exact on that very day and Newer after it, and unticks Old. With all three
// unticked, the start date falls back to the day before today.
TEST_F(SubscriptionRulesTest, RetiredByDateTicksTheExactDateAndUnticksEarlierOnes) {
    SubscriptionRules::takeTicks(m_tree);
    const vx::TDateTime today = vx::EncodeDate(2012, 7, 9);
    EXPECT_EQ(SubscriptionRules::retiredStartDate(m_tree, today), vx::EncodeDate(2001, 3, 1));
    SubscriptionRules::tickRetiredSince(m_tree, vx::EncodeDate(2005, 6, 15));
    EXPECT_FALSE(m_old->GetChecked());
    EXPECT_TRUE(m_exact->GetChecked());
    EXPECT_TRUE(m_newer->GetChecked());
    EXPECT_TRUE(m_r1->GetChecked()); // outside the retired group: untouched
    m_old->SetChecked(false);
    m_exact->SetChecked(false);
    m_newer->SetChecked(false);
    EXPECT_EQ(SubscriptionRules::retiredStartDate(m_tree, today), today - 1);
}

// Dates are kept between 1999-01-01 and the day before today. So 1998-12-31 rises to 1999-01-01,
// and both today and 2030-01-01 drop to 2012-07-08.
TEST(SubscriptionRulesDates, TheDateDialogKeepsToItsLimits) {
    const vx::TDateTime today = vx::EncodeDate(2012, 7, 9);
    struct Case {
        vx::TDateTime in, out;
    } cases[] = {
        {vx::EncodeDate(1998, 12, 31), vx::EncodeDate(1999, 1, 1)},
        {vx::EncodeDate(1999, 1, 1), vx::EncodeDate(1999, 1, 1)},
        {vx::EncodeDate(2012, 7, 8), vx::EncodeDate(2012, 7, 8)},
        {today, vx::EncodeDate(2012, 7, 8)},
        {vx::EncodeDate(2030, 1, 1), vx::EncodeDate(2012, 7, 8)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubscriptionRules::clampRetiredDate(c.in, today), c.out);
    // The date is written with its month name and an ordinal day.
    EXPECT_EQ(SubscriptionRules::instructionText(vx::EncodeDate(2005, 6, 15)),
              "Clicking OK will check all Retired Products that were retired on or after June 15th, 2005 and will "
              "uncheck all Retired Products that were retired prior to June 15th, 2005.");
}

TEST_F(SubscriptionRulesTest, HintsAndTheRetiredGroup) {
    // Only a retired item gets a hint, with weekday and date. A current leaf and the group folder
    // itself get none.
    EXPECT_EQ(SubscriptionRules::retiredHint(m_exact), "Retired on Wednesday - June 15th, 2005");
    EXPECT_EQ(SubscriptionRules::retiredHint(m_r1), "");
    EXPECT_EQ(SubscriptionRules::retiredHint(m_retired), "");
    EXPECT_TRUE(SubscriptionRules::isRetiredGroup(m_retired));
    m_retired->Record_ID = "PH_00138";
    // The group is still recognised after its Record_ID is replaced, so recognition does not rest
    // on the id 90000 alone.
    EXPECT_TRUE(SubscriptionRules::isRetiredGroup(m_retired));
    EXPECT_FALSE(SubscriptionRules::isRetiredGroup(m_servers));
}

TEST_F(SubscriptionRulesTest, AnOpenedBranchStaysInView) {
    using E = SubscriptionRules::ExpandScroll;
    // With these three arguments, the results are the node moved to the top, no scroll, and a
    // scroll past the branch's last child.
    EXPECT_EQ(SubscriptionRules::expandScroll(10, 3, 12), E::NodeToTop);
    EXPECT_EQ(SubscriptionRules::expandScroll(10, 3, 6), E::Nothing);
    EXPECT_EQ(SubscriptionRules::expandScroll(10, 5, 6), E::AfterLastChild);
    // The target is the node after the branch: Tower follows Rack. A leaf such as Tower gives
    // itself, and Retired, with nothing after it, gives its last child Newer.
    EXPECT_EQ(SubscriptionRules::afterLastChild(m_rack), m_tower);
    EXPECT_EQ(SubscriptionRules::afterLastChild(m_tower), m_tower);
    EXPECT_EQ(SubscriptionRules::afterLastChild(m_retired), m_newer);
}

} // namespace
