#pragma once
// The update settings, the preferences and the diagnostics, opened from the main window.
#include <QObject>

class QTimer;
class QWidget;

namespace vx::viewer {

class ViewerSession;

class MainSettings : public QObject {
    Q_OBJECT
public:
    // The dialogs open over window.
    MainSettings(ViewerSession& session, QWidget* window);

    void miUpdateSettingsClick();
    void miPreferencesClick();
    void openDiagnostics();
    // The diagnostics a failed data-access check asks for, a moment after the check's message.
    QTimer* initiateDiagnostics() const { return m_initiateDiagnostics; }
    void InitiateDiagnosticsTimer();

signals:
    // A dialog changed the data sources' list.
    void dataSourcesChanged();
    void helpTopicRequested(const QString& topic);
    // The diagnostics are due: run them through the menu command.
    void diagnosticsDue();
    // While a dialog is open the scheduler waits and the index run stops.
    void schedulerStopRequested();
    void schedulerStartRequested();
    void indexerStopRequested();
    void catalogueFocusRequested();
    // The update settings were left with OK: the update commands show when the data is not
    // stored on the network.
    void updatesShownChanged(bool shown);
    // The preferences changed the session's display values: the window follows them. Toolbar,
    // skin, borders and fonts come as they are chosen (Cancel gives the stored ones back).
    void toolbarLookChanged();
    void skinChanged();
    void largeFontsChanged(bool on);
    // After OK: hints, transitions and the highlight colour; reopen: the item opens again.
    void preferencesAccepted(bool reopen);

private:
    ViewerSession& m_session;
    QWidget* m_window;
    QTimer* m_initiateDiagnostics;
};

} // namespace vx::viewer
