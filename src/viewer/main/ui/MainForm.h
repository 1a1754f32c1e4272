#pragma once
// The Viewer's main window: menus, the toolbar of 13 buttons, the data-source list and catalogue
// tree, the page container, the status bar and the timers. A thin shell over ViewerSession: each
// handler keeps the system's name and calls into the session or a piece's seam.
#include "platform/ImageList.h"
#include "platform/Result.h"
#include "viewer/main/CommandStates.h"
#include "viewer/main/PageRoad.h"
#include "viewer/main/StartupRequest.h"
#include "viewer/main/ToolbarRule.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/CommandActions.h"
#include "viewer/main/ui/MainCommands.h"
#include "viewer/main/ui/MainLayout.h"
#include "viewer/main/ui/MainMenus.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/MainPageRoad.h"
#include "viewer/main/ui/MainParts.h"
#include "viewer/main/ui/MainTrees.h"
#include "viewer/main/ui/MainWidgets.h"
#include "viewer/main/ui/Pages.h"

#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <memory>

class QAction;
class QPrinter;
class QDialog;
class QKeyEvent;
class QFrame;
class QLabel;
class QListWidget;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace vx {
class HtmlView;
class TDCTreeWidget;
class TProgressForm;
class TQueltTree;
} // namespace vx

namespace vx::viewer {

class WindowDialogs;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static const QString kCaption; // "Quelt Varnex"

    // Builds the window and runs FormCreate.
    explicit TMainForm(ViewerEnvironment environment, QWidget* parent = nullptr);
    ~TMainForm() override;

    ViewerSession& session() { return *m_session; }

    // The window's parts, and its own widgets and timers.
    MainParts& parts() { return m_parts; }
    const MainWidgets& widgets() const { return m_widgets; }

    // The window's commands: their actions, and the toolbar buttons that show some of them.
    const CommandActions& commandActions() const { return m_commandActions; }

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void FormResize();
    bool CheckDataAccess();
    void DisableInterface();
    void EnableInterface();
    void ExceptionMessage(const QString& className, const QString& message);
    // An exception that left an event handler: a crash report when "Log Errors" is on, else
    // ExceptionMessage.
    void HandleException(const QString& className, const QString& message);
    void WMCopyData(quint32 kind, const TStartupRequest& request);
    void Exit1Click();
    void CloseTimerTimer();
    void RunDateTimerTimer();

    // The window has closed for good (a refused or put-off close does not count).
    bool closedForGood() const { return m_closed; }

    // The dialogs and windows the parts' commands open (tests install their own).
    void setDialogs(WindowDialogs& dialogs);

    // What the window's parts share.
    bool openUrl(const QString& url);
    // "Use Large Screen Fonts" as it is ticked or unticked.
    void applyLargeFonts(bool on);
    // The states last applied.
    const CommandStates& commandStates() const { return m_commandStates; }
    // The one place that switches the toolbar's buttons and the menu items.
    void applyCommandStates();
    void message(const QString& text, MsgType type);
    void resetStatusBar();
    // keepDocument: the document page stays for the next document (reused when it can be).
    void closePages(bool keepSearch = false, bool keepDocument = false);

signals:
    // Sent once the window has closed for good.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Every part first, then their connections: no part reaches another while they are made.
    void buildParts();
    void connectParts();
    void buildToolbar();
    void buildPanels();
    void buildPageContainer();
    void buildLayout();
    void buildCommandsPart();
    void buildSide();
    void buildQuotesPart();
    void buildUpdateRun();
    void buildSearch();
    void buildPageMakers();
    void connectHistory();
    void connectPrint();
    void connectTrees();
    void connectLayout();
    void connectSide();
    void connectQuotes();
    void connectUpdate();
    void connectSearch();
    void connectSources();
    // The update menu and the preferences' choices reach the window as they are made.
    void connectSettings();
    void connectPopouts();
    void connectPageHost();

    // Members go in the reverse of the order they must go in: the session outlives the views of
    // its trees, and the views every part.
    std::unique_ptr<ViewerSession> m_session;
    CommandActions m_commandActions;
    CommandStates m_commandStates;
    MainMenus m_mainMenus;
    MainWidgets m_widgets;
    QAction* m_updateDivider = nullptr;
    bool m_closed = false;
    bool m_activatedOnce = false;
    MainParts m_parts;
};

} // namespace vx::viewer
