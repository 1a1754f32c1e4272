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
    // The host holds references to the part and the session: each call either changes the
    // session's display values or emits the matching signal of the part, so the dialogs never
    // reach the window directly.
    MainSettingsHost(MainSettings& part, ViewerSession& session) : m_part(part), m_session(session) {}
    // The source name passed in is dropped: listeners of dataSourcesChanged reload the whole list.
    void reloadDataSources(const QString&) override { emit m_part.dataSourcesChanged(); }
    void showHelpTopic(const QString& topic) override { emit m_part.helpTopicRequested(topic); }
    void stopScheduler() override { emit m_part.schedulerStopRequested(); }
    void startScheduler() override { emit m_part.schedulerStartRequested(); }
    void stopIndexer() override { emit m_part.indexerStopRequested(); }
    void focusCatalogue() override { emit m_part.catalogueFocusRequested(); }
    void setUpdatesShown(bool shown) override { emit m_part.updatesShownChanged(shown); }
    // setSkin takes both values, so the borders are read back from the session and kept as they
    // are while only the skin changes.
    void setSkin(bool on) override {
        m_session.setSkin(on, m_session.display().extendedBorders);
        emit m_part.skinChanged();
    }
    // The mirror of setSkin: the stored skin value is kept and only the borders change.
    void setExtendedBorders(bool on) override {
        m_session.setSkin(m_session.display().skinApp, on);
        emit m_part.skinChanged();
    }
    void applyToolbarLayout(bool captions, bool reflection, bool autoSize, int size) override {
        m_session.setToolbarLook(captions, reflection, autoSize, size);
        emit m_part.toolbarLookChanged();
    }
    // An unchanged choice returns early, so largeFontsChanged fires only on a real change.
    void setLargeFonts(bool on) override {
        if (on == m_session.display().FLargerFonts)
            return;
        m_session.setLargerFonts(on);
        emit m_part.largeFontsChanged(on);
    }
    // The values go into the session first; reopen is true when either the larger fonts or the
    // forced Arial setting changed.
    void preferencesApplied(const PreferencesValues& values, const PreferencesModel::Accepted& what) override {
        m_session.setHintsAndTransitions(values.popupHints, values.formTransitions);
        m_session.setHighlightColor(values.highlightColor);
        emit m_part.preferencesAccepted(what.largerFontsChanged || what.forceArialChanged);
    }

private:
    MainSettings& m_part;
    ViewerSession& m_session;
};

} // namespace

// The timer is a child of this part and is only set up here, not started: whoever gets
// initiateDiagnostics() starts it, and after 2000 ms InitiateDiagnosticsTimer runs.
MainSettings::MainSettings(ViewerSession& session, QWidget* window)
    : m_session(session), m_window(window), m_initiateDiagnostics(new QTimer(this)) {
    m_initiateDiagnostics->setObjectName(QStringLiteral("InitiateDiagnostics"));
    m_initiateDiagnostics->setInterval(2000);
    connect(m_initiateDiagnostics, &QTimer::timeout, this, &MainSettings::InitiateDiagnosticsTimer);
}

void MainSettings::miUpdateSettingsClick() {
    // The host is a local, so it lives only until ShowUpdateSettings returns; the dialog's calls
    // to it must end by then.
    MainSettingsHost host(*this, m_session);
    ShowUpdateSettings(m_window, settingsDialogInputs(m_session), &host);
}

void MainSettings::miPreferencesClick() {
    MainSettingsHost host(*this, m_session);
    // What the preferences dialog returns is handed straight to applyPreferences for the session.
    applyPreferences(m_session, ShowPreferences(m_window, settingsDialogInputs(m_session), &host));
}

void MainSettings::openDiagnostics() {
    // A diagnostics hook in the environment takes the place of the built-in dialog.
    if (m_session.env().openDiagnostics) {
        m_session.env().openDiagnostics();
        return;
    }
    // The built-in dialog gets the update engine's context and whether the data is stored on the
    // network.
    DiagnosticsContext context;
    context.engine = m_session.updateEngine().context();
    context.networkData = m_session.folders().FNetworkData;
    ShowDiagnostics(m_window, context, m_session.env().messages);
}

void MainSettings::InitiateDiagnosticsTimer() {
    // Stopping first makes each start fire once: one timeout per start, then one diagnosticsDue.
    m_initiateDiagnostics->stop();
    emit diagnosticsDue();
}

} // namespace vx::viewer
