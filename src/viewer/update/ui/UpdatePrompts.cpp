/*
 * Builds the two "Check For Updates" questions on the message dialog, and each returns true only
 * when the dialog ends accepted. The scheduled question takes the caller's text, is arranged with
 * 150 rather than 100, and starts a countdown of 10 before it runs.
 */
#include "UpdatePrompts.h"

#include "common/ui/MessageDialog.h"

#include <QCheckBox>
#include <QLabel>

namespace vx::viewer {

bool ConfirmManualUpdate(QWidget* owner) {
    TMessageDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Check For Updates"));
    dialog.MessageLabel->setText(QStringLiteral("Start the Update Service and check for updates now?"));
    dialog.Arrange(100, true);
    return dialog.Execute() == QDialog::Accepted;
}

bool AskScheduledUpdate(QWidget* owner, const QString& text) {
    TMessageDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Check For Updates"));
    dialog.MessageLabel->setText(text);
    dialog.Arrange(150, true);
    dialog.StartCountdown(10);
    return dialog.Execute() == QDialog::Accepted;
}

} // namespace vx::viewer
