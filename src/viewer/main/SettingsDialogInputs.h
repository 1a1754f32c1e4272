#pragma once
// The update settings and the preferences take their folders and values from the session here,
// and what the preferences leave behind goes back into it.
#include "viewer/update/SettingsDialogHost.h"

namespace vx::viewer {

class ViewerSession;

SettingsDialogInputs settingsDialogInputs(ViewerSession& session);
// The fonts as the dialog left them; on OK the progress threshold too.
void applyPreferences(ViewerSession& session, const PreferencesOutcome& outcome);

} // namespace vx::viewer
