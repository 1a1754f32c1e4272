// File groups, their caption and stored list, quick selections, quick date ranges and the rules
// of the date edits.
#include "viewer/search/SearchGroups.h"
#include "catalog/QueltTree.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Home page; active folder "1" with sub-folders "12" and "13" holding a document each; active folder "2";
// retired folder "R" (image 2) holding a retired document.
struct Catalogue {
    // Nodes are added in the order the comment above describes, so the tree order is Home, 1, 12,
    // 1201, 13, 1301, 1001, 2, 2001, R, 9001.
    TQueltTree tree;
    Catalogue() {
        // Gives each node its id and the same normal and selected image, and returns it so calls
        // can be nested to build a child.
        auto add = [&](TDCTreeNode* parent, const char* caption, const char* id, int image) {
            TQueltTreeNode* n = tree.AddChild(parent, QString::fromUtf8(caption));
            n->Record_ID = QString::fromUtf8(id);
            n->SetImageIndex(image);
            n->SetSelectedIndex(image);
            return n;
        };
        add(nullptr, "Home", "100", 1);
        TQueltTreeNode* one = add(nullptr, "Notebooks", "1", 0);
        add(add(one, "Series 12", "12", 0), "Doc", "1201", 1);
        add(add(one, "Series 13", "13", 0), "Doc 13", "1301", 1);
        add(one, "Loose doc", "1001", 1);
        add(add(nullptr, "Desktops", "2", 0), "Doc 2", "2001", 1);
        add(add(nullptr, "Retired Products", "R", 2), "Old", "9001", 2);
    }
};

// Each node's text is prefixed with one '-' per level; top-level nodes get none, as the expected
// lists show.
QStringList captions(const TQueltTree& groups) {
    QStringList out;
    for (TDCTreeNode* n = groups.Items().GetFirstNode(); n; n = n->GetNext())
        out << QString(n->GetLevel(), '-') + n->Text();
    return out;
}

// Linear search by Record_ID; nullptr when no group has that id.
TQueltTreeNode* group(TQueltTree& groups, const QString& id) {
    for (TDCTreeNode* n = groups.Items().GetFirstNode(); n; n = n->GetNext())
        if (AsQuelt(n)->Record_ID == id)
            return AsQuelt(n);
    return nullptr;
}

} // namespace

// Only folders and top-level nodes become groups: the documents "Doc", "Doc 13", "Loose doc", "Doc
// 2" and "Old" are left out, while the top-level leaf "Home" stays, and the retired folder keeps
// its image 2.
TEST(SearchGroups, TreeMirrorsFoldersAndTopLevelNodes) {
    Catalogue cat;
    TQueltTree groups;
    buildGroupTree(cat.tree, groups, "");
    EXPECT_EQ(captions(groups),
              (QStringList{"Home", "Notebooks", "-Series 12", "-Series 13", "Desktops", "Retired Products"}));
    EXPECT_EQ(group(groups, "R")->ImageIndex(), 2);
    EXPECT_EQ(doNotSearchText(groups), "");
    EXPECT_EQ(groupButtonCaption(groups), GroupCaptions::All);
}

// The stored list ",12" unchecks only "12": "1", though a prefix of it, stays unchecked, so ids
// are compared whole; "1" is grayed because of its unchecked child.
TEST(SearchGroups, DoNotSearchComparesWholeIds) {
    Catalogue cat;
    TQueltTree groups;
    buildGroupTree(cat.tree, groups, ",12");
    EXPECT_EQ(group(groups, "12")->State(), cbUnchecked);
    EXPECT_EQ(group(groups, "2")->State(), cbChecked);
    EXPECT_EQ(group(groups, "1")->State(), cbGrayed); // one of its two sub-groups is unchecked
    EXPECT_EQ(doNotSearchText(groups), ",12");
    // Empty entries between commas are dropped, and an unknown id such as "x" is kept.
    EXPECT_EQ(parseDoNotSearch(",1,12,,x"), (QSet<QString>{"1", "12", "x"}));
}

TEST(SearchGroups, ButtonCaptionsAndQuickSelections) {
    Catalogue cat;
    TQueltTree groups;
    buildGroupTree(cat.tree, groups, "");
    struct Row {
        QuickGroups quick;
        QString caption;
        QString stored;
    };
    // Each stored list is the unchecked ids, each preceded by a comma, in tree order; "retired
    // only" unchecks everything but R, "none" lists all six groups.
    const Row rows[] = {
        {QuickGroups::All, GroupCaptions::All, ""},
        {QuickGroups::ActiveOnly, GroupCaptions::Active, ",R"},
        {QuickGroups::RetiredOnly, GroupCaptions::Retired, ",100,1,12,13,2"},
        {QuickGroups::None, GroupCaptions::None, ",100,1,12,13,2,R"},
    };
    for (const Row& r : rows) {
        applyQuickGroups(groups, r.quick);
        EXPECT_EQ(groupButtonCaption(groups), r.caption) << r.caption.toStdString();
        EXPECT_EQ(doNotSearchText(groups), r.stored) << r.caption.toStdString();
    }
    // The last row applied was None, so no group is checked.
    EXPECT_FALSE(anyGroupChecked(groups));
    // Custom: one active group with the retired one.
    applyQuickGroups(groups, QuickGroups::None);
    group(groups, "2")->SetState(cbChecked);
    group(groups, "R")->SetState(cbChecked);
    EXPECT_EQ(groupButtonCaption(groups), GroupCaptions::Custom);
    // A partly checked folder is a custom selection too.
    applyQuickGroups(groups, QuickGroups::ActiveOnly);
    // Unchecking 12 grays its parent 1, and a grayed folder makes the selection custom.
    group(groups, "12")->SetState(cbUnchecked);
    EXPECT_EQ(group(groups, "1")->State(), cbGrayed);
    EXPECT_EQ(groupButtonCaption(groups), GroupCaptions::Custom);
    EXPECT_EQ(groupButtonWidth(90), 111);

    // Without retired groups, nothing checked is still none, not "retired only".
    group(groups, "R")->Delete();
    applyQuickGroups(groups, QuickGroups::None);
    EXPECT_EQ(groupButtonCaption(groups), GroupCaptions::None);
    applyQuickGroups(groups, QuickGroups::ActiveOnly);
    EXPECT_EQ(groupButtonCaption(groups), GroupCaptions::All);
}

// Checking 12 and 2 marks them and their direct documents 1201 and 2001; the parent 1 is not
// marked, nor is 13 or its document.
TEST(SearchGroups, NodesToSearchAreTheCheckedGroupsAndTheirDirectChildren) {
    Catalogue cat;
    markNodesToSearch(cat.tree, {"12", "2"});
    QStringList searched;
    for (TDCTreeNode* n = cat.tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (AsQuelt(n)->Search)
            searched << AsQuelt(n)->Record_ID;
    EXPECT_EQ(searched, (QStringList{"12", "1201", "2", "2001"}));
}

// For Month the tag is the month number and for Quarter a zero-based quarter; a period later in
// the year than today falls in the previous year, and the current period ends today.
TEST(SearchGroups, QuickDateRanges) {
    struct Row {
        QuickDate which;
        int tag;
        QDate today;
        QDate from;
        QDate to;
    };
    const QDate feb(2012, 2, 15);
    // For example, Last30Days from 15 February goes back 30 days to 16 January, and Last7Days to 8
    // February.
    const Row rows[] = {
        {QuickDate::Month, 3, feb, {2011, 3, 1}, {2011, 3, 31}}, // "March" in February: last year
        {QuickDate::Month, 2, feb, {2012, 2, 1}, feb},           // the current month ends today
        {QuickDate::Month, 1, feb, {2012, 1, 1}, {2012, 1, 31}},
        {QuickDate::Month, 12, {2012, 1, 10}, {2011, 12, 1}, {2011, 12, 31}},
        {QuickDate::Quarter, 3, {2012, 3, 10}, {2011, 10, 1}, {2011, 12, 31}}, // "4th Quarter" in March
        {QuickDate::Quarter, 0, {2012, 3, 10}, {2012, 1, 1}, {2012, 3, 10}},
        {QuickDate::Quarter, 1, {2012, 8, 1}, {2012, 4, 1}, {2012, 6, 30}},
        {QuickDate::Today, 0, feb, feb, feb},
        {QuickDate::Last7Days, 0, feb, {2012, 2, 8}, feb},
        {QuickDate::Last14Days, 0, feb, {2012, 2, 1}, feb},
        {QuickDate::Last30Days, 0, feb, {2012, 1, 16}, feb},
        {QuickDate::CurrentMonth, 0, feb, {2012, 2, 1}, feb},
        {QuickDate::ThisYear, 0, feb, {2012, 1, 1}, feb},
    };
    for (const Row& r : rows) {
        const DateRange got = quickDateRange(r.which, r.tag, r.today);
        EXPECT_EQ(got.from, r.from) << int(r.which) << " " << r.tag;
        EXPECT_EQ(got.to, r.to) << int(r.which) << " " << r.tag;
    }
}

// A from date after the to date pulls the to date up to it; a to date before the from date pulls
// the from date down; a to date after today is capped at today (5 July becomes 29 June).
TEST(SearchGroups, DateEditRules) {
    const QDate today(2012, 6, 29);
    EXPECT_EQ(fromDateChanged({{2012, 6, 10}, {2012, 6, 5}}), (DateRange{{2012, 6, 10}, {2012, 6, 10}}));
    EXPECT_EQ(fromDateChanged({{2012, 6, 1}, {2012, 6, 5}}), (DateRange{{2012, 6, 1}, {2012, 6, 5}}));
    EXPECT_EQ(toDateChanged({{2012, 6, 10}, {2012, 6, 5}}, today), (DateRange{{2012, 6, 5}, {2012, 6, 5}}));
    EXPECT_EQ(toDateChanged({{2012, 6, 10}, {2012, 7, 5}}, today), (DateRange{{2012, 6, 10}, today}));
}
