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
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/MainPageRoad.h"
#include "viewer/main/ui/Pages.h"
#include "viewer/main/ui/TreeHandlers.h"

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

class MainSources;
class TViewerFormPage;
class TImageForm;
class MainSide;
class MainSettings;
class TViewerForm;
class MainUpdate;
class MainQuotes;
class MainSearch;
class MainPopouts;
class MainLookup;
class MainHistory;
class MainPrint;

class DocumentLoad;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static const QString kCaption; // "Quelt Varnex"

    // Builds the window and runs FormCreate.
    explicit TMainForm(ViewerEnvironment environment, QWidget* parent = nullptr);
    ~TMainForm() override;

    ViewerSession& session() { return *m_session; }

    // The window's own widgets and timers (the parts keep theirs).
    QToolBar* toolBar() const { return ToolBar; }
    QWidget* treePanel() const { return TreePanel; }
    QSplitter* splitter() const { return Splitter; }
    QStackedWidget* documentPanel() const { return DocumentPanel; }
    TDCTreeWidget* catalogsView() const { return CatalogsView.get(); }
    TDCTreeWidget* treeView() const { return TreeView.get(); }
    const QList<QLabel*>& statusPanels() const { return StatusPanels; }
    QTimer* treeNodeChangeTimer() const { return TreeNodeChange; }
    QTimer* closeTimer() const { return CloseTimer; }
    QTimer* runDateTimer() const { return RunDateTimer; }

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

    // update run
    MainUpdate& updateRun() { return *m_update; }

    // Data sources.
    MainSources& sources() { return *m_sources; }

    // Pages.
    // The page container's pages: the page of the selected node, the loading page, the factory.
    MainPageRoad& pageRoad() { return *m_road; }
    void TreeChanging(TDCTreeNode* node, bool& allow);
    void TreeChange(TDCTreeNode* node);
    void TreeKeyDown(int key);
    void TreeMouseDown();
    void TreeNodeChangeTimer();
    void GoToItem(const QString& sourceId, const QString& itemId);

    // History and the tree's collapse and expand.
    MainHistory& history() { return *m_history; }
    // Selects a node of the catalogue tree as the program (a held Ctrl opens no pop-out).
    void selectByProgram(TDCTreeNode* node);

    // Lookup by name.
    MainLookup& lookup() { return *m_lookup; }

    // What the pages, pop-outs and side windows ask of the window.
    MainPageHost& pageHost() { return *m_pageHost; }
    // A folder page's button (and a search result): as a click on the tree row.
    void selectNodeFromPage(int absoluteIndex);

    // print, preview, PDF
    MainPrint& print() { return *m_print; }

    // pop-outs and floating windows
    MainPopouts& popouts() { return *m_popouts; }

    // The window has closed for good (a refused or put-off close does not count).
    bool closedForGood() const { return m_closed; }

    // layout, toolbar, full screen
    MainLayout& mainLayout() { return *m_layout; }

    // application events and commands
    MainCommands& commands() { return *m_commands; }
    // update settings, preferences, diagnostics
    MainSettings& settings() { return *m_settings; }
    // The help window, created once, shown and brought to the front (tests watch it).
    void setShowHelpWindow(std::function<void()> show) { showHelpWindow = std::move(show); }

    // favourites, help, highlights, status bar, About and What's New
    MainSide& side() { return *m_side; }

    // prices and quotes (and the notice panel over the tree)
    MainQuotes& quotes() { return *m_quotes; }

    // search page and index thread
    MainSearch& search() { return *m_search; }

    // What the window's parts share.
    QAction* addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {});
    bool modifierHeld(Qt::KeyboardModifier m) const;
    QString selectedSourceId() const;
    bool openUrl(const QString& url);
    // What the commands follow (the session's state; each change applies every command again).
    const ViewerState& viewerState() const { return m_session->viewerState().state(); }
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
    void buildMenus();
    QMenu* buildFileMenu(QMenuBar* bar);
    QMenu* buildWindowMenu(QMenuBar* bar);
    void buildHiddenShortcuts();
    void buildToolbar();
    void buildPanels();
    void buildPageContainer();
    void buildTimers();
    void buildLayout();
    void buildCommandsPart();
    void buildSide();
    void buildQuotesPart();
    void buildUpdateRun();
    // The tail of TreeNodeChangeTimer, once the node's page shows.
    void nodePageOpened(TQueltTreeNode* node, bool first);
    void buildSearch();
    void buildPageMakers();
    void connectHistory();
    void connectPrint();
    void wireTrees();
    void connectLayout();
    void connectSide();
    void connectQuotes();
    void connectUpdate();
    void connectSearch();
    void connectSources();
    // The update menu and the preferences' choices reach the window as they are made.
    void connectSettings();
    void connectPopouts();
    // The switches of the tree handlers, for the parts that change a tree themselves.
    TreeHandlers treeHandlers();
    void connectPageHost();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Members go in the reverse of the order they must go in: the session outlives the views of
    // its trees, and the views every part.
    std::unique_ptr<ViewerSession> m_session;
    CommandActions m_commandActions;
    CommandStates m_commandStates;
    // The pages' makers outlive the parts that make pages.
    std::unique_ptr<MainPageRoad> m_road;
    QWidget* m_blankPage = nullptr;

    // The window's parts, as the system names them.
    std::unique_ptr<TDCTreeWidget> CatalogsView; // shows session().Catalogs
    std::unique_ptr<TDCTreeWidget> TreeView;     // shows session().Tree
    QToolBar* ToolBar = nullptr;
    QWidget* TreePanel = nullptr;
    QSplitter* Splitter = nullptr;
    QStackedWidget* DocumentPanel = nullptr;
    QList<QLabel*> StatusPanels; // the five panels of the status bar
    // Timers of the window, all off at creation except RunDateTimer.
    QTimer *TreeNodeChange = nullptr, *CloseTimer = nullptr, *RunDateTimer = nullptr;
    std::function<void()> showHelpWindow;

    QAction* m_updateDivider = nullptr;
    QAction* m_checkForUpdatesSeparator = nullptr;
    QAction* m_lookupKey = nullptr;
    QAction* m_exit = nullptr;
    QList<QMenu*> m_mainMenus;
    bool m_closed = false;
    bool m_activatedOnce = false;
    bool m_repeatedChange = false; // set by every change of either tree, cleared by a mouse press
    bool m_programmatic = false;   // a selection the program makes itself
    bool m_catalogsEvents = true;  // events of Catalogs attached
    bool m_treeEvents = true;      // change, changing and key events of Tree attached
    bool m_treeMouse = true;       // mouse-press event of Tree attached

    std::unique_ptr<MainPageHost> m_pageHost;
    std::unique_ptr<MainHistory> m_history;
    std::unique_ptr<MainSettings> m_settings;
    std::unique_ptr<MainLookup> m_lookup;
    std::unique_ptr<MainSources> m_sources;
    std::unique_ptr<MainLayout> m_layout;
    std::unique_ptr<MainPrint> m_print;
    // The side goes before the window's child windows: their last calls then do nothing.
    std::unique_ptr<MainSide> m_side;
    // Pop-outs and the quote windows report their end to the window: they go while it is whole.
    std::unique_ptr<MainPopouts> m_popouts;
    std::unique_ptr<MainQuotes> m_quotes;
    std::unique_ptr<MainUpdate> m_update;
    // The search page holds its controller, whose worker is joined before the trees go.
    std::unique_ptr<MainSearch> m_search;
    // The application's event hook calls into the window and its parts: it goes first.
    std::unique_ptr<MainCommands> m_commands;
};

} // namespace vx::viewer
