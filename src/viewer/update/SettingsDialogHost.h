#pragma once
// What the update settings and the preferences need of the main window: the scheduler, the index
// thread, the data-source reload after a change of subscriptions, the help topics and the
// controls that act at once. Safe defaults: with this host alone the dialogs still run.
#include "PreferencesModel.h"

#include <QString>

namespace vx::viewer {

// What the update settings and the preferences take from the program: the folders, engine, store
// and messages of their context and the values they start from. Never the session itself.
struct SettingsDialogInputs {
    SettingsDialogContext context;
    bool largerFonts = false;     // FLargerFonts
    bool crashReporterOn = false; // the crash reports' "Log Errors" as read at start-up
};

// What the preferences leave for the program: whether OK closed them, the fonts as they stand
// afterwards (Cancel gives the stored ones back) and, after OK, the progress threshold.
struct PreferencesOutcome {
    bool accepted = false;
    bool largerFonts = false;
    int progressThreshold = 0;
};

class SettingsDialogHost : public PreferencesHost {
public:
    virtual void stopScheduler() {}
    virtual void startScheduler() {}
    // Asks the index thread to stop and waits up to 10 x 250 ms for it.
    virtual void stopIndexer() {}
    // Record_ID of the data source selected in the main window (empty: none).
    virtual QString selectedSourceId() const { return QString(); }
    // After OK with changed subscriptions: reload the data-source list, select recordId again when
    // it is still checked (else the first source holding "Catalog.man") and open that source.
    virtual void reloadDataSources(const QString& recordId) { (void)recordId; }
    // The Update button, its divider and "Check for Updates" follow the network-storage setting.
    virtual void setUpdatesShown(bool shown) { (void)shown; }
    virtual void focusCatalogue() {}
    // F1: "Update Settings" or "Preferences".
    virtual void showHelpTopic(const QString& topic) { (void)topic; }
    // After the preferences' OK: progress threshold, highlight colour, hints, transitions, and
    // the catalogue item opened again (header files rebuilt) when the fonts changed.
    virtual void preferencesApplied(const PreferencesValues& values, const PreferencesModel::Accepted& what) {
        (void)values, (void)what;
    }
};

} // namespace vx::viewer
