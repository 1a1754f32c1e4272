#pragma once
// What happens around an update run when the user (or the scheduler) asks for one: the checks
// before it, the log window, the install step, the log save, the notices and the restarts after
// it. The driver tells the main window what to do by signals and asks it through DriverQuestions;
// with no connections and the default answers it runs headless (the command-line driver, tests).
#include "ViewerUpdateRun.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vx::viewer {

// What the driver asks of the main window; an empty answer is the default one.
struct DriverQuestions {
    std::function<bool()> networkData = [] { return false; };
    // "App Settings" "Location" is empty in Internet mode: the preferences; true when they set one.
    std::function<bool()> askForLocation = [] { return false; };
    // The search-index thread.
    std::function<bool()> indexerRunning = [] { return false; };
    // The "Check For Updates" question before a manual run with "Prompt First"; true for OK.
    std::function<bool()> confirmStart = [] { return true; };
    std::function<bool()> logWindowVisible = [] { return false; };
};

extern const QString kRunErrorMessage;  // "The Update Service encountered an error while updating!"
extern const QString kSaveErrorMessage; // "An error occurred within the update process. ..."

class UpdateDriver : public QObject {
    Q_OBJECT
public:
    UpdateDriver(const ViewerUpdateContext& context, DriverQuestions questions = {}, UpdateRunHost* runHost = nullptr,
                 QObject* parent = nullptr);
    ~UpdateDriver() override;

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

signals:
    // The steps of a click, in the order the driver takes them (connected directly, they run at
    // once; the driver goes on with what they left).
    void indexerStopRequested();
    void indexerStartRequested();
    // Status panel 0 of the main status bar.
    void statusPanelTextChanged(const QString& text);
    // "Preferences...", "Update Settings...", the partial-list button and "Utilities".
    void updateItemsEnabledChanged(bool enabled);
    // Closes the search page as its button would and disables or enables "Search".
    void searchEnabledChanged(bool enabled);
    // The HTTP options of a run: connection reuse and no cookies, or none.
    void runConnectionOptionsChanged(bool duringRun);
    void updateStatusTextChanged(const QString& text);
    void fileNumberTextChanged(const QString& text);
    void schedulerStopRequested();
    void schedulerStartRequested();
    // The log window: shown when it exists, opened for a run on the run's tree, closed and freed.
    void logWindowShowRequested();
    void logWindowOpenRequested(vx::TQueltTree* log);
    void logDoubleClickEnabledChanged(bool enabled);
    void cancelEnabledChanged(bool enabled);
    void logWindowCloseRequested();
    // The status panel above the tree, the menu item's caption and the Update button's hint.
    void runShownChanged(bool running);
    void updatedItemsReady();
    // The notices after a run (the tag: 1 new data source, 2 new updater).
    void noticesStartRequested(int tag);
    void logMenuRebuildRequested();
    void discontinuedCheckRequested();
    // FPromptDeclinedDate := 30000.0 after a run.
    void promptDeclinedDateCleared();
    void errorRaised(const QString& text);
    void priceListsReloadRequested();

private:
    static bool ask(const std::function<bool()>& question, bool byDefault) { return question ? question() : byDefault; }

    DriverQuestions m_questions;
    UpdateSettings* m_settings;
    std::unique_ptr<ViewerUpdateRun> m_run;
    bool m_busy = false;
    bool m_running = false;
    bool m_lastResult = true;
    int m_lastTag = 0;
    QString m_lastLogPath;
};

} // namespace vx::viewer
