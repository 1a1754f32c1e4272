// The update settings, the preferences and the diagnostics, opened from the main window.
#include "MainForm.h"

#include "viewer/main/SettingsDialogInputs.h"
#include "viewer/update/SettingsDialogHost.h"
#include "viewer/update/ui/Diagnostics.h"
#include "viewer/update/ui/PreferencesForm.h"
#include "viewer/update/ui/UpdateSettingsForm.h"

#include <QMenu>

namespace vx::viewer {

namespace {

// The dialogs reach the main window through this.
class MainSettingsHost : public SettingsDialogHost {
public:
    // Holds a reference to the window. Each menu handler makes one on its stack for a single
    // dialog call.
    explicit MainSettingsHost(TMainForm& form) : m_form(form) {}
    // The source name passed in is not used; the whole data-source list is reloaded.
    void reloadDataSources(const QString&) override { m_form.LoadDataSourceList(); }
    void showHelpTopic(const QString& topic) override { m_form.ShowHelpTopic(topic); }

private:
    TMainForm& m_form;
};

} // namespace

void TMainForm::buildSettingsCommands(QMenu* update) {
    // A separator, then the two items, appended at the end of the given menu.
    update->addSeparator();
    connect(addItem(update, QStringLiteral("Update Settings...")), &QAction::triggered, this,
            [this] { miUpdateSettingsClick(); });
    connect(addItem(update, QStringLiteral("Preferences...")), &QAction::triggered, this,
            [this] { miPreferencesClick(); });
}

void TMainForm::miUpdateSettingsClick() {
    MainSettingsHost host(*this);
    ShowUpdateSettings(this, settingsDialogInputs(*m_session), &host);
}

void TMainForm::miPreferencesClick() {
    MainSettingsHost host(*this);
    // Whatever ShowPreferences returns goes straight to applyPreferences on the session.
    applyPreferences(*m_session, ShowPreferences(this, settingsDialogInputs(*m_session), &host));
}

void TMainForm::openDiagnostics() {
    // A diagnostics handler set in the session environment replaces the built-in dialog. Otherwise
    // the dialog gets the update engine's context and the network-data flag.
    if (m_session->env().openDiagnostics) {
        m_session->env().openDiagnostics();
        return;
    }
    DiagnosticsContext context;
    context.engine = m_session->updateEngine().context();
    context.networkData = m_session->folders().FNetworkData;
    ShowDiagnostics(this, context, m_session->env().messages);
}

} // namespace vx::viewer
