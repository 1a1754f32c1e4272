#pragma once
// The rules of the Gateway's and Setup's file-subscription dialog beyond the shared ones: the
// retired-products choice its callers exchange as a value, the group found from the end, the
// radio buttons that follow a tick of that group, and the top-level leaves that stay ticked.
#include "update/SubscriptionRules.h"

#include <optional>

namespace vx::gateway {

// What a caller hands the dialog and reads back besides the ticks.
struct SubscriptionChoice {
    bool keepRetired = false;                   // "Keep only products that have been retired since:"
    TDateTime keepSince = kEarliestRetiredDate; // the picker's date
    bool operator==(const SubscriptionChoice&) const = default;
};

struct GatewaySubscriptionRules {
    // The retired-products group, searched from the last node backwards; null without one.
    static TDCTreeNode* retiredGroup(const TDCCustomTreeView& tree);
    // "Do Not Keep Any Retired Product Information": the group unticked (its subtree follows).
    static void dropRetired(TDCCustomTreeView& tree);
    // After the tree toggled node's box: a top-level leaf is ticked again; when the top-level
    // ancestor is the retired-products group, whether "keep" is now the selected radio button.
    static std::optional<bool> afterCheckClick(TDCTreeNode* node);
    // The picker's limits: 1 January 1999 and later.
    static TDateTime clampKeepSince(TDateTime date);
    // The Gateway's starting ticks (propagation on first, folders of the top level unticked,
    // subscribed leaves ticked).
    static void gatewayTicks(TDCCustomTreeView& tree) { SubscriptionRules::takeTicks(tree); }
};

} // namespace vx::gateway
