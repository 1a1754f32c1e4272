/*
 * Applies the subscription dialogs' rules to a tree view of TQueltTreeNode items. Ticks come from
 * Subscribe_To in takeTicks and go back in giveTicks. The retired-products group is a top-level
 * node found by its Record_ID, and its leaves are ticked by retirement day. The scroll rules
 * choose where an opened branch is brought into view. The KeepRetiredRules methods add the Gateway
 * and Setup dialog's handling of that group and of top-level leaves.
 */
#include "SubscriptionRules.h"

#include "common/scUtils.h"

#include <cmath>

namespace vx {

bool SubscriptionRules::isRetiredGroup(const TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    // Only a top-level node counts, so a nested node with the same Record_ID is not the group.
    return q && !node->Parent() &&
           (q->Record_ID == QLatin1String("90000") || q->Record_ID == QLatin1String("PH_00138"));
}

bool SubscriptionRules::isRetiredLeaf(const TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    return q && q->Discontinued && node->GetCount() == 0;
}

void SubscriptionRules::takeTicks(TDCCustomTreeView& tree) {
    TTreeUpdate update(tree.Items());
    tree.SetCheckBoxesType(ctAll);
    tree.SetAutoCheck(true);
    // Top-level groups are unticked before any leaf is ticked; with the cascade on, a ticked leaf
    // then leaves its ancestors partly ticked rather than being cleared again.
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNextSibling())
        if (n->GetCount() > 0)
            n->SetChecked(false);
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (q && n->GetCount() == 0 && q->Subscribe_To)
            n->SetChecked(true);
    }
}

void SubscriptionRules::giveTicks(TDCCustomTreeView& tree) {
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (TQueltTreeNode* q = AsQuelt(n))
            q->Subscribe_To = n->State() != cbUnchecked;
}

void SubscriptionRules::selectAll(TDCCustomTreeView& tree) {
    TTreeUpdate update(tree.Items());
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        n->SetChecked(true);
}

void SubscriptionRules::deselectAll(TDCCustomTreeView& tree) {
    TTreeUpdate update(tree.Items());
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNextSibling())
        if (n->GetCount() > 0)
            n->SetChecked(false);
}

TDateTime SubscriptionRules::retiredStartDate(const TDCCustomTreeView& tree, TDateTime today) {
    // Starts at yesterday's whole day (today 45000.7 gives 44999) and moves back to any earlier
    // retirement date among the ticked retired products.
    TDateTime start = std::floor(today) - 1;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (q && isRetiredLeaf(n) && n->GetChecked() && q->Discontinued_Date < start)
            start = q->Discontinued_Date;
    }
    return start;
}

void SubscriptionRules::tickRetiredSince(TDCCustomTreeView& tree, TDateTime date) {
    TTreeUpdate update(tree.Items());
    const TDateTime day = std::floor(date);
    // The walk stops before the retired group, so only nodes after it are touched; without a group
    // it reaches the first node.
    for (TDCTreeNode* n = tree.Items().GetLastNode(); n && !isRetiredGroup(n); n = n->GetPrev()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (q && isRetiredLeaf(n))
            n->SetChecked(std::floor(q->Discontinued_Date) >= day);
    }
}

TDateTime SubscriptionRules::clampRetiredDate(TDateTime date, TDateTime today) {
    const TDateTime latest = std::floor(today) - 1;
    // The lower limit is tested first, so it wins if yesterday lies before it.
    if (date < kEarliestRetiredDate)
        return kEarliestRetiredDate;
    if (date > latest)
        return latest;
    return date;
}

QString SubscriptionRules::instructionText(TDateTime date) {
    const QString day = FormatDateText(QStringLiteral("mmmm d^, yyyy"), true, date);
    return QStringLiteral("Clicking OK will check all Retired Products that were retired on or after xxx and will "
                          "uncheck all Retired Products that were retired prior to xxx.")
        .replace(QStringLiteral("xxx"), day);
}

QString SubscriptionRules::retiredHint(const TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    if (!q || !isRetiredLeaf(node))
        return QString();
    return QStringLiteral("Retired on ") +
           FormatDateText(QStringLiteral("dddd - mmmm d^, yyyy"), true, q->Discontinued_Date);
}

SubscriptionRules::ExpandScroll SubscriptionRules::expandScroll(int rows, int row, int children) {
    // With 20 rows, a node at row 15 with 3 children needs nothing, because 18 < 20; with 8
    // children the branch runs past the bottom; with 25 children the node goes to the top.
    if (children >= rows)
        return ExpandScroll::NodeToTop;
    if (row + children < rows)
        return ExpandScroll::Nothing;
    return ExpandScroll::AfterLastChild;
}

TDCTreeNode* SubscriptionRules::afterLastChild(TDCTreeNode* node) {
    if (!node || node->GetCount() == 0)
        return node;
    // Climbs the ancestors to the first one with a next sibling, which is the row after the whole
    // branch; at the end of the tree the last child is used instead.
    for (TDCTreeNode* n = node; n; n = n->Parent())
        if (TDCTreeNode* next = n->GetNextSibling())
            return next;
    return node->GetItem(node->GetCount() - 1);
}

void SubscriptionRules::keepBranchInView(TDCCustomTreeView& tree, TDCTreeNode* node, int rows) {
    if (!node)
        return;
    int row = 0;
    // Counts the visible rows from the top item down to node to get its row.
    for (TDCTreeNode* n = tree.GetTopItem(); n && n != node; n = n->GetNextVisible())
        ++row;
    switch (expandScroll(rows, row, node->GetCount())) {
    case ExpandScroll::NodeToTop:
        tree.SetTopItem(node);
        break;
    case ExpandScroll::Nothing:
        break;
    case ExpandScroll::AfterLastChild:
        if (TDCTreeNode* target = afterLastChild(node))
            target->MakeVisible();
        break;
    }
}

TDCTreeNode* KeepRetiredRules::retiredGroup(const TDCCustomTreeView& tree) {
    for (TDCTreeNode* n = tree.Items().GetLastNode(); n; n = n->GetPrev())
        if (SubscriptionRules::isRetiredGroup(n))
            return n;
    return nullptr;
}

void KeepRetiredRules::dropRetired(TDCCustomTreeView& tree) {
    if (TDCTreeNode* group = retiredGroup(tree))
        group->SetChecked(false);
}

std::optional<bool> KeepRetiredRules::afterCheckClick(TDCTreeNode* node) {
    if (!node)
        return std::nullopt;
    TDCTreeNode* top = node;
    while (top->Parent())
        top = top->Parent();
    // A top-level leaf is ticked again at once and leaves the radio buttons alone.
    if (top == node && top->GetCount() == 0) {
        // A top-level leaf (the home page) cannot be unticked by a click.
        top->SetChecked(true);
        return std::nullopt;
    }
    if (!SubscriptionRules::isRetiredGroup(top))
        return std::nullopt;
    // A ticked or partly ticked group means "keep" is selected.
    return top->State() != cbUnchecked;
}

TDateTime KeepRetiredRules::clampKeepSince(TDateTime date) {
    // Only the lower limit applies here; there is no upper limit like yesterday.
    return date < kEarliestRetiredDate ? kEarliestRetiredDate : date;
}

} // namespace vx
