// The update settings, the preferences and the diagnostics, opened from the main window.
#include "viewer/main/ui/MainSettings.h"

#include "common/scUtils.h"
#include "viewer/main/SettingsDialogInputs.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/update/SettingsDialogHost.h"
#include "viewer/update/ui/Diagnostics.h"
#include "viewer/update/ui/PreferencesForm.h"
#include "viewer/update/ui/UpdateSettingsForm.h"

#include <QCoreApplication>
#include <QTimer>

namespace vx::viewer {

namespace {

// What the dialogs ask of the main window, passed on as the part's signals.
class MainSettingsHost : public SettingsDialogHost {
public:
    explicit MainSettingsHost(MainSettings& part) : m_part(part) {}
    void reloadDataSources(const QString&) override { emit m_part.dataSourcesChanged(); }
    void showHelpTopic(const QString& topic) override { emit m_part.helpTopicRequested(topic); }

private:
    MainSettings& m_part;
};

} // namespace

MainSettings::MainSettings(ViewerSession& session, QWidget* window)
    : m_session(session), m_window(window), m_initiateDiagnostics(new QTimer(this)) {
    m_initiateDiagnostics->setObjectName(QStringLiteral("InitiateDiagnostics"));
    m_initiateDiagnostics->setInterval(2000);
    connect(m_initiateDiagnostics, &QTimer::timeout, this, &MainSettings::InitiateDiagnosticsTimer);
}

void MainSettings::miUpdateSettingsClick() {
    MainSettingsHost host(*this);
    ShowUpdateSettings(m_window, settingsDialogInputs(m_session), &host);
}

void MainSettings::miPreferencesClick() {
    MainSettingsHost host(*this);
    applyPreferences(m_session, ShowPreferences(m_window, settingsDialogInputs(m_session), &host));
}

void MainSettings::openDiagnostics() {
    if (m_session.env().openDiagnostics) {
        m_session.env().openDiagnostics();
        return;
    }
    DiagnosticsContext context;
    context.engine = m_session.updateEngine().context();
    context.networkData = m_session.folders().FNetworkData;
    ShowDiagnostics(m_window, context, m_session.env().messages);
}

void MainSettings::InitiateDiagnosticsTimer() {
    m_initiateDiagnostics->stop();
    emit diagnosticsDue();
    ProcessMessages();
}

} // namespace vx::viewer
