#pragma once
// The rules of the file-subscription dialogs (the Viewer's and the Gateway's and Setup's): a
// source's manifest as a tree of ticks, the retired-products group and the retirement-date walk,
// select and deselect all, the ticks taken from and written back to Subscribe_To, the row the
// tree scrolls to when a branch opens, the hint of a retired product.
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"

#include <QString>

#include <optional>

namespace vx {

// 1 January 1999: the earliest retirement date the dialogs offer.
constexpr TDateTime kEarliestRetiredDate = 36161;

struct SubscriptionRules {
    // The top-level node whose Record_ID is "90000" or "PH_00138".
    static bool isRetiredGroup(const TDCTreeNode* node);
    // A retired product: Discontinued set, no children.
    static bool isRetiredLeaf(const TDCTreeNode* node);

    // Check boxes on every node, the cascade on, every top-level node with children unticked and
    // every leaf whose Subscribe_To is set ticked.
    static void takeTicks(TDCCustomTreeView& tree);
    // Subscribe_To of every node: true, then false for every unticked node (ticked and partly
    // ticked nodes stay subscribed).
    static void giveTicks(TDCCustomTreeView& tree);
    static void selectAll(TDCCustomTreeView& tree);
    // Unticks every top-level node that has children (and so their subtrees).
    static void deselectAll(TDCCustomTreeView& tree);

    // The date the date dialog opens at: yesterday, or the earliest retirement date now ticked.
    static TDateTime retiredStartDate(const TDCCustomTreeView& tree, TDateTime today);
    // Ticks each retired product retired on or after date and unticks the others, walking back
    // from the last node to the retired-products group (the whole tree without one).
    static void tickRetiredSince(TDCCustomTreeView& tree, TDateTime date);
    // The date dialog's limits: 1 January 1999 to yesterday.
    static TDateTime clampRetiredDate(TDateTime date, TDateTime today);
    // "Clicking OK will check all Retired Products that were retired on or after ..."
    static QString instructionText(TDateTime date);
    // "Retired on " + the date for a retired product; empty for any other node.
    static QString retiredHint(const TDCTreeNode* node);

    // Keeping an opened branch in view, with rows the rows the tree shows, row the node's row
    // from the top and children its child count.
    enum class ExpandScroll { NodeToTop, Nothing, AfterLastChild };
    static ExpandScroll expandScroll(int rows, int row, int children);
    // The node to scroll into view for AfterLastChild: the node after its last child, or that child.
    static TDCTreeNode* afterLastChild(TDCTreeNode* node);
    // The opened branch kept in view, for a tree that shows rows rows.
    static void keepBranchInView(TDCCustomTreeView& tree, TDCTreeNode* node, int rows);
};

// What a caller of the Gateway's and Setup's dialog hands it and reads back besides the ticks.
struct SubscriptionChoice {
    bool keepRetired = false;                   // "Keep only products that have been retired since:"
    TDateTime keepSince = kEarliestRetiredDate; // the picker's date
    bool operator==(const SubscriptionChoice&) const = default;
};

// The rules of the Gateway's and Setup's dialog beyond the shared ones: the group found from the
// end, the radio buttons that follow a tick of that group, and the top-level leaves that stay
// ticked.
struct KeepRetiredRules {
    // The retired-products group, searched from the last node backwards; null without one.
    static TDCTreeNode* retiredGroup(const TDCCustomTreeView& tree);
    // "Do Not Keep Any Retired Product Information": the group unticked (its subtree follows).
    static void dropRetired(TDCCustomTreeView& tree);
    // After the tree toggled node's box: a top-level leaf is ticked again; when the top-level
    // ancestor is the retired-products group, whether "keep" is now the selected radio button.
    static std::optional<bool> afterCheckClick(TDCTreeNode* node);
    // The picker's limits: 1 January 1999 and later.
    static TDateTime clampKeepSince(TDateTime date);
};

} // namespace vx
