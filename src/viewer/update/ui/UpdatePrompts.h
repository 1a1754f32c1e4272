#pragma once
// The two "Check For Updates" questions of the message dialog.
#include <QString>

class QWidget;

namespace vx::viewer {

// Before a manual run with "Prompt First": OK to start.
bool ConfirmManualUpdate(QWidget* owner);
// The scheduler's question with its 10-second countdown; OK or the countdown running out.
bool AskScheduledUpdate(QWidget* owner, const QString& text);

} // namespace vx::viewer
