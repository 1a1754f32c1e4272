#pragma once
// What happens around an update run when the user (or the scheduler) asks for one: the checks
// before it, the log window, the install step, the log save, the notices and the restarts after
// it. The main window takes part only through DriverHost; with the default host the driver runs
// headless (the command-line driver, tests).
#include "ViewerUpdateRun.h"

#include <QString>

#include <functional>
#include <memory>

namespace vx::viewer {

class DriverHost {
public:
    virtual ~DriverHost() = default;
    virtual bool networkData() const { return false; }
    // "App Settings" "Location" is empty in Internet mode: the preferences; true when they set one.
    virtual bool askForLocation() { return false; }
    // The search-index thread.
    virtual bool indexerRunning() const { return false; }
    virtual void stopIndexer() {}
    virtual void startIndexer() {}
    // Status panel 0 of the main status bar.
    virtual void setStatusPanelText(const QString& text) { (void)text; }
    // "Preferences...", "Update Settings...", the partial-list button and "Utilities".
    virtual void setUpdateItemsEnabled(bool enabled) { (void)enabled; }
    // Closes the search page as its button would and disables or enables "Search".
    virtual void setSearchEnabled(bool enabled) { (void)enabled; }
    // The HTTP options of a run: connection reuse and no cookies, or none.
    virtual void setRunConnectionOptions(bool duringRun) { (void)duringRun; }
    virtual void setUpdateStatusText(const QString& text) { (void)text; }
    virtual void setFileNumberText(const QString& text) { (void)text; }
    virtual void stopScheduler() {}
    virtual void startScheduler() {}
    // The "Check For Updates" question before a manual run with "Prompt First"; true for OK.
    virtual bool confirmStart() { return true; }
    // The log window: shown when it exists, opened for a run on the run's tree, closed and freed.
    virtual void showLogWindow() {}
    virtual void openLogWindow(TQueltTree& log) { (void)log; }
    virtual bool logWindowVisible() const { return false; }
    virtual void setLogDoubleClickEnabled(bool enabled) { (void)enabled; }
    virtual void setCancelEnabled(bool enabled) { (void)enabled; }
    virtual void closeLogWindow() {}
    // The status panel above the tree, the menu item's caption and the Update button's hint.
    virtual void setRunShown(bool running) { (void)running; }
    virtual void highlightUpdatedItems() {}
    virtual void startNotices(int tag) { (void)tag; }
    virtual void rebuildLogMenu() {}
    virtual void startDiscontinuedCheck() {}
    // FPromptDeclinedDate := 30000.0 after a run.
    virtual void clearPromptDeclinedDate() {}
    virtual void showError(const QString& text) { (void)text; }
    virtual void reloadPriceLists() {}
};

extern const QString kRunErrorMessage;  // "The Update Service encountered an error while updating!"
extern const QString kSaveErrorMessage; // "An error occurred within the update process. ..."

class UpdateDriver {
public:
    UpdateDriver(const ViewerUpdateContext& context, DriverHost* host = nullptr, UpdateRunHost* runHost = nullptr);
    ~UpdateDriver();

    enum class Outcome {
        Ran,        // a run took place (possibly cancelled or failed)
        ShowedLog,  // a run was already going on: its log window was shown
        NotStarted, // a check before the run stopped it
    };
    // fromScheduler: the scheduler's own call, which asks nothing.
    Outcome btnUpdateClick(bool fromScheduler = false);

    // A click is being handled (from the first line on, also while a question or a wait runs).
    bool busy() const { return m_busy; }
    // FUpdateRunning: the run itself is in progress.
    bool running() const { return m_running; }
    ViewerUpdateRun& run() { return *m_run; }
    bool lastResult() const { return m_lastResult; }
    int lastNoticeTag() const { return m_lastTag; }
    QString lastLogPath() const { return m_lastLogPath; }

private:
    DriverHost m_defaultHost;
    DriverHost* m_host;
    UpdateSettings* m_settings;
    std::unique_ptr<ViewerUpdateRun> m_run;
    bool m_busy = false;
    bool m_running = false;
    bool m_lastResult = true;
    int m_lastTag = 0;
    QString m_lastLogPath;
};

} // namespace vx::viewer
