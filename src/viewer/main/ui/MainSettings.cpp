// The update settings, the preferences and the diagnostics, opened from the main window.
#include "viewer/main/ui/MainSettings.h"

#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainSide.h"
#include "viewer/main/ui/MainSources.h"

#include "viewer/main/SettingsDialogInputs.h"
#include "viewer/update/SettingsDialogHost.h"
#include "viewer/update/ui/Diagnostics.h"
#include "viewer/update/ui/PreferencesForm.h"
#include "viewer/update/ui/UpdateSettingsForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

namespace vx::viewer {

namespace {

// The dialogs reach the main window through this.
class MainSettingsHost : public SettingsDialogHost {
public:
    explicit MainSettingsHost(TMainForm& form) : m_form(form) {}
    void reloadDataSources(const QString&) override { m_form.sources().LoadDataSourceList(); }
    void showHelpTopic(const QString& topic) override { m_form.side().ShowHelpTopic(topic); }

private:
    TMainForm& m_form;
};

} // namespace

MainSettings::MainSettings(TMainForm& form, QMenu* update) : m_form(form) {
    update->addSeparator();
    QObject::connect(m_form.addItem(update, QStringLiteral("Update Settings...")), &QAction::triggered, &m_form,
                     [this] { miUpdateSettingsClick(); });
    QObject::connect(m_form.addItem(update, QStringLiteral("Preferences...")), &QAction::triggered, &m_form,
                     [this] { miPreferencesClick(); });
}

void MainSettings::miUpdateSettingsClick() {
    MainSettingsHost host(m_form);
    ShowUpdateSettings(&m_form, settingsDialogInputs(m_form.session()), &host);
}

void MainSettings::miPreferencesClick() {
    MainSettingsHost host(m_form);
    applyPreferences(m_form.session(), ShowPreferences(&m_form, settingsDialogInputs(m_form.session()), &host));
}

void MainSettings::openDiagnostics() {
    ViewerSession& s = m_form.session();
    if (s.env().openDiagnostics) {
        s.env().openDiagnostics();
        return;
    }
    DiagnosticsContext context;
    context.engine = s.updateEngine().context();
    context.networkData = s.folders().FNetworkData;
    ShowDiagnostics(&m_form, context, m_form.session().env().messages);
}

void MainSettings::InitiateDiagnosticsTimer() {
    m_form.InitiateDiagnostics->stop();
    if (QAction* a = m_form.menuItem(QStringLiteral("Run Diagnostics Test...")))
        a->trigger();
    QCoreApplication::processEvents();
}

} // namespace vx::viewer
