#pragma once
// The update run in the main window: the Update button and menu, the status panel above the tree,
// the log window of a run and of a saved log, the scheduler on the window's timer, the notices
// after a run and the updater started at close.
#include "TreeHandlers.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace vx {
class TQueltTree;
}

namespace vx::viewer {

class TMainForm;
class TUpdateLogForm;
class TUpdateScheduler;
class UpdateDriver;
class MainUpdateHost;

class MainUpdate {
public:
    // Builds the status panel and connects the Update button, menu and timers of the form.
    // The tree handlers: the catalogue reloaded after a run selects without them.
    MainUpdate(TMainForm& form, TreeHandlers handlers);
    ~MainUpdate();
    MainUpdate(const MainUpdate&) = delete;
    MainUpdate& operator=(const MainUpdate&) = delete;

    // Starts a run, or shows the log window while one runs (fromScheduler: asks nothing).
    void btnUpdateClick(bool fromScheduler = false);
    // The driver of the runs, made when first asked for (the folders are known after FormCreate).
    UpdateDriver& updateDriver();
    // One tick of the notices after a run (the timer's Tag: 1 new data source, 2 new updater).
    void UpdateNoticesTimer();
    // One tick of the discontinuation check (after each run and when the first page opens).
    void DiscontinuedTimerTimer();
    // The Update button's hint with the last run's time.
    void btnUpdateMouseEnter();
    void TimerUpdateScheduleTimer();
    TUpdateScheduler* updateScheduler() const { return m_scheduler; }
    // FormCloseQuery's cancel of a running update.
    void cancelUpdateRun();

    // Rebuilds "Last 10 Update Log Files" from the saved logs, newest first.
    void mi_UpdateClick();
    // Shows a saved log in the update log window.
    void OpenUpdateLogFile(const QString& path);
    QMenu* updateLogsMenu() const { return m_logsMenu; }
    TUpdateLogForm* updateLogForm() const;
    // The log window goes before the window's other parts: it shows the saved log.
    void destroyLogWindow();

    // True when an updater was started: the program ends at once.
    bool StartUpdateOnClose();
    // FormClose: the updater starts unless the updater download started it already.
    void startUpdaterAtClose();
    bool updaterStarted() const { return m_updaterStarted; }
    // The updater download started the new updater: the window closes.
    void updaterDownloadStarted();

    // The two "Check For Updates" questions (tests answer them; empty: the message dialog).
    std::function<bool()> confirmManualUpdate;
    std::function<bool(const QString& text)> askScheduledUpdate;

private:
    void buildPanel();
    // One check of the scheduler on the window's timer.
    void runScheduleCheck();

    TMainForm& m_form;
    QMenu* m_logsMenu = nullptr;
    QAction* m_checkForUpdates = nullptr;
    // The log a saved file opens into, and the window showing it (a saved log's or the run's).
    std::unique_ptr<TQueltTree> m_savedLog;
    QPointer<TUpdateLogForm> m_logForm;
    std::unique_ptr<MainUpdateHost> m_host;
    std::unique_ptr<UpdateDriver> m_driver;
    TUpdateScheduler* m_scheduler = nullptr; // a child of the form
    bool m_updaterStarted = false;
};

} // namespace vx::viewer
