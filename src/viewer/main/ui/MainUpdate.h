#pragma once
// The update run in the main window: the Update button and menu, the status panel above the tree,
// the log window of a run and of a saved log, the scheduler on its timer, the notices after a run
// and the updater started at close.
#include "TreeHandlers.h"
#include "UpdateLinks.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class QWidget;

namespace vx {
class TDCTreeWidget;
class TQueltTree;
} // namespace vx

namespace vx::viewer {

class ViewerSession;
class TNoticePanel;
class TUpdateLogForm;
class TUpdateScheduler;
class UpdateDriver;
class MainUpdateHost;
class WindowDialogs;

class MainUpdate : public QObject {
    Q_OBJECT
public:
    using WindowLinks = UpdateWindowLinks;

    // Builds the status panel and the timers and connects the Update button and menu.
    // The tree handlers: the catalogue reloaded after a run selects without them.
    MainUpdate(ViewerSession& session, TreeHandlers handlers, WindowLinks links);
    ~MainUpdate() override;
    MainUpdate(const MainUpdate&) = delete;
    MainUpdate& operator=(const MainUpdate&) = delete;

    // The status panel above the tree, shown during a run.
    QFrame* panel() const { return m_panel; }
    QLabel* updateStatusLabel() const { return m_updateStatusLabel; }
    QLabel* fileNumberLabel() const { return m_fileNumberLabel; }
    QProgressBar* updateProgress() const { return m_updateProgress; }
    // The scheduler's tick, the notices after a run and the discontinuation check.
    QTimer* scheduleTimer() const { return m_scheduleTimer; }
    QTimer* noticesTimer() const { return m_noticesTimer; }
    QTimer* discontinuedTimer() const { return m_discontinuedTimer; }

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
    QMenu* updateLogsMenu() const { return m_links.logsMenu; }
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

    // The dialogs the run asks (the real ones until others are installed).
    void setDialogs(WindowDialogs& dialogs);

signals:
    // "App Settings" "Location" is empty: the preferences are to ask for one (returns once closed).
    void locationRequested();
    // The run stops the index thread before it changes the catalogue, and starts it again after.
    void indexerStopRequested();
    void indexerStartRequested();
    // The text of the status bar's first panel.
    void statusTextChanged(const QString& text);
    // The run's status shows (or went): "Check for Updates" is its way there meanwhile.
    void runShownChanged(bool shown);
    // The run holds the search (the search page closes) or gives it back.
    void searchHeldChanged(bool held);
    // The main window went busy for the run's install step, or back.
    void busyChanged();
    // The window is to close (the updater starts instead of this program).
    void closeRequested();
    // The catalogue is discontinued: the interface goes off.
    void discontinuedFound();
    // It is no longer discontinued and the data is reachable: the interface comes back.
    void interfaceCanReturn();
    void updatedItemsToHighlight();
    void priceListsChanged();
    // The run changed the data sources: the list loads again.
    void dataSourcesChanged();
    // The source shown was selected again in the reloaded list, at this index.
    void sourceReselected(int absoluteIndex);
    void helpWindowToHide();
    // A link of a notice was clicked.
    void linkClicked(const QString& link);

private:
    void buildPanel(QWidget* parent);
    QTimer* makeTimer(const char* name, int ms);
    // One check of the scheduler on the part's timer.
    void runScheduleCheck();
    // The notice panel over the window (made once, a child of the window).
    TNoticePanel* noticePanel(bool& made);

    // The host's signals passed on as the part's, and what the part does for it.
    void connectHost();

    ViewerSession& m_session;
    WindowLinks m_links;
    QPointer<TDCTreeWidget> m_treeView;
    QFrame* m_panel = nullptr;
    QLabel* m_updateStatusLabel = nullptr;
    QLabel* m_fileNumberLabel = nullptr;
    QProgressBar* m_updateProgress = nullptr;
    QTimer* m_scheduleTimer = nullptr;
    QTimer* m_noticesTimer = nullptr;
    QTimer* m_discontinuedTimer = nullptr;
    QPointer<TNoticePanel> m_noticePanel;
    // The log a saved file opens into, and the window showing it (a saved log's or the run's).
    std::unique_ptr<TQueltTree> m_savedLog;
    QPointer<TUpdateLogForm> m_logForm;
    std::unique_ptr<MainUpdateHost> m_host;
    std::unique_ptr<UpdateDriver> m_driver;
    TUpdateScheduler* m_scheduler = nullptr; // a child of this part
    bool m_updaterStarted = false;
};

} // namespace vx::viewer
