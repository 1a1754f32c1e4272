/*
 * Runs the subscription dialog for one data source: it gets the manifest path from the model,
 * loads the manifest into the dialog, lets prepare adjust the dialog, and writes the manifest back
 * only when OK is pressed. It returns false when there is no manifest, when loading fails or when
 * the dialog is cancelled.
 */
#include "FileSubscriptions.h"

#include "common/ui/scUtilsGui.h"
#include "update/ui/SubscriptionsForm.h"
#include "viewer/update/UpdateSettingsModel.h"

#include <QPushButton>

namespace vx::viewer {

bool EditSubscriptions(QWidget* parent, UpdateSettingsModel& model, TDCTreeNode* source, bool largerFonts,
                       const std::function<void(TSubscriptionsForm&)>& prepare) {
    const std::optional<QString> manifest = model.subscriptionManifest(source);
    if (!manifest)
        return false;
    TSubscriptionsForm form(TSubscriptionsForm::Variant::RetiredByDate, parent);
    form.btnByDate->setEnabled(UpdateSettingsModel::retiredByDateAllowed(source));
    form.setWindowTitle(model.subscriptionsCaption(source));
    if (largerFonts)
        ScaleForm(&form, 125);
    // If the manifest cannot be loaded, the dialog is never shown.
    if (!model.loadSubscriptions(form.Manifest, *manifest))
        return false;
    if (prepare)
        prepare(form);
    if (form.exec() != QDialog::Accepted)
        return false;
    model.saveSubscriptions(form.Manifest, *manifest);
    return true;
}

} // namespace vx::viewer
