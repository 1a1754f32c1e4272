#pragma once
// The Viewer's main window: menus, the toolbar of 13 buttons, the data-source list and catalogue
// tree, the page container, the status bar and the timers. A thin shell over ViewerSession: each
// handler keeps the system's name and calls into the session or a piece's seam.
#include "platform/ImageList.h"
#include "viewer/main/History.h"
#include "viewer/main/Lookup.h"
#include "viewer/main/PageRoad.h"
#include "viewer/main/StartupRequest.h"
#include "viewer/main/ToolbarRule.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/WindowMenuBook.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/Pages.h"
#include "viewer/quotes/PricingHost.h"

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

namespace vx::viewer::quotes {
class TPricingForm;
class TSalesQuoteFrm;
struct PriceLoadResult;
} // namespace vx::viewer::quotes

namespace vx::viewer {

class SearchController;
class SourceSwitch;
struct SourceSwitchHost;
struct SourceSwitchResult;
class TViewerFormPage;
class SearchIndexController;
class TSearch;
class MainIndexerHost;
struct OpenResultDecision;
class TImageForm;
class TUpdateLogForm;
class TFavorites;
class THelpForm;
class TAboutForm;
class SideEvents;
struct InterfaceState;
class TViewerForm;
class UpdateDriver;
class TUpdateScheduler;
class MainUpdateHost;
class MainPrint;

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

    QToolButton* CurrentDS = nullptr;         // the loaded source; drops down menuCurrentDS
    QToolButton* PartialListButton = nullptr; // hint and colour of a partial list
    QLabel* LoadingPanel = nullptr;           // over the tree while a catalogue loads
    QMenu* DataSourcesMenu = nullptr;         // the "Data Source" button's menu
    QMenu* FileDataSourceMenu = nullptr;      // File - "Data Source"
    QMenu* menuCurrentDS = nullptr;
    QMenu* HighlightLogsMenu = nullptr; // "Highlight files downloaded in the update of"
    QMenu* HistoryMenu = nullptr;
    QMenu* TreePopUpMenu = nullptr;
    QAction *SelectUponOpeningMI = nullptr, *ExpandUponOpeningMI = nullptr, *GoToSelectUponOpeningMI = nullptr;
    QAction *MoveBackwardsThroughViewed = nullptr, *MoveForwardsThroughViewed = nullptr;
    QFrame* LookupByNamePanel = nullptr;
    QListWidget* LL = nullptr;
    QLabel* LookupListStatusbar = nullptr;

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

    // update run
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
    TUpdateScheduler* updateScheduler() const { return m_scheduler; }
    // The status panel above the tree during a run.
    QFrame* UpdatePanel = nullptr;
    QLabel *UpdateStatusLabel = nullptr, *FileNumberLabel = nullptr;
    QProgressBar* UpdateProgress = nullptr;
    // The two "Check For Updates" questions (tests answer them; empty: the message dialog).
    std::function<bool()> confirmManualUpdate;
    std::function<bool(const QString& text)> askScheduledUpdate;

    // Data sources.
    void LoadDataSourceList();
    void CatalogsChanging(TDCTreeNode* node, bool& allow);
    void CatalogsChange(TDCTreeNode* node);
    void CatalogsMouseDown(const QPoint& pos);
    void DSChangeTimer();
    void PartialListTimerTimer();
    void DataSourcesMenuPopup(QMenu* menu);
    void DataSourceClick(int index);
    void menuCurrentDSPopup();
    void TreePopUpMenuPopup();
    void SelectUponOpeningMIClick();
    void ExpandUponOpeningMIClick();
    bool partialList() const { return m_partialList; }

    // Pages.
    void TreeChanging(TDCTreeNode* node, bool& allow);
    void TreeChange(TDCTreeNode* node);
    void TreeKeyDown(int key);
    void TreeMouseDown();
    void TreeNodeChangeTimer();
    void GoToItem(const QString& sourceId, const QString& itemId);
    void ShowDocumentInfo(int nodeIndex);
    // The page container's pages: the factory (tests and later pieces plug makers in).
    PageFactory& pageFactory() { return m_factory; }
    QWidget* currentPage() const;
    DocumentPage* documentPage() const { return m_documentPage; }
    // The package of the page last opened (its reader serves the document page too).
    const DocumentPackage& openPackage() const { return m_package; }
    QWidget* loadingPage() const;

    // History.
    HistoryList& history() { return m_history; }
    void HistoryItemClick(int index);
    void MoveBackwardsThroughViewedClick();
    void MoveForwardsThroughViewedClick();
    void CompletelyCollapsetheTree1Click();
    void CompletelyExpandtheTree1Click();

    // Lookup by name.
    void RunLookupByName(QObject* sender);
    void CloseLookupList(bool accept);
    void LBNChange();
    QList<LookupLine> lookupLines() const { return m_lookupLines; }

    // The keys held (tests replace it).
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;
    // Runs a modal dialog (tests answer it).
    std::function<int(QDialog&)> runDialog;

    // What the pages, pop-outs and side windows ask of the window.
    MainPageHost& pageHost() { return *m_pageHost; }
    // A folder page's button (and a search result): as a click on the tree row.
    void selectNodeFromPage(int absoluteIndex);
    // Shared with the window's parts: their menu items, command switches, messages and source.
    QAction* addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {});
    void setItemsEnabled(const QStringList& captions, bool enabled);
    void setButtonsEnabled(const QStringList& captions, bool enabled);
    void message(const QString& text, MsgType type);
    QString selectedSourceId() const;

    // print, preview, PDF
    MainPrint& print() { return *m_print; }

    // pop-outs and floating windows
    QMenu* WindowMenu = nullptr;
    // Opens the document of the node in a pop-out window; null when none stays open.
    TViewerForm* OpenInPopout(TQueltTreeNode* node);
    void mi_WindowClick();
    void BringalltothefrontMIClick();
    void ArrangeallHorizontallyMIClick();
    void ArrangeallVerticallyMIClick();
    void BringPopuToTheFront(int tag);
    void AppActivate();
    void AppDeactivate();
    // The open pop-outs, in the order they were opened.
    QList<TViewerForm*> popouts() const;
    const WindowMenuBook& popoutBook() const { return m_popoutBook; }
    QAction* popoutItem(const TViewerForm* popout) const;
    void openInPopout(const QString& sourceId, const QString& itemId);
    void popoutClosed(QWidget* popout);
    void popoutActivated(QWidget* popout, bool active);
    void bringToFront();

    // The loading page in the page container.
    void showLoadingPage();
    // Shows a page of the container; with "Form Transitions" on, the old page fades out over it.
    void QuickBlend(QWidget* page);
    // A picture of what showed, fading out over the page that shows now.
    void fadeOut(const QPixmap& picture);
    bool updaterStarted() const { return m_updaterStarted; }
    // The window has closed for good (a refused or put-off close does not count).
    bool closedForGood() const { return m_closed; }
    // The updater download started the new updater: the window closes.
    void updaterDownloadStarted();
    // The About window is open (closing is refused meanwhile).
    bool aboutOpen = false;

    // layout, toolbar, full screen
    // The layout FormResize gave the toolbar last.
    const ToolbarLayout& toolbarLayout() const { return m_toolbarLayout; }
    // Rebuilds the lookup edit's drop-down glyphs (normal, hot, pressed) from the current style.
    void sSkinManagerAfterChange();
    const TImageList& lookupGlyphs() const { return *m_lookupGlyphs; }
    QAction* lookupButton() const { return m_lookupButton; }
    // The lookup edit's drop-down button.
    void LBNButtonClick();
    bool fullScreen() const { return m_fullScreen; }
    // The toolbar's window: off, its buttons take no clicks, yet they keep their look (a long
    // operation must not make the toolbar flicker grey).
    void setToolbarEnabled(bool enabled);
    bool toolbarEnabled() const { return m_toolbarWindowEnabled; }

    // application events and commands
    // The application's event hook (the wheel, clicks outside drop-down panels, the window's own
    // keys, hints and the menu-loop messages).
    bool AppMessage(QObject* watched, QEvent* event);
    void StatusHint(const QString& hint);
    void EditMenuPopup();
    // FormKeyDown and FormKeyUp: true when the key was consumed.
    bool FormKeyDown(QKeyEvent* event);
    bool FormKeyUp(QKeyEvent* event);
    void Contents1Click();
    // update settings, preferences, diagnostics
    void miUpdateSettingsClick();
    void miPreferencesClick();
    void openDiagnostics();
    void ShowHelpTopic(const QString& topic);
    void W1Click();
    void WhatsNewTimerTimer();
    void About1Click();
    void btnFindTextClick();
    // "&Copy" (html false) and "Copy HTML Text" (html true).
    void Copy1Click(bool html);
    void CopyNameClick();
    void S1Click();
    void G1Click();
    void P1Click();
    void btnCancelClick();
    void D1Click();
    void SupportWebsite1Click();
    // The price window opens from the shown document's selection, or closes (fromButton: the
    // toolbar button, where Ctrl puts the window back under it).
    void btnInternetPriceClick(bool fromButton = false);
    // The view of the document page's active tab (the changes view when that tab shows); null
    // when the current page is not the document page.
    HtmlView* activeDocumentView() const;
    bool documentPageShown() const;
    // A floating panel that a click elsewhere (or the window's deactivation) closes: the lookup
    // list here; the price window's part-number list and the search page's panels plug in.
    struct DropDownPanel {
        std::function<bool()> shown;
        std::function<bool(QObject* clicked)> inside;
        std::function<void()> close;
        bool consumesClick = true;
    };
    void addDropDownPanel(DropDownPanel panel);
    // Windows of other pieces; each may stay empty (nothing opens).
    std::function<void()> showHelpWindow; // created once, shown and brought to the front
    std::function<void(const QString& topic)> selectHelpTopic;
    std::function<void()> showWhatsNew; // modal
    std::function<void()> showAboutBox; // modal, with its close panel
    std::function<void()> showUpdaterDownload;
    std::function<void()> showCdPackager; // modal
    std::function<void()> hideNotice;
    // Opens the price window for a part number (set to the window of the quotes piece).
    std::function<void(const QString& partNumber)> showPriceWindow;
    // The search page's request to find in the next document opened, and its text.
    bool FFindAfterOpen = false;
    QString FFindAfterSearchText;
    bool findTextDown() const { return m_findTextDown; }
    void openInternetPrice(const QString& partNumber);

    // favourites, help, highlights, status bar
    void buildSide();
    void buildSideMenus();
    void buildHighlightMenus();
    void btnFavoritesClick();
    void LoadFavorites();
    void ShowRightDockPanel(bool show);
    // The help window (created once) and the About window behind the commands' hooks.
    void openHelpWindow();
    void GoToNextHighlightedItem1Click();
    void GoToPreviousHighlightedItem1Click();
    void ClearSearchHighlights1Click();
    void HighLightItemsFromLastUpdateClick();
    void HightlightFilesupdatedinthelastupdate1Click();
    void HighlightfilesfromClick(const QString& logPath);
    void HighlightfilesupdatedinthelastweekClick(int days);
    void H2Click();
    void GoToSelectUponOpeningMIClick();
    void ReportContentErrorClick();
    void ReportApplicationErrorClick();
    void RequestFeatureClick();
    void WebsiteClick();
    void RemoteAssistanceClick();
    void openAboutWindow();
    void ShowWhatsNew();
    void CopyURLClick(int kind);
    void CopyShortcutClick();
    void StatusBarMouseMove(int panel);
    void StatusBarClick(int panel);
    void TreeEndDrag();
    // The pointer hidden by typing shows again once it moved more than 5 pixels.
    void MouseTimerTimer(const QPoint& pointer);
    bool pointerHidden() const;
    TFavorites* favorites() const;
    THelpForm* helpForm() const;
    TAboutForm* aboutForm() const;
    // Offers a file to the desktop's drag and drop (tests see the file).
    std::function<void(const QString& file)> dragSource;
    // The silent PDF export of the shown document (empty: the document page's own).
    std::function<bool(const QString& path, bool& cancelled)> exportDocumentToPdf;
    QMenu* CopyURL = nullptr;
    bool FFavoritesActive = false, FHelpActive = false;

    // prices and quotes
    // `IndexNoticePanel`: the status panel over the tree that a price-list rebuild (and the
    // search index) shows its progress in.
    QFrame* IndexNoticePanel = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* NoticeProgress = nullptr;
    bool FQuoteActive = false, FPricingActive = false, FQuoteViewerActive = false;
    // Loads the price lists (start-up, after an update run, after the alternate lists changed).
    void LoadPriceLists();
    // A load ended: its messages, the price button and menu item, open windows on the new table.
    void PriceListsLoaded(const quotes::PriceLoadResult& result);
    QStringList priceGridFirstCells();
    // fromButton: the toolbar button, where Ctrl puts the window back to its default place.
    void btnQuickQuoteClick(bool fromButton = false);
    void ShowAdditionalPricing();
    // The question about a modified quote at close; false: the close is refused.
    bool AskSaveUnsavedQuote();
    quotes::TPricingForm* pricingForm() const;
    quotes::TSalesQuoteFrm* salesQuoteForm() const;
    // The quote file dialogs (tests answer them; empty: the quote window's own).
    std::function<QString(bool save, const QString& folder)> quoteFileDialog;
    // Minimising hides the visible quote, price and quote image windows; restoring shows them.
    void floatingWindowsMinimized(bool minimized);
    bool mayTakeHoverFocus();

    // search page and index thread
    // The Search button and "Search...": opens the search page in the page container, or shows
    // the other page again when the search page is the one showing.
    void btnSearchClick();
    void RebuildSearchIndex1Click();
    TSearch* searchPage() const;
    SearchIndexController& indexer() { return *m_indexer; }
    SearchController& searchController() { return *m_search; }

signals:
    // Sent once the window has closed for good.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    QMenu* buildFileMenu(QMenuBar* bar);
    void buildHiddenShortcuts();
    void buildToolbar();
    void buildPanels();
    void buildTimers();
    void buildSettingsCommands(QMenu* update);
    void applyInterfaceState(const InterfaceState& state);
    void showUpdateCommands(bool shown);
    void applyGeometry();
    void buildSourceControls(QWidget* treePanel);
    // The data-source switch's calls into the window, and what the window shows after it.
    SourceSwitchHost sourceSwitchHost();
    void showSwitchedSource(SourceSwitch& sw, SourceSwitchResult& result, const TQueltTreeNode& source);
    void buildLookupPanel();
    void wireTrees();
    void resetStatusBar();
    // keepDocument: the document page stays for the next document (reused when it can be).
    void closePages(bool keepSearch = false, bool keepDocument = false);
    void showPage(QWidget* page);
    void rebuildHistoryMenu();
    // The page of the selected node, by its kind.
    void openNodePage(TQueltTreeNode* node, bool first, const PageDecision& decision);
    void openDocumentPage(TQueltTreeNode* node, bool homePage);
    // The kept document page (kept: to be made as new), else a new page.
    DocumentPage* nextDocumentPage(bool& kept);
    void openPhotoPage(TQueltTreeNode* node);
    void preparePage();
    void showLookupPanel(bool show);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool lookupEventFilter(QObject* watched, QEvent* event);
    bool openUrl(const QString& url);
    bool modifierHeld(Qt::KeyboardModifier m) const;

    std::unique_ptr<MainPageHost> m_pageHost;
    // print, preview, PDF
    std::unique_ptr<MainPrint> m_print;

    // pop-outs and floating windows
    void buildWindowMenu(QMenu* menu);
    // The loaded document into a pop-out, and its entry in the Window menu.
    void showPopout(TViewerFormPage& form, const DocumentContent& content, const TQueltTreeNode& node,
                    QPointer<TProgressForm>& loading);
    WindowMenuBook m_popoutBook;
    QHash<const void*, QAction*> m_popoutItems;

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
    bool m_closed = false;
    bool m_activatedOnce = false;

    bool m_repeatedChange = false; // set by every change of either tree, cleared by a mouse press
    bool m_programmatic = false;   // a selection the program makes itself
    bool m_catalogsEvents = true;  // events of Catalogs attached
    bool m_treeEvents = true;      // change, changing and key events of Tree attached
    bool m_treeMouse = true;       // mouse-press event of Tree attached
    bool m_partialList = false;
    bool m_lookupRunning = false;
    QString m_lookupText;
    QList<LookupLine> m_lookupLines;
    int m_lookupTag = 0;
    PageFactory m_factory;

    // layout, toolbar, full screen
    void buildLayout();
    ToolbarLayout m_toolbarLayout;
    bool m_toolbarWindowEnabled = true;
    QObject* m_toolbarGate = nullptr;
    std::unique_ptr<TImageList> m_lookupGlyphs;
    QAction* m_lookupButton = nullptr;

    // application events and commands
    void buildCommands();
    void buildHelpCommands(QMenu* help, QMenu* links);
    void installAppMessage();
    void menuSignal(int signal);
    bool wheelMessage(QObject* watched, QEvent* event);
    bool clickMessage(QObject* watched);
    QObject* m_appMessage = nullptr;
    QList<DropDownPanel> m_dropDowns;
    bool m_findTextDown = false;
    bool m_lookupFocusEvents = true; // the lookup edit's enter handling attached
    QPointer<QWidget> m_page;        // the current page (document, folder, photo)
    QPointer<QWidget> m_searchPage;  // kept beside a new page
    DocumentPage* m_documentPage = nullptr;
    QPixmap m_pageBefore; // the reused page before its document, for the transition
    DocumentPackage m_package;
    HistoryList m_history;
    QPointer<TFavorites> m_favorites;
    QPointer<THelpForm> m_help;
    QPointer<TAboutForm> m_about;
    SideEvents* m_sideEvents = nullptr;
    QPoint m_pointerRest;
    bool m_pointerHidden = false;
    // Gone with the window's members, before its child windows: their last calls then do nothing.
    std::shared_ptr<int> m_sideAlive = std::make_shared<int>(0);

    // update run
    friend class MainUpdateHost;
    void buildUpdateCommands();
    // FormCloseQuery's cancel of a running update.
    void cancelUpdateRun();
    // One check of the scheduler on the window's timer.
    void runScheduleCheck();
    std::shared_ptr<MainUpdateHost> m_updateHost; // shared: deleted where the type is known
    std::shared_ptr<UpdateDriver> m_updateDriver;
    TUpdateScheduler* m_scheduler = nullptr;
    QAction* m_checkForUpdates = nullptr;

    // prices and quotes
    void buildQuoteCommands();
    void buildPricingHost();
    void buildNoticePanel();
    quotes::TSalesQuoteFrm* ensureSalesQuote();
    void closeQuoteWindows();
    void destroyQuoteWindows();
    // AppActivate: the visible quote, quote image and help windows come to the front.
    void raiseQuoteWindows();
    std::unique_ptr<quotes::PricingHost> m_pricingHost;
    QPointer<quotes::TPricingForm> m_pricing;
    QPointer<quotes::TSalesQuoteFrm> m_quote;
    bool m_quoteHidden = false, m_pricingHidden = false, m_quoteViewerHidden = false, m_quoteViewerShown = false;
    bool m_floatingHidden = false; // hidden by a minimise, until the restore

    // search page and index thread
    void buildSearch();
    // The index runs of the data-source switch, the update run and the close.
    void cancelSearch();
    bool indexerRunning() const;
    void stopIndexer();
    void startIndexer();
    void createSearchIndex(const QString& sourceName);
    void deleteEarlierIndex(const QString& sourceName);
    // The window goes: the search page first (it holds the controller), then the worker is joined.
    void destroySearch();
    void searchingChanged(bool searching);
    void openSearchResult(const OpenResultDecision& decision);
    // The page the search page gives way to (document, photo or folder page); null when none.
    QWidget* pageBesideSearch() const;
    // Shows that page again with its commands; false when there is none.
    bool showPageBesideSearch();
    std::shared_ptr<MainIndexerHost> m_indexerHost;
    std::shared_ptr<SearchIndexController> m_indexer;
    std::shared_ptr<SearchController> m_search;
    bool m_closeAfterSearch = false; // a close came while a search ran: close once it has ended
};

} // namespace vx::viewer
