#pragma once
// "File Subscriptions..." of the update settings: the shared subscription dialog in its Viewer
// variant over the selected source's manifest, fetched first when it is missing.
#include <QWidget>

#include <functional>

namespace vx {
class TDCTreeNode;
class TSubscriptionsForm;
} // namespace vx

namespace vx::viewer {

class UpdateSettingsModel;

// True when OK changed the subscriptions. prepare: called with the dialog before it shows (tests
// drive it there); empty: nothing.
bool EditSubscriptions(QWidget* parent, UpdateSettingsModel& model, TDCTreeNode* source, bool largerFonts,
                       const std::function<void(TSubscriptionsForm&)>& prepare = {});

} // namespace vx::viewer
