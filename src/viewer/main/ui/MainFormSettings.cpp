// The update settings, the preferences and the diagnostics, opened from the main window.
#include "MainForm.h"

#include "viewer/update/SettingsDialogHost.h"
#include "viewer/update/ui/Diagnostics.h"
#include "viewer/update/ui/PreferencesForm.h"
#include "viewer/update/ui/UpdateSettingsForm.h"

#include <QMenu>

#include <functional>

namespace vx::viewer {

namespace {

// The dialogs reach the main window through these.
class MainSettingsHost : public SettingsDialogHost {
public:
    std::function<void()> reload;
    std::function<void(const QString&)> help;
    void reloadDataSources(const QString&) override {
        if (reload)
            reload();
    }
    void showHelpTopic(const QString& topic) override {
        if (help)
            help(topic);
    }
};

} // namespace

void TMainForm::buildSettingsCommands(QMenu* update) {
    update->addSeparator();
    connect(addItem(update, QStringLiteral("Update Settings...")), &QAction::triggered, this,
            [this] { miUpdateSettingsClick(); });
    connect(addItem(update, QStringLiteral("Preferences...")), &QAction::triggered, this,
            [this] { miPreferencesClick(); });
}

void TMainForm::miUpdateSettingsClick() {
    MainSettingsHost host;
    host.reload = [this] { LoadDataSourceList(); };
    host.help = [this](const QString& topic) { ShowHelpTopic(topic); };
    ShowUpdateSettings(this, *m_session, &host);
}

void TMainForm::miPreferencesClick() {
    MainSettingsHost host;
    host.reload = [this] { LoadDataSourceList(); };
    host.help = [this](const QString& topic) { ShowHelpTopic(topic); };
    ShowPreferences(this, *m_session, &host);
}

void TMainForm::openDiagnostics() {
    if (m_session->env().openDiagnostics) {
        m_session->env().openDiagnostics();
        return;
    }
    DiagnosticsContext context;
    context.engine = m_session->updateEngine().context();
    context.networkData = m_session->FNetworkData;
    ShowDiagnostics(this, context, messages());
}

} // namespace vx::viewer
