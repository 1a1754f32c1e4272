#pragma once
// The update settings, the preferences and the diagnostics, opened from the main window.
class QMenu;

namespace vx::viewer {

class TMainForm;

class MainSettings {
public:
    // Adds "Update Settings..." and "Preferences..." to the Update menu.
    MainSettings(TMainForm& form, QMenu* update);

    void miUpdateSettingsClick();
    void miPreferencesClick();
    void openDiagnostics();
    // The diagnostics a failed data-access check asks for, run through the menu command.
    void InitiateDiagnosticsTimer();

private:
    TMainForm& m_form;
};

} // namespace vx::viewer
