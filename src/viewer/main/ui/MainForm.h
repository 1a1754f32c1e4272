#pragma once
// The Viewer's main window: menus, the toolbar of 13 buttons, the data-source list and catalogue
// tree, the page container, the status bar and the timers. A thin shell over ViewerSession: each
// handler keeps the system's name and calls into the session or a piece's seam.
#include "viewer/main/StartupRequest.h"
#include "viewer/main/ViewerSession.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace vx {
class TDCTreeWidget;
class TProgressForm;
class TQueltTree;
} // namespace vx

namespace vx::viewer {

class TUpdateLogForm;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static const QString kCaption; // "Quelt Varnex"

    // Builds the window and runs FormCreate.
    explicit TMainForm(ViewerEnvironment environment, QWidget* parent = nullptr);
    ~TMainForm() override;

    ViewerSession& session() { return *m_session; }

    // The window's parts, as the system names them.
    QToolBar* ToolBar = nullptr;
    QWidget* TreePanel = nullptr;
    QWidget* LookupPanel = nullptr;
    QLineEdit* LookupEdit = nullptr;
    QSplitter* Splitter = nullptr;
    QStackedWidget* DocumentPanel = nullptr;
    TDCTreeWidget* CatalogsView = nullptr; // shows session().Catalogs
    TDCTreeWidget* TreeView = nullptr;     // shows session().Tree
    QList<QLabel*> StatusPanels;           // the five panels of the status bar

    // Timers of the window, all off at creation except RunDateTimer.
    QTimer *DSChange, *TreeNodeChange, *PartialListTimer, *CloseTimer, *InitiateDiagnostics, *RunDateTimer,
        *WhatsNewTimer, *MouseTimer, *TimerUpdateSchedule, *UpdateNotices, *DiscontinuedTimer;

    // A toolbar button by its caption ("Data Source" ... "Help") and a menu item by its caption.
    QToolButton* button(const QString& caption) const;
    QAction* menuItem(const QString& caption, int nth = 0) const;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void FormResize();
    void ApplyToolbarLayout();
    bool CheckDataAccess();
    void DisableInterface();
    void EnableInterface();
    void ExceptionMessage(const QString& className, const QString& message);
    // An exception that left an event handler: a crash report when "Log Errors" is on, else
    // ExceptionMessage.
    void HandleException(const QString& className, const QString& message);
    void WMCopyData(quint32 kind, const TStartupRequest& request);
    // True when an updater was started: the program ends at once.
    bool StartUpdateOnClose();
    void Exit1Click();
    void CloseTimerTimer();
    void InitiateDiagnosticsTimer();
    void RunDateTimerTimer();
    void TimerUpdateScheduleTimer();
    void btnFullScreenClick();
    void mi_NormalViewClick();
    // Rebuilds "Last 10 Update Log Files" from the saved logs, newest first.
    void mi_UpdateClick();
    // Shows a saved log in the update log window.
    void OpenUpdateLogFile(const QString& path);
    QMenu* updateLogsMenu() const { return m_logsMenu; }
    TUpdateLogForm* updateLogForm() const;

    // The loading page in the page container.
    void showLoadingPage();
    // Shows a page of the container; with "Form Transitions" on, the old page fades out over it.
    void QuickBlend(QWidget* page);
    bool updaterStarted() const { return m_updaterStarted; }
    // The About window is open (closing is refused meanwhile).
    bool aboutOpen = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildPanels();
    void buildTimers();
    QAction* addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {});
    void setItemsEnabled(const QStringList& captions, bool enabled);
    void setButtonsEnabled(const QStringList& captions, bool enabled);
    void applyGeometry();
    int shownButtons() const;
    void message(const QString& text, MsgType type);

    std::unique_ptr<ViewerSession> m_session;
    QHash<QString, QToolButton*> m_buttons;
    QList<QAction*> m_items;
    QAction* m_updateDivider = nullptr;
    QAction* m_checkForUpdatesSeparator = nullptr;
    QAction* m_normalView = nullptr;
    QList<QMenu*> m_mainMenus;
    QPointer<TProgressForm> m_loading;
    QMenu* m_logsMenu = nullptr;
    // The log a saved file opens into, and the window showing it.
    std::unique_ptr<TQueltTree> m_savedLog;
    QPointer<TUpdateLogForm> m_logForm;
    QWidget* m_blankPage = nullptr;
    bool m_fullScreen = false;
    Qt::WindowStates m_stateBeforeFullScreen;
    bool m_updaterStarted = false;
    bool m_activatedOnce = false;
};

} // namespace vx::viewer
