/*
 * Carries out the subscription-dialog rules declared alongside. The retired-products group is
 * found by walking back from the last node, and unticking it is how retired data is dropped. A box
 * click is judged by its top-level ancestor, which keeps lone top-level leaves ticked and reports
 * the retired choice.
 */
#include "GatewaySubscriptions.h"

namespace vx::gateway {

TDCTreeNode* GatewaySubscriptionRules::retiredGroup(const TDCCustomTreeView& tree) {
    for (TDCTreeNode* n = tree.Items().GetLastNode(); n; n = n->GetPrev())
        if (SubscriptionRules::isRetiredGroup(n))
            return n;
    return nullptr;
}

void GatewaySubscriptionRules::dropRetired(TDCCustomTreeView& tree) {
    if (TDCTreeNode* group = retiredGroup(tree))
        group->SetChecked(false);
}

std::optional<bool> GatewaySubscriptionRules::afterCheckClick(TDCTreeNode* node) {
    if (!node)
        return std::nullopt;
    TDCTreeNode* top = node;
    while (top->Parent())
        top = top->Parent();
    if (top == node && top->GetCount() == 0) {
        // A top-level leaf (the home page) cannot be unticked by a click.
        top->SetChecked(true);
        return std::nullopt;
    }
    if (!SubscriptionRules::isRetiredGroup(top))
        return std::nullopt;
    // A partly ticked group also counts as keeping.
    return top->State() != cbUnchecked;
}

TDateTime GatewaySubscriptionRules::clampKeepSince(TDateTime date) {
    return date < kEarliestRetiredDate ? kEarliestRetiredDate : date;
}

} // namespace vx::gateway
