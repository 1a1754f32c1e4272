#include "viewer/main/SettingsDialogInputs.h"

#include "viewer/main/DataAccess.h"
#include "viewer/main/ViewerSession.h"

#include <QCursor>
#include <QGuiApplication>

namespace vx::viewer {

SettingsDialogInputs settingsDialogInputs(ViewerSession& session) {
    SettingsDialogInputs in;
    SettingsDialogContext& c = in.context;
    c.appDir = session.FAppDir;
    c.appDataDir = session.FAppDataDir;
    c.dataSourcesDir = session.FDataSourcesDir;
    c.tempDir = session.FTempDir;
    c.headerFooterDir = session.FHeaderFooterDir;
    c.updateBaseUrl = session.FUpdateBaseURL;
    c.engine = &session.updateEngine();
    c.settings = c.engine->context().settings;
    c.messages = session.env().messages;
    c.networkData = session.FNetworkData;
    c.buildDate = session.FBuildDate.toDouble();
    c.defaultUpdateTime = session.FDefaultUpdateTime.toDouble();
    c.wait = [&session](int ms) { session.env().wait(ms); };
    c.busy = [](bool on) {
        if (on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    };
    c.isNetworkFolder = [](const QString& folder) { return isNetworkFolder(folder); };
    in.largerFonts = session.FLargerFonts;
    in.crashReporterOn = session.crashReports.logErrors;
    return in;
}

void applyPreferences(ViewerSession& session, const PreferencesOutcome& outcome) {
    session.FLargerFonts = outcome.largerFonts;
    if (outcome.accepted)
        session.FProgressThreshold = outcome.progressThreshold;
}

} // namespace vx::viewer
