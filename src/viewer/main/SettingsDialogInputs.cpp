/*
 * Copies the session's folders, program values, update engine, settings and callbacks into the
 * settings dialogs' context, and hands the preferences dialog's result back to the session.
 */
#include "viewer/main/SettingsDialogInputs.h"

#include "viewer/main/DataAccess.h"
#include "viewer/main/ViewerSession.h"

#include <QCursor>
#include <QGuiApplication>

namespace vx::viewer {

SettingsDialogInputs settingsDialogInputs(ViewerSession& session) {
    SettingsDialogInputs in;
    SettingsDialogContext& c = in.context;
    c.appDir = session.folders().FAppDir;
    c.appDataDir = session.folders().FAppDataDir;
    c.dataSourcesDir = session.folders().FDataSourcesDir;
    c.tempDir = session.folders().FTempDir;
    c.headerFooterDir = session.folders().FHeaderFooterDir;
    c.updateBaseUrl = session.program().FUpdateBaseURL;
    c.engine = &session.updateEngine();
    c.settings = c.engine->context().settings;
    c.messages = session.env().messages;
    c.networkData = session.folders().FNetworkData;
    c.buildDate = session.program().FBuildDate.toDouble();
    c.defaultUpdateTime = session.program().FDefaultUpdateTime.toDouble();
    // The callback keeps a reference to session, so the session must outlive the returned inputs.
    c.wait = [&session](int ms) { session.env().wait(ms); };
    // Override cursors stack, so each busy(true) needs a matching busy(false) before the normal
    // cursor returns.
    c.busy = [](bool on) {
        if (on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    };
    c.isNetworkFolder = [](const QString& folder) { return isNetworkFolder(folder); };
    in.largerFonts = session.display().FLargerFonts;
    in.crashReporterOn = session.crashReports().logErrors;
    return in;
}

void applyPreferences(ViewerSession& session, const PreferencesOutcome& outcome) {
    // Cancel still applies the font choice the dialog left. The progress threshold is taken only
    // on OK.
    if (outcome.accepted)
        session.applyPreferences(outcome.largerFonts, outcome.progressThreshold);
    else
        session.setLargerFonts(outcome.largerFonts);
}

} // namespace vx::viewer
