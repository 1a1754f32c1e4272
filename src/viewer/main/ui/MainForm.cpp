/*
 * Builds the main window from its parts and then wires every part to the others through signals in
 * connectParts, so no part calls another directly. The session is made first; buildParts makes the
 * parts in an order where each receives only widgets and parts made before it, and lambdas read
 * later parts at call time. Parts report facts with signals that write fields of the session's
 * view state; each change recomputes every command's state in applyCommandStates and pushes it
 * onto actions, menus and panels. The constructor then runs FormCreate for the startup work and
 * installs the application hook last. Closing goes through closeEvent, FormCloseQuery, which may
 * refuse or defer, and FormClose.
 */
#include "MainForm.h"
#include "catalog/stored/StoredFiles.h"
#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "common/ui/ProgressForm.h"
#include "common/ui/scUtilsGui.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/ui/Skin.h"
#include "platform/ui/StatusBarRepaints.h"
#include "update/UpdateSettingNames.h"
#include "update/UsageStats.h"
#include "viewer/main/CrashReport.h"
#include "viewer/main/DocumentHtml.h"
#include "viewer/main/DocumentLoad.h"
#include "viewer/main/Log.h"
#include "viewer/main/PrintCommands.h"
#include "viewer/main/SourceSwitch.h"
#include "viewer/main/TreeSelection.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainLookup.h"
#include "viewer/main/ui/MainPageRoad.h"
#include "viewer/main/ui/MainPopouts.h"
#include "viewer/main/ui/MainPrint.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/main/ui/MainSettings.h"
#include "viewer/main/ui/MainSide.h"
#include "viewer/main/ui/MainSources.h"
#include "viewer/main/ui/MainUpdate.h"
#include "viewer/main/ui/StandInDocumentPage.h"
#include "viewer/main/ui/ToolbarButton.h"
#include "viewer/main/ui/ViewerFormPage.h"
#include "viewer/pages/PopoutLayout.h"
#include "viewer/pages/ui/TFM_Navigation.h"
#include "viewer/pages/ui/TFavorites.h"
#include "viewer/pages/ui/THelpForm.h"
#include "viewer/pages/ui/TImageForm.h"
#include "viewer/pages/ui/ViewerForm.h"
#include "viewer/quotes/ui/TPricingForm.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"
#include "viewer/search/ui/SearchDlg.h"
#include "viewer/update/ui/UpdateLogForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace vx::viewer {

namespace {

// A part's yes/no signal that one fact of the state follows.
auto follows(ViewerSession& session, bool ViewerState::*field) {
    // The lambda keeps the session by reference and writes one field through the state model,
    // whose changed signal reaches applyCommandStates.
    return [&session, field](bool value) { session.viewerState().set(field, value); };
}

// A timer of the window, off until started.
QTimer* makeTimer(QObject* owner, const char* name, int ms) {
    // Parented to the owner, so it goes with the window; the interval is in milliseconds.
    auto* t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    return t;
}

} // namespace

// Used as the window's title, the caption of its message boxes and the search part's caption.
const QString TMainForm::kCaption = QStringLiteral("Quelt Varnex");

namespace {

// The status bar while a close waits for the cancelled update run.
const QString kClosingDuringUpdate =
    QStringLiteral("Canceling the update and closing the application.  Please Wait...");

// The toolbar's buttons, in their order, and the commands they show.
const struct {
    const char* caption;
    // The array's order is the toolbar's left-to-right order; each button's vxIndex is its
    // position, 0 to 12.
    CommandId command;
} kButtons[] = {
    {"Data Source", CommandId::DataSourceButton},
    {"Update", CommandId::UpdateButton},
    {"History", CommandId::HistoryButton},
    {"Print", CommandId::PrintButton},
    {"PDF", CommandId::SaveAsPdf},
    {"Search", CommandId::SearchButton},
    {"Zoom", CommandId::ZoomButton},
    {"Find Text", CommandId::FindTextButton},
    {"Internet Price", CommandId::InternetPriceButton},
    {"Quick Quote", CommandId::QuickQuoteButton},
    {"Full Screen", CommandId::FullScreen},
    {"Favorites", CommandId::FavoritesButton},
    {"Help", CommandId::HelpButton},
};

} // namespace

TMainForm::TMainForm(ViewerEnvironment environment, QWidget* parent)
    : QMainWindow(parent), m_session(std::make_unique<ViewerSession>(std::move(environment))) {
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(kCaption);
    // Nothing is connected while the parts are built, so no signal of one part can reach a part
    // not yet made.
    buildParts();
    connectParts();
    // A first push of the command states before the startup work, which changes state and pushes
    // again.
    applyCommandStates();
    FormCreate();
    // Installed last, so the hook sees no events while the window is being built.
    m_parts.commands->installAppMessage();
}

// The parts go in member order: the application's event hook first, the views before the trees
// they show, the session last.
TMainForm::~TMainForm() = default;

// Every part and widget of the window, none connected to another yet.
void TMainForm::buildParts() {
    // The page host and settings come first: later parts take the page host by reference.
    m_parts.pageHost = std::make_unique<MainPageHost>(*m_session, this);
    m_parts.settings = std::make_unique<MainSettings>(*m_session, this);
    m_mainMenus = buildMainMenus(*this, m_commandActions);
    // The pop-outs' part and its Window menu.
    m_parts.popouts =
        std::make_unique<MainPopouts>(*m_session, this, menuBar(), *m_parts.pageHost,
                                      MainPopouts::Services{[this] { return m_widgets.DocumentPanel->size(); }});
    m_commandActions.add(CommandId::Popout, m_parts.popouts->popoutCommand());
    // The menus are finished only after the pop-outs' part exists, because its Window menu goes
    // into the menu bar here.
    finishMainMenus(m_mainMenus, *this, m_commandActions, m_parts.popouts->windowMenu());
    // The history part must exist before buildPanels, whose page container hands its list to the
    // page road.
    m_parts.history = std::make_unique<MainHistory>(*m_session, this);
    // The toolbar comes before the panels: the sources' part takes the Data Source button that
    // buildToolbar registers.
    buildToolbar();
    buildPanels();
    // Made after buildPanels because it needs the page road and the Print and Zoom buttons; the
    // source caption is read from the sources' part at call time.
    m_parts.print =
        std::make_unique<MainPrint>(*m_session, this, *m_parts.pageHost, *m_parts.pageRoad,
                                    MainPrint::Services{[this] { return m_parts.sources->currentDS()->text(); },
                                                        m_commandActions.button(CommandId::PrintButton),
                                                        m_commandActions.button(CommandId::ZoomButton)});
    m_commandActions.add(CommandId::PrintMenuPrint, m_parts.print->printMenuPrint());
    m_commandActions.add(CommandId::PrintMenuPreview, m_parts.print->printMenuPreview());
    // Tree node changes wait 50 ms here; the reopen paths set 500 ms before they start it.
    m_widgets.TreeNodeChange = makeTimer(this, "TreeNodeChange", 50);
    // CloseTimer polls every 2.5 s for a cancelled update run to end; RunDateTimer counts run time
    // each minute.
    m_widgets.CloseTimer = makeTimer(this, "CloseTimer", 2500);
    m_widgets.RunDateTimer = makeTimer(this, "RunDateTimer", 60000);
    m_parts.lookup->buildMatchList();
    // The rest follows its dependencies: the layout needs the toolbar and splitter, commands need
    // the page road, sources and lookup, the side needs print and sources, and search needs the
    // quotes' notice panel.
    buildLayout();
    buildCommandsPart();
    buildSide();
    buildQuotesPart();
    buildUpdateRun();
    buildSearch();
    // The trees' handlers, over the window's views and the parts they open pages with.
    m_parts.trees = std::make_unique<MainTrees>(*m_session, m_parts.treeSwitches.handlers(),
                                                MainTrees::Views{.catalogsView = m_widgets.CatalogsView.get(),
                                                                 .treeView = m_widgets.TreeView.get(),
                                                                 .treeNodeChange = m_widgets.TreeNodeChange,
                                                                 .documentPanel = m_widgets.DocumentPanel},
                                                *m_parts.pageRoad, *m_parts.history, *m_parts.search);
    // The page makers are set on the page road's factory once it exists; nothing opens a page
    // before connectParts.
    buildPageMakers();
}

// The parts meet here, not through each other.
void TMainForm::connectParts() {
    // Every change of the view state recomputes and pushes all the command states.
    connect(&m_session->viewerState(), &ViewerStateModel::changed, this, &TMainForm::applyCommandStates);
    connectPageHost();
    connectHistory();
    connectPrint();
    connectTrees();
    connectLayout();
    connectSide();
    connectQuotes();
    connectUpdate();
    connectSearch();
    connectSources();
    connectSettings();
    connectPopouts();
    connect(m_widgets.CloseTimer, &QTimer::timeout, this, &TMainForm::CloseTimerTimer);
    connect(m_widgets.RunDateTimer, &QTimer::timeout, this, &TMainForm::RunDateTimerTimer);
}

void TMainForm::connectHistory() {
    // A history entry is selected in the tree the same way as a selection made by the program.
    connect(m_parts.history.get(), &MainHistory::selectRequested, m_parts.trees.get(), &MainTrees::selectByProgram);
    connect(m_parts.history.get(), &MainHistory::enabledChanged, this,
            follows(*m_session, &ViewerState::historyEnabled));
    connect(m_commandActions[CommandId::CollapseTree], &QAction::triggered, m_parts.history.get(),
            &MainHistory::CompletelyCollapsetheTree1Click);
    connect(m_commandActions[CommandId::ExpandTree], &QAction::triggered, m_parts.history.get(),
            &MainHistory::CompletelyExpandtheTree1Click);
    // The lookup key only moves the focus to the lookup edit.
    connect(m_mainMenus.lookupKey, &QAction::triggered, m_parts.lookup.get(),
            [this] { m_parts.lookup->edit()->setFocus(); });
    connect(m_parts.lookup.get(), &MainLookup::nodeChosen, this, [this](TDCTreeNode* node) {
        m_parts.trees->selectByProgram(node);
        // After a lookup match is selected the focus returns to the tree.
        m_widgets.TreeView->setFocus();
    });
}

// The window's print, PDF and zoom commands run the print part's.
void TMainForm::connectPrint() {
    MainPrint* print = m_parts.print.get();
    // Connects one command's trigger to the print part, taking a member handler or a lambda.
    const auto on = [this, print](CommandId id, auto call) {
        connect(m_commandActions[id], &QAction::triggered, print, call);
    };
    // Print passes 1 and Print Preview passes 0 to the same handler.
    on(CommandId::Print, [print] { print->PrintClick(1); });
    on(CommandId::PrintPreview, [print] { print->PrintClick(0); });
    on(CommandId::PrinterSetup, &MainPrint::PrinterSetup1Click);
    on(CommandId::SaveAsPdf, &MainPrint::SaveAsPDFClick);
    on(CommandId::SaveImage, &MainPrint::SavePhotoAsClick);
    on(CommandId::PrintButton, &MainPrint::btnPrintClick);
    on(CommandId::ZoomButton, &MainPrint::btnZoomClick);
    on(CommandId::Zoom, &MainPrint::Zoom1Click);
}

void TMainForm::buildSearch() {
    m_parts.search = std::make_unique<MainSearch>(
        *m_session, m_parts.pageRoad->pageFactory(), *m_parts.pageHost, *m_parts.pageRoad,
        MainSearch::Services{
            .caption = kCaption,
            .pages = m_widgets.DocumentPanel,
            .status = m_widgets.StatusPanels[0],
            .notice = m_parts.quotes->noticePanel(),
            .noticeText = m_parts.quotes->noticeText(),
            .noticeProgress = m_parts.quotes->noticeProgress(),
            .updateEnabled =
                [this] { return m_commandStates[CommandId::UpdateButton].value_or(CommandState{}).enabled; },
        });
    // Added to the Update menu and registered, so the computed states switch it like any other
    // command.
    m_commandActions.add(CommandId::RebuildSearchIndex,
                         addItem(m_mainMenus.value(UpdateMenu), QStringLiteral("Rebuild Search Index...")));
}

void TMainForm::connectSearch() {
    MainSearch* search = m_parts.search.get();
    connect(search, &MainSearch::pageShowRequested, m_parts.pageRoad.get(), &MainPageRoad::QuickBlend);
    // The search closing pages drops the node page without keeping the search page.
    connect(search, &MainSearch::pagesCloseRequested, this, [this] { closePages(); });
    connect(m_commandActions[CommandId::SearchButton], &QAction::triggered, search, &MainSearch::btnSearchClick);
    connect(m_commandActions[CommandId::Search], &QAction::triggered, search, &MainSearch::btnSearchClick);
    QAction* rebuild = m_commandActions[CommandId::RebuildSearchIndex];
    connect(rebuild, &QAction::triggered, search, &MainSearch::RebuildSearchIndex1Click);
    connect(search, &MainSearch::searchPageShownChanged, this, follows(*m_session, &ViewerState::searchPageShown));
    connect(search, &MainSearch::rebuildIndexAllowedChanged, this,
            follows(*m_session, &ViewerState::rebuildIndexAllowed));
    connect(search, &MainSearch::rebuildHintChanged, rebuild, &QAction::setStatusTip);
    connect(search, &MainSearch::selectNodeRequested, m_parts.trees.get(), &MainTrees::selectNodeFromPage);
    connect(search, &MainSearch::popoutRequested, m_parts.popouts.get(),
            [this](TQueltTreeNode* node) { m_parts.popouts->OpenInPopout(node); });
    // The close is queued to run after the current call returns, since the search that asks for it
    // may still be running further down the stack.
    connect(search, &MainSearch::closeDue, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });
    // When the search page opens while the Find Text flag is set, the Find Text command runs again
    // for what now shows.
    connect(search, &MainSearch::searchPageOpened, m_parts.commands.get(), [this] {
        if (m_parts.commands->findTextDown())
            m_parts.commands->btnFindTextClick();
    });
}

// The container's pages; tests may plug in makers of their own.
void TMainForm::buildPageMakers() {
    m_parts.pageRoad->pageFactory().document = [](PageHost& host, QWidget* parent) -> DocumentPage* {
        return new TViewerFormPage(host, parent);
    };
    m_parts.pageRoad->pageFactory().folder = [this](PageHost& host, TQueltTreeNode* node, QWidget* parent) -> QWidget* {
        // A folder page is made over the current source's folder and activated at once.
        auto* page = new TFM_Navigation(&host, node, m_session->source().FSourceDir, parent);
        page->Activate();
        return page;
    };
    m_parts.pageRoad->pageFactory().photo = [this](PageHost& host, const QString& caption, const QByteArray& jpeg,
                                                   QWidget* parent) -> QWidget* {
        // The photo's file name comes from the selected node; with no selection it is empty.
        const TQueltTreeNode* node = AsQuelt(m_session->Tree.GetSelected());
        auto* page = new TImageForm(&host, caption, jpeg, node ? node->Filename : QString(), parent);
        // Activated with true only for a selected node that is not the tree's first node and has
        // no children.
        page->Activate(node && node != m_session->Tree.Items().GetFirstNode() && node->GetCount() == 0);
        return page;
    };
}

// What the pages ask of the window, answered by the parts that own it.
void TMainForm::connectPageHost() {
    connect(m_parts.pageRoad.get(), &MainPageRoad::reopenRequested, m_widgets.TreeNodeChange, [this] {
        // start() restarts a running timer, so repeated reopen requests within 500 ms push the
        // reopen back.
        m_widgets.TreeNodeChange->setInterval(500);
        m_widgets.TreeNodeChange->start();
    });
    connect(m_parts.pageRoad.get(), &MainPageRoad::nodePageOpened, m_parts.trees.get(), &MainTrees::nodePageOpened);
    connect(m_parts.pageRoad.get(), &MainPageRoad::treeFocusDue, m_widgets.TreeView.get(), [this] {
        // The tree takes the focus only when the window is visible and not in full screen.
        if (!m_parts.mainLayout->fullScreen() && isVisible())
            m_widgets.TreeView->setFocus();
    });
    MainPageHost* host = m_parts.pageHost.get();
    connect(host, &MainPageHost::statusTextRequested, m_widgets.StatusPanels[0], &QLabel::setText);
    connect(host, &MainPageHost::selectNodeRequested, m_parts.trees.get(), &MainTrees::selectNodeFromPage);
    connect(host, &MainPageHost::goToItemRequested, m_parts.trees.get(), &MainTrees::GoToItem);
    connect(host, &MainPageHost::printerSetupRequested, m_parts.print.get(), &MainPrint::PrinterSetup1Click);
    connect(host, &MainPageHost::findCommandRequested, m_parts.commands.get(), &MainCommands::btnFindTextClick);
    connect(host, &MainPageHost::copyRequested, m_parts.commands.get(), &MainCommands::Copy1Click);
    connect(host, &MainPageHost::helpContentsRequested, m_parts.commands.get(), &MainCommands::Contents1Click);
    MainPopouts* popouts = m_parts.popouts.get();
    connect(host, &MainPageHost::popoutRequested, popouts, &MainPopouts::openInPopout);
    connect(host, &MainPageHost::popoutClosedReported, popouts, &MainPopouts::popoutClosed);
    connect(host, &MainPageHost::popoutActivatedReported, popouts, &MainPopouts::popoutActivated);
    connect(host, &MainPageHost::bringToFrontRequested, popouts, &MainPopouts::bringToFront);
    connect(host, &MainPageHost::internetPriceRequested, m_parts.quotes.get(), &MainQuotes::openInternetPrice);
    // Whether a page may take the focus on hover is asked of the quotes' part each time.
    host->setHoverFocusRule([quotes = m_parts.quotes.get()] { return quotes->mayTakeHoverFocus(); });
}

void TMainForm::connectSources() {
    MainSources* sources = m_parts.sources.get();
    // The sources' part puts its "Data Source" menu first.
    QMenu* file = m_mainMenus.value(FileMenu);
    connect(file, &QMenu::aboutToShow, sources, [this] {
        // The Data Source submenu is rebuilt each time the File menu opens, and the session is
        // told a menu is open until it hides.
        m_parts.sources->DataSourcesMenuPopup(m_parts.sources->fileDataSourceMenu());
        m_session->setMenuOpen(true);
    });
    connect(file, &QMenu::aboutToHide, this, [this] { m_session->setMenuOpen(false); });
    connect(m_mainMenus.exit, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(sources, &MainSources::dataSourcesDirMissingChanged, this,
            follows(*m_session, &ViewerState::dataSourcesDirMissing));
    connect(sources, &MainSources::switchingChanged, this, follows(*m_session, &ViewerState::switchingSource));
    connect(sources, &MainSources::pageCommandsWithdrawn, this, [this] {
        // Print, PDF and Find Item go off together, in one change of the state.
        m_session->viewerState().change([](ViewerState& st) { st.print = st.pdf = st.findItem = false; });
    });
    connect(sources, &MainSources::historyWithdrawn, this,
            [this] { m_session->viewerState().change([](ViewerState& st) { st.historyEnabled = false; }); });
    connect(sources, &MainSources::startupMarksRead, this, [this](bool expand, bool expandEnabled, bool select) {
        // The three startup marks are set in one change, so the commands are recomputed once.
        m_session->viewerState().change([&](ViewerState& st) {
            st.expandUponOpening = expand;
            st.expandUponOpeningEnabled = expandEnabled;
            st.selectUponOpening = select;
        });
    });
    connect(sources, &MainSources::selectUponOpeningChanged, this, [this](bool select) {
        m_session->viewerState().change([select](ViewerState& st) {
            // Choosing select upon opening also hides the go-to item.
            st.selectUponOpening = select;
            st.goToSelectUponOpeningShown = false;
        });
    });
    connect(sources, &MainSources::expandUponOpeningChanged, this,
            follows(*m_session, &ViewerState::expandUponOpening));
    connect(sources, &MainSources::interfaceDisableRequested, this, &TMainForm::DisableInterface);
    connect(sources, &MainSources::messageRequested, this, &TMainForm::message);
    connect(sources, &MainSources::pagesCloseRequested, this, [this] { closePages(); });
    connect(sources, &MainSources::statusBarResetRequested, this, &TMainForm::resetStatusBar);
    connect(sources, &MainSources::toolTipChanged, this,
            [this](CommandId command, const QString& tip) { m_commandActions[command]->setToolTip(tip); });
    connect(sources, &MainSources::catalogueShown, m_parts.history.get(), [this] {
        // A newly shown catalogue starts with an empty history and a rebuilt History menu.
        m_parts.history->list().clear();
        m_parts.history->rebuildHistoryMenu();
    });
    connect(sources, &MainSources::catalogueReady, this, [this] {
        const QString text = m_parts.lookup->edit()->text();
        // The lookup runs again only for a typed name: an empty edit, or the prompt in any case
        // and with surrounding blanks such as "  Lookup By Name ", is skipped.
        if (text.trimmed().compare(QStringLiteral("lookup by name"), Qt::CaseInsensitive) != 0 && !text.isEmpty())
            m_parts.lookup->RunLookupByName(this);
    });
    connect(sources, &MainSources::sourceShown, this, [this] {
        // When a page load or a pending reopen will follow, the trees end the switch instead,
        // through their own switchEnded signal.
        if (!m_session->guards().FPageLoading && !m_widgets.TreeNodeChange->isActive())
            m_parts.sources->switchEnded(); // a source without nodes opens no page that would
    });
    connect(sources, &MainSources::goToItemRequested, m_parts.trees.get(), &MainTrees::GoToItem);
    MainSearch* search = m_parts.search.get();
    connect(sources, &MainSources::searchCancelRequested, search, &MainSearch::cancelSearch);
    connect(sources, &MainSources::indexerStopRequested, search, &MainSearch::stopIndexer);
    connect(sources, &MainSources::indexerStartRequested, search, &MainSearch::startIndexer);
    connect(sources, &MainSources::searchIndexRequested, search, &MainSearch::createSearchIndex);
    connect(sources, &MainSources::earlierIndexDeleteRequested, search, &MainSearch::deleteEarlierIndex);
}

void TMainForm::buildToolbar() {
    // The toolbar is fixed in place; every button is added from the table below.
    m_widgets.ToolBar = addToolBar(QStringLiteral("Toolbar"));
    m_widgets.ToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_widgets.ToolBar->setMovable(false);
    int index = 0;
    for (const auto& [name, id] : kButtons) {
        const QString caption = QLatin1String(name);
        // A button of its own, unless a menu item does the same (PDF, Full Screen).
        QAction* command = m_commandActions[id];
        // The first command without an action gets a new one here and is registered under its id.
        if (!command) {
            command = new QAction(caption, this);
            m_commandActions.add(id, command);
        }
        // A blank inside a caption does not break the line.
        command->setIconText(QString(caption).replace(QLatin1Char(' '), QChar(0x00A0)));
        auto* b = new TToolbarButton(m_widgets.ToolBar);
        // The object name drops the blanks, so "Internet Price" becomes btnInternetPrice.
        b->setObjectName(QStringLiteral("btn") + QString(caption).remove(QLatin1Char(' ')));
        b->setProperty("vxIndex", index++);
        b->setAutoRaise(true);
        QFont font = b->font();
        font.setPixelSize(10); // "Internet Price" fits the narrowest button
        b->setFont(font);
        QAction* place = m_widgets.ToolBar->addWidget(b);
        // The divider goes before the Update button's place and is kept, so the computed states
        // can show or hide it with that button.
        if (id == CommandId::UpdateButton)
            m_updateDivider = m_widgets.ToolBar->insertSeparator(place);
        b->setCommand(command, place);
        m_commandActions.addButton(id, b);
    }
    // The buttons that stay down while their page, bar or window shows.
    for (CommandId id : {CommandId::SearchButton, CommandId::FindTextButton, CommandId::InternetPriceButton,
                         CommandId::FavoritesButton})
        m_commandActions[id]->setCheckable(true);
    connect(m_commandActions[CommandId::HistoryButton], &QAction::triggered, this, [this] {
        QToolButton* b = m_commandActions.button(CommandId::HistoryButton);
        // The History menu drops down from the button's bottom-left corner.
        m_parts.history->historyMenu()->popup(b->mapToGlobal(QPoint(0, b->height())));
    });
}

void TMainForm::buildPanels() {
    m_widgets.Splitter = new QSplitter(Qt::Horizontal, this);
    m_widgets.Splitter->setObjectName(QStringLiteral("Splitter"));
    m_widgets.TreePanel = new QWidget(m_widgets.Splitter);
    m_widgets.TreePanel->setObjectName(QStringLiteral("TreePanel"));
    auto* treeLayout = new QVBoxLayout(m_widgets.TreePanel);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    treeLayout->setSpacing(2);
    // The tree panel stacks the lookup row, the catalogues (at most 150 px high), the update panel
    // once buildUpdateRun inserts it, and the tree.
    m_parts.lookup = std::make_unique<MainLookup>(*m_session, this, m_widgets.TreePanel);
    treeLayout->addWidget(m_parts.lookup->panel());
    m_widgets.CatalogsView = std::make_unique<TDCTreeWidget>(&m_session->Catalogs, m_widgets.TreePanel);
    m_widgets.CatalogsView->setObjectName(QStringLiteral("Catalogs"));
    m_widgets.CatalogsView->setMaximumHeight(150);
    treeLayout->addWidget(m_widgets.CatalogsView.get());
    // The tree is made before the sources' part, which covers it while a catalogue loads; it goes
    // in below the part's row.
    m_widgets.TreeView = std::make_unique<TDCTreeWidget>(&m_session->Tree, m_widgets.TreePanel);
    m_widgets.TreeView->setObjectName(QStringLiteral("Tree"));
    // A node chosen from a folder page stays marked while the page holds the focus.
    m_session->Tree.SetHideSelection(false);
    MainSources::Placement place;
    place.window = this;
    place.treePanel = m_widgets.TreePanel;
    place.catalogsView = m_widgets.CatalogsView.get();
    place.treeView = m_widgets.TreeView.get();
    // Taken from the toolbar, which is why buildToolbar runs before this.
    place.dataSourceButton = m_commandActions.button(CommandId::DataSourceButton);
    place.fileMenu = m_mainMenus.value(FileMenu);
    MainSources::Services services;
    // Reads the search part at call time; that part is made later, in buildSearch, so this must
    // not run before it.
    services.indexerRunning = [this] { return m_parts.search->indexerRunning(); };
    m_parts.sources =
        std::make_unique<MainSources>(*m_session, m_parts.treeSwitches.handlers(), place, std::move(services));
    // The File menu's data-source submenu is registered so the computed states switch it.
    m_commandActions.add(CommandId::DataSourceMenu, m_parts.sources->fileDataSourceMenu()->menuAction());
    // The tree takes the extra height; the rows above keep their own.
    treeLayout->addWidget(m_widgets.TreeView.get(), 1);
    buildPageContainer();
}

// The page container right of the tree, and the status bar.
void TMainForm::buildPageContainer() {
    m_widgets.DocumentPanel = new QStackedWidget(m_widgets.Splitter);
    m_widgets.DocumentPanel->setObjectName(QStringLiteral("DocumentPanel"));
    // The blank white page is the container's first page, shown when nothing else is.
    m_widgets.blankPage = new QWidget(m_widgets.DocumentPanel);
    m_widgets.blankPage->setAutoFillBackground(true);
    QPalette pal = m_widgets.blankPage->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_widgets.blankPage->setPalette(pal);
    m_widgets.DocumentPanel->addWidget(m_widgets.blankPage);
    // The page container, the splitter's second widget, takes extra width when the window grows.
    m_widgets.Splitter->setStretchFactor(1, 1);
    setCentralWidget(m_widgets.Splitter);

    const int widths[] = {4000, 25, 100, 25, 300};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Panel 0 stretches with a 100 px minimum; panels 1 to 4 have fixed widths of 25, 100, 25
        // and 300 px.
        panel->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        if (i == 0)
            panel->setMinimumWidth(100);
        else
            panel->setFixedWidth(widths[i]);
        statusBar()->addWidget(panel, i == 0 ? 1 : 0);
        m_widgets.StatusPanels.append(panel);
    }
    repaintStatusBarOnlyWhenPanelsMove(statusBar());
    // The page road gets the container, the blank page, the history list and all five status
    // panels.
    m_parts.pageRoad =
        std::make_unique<MainPageRoad>(*m_session, m_widgets.DocumentPanel, m_widgets.blankPage, *m_parts.pageHost,
                                       m_parts.history->list(), m_widgets.StatusPanels);
}

// The update run's part: its panel goes above the catalogue tree.
void TMainForm::buildUpdateRun() {
    MainUpdate::WindowLinks links;
    links.window = this;
    links.panelParent = m_widgets.TreePanel;
    links.updateCommand = m_commandActions[CommandId::UpdateButton];
    links.updateButton = m_commandActions.button(CommandId::UpdateButton);
    links.checkForUpdates = m_commandActions[CommandId::CheckForUpdates];
    // The Update Logs command's submenu goes to the update part to fill.
    links.logsMenu = m_commandActions[CommandId::UpdateLogs]->menu();
    links.treeView = m_widgets.TreeView.get();
    // Both lambdas read other parts when called; the search and sources parts may not exist yet
    // while this part is made.
    links.indexerRunning = [this] { return m_parts.search->indexerRunning(); };
    links.sourceSwitchPending = [this] { return m_parts.sources->switchPending(); };
    m_parts.updateRun = std::make_unique<MainUpdate>(*m_session, m_parts.treeSwitches.handlers(), std::move(links));
    // The update panel goes in at the tree's index, so it sits between the catalogues and the
    // tree; a layout of another kind leaves it unplaced.
    if (auto* tree = qobject_cast<QVBoxLayout*>(m_widgets.TreePanel->layout()))
        tree->insertWidget(tree->indexOf(m_widgets.TreeView.get()), m_parts.updateRun->panel());
}

void TMainForm::connectUpdate() {
    MainUpdate* update = m_parts.updateRun.get();
    connect(update, &MainUpdate::indexerStopRequested, m_parts.search.get(), &MainSearch::stopIndexer);
    connect(update, &MainUpdate::indexerStartRequested, m_parts.search.get(), &MainSearch::startIndexer);
    connect(update, &MainUpdate::locationRequested, m_parts.settings.get(), &MainSettings::miPreferencesClick);
    connect(update, &MainUpdate::statusTextChanged, this,
            [this](const QString& text) { m_widgets.StatusPanels[0]->setText(text); });
    connect(update, &MainUpdate::runShownChanged, this, follows(*m_session, &ViewerState::updateRunShown));
    connect(update, &MainUpdate::searchHeldChanged, this, [this](bool held) {
        // The search page closes for the run.
        if (held && m_session->viewerState().state().searchPageShown)
            m_commandActions[CommandId::SearchButton]->trigger();
        m_session->viewerState().change([held](ViewerState& st) { st.searchHeldByRun = held; });
    });
    // Busy lives in the session's guards, read by applyCommandStates, so a change there needs this
    // explicit recompute.
    connect(update, &MainUpdate::busyChanged, this, &TMainForm::applyCommandStates);
    connect(update, &MainUpdate::closeRequested, this, &QWidget::close);
    connect(update, &MainUpdate::discontinuedFound, this, &TMainForm::DisableInterface);
    connect(update, &MainUpdate::interfaceCanReturn, this, &TMainForm::EnableInterface);
    connect(update, &MainUpdate::updatedItemsToHighlight, this,
            [this] { m_parts.side->HighLightItemsFromLastUpdateClick(); });
    connect(update, &MainUpdate::priceListsChanged, this, [this] { m_parts.quotes->LoadPriceLists(); });
    connect(update, &MainUpdate::dataSourcesChanged, this, [this] { m_parts.sources->LoadDataSourceList(); });
    // The catalogue view keeps the reselected source's index as a property.
    connect(update, &MainUpdate::sourceReselected, this,
            [this](int index) { m_widgets.CatalogsView->setProperty("vxTag", index); });
    connect(update, &MainUpdate::helpWindowToHide, this, [this] {
        if (THelpForm* help = m_parts.side->helpForm())
            help->hide();
    });
    connect(update, &MainUpdate::linkClicked, this, [this](const QString& link) { openUrl(link); });
    connect(m_parts.commands.get(), &MainCommands::updaterDownloadStarted, update, &MainUpdate::updaterDownloadStarted);
}

void TMainForm::message(const QString& text, MsgType type) {
    // Without message boxes in the environment nothing is shown.
    if (MessageBoxes* boxes = m_session->env().messages)
        boxes->Show(kCaption, text, type, mbOK, mbOK);
}

void TMainForm::FormCreate() {
    ViewerSession& s = *m_session;
    // The wait cursor stays until the restore near the end of the startup.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ViewerSession::ToolbarClosed closed(s);
    // Nothing to print, find or show full screen until the first page says otherwise.
    m_parts.pageHost->applyPrintRule(false, false);
    s.beginActivation();
    // A failed folder preparation is reported but the startup goes on.
    if (!s.prepareFolders())
        message(QStringLiteral("An error occured while trying to create the temporary directory!"), MsgType::Error);
    ViewerSession::takeMonetarySeparators();
    s.readVersion();
    s.importLegacySettings();
    s.crashReportSettings();
    // A failed access check disables the interface, which keeps the startup source from being
    // selected below.
    CheckDataAccess(); // FDataAccessOK
    // A report a fatal signal left at the last run.
    if (const auto out = deliverPendingCrashReport(s.crashReports(), s.folders().FAppDataDir,
                                                   s.env().crashReportRecipient, s.folders().FDocumentsDir, Now());
        out && !out->mailtoUrl.isEmpty() && s.env().openMailClient)
        s.env().openMailClient(out->mailtoUrl);
    s.readDisplaySettings();
    // Popup hints on give -1, Qt's duration by tip length; off gives 0.
    setToolTipDuration(s.display().displayPopupHints ? -1 : 0);
    s.startRunDay(Now());
    // Larger fonts scale the window to 125 % and widen panels 2 to 4 to 125, 50 and 350 px, the
    // same as applyLargeFonts(true).
    if (s.display().FLargerFonts) {
        ScaleForm(this, 125);
        m_widgets.StatusPanels[2]->setFixedWidth(125);
        m_widgets.StatusPanels[3]->setFixedWidth(50);
        m_widgets.StatusPanels[4]->setFixedWidth(350);
    }
    m_parts.mainLayout->applyGeometry();
    m_parts.mainLayout->ApplyToolbarLayout();
    // Holding Ctrl gives an unskinned window without changing the setting.
    SkinManager::SetExtendedBorders(s.display().extendedBorders);
    SkinManager::SetActive(s.display().skinApp && !IsCtrlDown());
    s.importLegacyStatistics();
    s.recordStatistics();
    // The update part's menu handler runs once here, as it does whenever the Update menu opens.
    m_parts.updateRun->mi_UpdateClick();
    s.setMenuOpen(false);
    vx::bestEffort(lcViewer(), "loading the data-source list", [&] {
        m_parts.sources->LoadDataSourceList();
        if (!s.guards().FInterfaceDisabled) {
            if (TQueltTreeNode* first = s.startupSource())
                s.Catalogs.SetSelected(first); // starts the switch
        }
    });
    m_widgets.CatalogsView->UpdateScrollBars();
    // A first layout once the source list and geometry are in.
    FormResize();
    s.deleteLeftoverUpdater();
    ViewerSession::deleteRetiredSettings();
    QApplication::restoreOverrideCursor();
    // Started last, so run time counts only once the startup is done.
    m_widgets.RunDateTimer->start();
}

bool TMainForm::CheckDataAccess() {
    ViewerSession& s = *m_session;
    const bool ok = s.checkDataAccess();
    // Pushed before the check's result is used, so the network-data flag reaches the commands
    // either way.
    applyCommandStates(); // data kept on the network: no update commands
    if (ok)
        return true;
    DisableInterface();
    message(QStringLiteral("In order to run the Quelt Varnex you must have Read/Write \n"
                           "access to the directory and sub-directories of Varnex.\n\n"
                           "Diagnostics will be ran to detail the configuration of the software."),
            MsgType::Error);
    // On failure the diagnostics start at once, after the error message.
    m_parts.settings->initiateDiagnostics()->start();
    return false;
}

void TMainForm::connectPopouts() {
    MainPopouts* popouts = m_parts.popouts.get();
    connect(popouts, &MainPopouts::popoutAllowedChanged, this, follows(*m_session, &ViewerState::popoutAllowed));
    connect(popouts, &MainPopouts::popoutShown, this,
            [this] { m_session->viewerState().change([](ViewerState& st) { st.windowMenuShown = true; }); });
    connect(popouts, &MainPopouts::reopenRequested, this, [this] {
        // The same delayed reopen as the page road's: 500 ms, restarted by each request.
        m_widgets.TreeNodeChange->setInterval(500);
        m_widgets.TreeNodeChange->start();
    });
    connect(popouts, &MainPopouts::goToItemRequested, m_parts.trees.get(), &MainTrees::GoToItem);
    connect(popouts, &MainPopouts::popoutsRaised, m_parts.quotes.get(), &MainQuotes::raiseQuoteWindows);
}

// The update menu, the preferences and the settings' choices reach the window as they are made.
void TMainForm::connectSettings() {
    MainSettings* settings = m_parts.settings.get();
    connect(m_commandActions[CommandId::UpdateSettings], &QAction::triggered, settings,
            &MainSettings::miUpdateSettingsClick);
    connect(m_commandActions[CommandId::Preferences], &QAction::triggered, settings, &MainSettings::miPreferencesClick);
    connect(m_commandActions[CommandId::RunDiagnostics], &QAction::triggered, settings, &MainSettings::openDiagnostics);
    connect(settings, &MainSettings::dataSourcesChanged, m_parts.sources.get(), &MainSources::LoadDataSourceList);
    connect(settings, &MainSettings::helpTopicRequested, m_parts.side.get(), &MainSide::ShowHelpTopic);
    connect(settings, &MainSettings::diagnosticsDue, this,
            [this] { m_commandActions[CommandId::RunDiagnostics]->trigger(); });
    QMenu* update = m_mainMenus.value(UpdateMenu);
    // Each opening of the Update menu runs the update part's menu handler; its hiding clears the
    // session's menu-open flag.
    connect(update, &QMenu::aboutToShow, m_parts.updateRun.get(), &MainUpdate::mi_UpdateClick);
    connect(update, &QMenu::aboutToHide, this, [this] { m_session->setMenuOpen(false); });
    connect(settings, &MainSettings::schedulerStopRequested, this,
            [this] { m_parts.updateRun->scheduleTimer()->stop(); });
    connect(settings, &MainSettings::schedulerStartRequested, this,
            [this] { m_parts.updateRun->scheduleTimer()->start(); });
    connect(settings, &MainSettings::indexerStopRequested, this, [this] { m_parts.search->stopIndexer(); });
    connect(settings, &MainSettings::catalogueFocusRequested, this, [this] { m_widgets.TreeView->setFocus(); });
    connect(settings, &MainSettings::updatesShownChanged, this, [this](bool shown) {
        m_session->viewerState().change([shown](ViewerState& st) { st.updatesHidden = !shown; });
    });
    connect(settings, &MainSettings::toolbarLookChanged, this, [this] {
        // Laid out again in one go, drawn once.
        setUpdatesEnabled(false);
        // Updates are off while the toolbar is laid out again, so it is drawn once.
        m_parts.mainLayout->ApplyToolbarLayout();
        setUpdatesEnabled(true);
    });
    connect(settings, &MainSettings::skinChanged, this, [this] {
        // Extended borders apply only outside full screen.
        SkinManager::SetExtendedBorders(m_session->display().extendedBorders && !m_parts.mainLayout->fullScreen());
        // The skin is switched only when its setting differs from the current one.
        if (SkinManager::Active() != m_session->display().skinApp)
            SkinManager::SetActive(m_session->display().skinApp);
    });
    connect(settings, &MainSettings::largeFontsChanged, this, &TMainForm::applyLargeFonts);
    connect(settings, &MainSettings::preferencesAccepted, this, [this](bool reopen) {
        const ViewerSession& s = *m_session;
        setToolTipDuration(s.display().displayPopupHints ? -1 : 0);
        // Accepted preferences take the new hint setting, highlight colour and tree colours at
        // once.
        m_parts.search->searchController().SetHighlightColor(s.display().FHighlightColor);
        m_widgets.TreeView->viewport()->update();
        // A reopen of the selected node waits 500 ms through the node-change timer; with nothing
        // selected nothing reopens.
        if (reopen && s.Tree.GetSelected()) {
            m_widgets.TreeNodeChange->setInterval(500);
            m_widgets.TreeNodeChange->start();
        }
    });
}

void TMainForm::applyLargeFonts(bool on) {
    // 125 % larger, and back by 80 %: the main window and the pop-outs.
    const int percent = on ? 125 : 80;
    ScaleForm(this, percent);
    // The status panels take the same widths as at startup: 125, 50 and 350 px on, back to 100, 25
    // and 300 off.
    m_widgets.StatusPanels[2]->setFixedWidth(on ? 125 : 100);
    m_widgets.StatusPanels[3]->setFixedWidth(on ? 50 : 25);
    m_widgets.StatusPanels[4]->setFixedWidth(on ? 350 : 300);
    // Pop-outs are found among the visible top-level windows by their caption's prefix, compared
    // upper-cased; hidden windows are not scaled.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->windowTitle().toUpper().startsWith(QStringLiteral("QUELT VARNEX - ")))
            ScaleForm(w, percent);
    if (quotes::TPricingForm* price = m_parts.quotes->pricingForm())
        price->setLargerFonts(on);
    if (quotes::TSalesQuoteFrm* quote = m_parts.quotes->salesQuoteForm())
        quote->setLargerFonts(on);
    if (TUpdateLogForm* log = m_parts.updateRun->updateLogForm())
        log->setLargerFonts(on);
    // The favourites float apart from the window: they take its font.
    if (QWidget* favorites = m_parts.side->favorites())
        favorites->setFont(font());
    m_parts.mainLayout->ApplyToolbarLayout();
}

void TMainForm::applyCommandStates() {
    ViewerStateModel& state = m_session->viewerState();
    // The session's disabled, network-data and busy flags go into the model first, so the
    // computation sees them.
    state.takeGuards(m_session->guards().FInterfaceDisabled, m_session->folders().FNetworkData,
                     m_session->guards().mainWindowBusy);
    // Kept in m_commandStates, which the search part's update test reads later.
    m_commandStates = compute(state.state());
    const CommandStates& c = m_commandStates;
    // The commands registered by id are switched first; the items below are not in that registry
    // and get their states one by one.
    m_commandActions.apply(c);
    const auto applyTo = [](QAction* a, const CommandState& state) {
        if (!a)
            return;
        a->setEnabled(state.enabled);
        a->setVisible(state.visible);
        if (state.checked && a->isCheckable())
            a->setChecked(*state.checked);
    };
    applyTo(m_updateDivider, c.updateDivider);
    applyTo(m_mainMenus.checkForUpdatesSeparator, c.checkForUpdatesSeparator);
    for (QAction* a : menuBar()->actions())
        if (a->menu())
            applyTo(a, m_parts.popouts && a->menu() == m_parts.popouts->windowMenu() ? c.windowMenu : c.mainMenus);
    // Each part is tested before use, so the method can run before that part exists.
    if (m_parts.print && m_parts.print->zoomMenu())
        for (QAction* a : m_parts.print->zoomMenu()->actions())
            applyTo(a, c.zoomChoices);
    if (m_parts.sources) {
        applyTo(m_parts.sources->selectUponOpeningMI(), c.selectUponOpening);
        applyTo(m_parts.sources->expandUponOpeningMI(), c.expandUponOpening);
        applyTo(m_parts.sources->goToSelectUponOpeningMI(), c.goToSelectUponOpening);
        m_parts.sources->currentDS()->setEnabled(c.currentSource.enabled);
        m_parts.sources->partialListButton()->setEnabled(c.partialList.enabled);
    }
    if (m_widgets.TreePanel)
        m_widgets.TreePanel->setEnabled(c.treePanel.enabled);
    if (m_parts.lookup)
        m_parts.lookup->panel()->setVisible(c.lookupPanel.visible);
}

void TMainForm::DisableInterface() {
    // The scheduler stops first, so no update starts while the interface is off.
    m_parts.updateRun->scheduleTimer()->stop();
    m_session->disableInterface();
    m_parts.pageRoad->hideLoadingPage();
    // What follows the page stays off until the next page says otherwise.
    m_session->viewerState().change([](ViewerState& st) {
        st.print = st.pdf = st.findButton = st.findItem = false;
        st.saveImageEnabled = false;
        st.printerSetupWithdrawn = true;
    });
}

void TMainForm::EnableInterface() {
    const ViewerSession& s = *m_session;
    m_session->enableInterface();
    // Whether the data sources are local is worked out again from the network flag and the
    // data-sources folder.
    const bool local = localDataSources(s.folders().FNetworkData, s.folders().FDataSourcesDir);
    m_parts.pageRoad->hideLoadingPage();
    m_session->viewerState().change([&](ViewerState& st) {
        st.localData = local;
        // The History button and "&Find..." come back with the interface; prices with the price lists.
        st.historyEnabled = true;
        st.findItem = true;
        // Prices come back only when the price table holds any.
        st.hasPrices = s.priceTable()->hasPrices();
    });
    FormResize();
}

void TMainForm::ExceptionMessage(const QString& className, const QString& message) {
    // Only a create error whose message names the data file leads to a message; any other
    // exception is passed over.
    if (className != QLatin1String("EFCreateError") || !message.contains(QLatin1String("Tavro.DAT")))
        return;
    const qsizetype first = message.indexOf(QLatin1Char('"'));
    const qsizetype second = first < 0 ? -1 : message.indexOf(QLatin1Char('"'), first + 1);
    const QString path =
        first < 0 ? QString() : message.mid(first + 1, std::min<qsizetype>(second < 0 ? 255 : second - first - 1, 255));
    this->message(QStringLiteral("The Quelt Varnex requires that you have read and write access to\r\n") + path,
                  MsgType::Error);
}

void TMainForm::HandleException(const QString& className, const QString& message) {
    ViewerSession& s = *m_session;
    // With error logging off only the access message may show; with it on a crash report is made
    // instead and no message shows.
    if (!s.crashReports().logErrors) {
        ExceptionMessage(className, message);
        return;
    }
    const TDateTime when = Now();
    const CrashReportOutcome out =
        deliverCrashReport(s.crashReports(), crashReportBody(s.crashReports(), className, message, when),
                           s.env().crashReportRecipient, s.folders().FDocumentsDir, when);
    // The mail client opens only for a non-empty link and when the environment can open one.
    if (!out.mailtoUrl.isEmpty() && s.env().openMailClient)
        s.env().openMailClient(out.mailtoUrl);
}

void TMainForm::FormShow() {}

void TMainForm::showEvent(QShowEvent* event) {
    // The base class handles the show first.
    QMainWindow::showEvent(event);
    FormShow();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The activation work runs each time the window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    if (event->type() == QEvent::WindowStateChange)
        m_parts.quotes->floatingWindowsMinimized(isMinimized());
}

void TMainForm::FormActivate() {
    ViewerSession& s = *m_session;
    // The first-activation work runs once: the saved maximized state comes back and the scheduler
    // starts after 500 ms.
    if (s.guards().FFirstActivation && !m_activatedOnce) {
        m_activatedOnce = true;
        if (s.display().maximized)
            showMaximized();
        m_parts.updateRun->scheduleTimer()->setInterval(500);
        m_parts.updateRun->scheduleTimer()->start();
    }
    // Runs on each activation while either folder is still unknown.
    if (s.folders().FAppDataDir.isEmpty() || s.folders().FDataSourcesDir.isEmpty())
        s.activated();
    // With network data the updater is copied on each activation; a failure is logged and the
    // activation goes on.
    if (s.folders().FNetworkData) {
        // The gateway's updater comes along with its signature, or the check on close cannot pass.
        vx::bestEffort(lcViewer(), "copying the gateway's updater", [&] {
            if (const auto found = findInFolder(toNativePath(s.folders().FDataSourcesDir), kUpdaterFileName))
                copyWithSignature(*found, s.folders().FAppDataDir);
        });
    }
}

bool TMainForm::FormCloseQuery() {
    ViewerSession& s = *m_session;
    MessageBoxes* boxes = s.env().messages;
    {
        // Statistics left since the last run go to the gateway; on closing, a failed copy is ignored.
        namespace us = updatesettings;
        // Statistics are uploaded only with internet updates off and the gateway upload on, and on
        // every close attempt, also one refused below.
        if (!ReadRegBool(us::kSection, us::kInternetUpdate.name, us::kInternetUpdate.fallback) &&
            ReadRegBool(us::kSection, us::kUploadStatsToGateway.name, us::kUploadStatsToGateway.fallback)) {
            try {
                UploadStatsToGateway(s.folders().FTempDir, s.folders().FNetworkData, false, [] { return true; });
            } catch (const std::exception& ex) {
                qCWarning(lcViewer) << "statistics upload on close failed:" << ex.what();
            }
        }
    }
    // In full screen a close only returns to the normal view.
    if (m_parts.mainLayout->fullScreen()) {
        m_parts.mainLayout->mi_NormalViewClick();
        return false;
    }
    // An open About window refuses the close before the scheduler is touched.
    if (m_parts.side->aboutOpen())
        return false;
    // The scheduler stops for the close; every later refusal starts it again.
    QTimer* schedule = m_parts.updateRun->scheduleTimer();
    const bool schedulerWasOn = schedule->isActive();
    schedule->stop();
    // Each refusal below starts the scheduler again if it ran before the close.
    const auto refuse = [&] {
        if (schedulerWasOn)
            schedule->start();
        return false;
    };
    if (!m_parts.quotes->AskSaveUnsavedQuote())
        return refuse();
    if (s.guards().FUpdateRunning) {
        const int answer =
            boxes
                ? boxes->Show(kCaption, QStringLiteral("The Update service is running.  Cancel the Update and close?"),
                              MsgType::Confirmation, mbYes | mbNo, mbNo)
                : mbNo;
        // No, or no message boxes at all, keeps the window open.
        if (answer != mbYes)
            return refuse();
        s.updateEngine().Cancel();
        m_parts.updateRun->cancelUpdateRun();
        // Painted as this query returns to the run's waits; CloseTimer closes once the run is over.
        m_widgets.StatusPanels[0]->setText(kClosingDuringUpdate);
        m_widgets.CloseTimer->start();
        // Refused for now; the scheduler stays stopped and CloseTimer calls close again, which
        // then passes here because the update no longer counts as running.
        s.setUpdateRunning(false);
        s.beginClose();
        m_parts.pageRoad->showLoadingPage();
        return false;
    }
    if (s.guards().FSearching) {
        // The search runs further down this very call stack: it cannot end while the close waits
        // here. It is asked to stop, and the window closes once it has ended.
        m_parts.search->closeAfterSearch();
        // The search part closes the window once the search has ended.
        return refuse();
    }
    // Accepted: the session begins closing and the loading page covers the container.
    s.beginClose();
    m_parts.pageRoad->showLoadingPage();
    return true;
}

void TMainForm::FormClose() {
    ViewerSession& s = *m_session;
    // Quote windows close and the indexer stops before the window layout is saved.
    m_parts.quotes->closeQuoteWindows();
    SourceSwitch(s).keepHighlights();
    m_parts.search->stopIndexer();
    m_parts.pageRoad->dropLoadingPage();
    WindowStateKind state = WindowStateKind::Normal;
    if (isMinimized())
        state = WindowStateKind::Minimized;
    else if (isMaximized())
        state = WindowStateKind::Maximized;
    // The tree panel's width is the splitter's first size, or the panel's own width when the
    // splitter reports none.
    const int panel = m_widgets.Splitter->sizes().value(0, m_widgets.TreePanel->width());
    s.saveWindowLayout(state, QRect(pos(), size()), panel);
    // The work folders go before the updater is started at close.
    s.removeWorkFolders();
    m_parts.updateRun->startUpdaterAtClose();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        // Once a close has passed, a later close is accepted without asking again or saving twice.
        event->accept(); // a second close (another signal) has nothing left to do
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    m_closed = true;
    emit closed();
    // A started updater ends the application at once.
    if (m_parts.updateRun->updaterStarted())
        QCoreApplication::exit(0);
}

void TMainForm::Exit1Click() {
    close();
}

void TMainForm::CloseTimerTimer() {
    // Stopped first; restarted for another 2.5 s while the cancelled update run is still active.
    m_widgets.CloseTimer->stop();
    // The cancelled run must have returned before the window goes.
    if (m_session->guards().updateRunActive) {
        m_widgets.CloseTimer->start();
        return;
    }
    // close runs the close query again, now with the update no longer running.
    close();
}

void TMainForm::RunDateTimerTimer() {
    // A failure while counting is logged and the timer goes on.
    vx::bestEffort(lcViewer(), "counting the run time", [&] { m_session->tickRunTime(Now()); });
}

void TMainForm::WMCopyData(quint32 kind, const TStartupRequest& request) {
    // An open-item request records the item, then goes to the environment's go-to hook when there
    // is one, or else to the trees.
    if (kind == kRequestOpenItem) {
        m_session->requestStartItem(request.sourceId, request.itemId);
        if (m_session->env().goToItem)
            m_session->env().goToItem(request.sourceId, request.itemId);
        else
            m_parts.trees->GoToItem(request.sourceId, request.itemId);
    } else if (kind != kRequestToFront) {
        // Any request other than open-item and to-front is ignored.
        return;
    }
    if (isMinimized()) {
        // A minimized window clears only its minimized bit, keeps the rest of its state and shows
        // normal; any other is raised.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        showNormal();
    } else {
        raise();
    }
    activateWindow();
}

// --- layout ---
// The main window's layout part made, and the window's resize.

void TMainForm::buildLayout() {
    MainLayout::Widgets widgets;
    widgets.window = this;
    widgets.toolBar = m_widgets.ToolBar;
    widgets.zoomCommand = m_commandActions[CommandId::ZoomButton];
    widgets.updateCommand = m_commandActions[CommandId::UpdateButton];
    widgets.splitter = m_widgets.Splitter;
    widgets.treePanel = m_widgets.TreePanel;
    // The layout part takes the toolbar, the Zoom and Update commands, the splitter and the tree
    // panel.
    m_parts.mainLayout = std::make_unique<MainLayout>(*m_session, widgets);
}

void TMainForm::connectLayout() {
    connect(m_commandActions[CommandId::FullScreen], &QAction::triggered, m_parts.mainLayout.get(),
            [this] { m_parts.mainLayout->btnFullScreenClick(); });
    connect(m_commandActions[CommandId::ReturnToNormalView], &QAction::triggered, m_parts.mainLayout.get(),
            &MainLayout::mi_NormalViewClick);
    connect(m_parts.mainLayout.get(), &MainLayout::fullScreenChanged, this, [this](bool on) {
        m_session->viewerState().change([on](ViewerState& st) {
            st.fullScreen = on;
            // Entering or leaving full screen also hides the Window menu.
            st.windowMenuShown = false;
        });
    });
    // Floating panels keep their places against the toolbar and the page container.
    connect(m_parts.mainLayout.get(), &MainLayout::laidOut, this, [this] {
        m_parts.lookup->placeListPanel();
        // The loading panel follows the tree's geometry while it shows.
        if (m_parts.sources && m_parts.sources->loadingPanel()->isVisible())
            m_parts.sources->loadingPanel()->setGeometry(m_widgets.TreeView->geometry());
    });
}

void TMainForm::FormResize() {
    // Resizes can arrive before buildLayout has made the layout part; those are passed over.
    if (m_parts.mainLayout)
        m_parts.mainLayout->FormResize();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

// --- side ---
// The side part made over the window's widgets, and its requests passed on.

void TMainForm::buildSide() {
    SideServices services;
    services.commands = &m_commandActions;
    services.viewMenu = m_mainMenus.value(ViewMenu);
    services.linksMenu = m_mainMenus.value(LinksMenu);
    // These lambdas read the sources and print parts at call time; the silent PDF export passes
    // true to the print part.
    services.currentSourceCaption = [this] { return m_parts.sources->currentDS()->text(); };
    services.silentPdfExport = [this](const QString& path) { return m_parts.print->ExportDocumentToPDF(path, true); };
    services.pageHost = m_parts.pageHost.get();
    services.statusPanels = m_widgets.StatusPanels;
    services.treeViewport = m_widgets.TreeView->viewport();
    services.currentSourceMenu = m_parts.sources->menuCurrentDS();
    services.highlightLogsMenu = m_parts.sources->highlightLogsMenu();
    services.treeMenu = m_parts.sources->treePopUpMenu();
    services.goToSelectUponOpening = m_parts.sources->goToSelectUponOpeningMI();
    m_parts.side = std::make_unique<MainSide>(*m_session, std::move(services), this);
}

void TMainForm::setDialogs(WindowDialogs& dialogs) {
    // One dialogs object goes to all four parts, so a test's dialogs replace every window these
    // parts open.
    m_parts.commands->setDialogs(dialogs);
    m_parts.side->setDialogs(dialogs);
    m_parts.quotes->setDialogs(dialogs);
    m_parts.updateRun->setDialogs(dialogs);
}

void TMainForm::connectSide() {
    connect(m_parts.commands.get(), &MainCommands::helpWindowRequested, m_parts.side.get(), &MainSide::showHelpWindow);
    connect(m_parts.side.get(), &MainSide::helpContentsRequested, m_parts.commands.get(),
            [this] { m_parts.commands->Contents1Click(); });
    connect(m_commandActions[CommandId::WhatsNew], &QAction::triggered, m_parts.side.get(),
            [this] { m_parts.side->W1Click(); });
    connect(m_commandActions[CommandId::About], &QAction::triggered, m_parts.side.get(),
            [this] { m_parts.side->About1Click(); });
    connect(m_parts.lookup->edit(), &QLineEdit::textEdited, m_parts.side.get(), &MainSide::LookupTyped);
    connect(m_parts.side.get(), &MainSide::favoritesOpenChanged, this,
            follows(*m_session, &ViewerState::favoritesOpen));
    connect(m_parts.side.get(), &MainSide::searchCloseRequested, this, [this] { closePages(); });
    connect(m_parts.side.get(), &MainSide::highlightsChanged, this, [this] {
        // The folder page repaints its buttons from the tree's marks.
        if (QWidget* page = m_parts.pageRoad->currentPage())
            page->update();
    });
    connect(m_parts.side.get(), &MainSide::goToItemRequested, m_parts.trees.get(), &MainTrees::GoToItem);
}

// --- trees ---
// The handlers of both trees meet the parts they serve.

void TMainForm::connectTrees() {
    MainTrees* trees = m_parts.trees.get();
    MainSources* sources = m_parts.sources.get();
    // The trees wire their own views first, before the window's connections below.
    trees->wireTrees();
    connect(m_widgets.TreeView.get(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_parts.sources->treePopUpMenu()->popup(m_widgets.TreeView->mapToGlobal(p)); });
    connect(m_widgets.TreeNodeChange, &QTimer::timeout, trees, &MainTrees::TreeNodeChangeTimer);
    connect(trees, &MainTrees::catalogsChanging, sources, &MainSources::CatalogsChanging);
    connect(trees, &MainTrees::catalogsChanged, sources, &MainSources::CatalogsChange);
    connect(trees, &MainTrees::catalogsPressed, sources, &MainSources::CatalogsMouseDown);
    connect(trees, &MainTrees::popoutRequested, m_parts.popouts.get(),
            [this](TQueltTreeNode* node) { m_parts.popouts->OpenInPopout(node); });
    connect(trees, &MainTrees::pagesCloseRequested, this, &TMainForm::closePages);
    connect(trees, &MainTrees::statusBarResetRequested, this, &TMainForm::resetStatusBar);
    // The first page opened starts the update part's discontinued check after 500 ms.
    connect(trees, &MainTrees::firstPageOpened, m_parts.updateRun.get(),
            [this] { m_parts.updateRun->discontinuedTimer()->start(500); });
    connect(trees, &MainTrees::zoomShownChanged, this, &TMainForm::FormResize);
    // Any opened page hides the sources' loading panel.
    connect(trees, &MainTrees::pageOpened, sources, [sources] { sources->loadingPanel()->hide(); });
    connect(trees, &MainTrees::switchEnded, sources, &MainSources::switchEnded);
    connect(trees, &MainTrees::itemReached, this, [this] {
        // Reaching an item restores a minimized window.
        if (isMinimized())
            showNormal();
    });
}

// --- status bar and pages ---

void TMainForm::resetStatusBar() {
    // An empty panel stays as it is (clear() repaints it and lays the bar out again).
    for (int i = 1; i < 5; ++i)
        m_widgets.StatusPanels[i]->setText(QString());
    // The first panel is cleared last.
    m_widgets.StatusPanels[0]->setText(QString());
}

void TMainForm::closePages(bool keepSearch, bool keepDocument) {
    // With keepSearch the search page is passed on to survive; the result says whether the node
    // page is kept.
    const bool keep = m_parts.pageRoad->dropNodePage(keepSearch ? m_parts.search->searchPage() : nullptr, keepDocument);
    if (!keepSearch)
        m_parts.search->dropSearchPage();
    if (keep && m_widgets.DocumentPanel->currentWidget() == m_parts.pageRoad->nodePage())
        return; // it shows until the next document is in
    // A node page not kept is forgotten before the loading or blank page shows.
    if (!keep)
        m_parts.pageRoad->forgetNodePage();
    m_parts.pageRoad->showLoadingOrBlank();
}

bool TMainForm::openUrl(const QString& url) {
    // Goes through the session, as the commands' links do.
    return vx::viewer::openUrl(*m_session, url);
}

// --- application events and commands ---

void TMainForm::buildCommandsPart() {
    MainCommands::Services services;
    services.editMenu = m_mainMenus.value(EditMenu);
    services.linksMenu = m_mainMenus.value(LinksMenu);
    services.windowMenu = m_mainMenus.value(WindowMenu);
    services.helpMenu = m_mainMenus.value(HelpMenu);
    services.treePopUpMenu = m_parts.sources->treePopUpMenu();
    services.commands = &m_commandActions;
    services.lookupEdit = m_parts.lookup->edit();
    // The page road is handed over as the pages the commands look at.
    m_parts.commands = std::make_unique<MainCommands>(*m_session, this, *m_parts.pageRoad, std::move(services));
    MainCommands* commands = m_parts.commands.get();

    connect(commands, &MainCommands::messageRequested, this, &TMainForm::message);
    connect(commands, &MainCommands::statusHint, m_widgets.StatusPanels[0], &QLabel::setText);
    connect(commands, &MainCommands::schedulerIntervalChanged, this,
            [this](int ms) { m_parts.updateRun->scheduleTimer()->setInterval(ms); });
    connect(commands, &MainCommands::copyHtmlShownChanged, this, follows(*m_session, &ViewerState::copyHtmlShown));
    connect(commands, &MainCommands::findBarShownChanged, this, follows(*m_session, &ViewerState::findBarShown));
    connect(commands, &MainCommands::historyMenuRequested, this, [this] {
        // The history menu drops down with its first entry active, so that Down moves on in it.
        QMenu* menu = m_parts.history->historyMenu();
        // An open History menu is left as it is.
        if (menu->isVisible())
            return;
        const QToolButton* b = m_commandActions.button(CommandId::HistoryButton);
        menu->popup(b->mapToGlobal(QPoint(0, b->height())));
        // An empty menu drops down with no active entry.
        if (!menu->actions().isEmpty())
            menu->setActiveAction(menu->actions().constFirst());
    });
    connect(commands, &MainCommands::findAfterSearchTextChanged, this,
            [this](const QString& text) { m_parts.search->setFindAfterSearchText(text); });

    // The lookup list closes on a click elsewhere.
    commands->addDropDownPanel(*m_parts.lookup);
}

// --- prices and quotes ---

void TMainForm::buildQuotesPart() {
    MainQuotes::Services services;
    services.treePanel = m_widgets.TreePanel;
    services.priceButton = m_commandActions.button(CommandId::InternetPriceButton);
    services.priceCommand = m_commandActions[CommandId::InternetPriceButton];
    services.quoteCommand = m_commandActions[CommandId::QuickQuoteButton];
    services.priceItem = m_commandActions[CommandId::InternetPrice];
    services.quoteItem = m_commandActions[CommandId::QuickQuote];
    // These lambdas read the side and lookup parts at call time; the side part already exists,
    // since buildSide runs before this.
    services.helpWindow = [this]() -> QWidget* { return m_parts.side->helpForm(); };
    services.sideWindowActive = [this] { return m_parts.side->favoritesActive() || m_parts.side->helpActive(); };
    services.isLookupWidget = [this](const QWidget* w) {
        // Only the lookup edit and its match list count as lookup widgets.
        return w == static_cast<QWidget*>(m_parts.lookup->edit()) || w == static_cast<QWidget*>(m_parts.lookup->list());
    };
    m_parts.quotes = std::make_unique<MainQuotes>(*m_session, this, *m_parts.pageRoad, std::move(services));
}

void TMainForm::connectQuotes() {
    MainQuotes* quotes = m_parts.quotes.get();

    // Price availability and the price window's open state go straight into the view state.
    connect(quotes, &MainQuotes::pricesAvailable, this, follows(*m_session, &ViewerState::hasPrices));
    connect(quotes, &MainQuotes::priceWindowOpenChanged, this, follows(*m_session, &ViewerState::priceWindowOpen));
    connect(quotes, &MainQuotes::helpTopicRequested, this,
            [this](const QString& topic) { m_parts.side->ShowHelpTopic(topic); });
}

} // namespace vx::viewer
