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
    return [&session, field](bool value) { session.viewerState().set(field, value); };
}

} // namespace

const QString TMainForm::kCaption = QStringLiteral("Quelt Varnex");

namespace {

// The menu bar's menus, in their order.
enum MainMenu { FileMenu, EditMenu, ViewMenu, LinksMenu, UpdateMenu, WindowMenu, HelpMenu };

// The items of the Edit, View and Links menus, in their order; no caption: a separator.
struct MenuItem {
    MainMenu menu;
    CommandId command;
    const char* caption;
    QKeyCombination key = Qt::Key_unknown;
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;

    QKeySequence shortcut() const {
        if (standardKey != QKeySequence::UnknownKey)
            return QKeySequence(standardKey);
        return key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key);
    }
};
const MenuItem kMenuItems[] = {
    {EditMenu, CommandId::Copy, "&Copy"},
    {EditMenu, CommandId::CopyHtml, "Copy HTML Text"},
    {EditMenu, {}, nullptr},
    {EditMenu, CommandId::Find, "&Find...", Qt::Key_unknown, QKeySequence::Find},
    {EditMenu, CommandId::Search, "Search..."},
    {ViewMenu, CommandId::CollapseTree, "Completely Collapse the Tree", Qt::Key_F9},
    {ViewMenu, CommandId::ExpandTree, "Completely Expand the Tree"},
    {ViewMenu, {}, nullptr},
    {ViewMenu, CommandId::SelectPreviousHighlighted, "Select Previous Highlighted Item", Qt::Key_F7},
    {ViewMenu, CommandId::SelectNextHighlighted, "Select Next Highlighted Item", Qt::Key_F8},
    {ViewMenu, CommandId::HighlightLastUpdate, "Highlight Last Update Items", Qt::CTRL | Qt::Key_Insert},
    {ViewMenu, CommandId::ClearHighlighted, "Clear Highlighted Items", Qt::CTRL | Qt::Key_Delete},
    {ViewMenu, {}, nullptr},
    {ViewMenu, CommandId::Zoom, "Zoom"},
    {ViewMenu, CommandId::Favorites, "Favorites"},
    {ViewMenu, CommandId::FullScreen, "Full Screen", Qt::Key_F11},
    {LinksMenu, CommandId::InternetPrice, "Internet Price", Qt::CTRL | Qt::Key_I},
    {LinksMenu, CommandId::QuickQuote, "Quick Quote", Qt::CTRL | Qt::Key_Q},
};

// The toolbar's buttons, in their order, and the commands they show.
const struct {
    const char* caption;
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
    buildParts();
    connectParts();
    applyCommandStates();
    FormCreate();
    m_commands->installAppMessage();
}

// The parts go in member order: the application's event hook first, the views before the trees
// they show, the session last.
TMainForm::~TMainForm() = default;

// Every part and widget of the window, none connected to another yet.
void TMainForm::buildParts() {
    m_pageHost = std::make_unique<MainPageHost>(*m_session, this);
    m_settings = std::make_unique<MainSettings>(*m_session, this);
    buildMenus();
    m_history = std::make_unique<MainHistory>(*m_session, this);
    buildToolbar();
    buildPanels();
    m_print = std::make_unique<MainPrint>(
        *m_session, this, *m_pageHost,
        MainPrint::Services{[this](QMenu* menu, const QString& caption, const QKeySequence& shortcut) {
                                return addItem(menu, caption, shortcut);
                            },
                            [this] { return m_road->currentPage(); }, [this] { return m_road->documentPage(); },
                            [this] { return m_sources->currentDS()->text(); },
                            m_commandActions.button(CommandId::PrintButton),
                            m_commandActions.button(CommandId::ZoomButton)});
    m_commandActions.add(CommandId::PrintMenuPrint, m_print->printMenuPrint());
    m_commandActions.add(CommandId::PrintMenuPreview, m_print->printMenuPreview());
    buildTimers();
    m_lookup->buildMatchList();
    buildLayout();
    buildCommandsPart();
    buildSide();
    buildQuotesPart();
    buildUpdateRun();
    buildSearch();
    buildPageMakers();
}

// The parts meet here, not through each other.
void TMainForm::connectParts() {
    connect(&m_session->viewerState(), &ViewerStateModel::changed, this, &TMainForm::applyCommandStates);
    connectPageHost();
    connectHistory();
    connectPrint();
    wireTrees();
    connectLayout();
    connectSide();
    connectQuotes();
    connectUpdate();
    connectSearch();
    connectSources();
    connectSettings();
    connectPopouts();
}

void TMainForm::connectHistory() {
    connect(m_history.get(), &MainHistory::selectRequested, this, &TMainForm::selectByProgram);
    connect(m_history.get(), &MainHistory::enabledChanged, this, follows(*m_session, &ViewerState::historyEnabled));
    connect(m_commandActions[CommandId::CollapseTree], &QAction::triggered, m_history.get(),
            &MainHistory::CompletelyCollapsetheTree1Click);
    connect(m_commandActions[CommandId::ExpandTree], &QAction::triggered, m_history.get(),
            &MainHistory::CompletelyExpandtheTree1Click);
    connect(m_lookupKey, &QAction::triggered, m_lookup.get(), [this] { m_lookup->edit()->setFocus(); });
    connect(m_lookup.get(), &MainLookup::nodeChosen, this, [this](TDCTreeNode* node) {
        selectByProgram(node);
        TreeView->setFocus();
    });
}

// The window's print, PDF and zoom commands run the print part's.
void TMainForm::connectPrint() {
    MainPrint* print = m_print.get();
    const auto on = [this, print](CommandId id, auto call) {
        connect(m_commandActions[id], &QAction::triggered, print, call);
    };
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
    m_search = std::make_unique<MainSearch>(
        *m_session, m_road->pageFactory(), *m_pageHost,
        MainSearch::Services{
            .caption = kCaption,
            .pages = DocumentPanel,
            .status = StatusPanels[0],
            .notice = m_quotes->noticePanel(),
            .noticeText = m_quotes->noticeText(),
            .noticeProgress = m_quotes->noticeProgress(),
            .updateEnabled =
                [this] { return m_commandStates[CommandId::UpdateButton].value_or(CommandState{}).enabled; },
            .nodePage = [this] { return m_road->nodePage(); },
            .documentPage = [this] { return m_road->documentPage(); },
        });
    m_commandActions.add(CommandId::RebuildSearchIndex,
                         addItem(m_mainMenus.value(UpdateMenu), QStringLiteral("Rebuild Search Index...")));
}

void TMainForm::connectSearch() {
    MainSearch* search = m_search.get();
    connect(search, &MainSearch::pageShowRequested, m_road.get(), &MainPageRoad::QuickBlend);
    connect(search, &MainSearch::pagesCloseRequested, this, [this] { closePages(); });
    connect(m_commandActions[CommandId::SearchButton], &QAction::triggered, search, &MainSearch::btnSearchClick);
    connect(m_commandActions[CommandId::Search], &QAction::triggered, search, &MainSearch::btnSearchClick);
    QAction* rebuild = m_commandActions[CommandId::RebuildSearchIndex];
    connect(rebuild, &QAction::triggered, search, &MainSearch::RebuildSearchIndex1Click);
    connect(search, &MainSearch::searchPageShownChanged, this, follows(*m_session, &ViewerState::searchPageShown));
    connect(search, &MainSearch::rebuildIndexAllowedChanged, this,
            follows(*m_session, &ViewerState::rebuildIndexAllowed));
    connect(search, &MainSearch::rebuildHintChanged, rebuild, &QAction::setStatusTip);
    connect(search, &MainSearch::selectNodeRequested, this, &TMainForm::selectNodeFromPage);
    connect(search, &MainSearch::popoutRequested, m_popouts.get(),
            [this](TQueltTreeNode* node) { m_popouts->OpenInPopout(node); });
    connect(search, &MainSearch::closeDue, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });
    connect(search, &MainSearch::searchPageOpened, m_commands.get(), [this] {
        if (m_commands->findTextDown())
            m_commands->btnFindTextClick();
    });
}

// The container's pages; tests may plug in makers of their own.
void TMainForm::buildPageMakers() {
    m_road->pageFactory().document = [](PageHost& host, QWidget* parent) -> DocumentPage* {
        return new TViewerFormPage(host, parent);
    };
    m_road->pageFactory().folder = [this](PageHost& host, TQueltTreeNode* node, QWidget* parent) -> QWidget* {
        auto* page = new TFM_Navigation(&host, node, m_session->source().FSourceDir, parent);
        page->Activate();
        return page;
    };
    m_road->pageFactory().photo = [this](PageHost& host, const QString& caption, const QByteArray& jpeg,
                                         QWidget* parent) -> QWidget* {
        const TQueltTreeNode* node = AsQuelt(m_session->Tree.GetSelected());
        auto* page = new TImageForm(&host, caption, jpeg, node ? node->Filename : QString(), parent);
        page->Activate(node && node != m_session->Tree.Items().GetFirstNode() && node->GetCount() == 0);
        return page;
    };
}

QAction* TMainForm::addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

TreeHandlers TMainForm::treeHandlers() {
    return TreeHandlers{m_catalogsEvents, m_treeEvents, m_treeMouse, m_programmatic, m_repeatedChange};
}

// What the pages ask of the window, answered by the parts that own it.
void TMainForm::connectPageHost() {
    connect(m_road.get(), &MainPageRoad::reopenRequested, TreeNodeChange, [this] {
        TreeNodeChange->setInterval(500);
        TreeNodeChange->start();
    });
    connect(m_road.get(), &MainPageRoad::nodePageOpened, this, &TMainForm::nodePageOpened);
    connect(m_road.get(), &MainPageRoad::treeFocusDue, TreeView.get(), [this] {
        if (!m_layout->fullScreen() && isVisible())
            TreeView->setFocus();
    });
    MainPageHost* host = m_pageHost.get();
    connect(host, &MainPageHost::statusTextRequested, StatusPanels[0], &QLabel::setText);
    connect(host, &MainPageHost::selectNodeRequested, this, &TMainForm::selectNodeFromPage);
    connect(host, &MainPageHost::goToItemRequested, this, &TMainForm::GoToItem);
    connect(host, &MainPageHost::printerSetupRequested, m_print.get(), &MainPrint::PrinterSetup1Click);
    connect(host, &MainPageHost::findCommandRequested, m_commands.get(), &MainCommands::btnFindTextClick);
    connect(host, &MainPageHost::copyRequested, m_commands.get(), &MainCommands::Copy1Click);
    connect(host, &MainPageHost::helpContentsRequested, m_commands.get(), &MainCommands::Contents1Click);
    MainPopouts* popouts = m_popouts.get();
    connect(host, &MainPageHost::popoutRequested, popouts, &MainPopouts::openInPopout);
    connect(host, &MainPageHost::popoutClosedReported, popouts, &MainPopouts::popoutClosed);
    connect(host, &MainPageHost::popoutActivatedReported, popouts, &MainPopouts::popoutActivated);
    connect(host, &MainPageHost::bringToFrontRequested, popouts, &MainPopouts::bringToFront);
    connect(host, &MainPageHost::internetPriceRequested, m_quotes.get(), &MainQuotes::openInternetPrice);
    host->setHoverFocusRule([quotes = m_quotes.get()] { return quotes->mayTakeHoverFocus(); });
}

void TMainForm::connectSources() {
    MainSources* sources = m_sources.get();
    // The sources' part puts its "Data Source" menu first.
    QMenu* file = m_mainMenus.value(FileMenu);
    connect(file, &QMenu::aboutToShow, sources, [this] {
        m_sources->DataSourcesMenuPopup(m_sources->fileDataSourceMenu());
        m_session->setMenuOpen(true);
    });
    connect(file, &QMenu::aboutToHide, this, [this] { m_session->setMenuOpen(false); });
    connect(m_exit, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(sources, &MainSources::dataSourcesDirMissingChanged, this,
            follows(*m_session, &ViewerState::dataSourcesDirMissing));
    connect(sources, &MainSources::switchingChanged, this, follows(*m_session, &ViewerState::switchingSource));
    connect(sources, &MainSources::pageCommandsWithdrawn, this, [this] {
        m_session->viewerState().change([](ViewerState& st) { st.print = st.pdf = st.findItem = false; });
    });
    connect(sources, &MainSources::historyWithdrawn, this,
            [this] { m_session->viewerState().change([](ViewerState& st) { st.historyEnabled = false; }); });
    connect(sources, &MainSources::startupMarksRead, this, [this](bool expand, bool expandEnabled, bool select) {
        m_session->viewerState().change([&](ViewerState& st) {
            st.expandUponOpening = expand;
            st.expandUponOpeningEnabled = expandEnabled;
            st.selectUponOpening = select;
        });
    });
    connect(sources, &MainSources::selectUponOpeningChanged, this, [this](bool select) {
        m_session->viewerState().change([select](ViewerState& st) {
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
    connect(sources, &MainSources::catalogueShown, m_history.get(), [this] {
        m_history->list().clear();
        m_history->rebuildHistoryMenu();
    });
    connect(sources, &MainSources::catalogueReady, this, [this] {
        const QString text = m_lookup->edit()->text();
        if (text.trimmed().compare(QStringLiteral("lookup by name"), Qt::CaseInsensitive) != 0 && !text.isEmpty())
            m_lookup->RunLookupByName(this);
    });
    connect(sources, &MainSources::sourceShown, this, [this] {
        if (!m_session->guards().FPageLoading && !TreeNodeChange->isActive())
            m_sources->switchEnded(); // a source without nodes opens no page that would
    });
    connect(sources, &MainSources::goToItemRequested, this, &TMainForm::GoToItem);
    MainSearch* search = m_search.get();
    connect(sources, &MainSources::searchCancelRequested, search, &MainSearch::cancelSearch);
    connect(sources, &MainSources::indexerStopRequested, search, &MainSearch::stopIndexer);
    connect(sources, &MainSources::indexerStartRequested, search, &MainSearch::startIndexer);
    connect(sources, &MainSources::searchIndexRequested, search, &MainSearch::createSearchIndex);
    connect(sources, &MainSources::earlierIndexDeleteRequested, search, &MainSearch::deleteEarlierIndex);
}

void TMainForm::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = buildFileMenu(bar);
    const auto item = [this](CommandId id, QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}) {
        QAction* a = addItem(menu, caption, shortcut);
        m_commandActions.add(id, a);
        return a;
    };
    using enum CommandId;
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    QMenu* links = bar->addMenu(QStringLiteral("&Links"));
    for (const MenuItem& i : kMenuItems) {
        QMenu* menu = i.menu == EditMenu ? edit : i.menu == ViewMenu ? view : links;
        if (i.caption)
            item(i.command, menu, QLatin1String(i.caption), i.shortcut());
        else
            menu->addSeparator();
    }

    QMenu* update = bar->addMenu(QStringLiteral("&Update"));
    item(CheckForUpdates, update, QStringLiteral("Check for Updates"));
    m_checkForUpdatesSeparator = update->addSeparator();
    m_commandActions.add(UpdateLogs, update->addMenu(QStringLiteral("Last 10 Update Log Files"))->menuAction());
    update->addSeparator();
    item(UpdateSettings, update, QStringLiteral("Update Settings..."));
    item(Preferences, update, QStringLiteral("Preferences..."));

    QMenu* window = buildWindowMenu(bar);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    QMenu* utilities = help->addMenu(QStringLiteral("Utilities"));
    m_commandActions.add(Utilities, utilities->menuAction());
    item(RunDiagnostics, utilities, QStringLiteral("Run Diagnostics Test..."));
    help->addSeparator();
    item(About, help, QStringLiteral("&About..."));

    m_mainMenus = {file, edit, view, links, update, window, help};

    buildHiddenShortcuts();
}

// The pop-outs' part and its Window menu.
QMenu* TMainForm::buildWindowMenu(QMenuBar* bar) {
    m_popouts = std::make_unique<MainPopouts>(
        *m_session, this, bar, *m_pageHost,
        MainPopouts::Services{[this](QMenu* menu, const QString& caption, const QKeySequence& shortcut) {
                                  return addItem(menu, caption, shortcut);
                              },
                              [this] { return DocumentPanel->size(); }});
    m_commandActions.add(CommandId::Popout, m_popouts->popoutCommand());
    return m_popouts->windowMenu();
}

QMenu* TMainForm::buildFileMenu(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addSeparator();
    const auto item = [this](CommandId id, QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}) {
        QAction* a = addItem(menu, caption, shortcut);
        m_commandActions.add(id, a);
        return a;
    };
    using enum CommandId;
    item(SaveAsPdf, file, QStringLiteral("Save &As PDF..."), QKeySequence(QStringLiteral("Ctrl+S")));
    item(SaveImage, file, QStringLiteral("Save Image as..."));
    file->addSeparator();
    item(PrinterSetup, file, QStringLiteral("Printer Setup..."));
    item(PrintPreview, file, QStringLiteral("Print Preview..."));
    item(Print, file, QStringLiteral("&Print"), QKeySequence::Print);
    file->addSeparator();
    m_exit = addItem(file, QStringLiteral("E&xit"));
    return file;
}

// Hidden items: their shortcuts work while the menus do not show them.
void TMainForm::buildHiddenShortcuts() {
    // Full screen's way back, shown on the menu bar only then.
    m_commandActions.add(CommandId::ReturnToNormalView, menuBar()->addAction(QStringLiteral("Return to Normal View")));
    auto* lookupKey = new QAction(QStringLiteral("Lookup By Name"), this);
    lookupKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    addAction(lookupKey);
    m_lookupKey = lookupKey;
}

void TMainForm::buildToolbar() {
    ToolBar = addToolBar(QStringLiteral("Toolbar"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    int index = 0;
    for (const auto& [name, id] : kButtons) {
        const QString caption = QLatin1String(name);
        // A button of its own, unless a menu item does the same (PDF, Full Screen).
        QAction* command = m_commandActions[id];
        if (!command) {
            command = new QAction(caption, this);
            m_commandActions.add(id, command);
        }
        // A blank inside a caption does not break the line.
        command->setIconText(QString(caption).replace(QLatin1Char(' '), QChar(0x00A0)));
        auto* b = new TToolbarButton(ToolBar);
        b->setObjectName(QStringLiteral("btn") + QString(caption).remove(QLatin1Char(' ')));
        b->setProperty("vxIndex", index++);
        b->setAutoRaise(true);
        QFont font = b->font();
        font.setPixelSize(10); // "Internet Price" fits the narrowest button
        b->setFont(font);
        QAction* place = ToolBar->addWidget(b);
        if (id == CommandId::UpdateButton)
            m_updateDivider = ToolBar->insertSeparator(place);
        b->setCommand(command, place);
        m_commandActions.addButton(id, b);
    }
    // The buttons that stay down while their page, bar or window shows.
    for (CommandId id : {CommandId::SearchButton, CommandId::FindTextButton, CommandId::InternetPriceButton,
                         CommandId::FavoritesButton})
        m_commandActions[id]->setCheckable(true);
    connect(m_commandActions[CommandId::HistoryButton], &QAction::triggered, this, [this] {
        QToolButton* b = m_commandActions.button(CommandId::HistoryButton);
        m_history->historyMenu()->popup(b->mapToGlobal(QPoint(0, b->height())));
    });
}

void TMainForm::buildPanels() {
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    TreePanel = new QWidget(Splitter);
    TreePanel->setObjectName(QStringLiteral("TreePanel"));
    auto* treeLayout = new QVBoxLayout(TreePanel);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    treeLayout->setSpacing(2);
    m_lookup = std::make_unique<MainLookup>(*m_session, this, TreePanel);
    treeLayout->addWidget(m_lookup->panel());
    CatalogsView = std::make_unique<TDCTreeWidget>(&m_session->Catalogs, TreePanel);
    CatalogsView->setObjectName(QStringLiteral("Catalogs"));
    CatalogsView->setMaximumHeight(150);
    treeLayout->addWidget(CatalogsView.get());
    // The tree is made before the sources' part, which covers it while a catalogue loads; it goes
    // in below the part's row.
    TreeView = std::make_unique<TDCTreeWidget>(&m_session->Tree, TreePanel);
    TreeView->setObjectName(QStringLiteral("Tree"));
    // A node chosen from a folder page stays marked while the page holds the focus.
    m_session->Tree.SetHideSelection(false);
    MainSources::Placement place;
    place.window = this;
    place.treePanel = TreePanel;
    place.catalogsView = CatalogsView.get();
    place.treeView = TreeView.get();
    place.dataSourceButton = m_commandActions.button(CommandId::DataSourceButton);
    place.fileMenu = m_mainMenus.value(FileMenu);
    MainSources::Services services;
    services.indexerRunning = [this] { return m_search->indexerRunning(); };
    m_sources = std::make_unique<MainSources>(*m_session, treeHandlers(), place, std::move(services));
    m_commandActions.add(CommandId::DataSourceMenu, m_sources->fileDataSourceMenu()->menuAction());
    treeLayout->addWidget(TreeView.get(), 1);
    buildPageContainer();
}

// The page container right of the tree, and the status bar.
void TMainForm::buildPageContainer() {
    DocumentPanel = new QStackedWidget(Splitter);
    DocumentPanel->setObjectName(QStringLiteral("DocumentPanel"));
    m_blankPage = new QWidget(DocumentPanel);
    m_blankPage->setAutoFillBackground(true);
    QPalette pal = m_blankPage->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_blankPage->setPalette(pal);
    DocumentPanel->addWidget(m_blankPage);
    Splitter->setStretchFactor(1, 1);
    setCentralWidget(Splitter);

    const int widths[] = {4000, 25, 100, 25, 300};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        if (i == 0)
            panel->setMinimumWidth(100);
        else
            panel->setFixedWidth(widths[i]);
        statusBar()->addWidget(panel, i == 0 ? 1 : 0);
        StatusPanels.append(panel);
    }
    repaintStatusBarOnlyWhenPanelsMove(statusBar());
    m_road = std::make_unique<MainPageRoad>(*m_session, DocumentPanel, m_blankPage, *m_pageHost, m_history->list(),
                                            StatusPanels);
}

void TMainForm::buildTimers() {
    const auto timer = [this](const char* name, int ms, void (TMainForm::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(ms);
        if (handler)
            connect(t, &QTimer::timeout, this, handler);
        else
            connect(t, &QTimer::timeout, t, &QTimer::stop); // handled by a later piece
        return t;
    };
    TreeNodeChange = timer("TreeNodeChange", 50, &TMainForm::TreeNodeChangeTimer);
    CloseTimer = timer("CloseTimer", 2500, &TMainForm::CloseTimerTimer);
    RunDateTimer = timer("RunDateTimer", 60000, &TMainForm::RunDateTimerTimer);
}

// The update run's part: its panel goes above the catalogue tree.
void TMainForm::buildUpdateRun() {
    MainUpdate::WindowLinks links;
    links.window = this;
    links.panelParent = TreePanel;
    links.updateCommand = m_commandActions[CommandId::UpdateButton];
    links.updateButton = m_commandActions.button(CommandId::UpdateButton);
    links.checkForUpdates = m_commandActions[CommandId::CheckForUpdates];
    links.logsMenu = m_commandActions[CommandId::UpdateLogs]->menu();
    links.treeView = TreeView.get();
    links.indexerRunning = [this] { return m_search->indexerRunning(); };
    links.sourceSwitchPending = [this] { return m_sources->switchPending(); };
    m_update = std::make_unique<MainUpdate>(*m_session, treeHandlers(), std::move(links));
    if (auto* tree = qobject_cast<QVBoxLayout*>(TreePanel->layout()))
        tree->insertWidget(tree->indexOf(TreeView.get()), m_update->panel());
}

void TMainForm::connectUpdate() {
    MainUpdate* update = m_update.get();
    connect(update, &MainUpdate::indexerStopRequested, m_search.get(), &MainSearch::stopIndexer);
    connect(update, &MainUpdate::indexerStartRequested, m_search.get(), &MainSearch::startIndexer);
    connect(update, &MainUpdate::locationRequested, m_settings.get(), &MainSettings::miPreferencesClick);
    connect(update, &MainUpdate::statusTextChanged, this,
            [this](const QString& text) { StatusPanels[0]->setText(text); });
    connect(update, &MainUpdate::runShownChanged, this, follows(*m_session, &ViewerState::updateRunShown));
    connect(update, &MainUpdate::searchHeldChanged, this, [this](bool held) {
        // The search page closes for the run.
        if (held && m_session->viewerState().state().searchPageShown)
            m_commandActions[CommandId::SearchButton]->trigger();
        m_session->viewerState().change([held](ViewerState& st) { st.searchHeldByRun = held; });
    });
    connect(update, &MainUpdate::busyChanged, this, &TMainForm::applyCommandStates);
    connect(update, &MainUpdate::closeRequested, this, &QWidget::close);
    connect(update, &MainUpdate::discontinuedFound, this, &TMainForm::DisableInterface);
    connect(update, &MainUpdate::interfaceCanReturn, this, &TMainForm::EnableInterface);
    connect(update, &MainUpdate::updatedItemsToHighlight, this,
            [this] { m_side->HighLightItemsFromLastUpdateClick(); });
    connect(update, &MainUpdate::priceListsChanged, this, [this] { m_quotes->LoadPriceLists(); });
    connect(update, &MainUpdate::dataSourcesChanged, this, [this] { m_sources->LoadDataSourceList(); });
    connect(update, &MainUpdate::sourceReselected, this,
            [this](int index) { CatalogsView->setProperty("vxTag", index); });
    connect(update, &MainUpdate::helpWindowToHide, this, [this] {
        if (THelpForm* help = m_side->helpForm())
            help->hide();
    });
    connect(update, &MainUpdate::linkClicked, this, [this](const QString& link) { openUrl(link); });
}

void TMainForm::message(const QString& text, MsgType type) {
    if (MessageBoxes* boxes = m_session->env().messages)
        boxes->Show(kCaption, text, type, mbOK, mbOK);
}

void TMainForm::FormCreate() {
    ViewerSession& s = *m_session;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ViewerSession::ToolbarClosed closed(s);
    // Nothing to print, find or show full screen until the first page says otherwise.
    m_pageHost->applyPrintRule(false, false);
    s.beginActivation();
    if (!s.prepareFolders())
        message(QStringLiteral("An error occured while trying to create the temporary directory!"), MsgType::Error);
    ViewerSession::takeMonetarySeparators();
    s.readVersion();
    s.importLegacySettings();
    s.crashReportSettings();
    CheckDataAccess(); // FDataAccessOK
    // A report a fatal signal left at the last run.
    if (const auto out = deliverPendingCrashReport(s.crashReports(), s.folders().FAppDataDir,
                                                   s.env().crashReportRecipient, s.folders().FDocumentsDir, Now());
        out && !out->mailtoUrl.isEmpty() && s.env().openMailClient)
        s.env().openMailClient(out->mailtoUrl);
    s.readDisplaySettings();
    setToolTipDuration(s.display().displayPopupHints ? -1 : 0);
    s.startRunDay(Now());
    if (s.display().FLargerFonts) {
        ScaleForm(this, 125);
        StatusPanels[2]->setFixedWidth(125);
        StatusPanels[3]->setFixedWidth(50);
        StatusPanels[4]->setFixedWidth(350);
    }
    m_layout->applyGeometry();
    m_layout->ApplyToolbarLayout();
    // Holding Ctrl gives an unskinned window without changing the setting.
    SkinManager::SetExtendedBorders(s.display().extendedBorders);
    SkinManager::SetActive(s.display().skinApp && !IsCtrlDown());
    s.importLegacyStatistics();
    s.recordStatistics();
    m_update->mi_UpdateClick();
    s.setMenuOpen(false);
    vx::bestEffort(lcViewer(), "loading the data-source list", [&] {
        m_sources->LoadDataSourceList();
        if (!s.guards().FInterfaceDisabled) {
            if (TQueltTreeNode* first = s.startupSource())
                s.Catalogs.SetSelected(first); // starts the switch
        }
    });
    CatalogsView->UpdateScrollBars();
    FormResize();
    s.deleteLeftoverUpdater();
    ViewerSession::deleteRetiredSettings();
    QApplication::restoreOverrideCursor();
    RunDateTimer->start();
}

bool TMainForm::CheckDataAccess() {
    ViewerSession& s = *m_session;
    const bool ok = s.checkDataAccess();
    applyCommandStates(); // data kept on the network: no update commands
    if (ok)
        return true;
    DisableInterface();
    message(QStringLiteral("In order to run the Quelt Varnex you must have Read/Write \n"
                           "access to the directory and sub-directories of Varnex.\n\n"
                           "Diagnostics will be ran to detail the configuration of the software."),
            MsgType::Error);
    m_settings->initiateDiagnostics()->start();
    return false;
}

void TMainForm::connectPopouts() {
    MainPopouts* popouts = m_popouts.get();
    connect(popouts, &MainPopouts::popoutAllowedChanged, this, follows(*m_session, &ViewerState::popoutAllowed));
    connect(popouts, &MainPopouts::popoutShown, this,
            [this] { m_session->viewerState().change([](ViewerState& st) { st.windowMenuShown = true; }); });
    connect(popouts, &MainPopouts::reopenRequested, this, [this] {
        TreeNodeChange->setInterval(500);
        TreeNodeChange->start();
    });
    connect(popouts, &MainPopouts::goToItemRequested, this, &TMainForm::GoToItem);
    connect(popouts, &MainPopouts::popoutsRaised, m_quotes.get(), &MainQuotes::raiseQuoteWindows);
}

// The update menu, the preferences and the settings' choices reach the window as they are made.
void TMainForm::connectSettings() {
    MainSettings* settings = m_settings.get();
    connect(m_commandActions[CommandId::UpdateSettings], &QAction::triggered, settings,
            &MainSettings::miUpdateSettingsClick);
    connect(m_commandActions[CommandId::Preferences], &QAction::triggered, settings, &MainSettings::miPreferencesClick);
    connect(m_commandActions[CommandId::RunDiagnostics], &QAction::triggered, settings, &MainSettings::openDiagnostics);
    connect(settings, &MainSettings::dataSourcesChanged, m_sources.get(), &MainSources::LoadDataSourceList);
    connect(settings, &MainSettings::helpTopicRequested, m_side.get(), &MainSide::ShowHelpTopic);
    connect(settings, &MainSettings::diagnosticsDue, this,
            [this] { m_commandActions[CommandId::RunDiagnostics]->trigger(); });
    QMenu* update = m_mainMenus.value(UpdateMenu);
    connect(update, &QMenu::aboutToShow, m_update.get(), &MainUpdate::mi_UpdateClick);
    connect(update, &QMenu::aboutToHide, this, [this] { m_session->setMenuOpen(false); });
    connect(settings, &MainSettings::schedulerStopRequested, this, [this] { m_update->scheduleTimer()->stop(); });
    connect(settings, &MainSettings::schedulerStartRequested, this, [this] { m_update->scheduleTimer()->start(); });
    connect(settings, &MainSettings::indexerStopRequested, this, [this] { m_search->stopIndexer(); });
    connect(settings, &MainSettings::catalogueFocusRequested, this, [this] { TreeView->setFocus(); });
    connect(settings, &MainSettings::updatesShownChanged, this, [this](bool shown) {
        m_session->viewerState().change([shown](ViewerState& st) { st.updatesHidden = !shown; });
    });
    connect(settings, &MainSettings::toolbarLookChanged, this, [this] {
        // Laid out again in one go, drawn once.
        setUpdatesEnabled(false);
        m_layout->ApplyToolbarLayout();
        setUpdatesEnabled(true);
    });
    connect(settings, &MainSettings::skinChanged, this, [this] {
        SkinManager::SetExtendedBorders(m_session->display().extendedBorders && !m_layout->fullScreen());
        if (SkinManager::Active() != m_session->display().skinApp)
            SkinManager::SetActive(m_session->display().skinApp);
    });
    connect(settings, &MainSettings::largeFontsChanged, this, &TMainForm::applyLargeFonts);
    connect(settings, &MainSettings::preferencesAccepted, this, [this](bool reopen) {
        const ViewerSession& s = *m_session;
        setToolTipDuration(s.display().displayPopupHints ? -1 : 0);
        m_search->searchController().SetHighlightColor(s.display().FHighlightColor);
        TreeView->viewport()->update();
        if (reopen && s.Tree.GetSelected()) {
            TreeNodeChange->setInterval(500);
            TreeNodeChange->start();
        }
    });
}

void TMainForm::applyLargeFonts(bool on) {
    // 125 % larger, and back by 80 %: the main window and the pop-outs.
    const int percent = on ? 125 : 80;
    ScaleForm(this, percent);
    StatusPanels[2]->setFixedWidth(on ? 125 : 100);
    StatusPanels[3]->setFixedWidth(on ? 50 : 25);
    StatusPanels[4]->setFixedWidth(on ? 350 : 300);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->windowTitle().toUpper().startsWith(QStringLiteral("QUELT VARNEX - ")))
            ScaleForm(w, percent);
    if (quotes::TPricingForm* price = m_quotes->pricingForm())
        price->setLargerFonts(on);
    if (quotes::TSalesQuoteFrm* quote = m_quotes->salesQuoteForm())
        quote->setLargerFonts(on);
    // The favourites float apart from the window: they take its font.
    if (QWidget* favorites = m_side->favorites())
        favorites->setFont(font());
    m_layout->ApplyToolbarLayout();
}

void TMainForm::applyCommandStates() {
    ViewerStateModel& state = m_session->viewerState();
    state.takeGuards(m_session->guards().FInterfaceDisabled, m_session->folders().FNetworkData,
                     m_session->guards().mainWindowBusy);
    m_commandStates = compute(state.state());
    const CommandStates& c = m_commandStates;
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
    applyTo(m_checkForUpdatesSeparator, c.checkForUpdatesSeparator);
    for (QAction* a : menuBar()->actions())
        if (a->menu())
            applyTo(a, m_popouts && a->menu() == m_popouts->windowMenu() ? c.windowMenu : c.mainMenus);
    if (m_print && m_print->zoomMenu())
        for (QAction* a : m_print->zoomMenu()->actions())
            applyTo(a, c.zoomChoices);
    if (m_sources) {
        applyTo(m_sources->selectUponOpeningMI(), c.selectUponOpening);
        applyTo(m_sources->expandUponOpeningMI(), c.expandUponOpening);
        applyTo(m_sources->goToSelectUponOpeningMI(), c.goToSelectUponOpening);
        m_sources->currentDS()->setEnabled(c.currentSource.enabled);
        m_sources->partialListButton()->setEnabled(c.partialList.enabled);
    }
    if (TreePanel)
        TreePanel->setEnabled(c.treePanel.enabled);
    if (m_lookup)
        m_lookup->panel()->setVisible(c.lookupPanel.visible);
}

void TMainForm::DisableInterface() {
    m_update->scheduleTimer()->stop();
    m_session->disableInterface();
    m_road->hideLoadingPage();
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
    const bool local = localDataSources(s.folders().FNetworkData, s.folders().FDataSourcesDir);
    m_road->hideLoadingPage();
    m_session->viewerState().change([&](ViewerState& st) {
        st.localData = local;
        // The History button and "&Find..." come back with the interface; prices with the price lists.
        st.historyEnabled = true;
        st.findItem = true;
        st.hasPrices = s.priceTable()->hasPrices();
    });
    FormResize();
}

void TMainForm::ExceptionMessage(const QString& className, const QString& message) {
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
    if (!s.crashReports().logErrors) {
        ExceptionMessage(className, message);
        return;
    }
    const TDateTime when = Now();
    const CrashReportOutcome out =
        deliverCrashReport(s.crashReports(), crashReportBody(s.crashReports(), className, message, when),
                           s.env().crashReportRecipient, s.folders().FDocumentsDir, when);
    if (!out.mailtoUrl.isEmpty() && s.env().openMailClient)
        s.env().openMailClient(out.mailtoUrl);
}

void TMainForm::FormShow() {}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FormShow();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    if (event->type() == QEvent::WindowStateChange)
        m_quotes->floatingWindowsMinimized(isMinimized());
}

void TMainForm::FormActivate() {
    ViewerSession& s = *m_session;
    if (s.guards().FFirstActivation && !m_activatedOnce) {
        m_activatedOnce = true;
        if (s.display().maximized)
            showMaximized();
        m_update->scheduleTimer()->setInterval(500);
        m_update->scheduleTimer()->start();
    }
    if (s.folders().FAppDataDir.isEmpty() || s.folders().FDataSourcesDir.isEmpty())
        s.activated();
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
        if (!ReadRegBool(us::kSection, us::kInternetUpdate.name, us::kInternetUpdate.fallback) &&
            ReadRegBool(us::kSection, us::kUploadStatsToGateway.name, us::kUploadStatsToGateway.fallback)) {
            try {
                UploadStatsToGateway(s.folders().FTempDir, s.folders().FNetworkData, false, [] { return true; });
            } catch (const std::exception& ex) {
                qCWarning(lcViewer) << "statistics upload on close failed:" << ex.what();
            }
        }
    }
    if (m_layout->fullScreen()) {
        m_layout->mi_NormalViewClick();
        return false;
    }
    if (m_side->aboutOpen())
        return false;
    // The scheduler stops for the close; every later refusal starts it again.
    QTimer* schedule = m_update->scheduleTimer();
    const bool schedulerWasOn = schedule->isActive();
    schedule->stop();
    const auto refuse = [&] {
        if (schedulerWasOn)
            schedule->start();
        return false;
    };
    if (!m_quotes->AskSaveUnsavedQuote())
        return refuse();
    if (s.guards().FUpdateRunning) {
        const int answer =
            boxes
                ? boxes->Show(kCaption, QStringLiteral("The Update service is running.  Cancel the Update and close?"),
                              MsgType::Confirmation, mbYes | mbNo, mbNo)
                : mbNo;
        if (answer != mbYes)
            return refuse();
        s.updateEngine().Cancel();
        m_update->cancelUpdateRun();
        // Painted as this query returns to the run's waits; CloseTimer closes once the run is over.
        StatusPanels[0]->setText(QStringLiteral("Canceling the update and closing the application.  Please Wait..."));
        CloseTimer->start();
        s.setUpdateRunning(false);
        s.beginClose();
        m_road->showLoadingPage();
        return false;
    }
    if (s.guards().FSearching) {
        // The search runs further down this very call stack: it cannot end while the close waits
        // here. It is asked to stop, and the window closes once it has ended.
        m_search->closeAfterSearch();
        return refuse();
    }
    s.beginClose();
    m_road->showLoadingPage();
    return true;
}

void TMainForm::FormClose() {
    ViewerSession& s = *m_session;
    m_quotes->closeQuoteWindows();
    SourceSwitch(s).keepHighlights();
    m_search->stopIndexer();
    m_road->dropLoadingPage();
    WindowStateKind state = WindowStateKind::Normal;
    if (isMinimized())
        state = WindowStateKind::Minimized;
    else if (isMaximized())
        state = WindowStateKind::Maximized;
    const int panel = Splitter->sizes().value(0, TreePanel->width());
    s.saveWindowLayout(state, QRect(pos(), size()), panel);
    s.removeWorkFolders();
    m_update->startUpdaterAtClose();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_closed) {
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
    if (m_update->updaterStarted())
        QCoreApplication::exit(0);
}

void TMainForm::Exit1Click() {
    close();
}

void TMainForm::CloseTimerTimer() {
    CloseTimer->stop();
    // The cancelled run must have returned before the window goes.
    if (m_session->guards().updateRunActive) {
        CloseTimer->start();
        return;
    }
    close();
}

void TMainForm::RunDateTimerTimer() {
    vx::bestEffort(lcViewer(), "counting the run time", [&] { m_session->tickRunTime(Now()); });
}

void TMainForm::WMCopyData(quint32 kind, const TStartupRequest& request) {
    if (kind == kRequestOpenItem) {
        m_session->requestStartItem(request.sourceId, request.itemId);
        if (m_session->env().goToItem)
            m_session->env().goToItem(request.sourceId, request.itemId);
        else
            GoToItem(request.sourceId, request.itemId);
    } else if (kind != kRequestToFront) {
        return;
    }
    if (isMinimized()) {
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
    widgets.toolBar = ToolBar;
    widgets.zoomCommand = m_commandActions[CommandId::ZoomButton];
    widgets.updateCommand = m_commandActions[CommandId::UpdateButton];
    widgets.splitter = Splitter;
    widgets.treePanel = TreePanel;
    m_layout = std::make_unique<MainLayout>(*m_session, widgets);
}

void TMainForm::connectLayout() {
    connect(m_commandActions[CommandId::FullScreen], &QAction::triggered, m_layout.get(),
            [this] { m_layout->btnFullScreenClick(); });
    connect(m_commandActions[CommandId::ReturnToNormalView], &QAction::triggered, m_layout.get(),
            &MainLayout::mi_NormalViewClick);
    connect(m_layout.get(), &MainLayout::fullScreenChanged, this, [this](bool on) {
        m_session->viewerState().change([on](ViewerState& st) {
            st.fullScreen = on;
            st.windowMenuShown = false;
        });
    });
    // Floating panels keep their places against the toolbar and the page container.
    connect(m_layout.get(), &MainLayout::laidOut, this, [this] {
        m_lookup->placeListPanel();
        if (m_sources && m_sources->loadingPanel()->isVisible())
            m_sources->loadingPanel()->setGeometry(TreeView->geometry());
    });
}

void TMainForm::FormResize() {
    if (m_layout)
        m_layout->FormResize();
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
    services.addItem = [this](QMenu* menu, const QString& caption) { return addItem(menu, caption); };
    services.currentSourceCaption = [this] { return m_sources->currentDS()->text(); };
    services.silentPdfExport = [this](const QString& path) { return m_print->ExportDocumentToPDF(path, true); };
    services.pageHost = m_pageHost.get();
    services.statusPanels = StatusPanels;
    services.treeViewport = TreeView->viewport();
    services.currentSourceMenu = m_sources->menuCurrentDS();
    services.highlightLogsMenu = m_sources->highlightLogsMenu();
    services.treeMenu = m_sources->treePopUpMenu();
    services.goToSelectUponOpening = m_sources->goToSelectUponOpeningMI();
    m_side = std::make_unique<MainSide>(*m_session, std::move(services), this);
    showHelpWindow = [this] { m_side->openHelpWindow(); };
}

void TMainForm::connectSide() {
    connect(m_side.get(), &MainSide::helpContentsRequested, m_commands.get(), [this] { m_commands->Contents1Click(); });
    connect(m_commandActions[CommandId::WhatsNew], &QAction::triggered, m_side.get(), [this] { m_side->W1Click(); });
    connect(m_commandActions[CommandId::About], &QAction::triggered, m_side.get(), [this] { m_side->About1Click(); });
    connect(m_lookup->edit(), &QLineEdit::textEdited, m_side.get(), &MainSide::LookupTyped);
    connect(m_side.get(), &MainSide::favoritesOpenChanged, this, follows(*m_session, &ViewerState::favoritesOpen));
    connect(m_side.get(), &MainSide::searchCloseRequested, this, [this] { closePages(); });
    connect(m_side.get(), &MainSide::highlightsChanged, this, [this] {
        // The folder page repaints its buttons from the tree's marks.
        if (QWidget* page = m_road->currentPage())
            page->update();
    });
    connect(m_side.get(), &MainSide::goToItemRequested, this, &TMainForm::GoToItem);
}

// --- tree wiring ---
// The main window's tree wiring: the events of both trees reach their handlers through it.

void TMainForm::wireTrees() {
    TDCCustomTreeView& catalogs = m_session->Catalogs;
    catalogs.OnChanging = [this](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        if (m_catalogsEvents)
            m_sources->CatalogsChanging(node, allow);
    };
    catalogs.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        if (m_catalogsEvents)
            m_sources->CatalogsChange(node);
    };
    // Groups never collapse.
    catalogs.OnCollapsing = [this](TDCCustomTreeView*, TDCTreeNode*, bool& allow) {
        if (m_catalogsEvents)
            allow = false;
    };
    TDCCustomTreeView& tree = m_session->Tree;
    tree.OnChanging = [this](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        if (m_treeEvents)
            TreeChanging(node, allow);
    };
    tree.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        if (m_treeEvents)
            TreeChange(node);
    };
    // An expanded folder shows its last child, then itself.
    tree.OnExpanded = [](TDCCustomTreeView*, TDCTreeNode* node) {
        if (TDCTreeNode* last = node->GetLastChild())
            last->MakeVisible();
        node->MakeVisible();
    };
    CatalogsView->viewport()->installEventFilter(this);
    TreeView->viewport()->installEventFilter(this);
    TreeView->installEventFilter(this);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView.get(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_sources->treePopUpMenu()->popup(TreeView->mapToGlobal(p)); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (watched == CatalogsView->viewport() && m_catalogsEvents)
            m_sources->CatalogsMouseDown(me->position().toPoint());
        else if (watched == TreeView->viewport() && m_treeMouse)
            TreeMouseDown();
    } else if (event->type() == QEvent::KeyPress && watched == TreeView.get() && m_treeEvents) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            QTimer::singleShot(0, this, [this, key] { TreeKeyDown(key); });
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::modifierHeld(Qt::KeyboardModifier m) const {
    const Qt::KeyboardModifiers held = m_session->env().keyboardModifiers ? m_session->env().keyboardModifiers()
                                                                          : QGuiApplication::queryKeyboardModifiers();
    return held.testFlag(m);
}

QString TMainForm::selectedSourceId() const {
    const TQueltTreeNode* n = AsQuelt(m_session->Catalogs.GetSelected());
    return n ? n->Record_ID : QString();
}

// --- page road ---
// The checks before a selection changes and the debounce before the page of the selected node opens.

void TMainForm::resetStatusBar() {
    // An empty panel stays as it is (clear() repaints it and lays the bar out again).
    for (int i = 1; i < 5; ++i)
        StatusPanels[i]->setText(QString());
    StatusPanels[0]->setText(QString());
}

void TMainForm::closePages(bool keepSearch, bool keepDocument) {
    const bool keep = m_road->dropNodePage(keepSearch ? search().searchPage() : nullptr, keepDocument);
    if (!keepSearch)
        search().dropSearchPage();
    if (keep && DocumentPanel->currentWidget() == m_road->nodePage())
        return; // it shows until the next document is in
    if (!keep)
        m_road->forgetNodePage();
    m_road->showLoadingOrBlank();
}

bool TMainForm::openUrl(const QString& url) {
    if (m_session->env().openUrl)
        return m_session->env().openUrl(url);
    return QDesktopServices::openUrl(QUrl(url));
}

void TMainForm::TreeChanging(TDCTreeNode* node, bool& allow) {
    ViewerSession& s = *m_session;
    TreeChangingState state;
    state.ctrl = modifierHeld(Qt::ControlModifier) && !m_programmatic;
    state.alt = modifierHeld(Qt::AltModifier);
    state.pageLoading = s.guards().FPageLoading;
    state.pageEnabled = DocumentPanel->isEnabled();
    TQueltTreeNode* n = AsQuelt(node);
    const TreeChangingDecision d = decideTreeChanging(state, n, selectedSourceId(), s.program().FUpdateBaseURL);
    allow = d.allow;
    if (allow) {
        if (m_road->documentPage() && m_road->currentPage() == m_road->documentPage()->widget())
            if (HistoryEntry* e = m_history->list().checkedEntry())
                e->tag = m_road->documentPage()->verticalPosition();
        m_treeMouse = false;
        return;
    }
    switch (d.action) {
    case TreeChangingAction::Popout:
        if (s.env().openPopout)
            s.env().openPopout(n->Record_ID);
        else
            m_popouts->OpenInPopout(n);
        break;
    case TreeChangingAction::PopoutRefused:
        message(kPopoutRefusalText, MsgType::Information);
        break;
    case TreeChangingAction::OpenAddress:
        if (!openUrl(d.address))
            message(kBrowserErrorText, MsgType::Information);
        break;
    case TreeChangingAction::None:
        break;
    }
}

void TMainForm::TreeChange(TDCTreeNode* node) {
    ViewerSession& s = *m_session;
    TreeNodeChange->stop();
    TreeNodeChange->setInterval(treeChangeDelay(m_repeatedChange, node && node->GetCount() > 0));
    TreeNodeChange->start();
    m_repeatedChange = true;
    const bool otherStartupItem = SourceSwitch(s).otherStartupItem(AsQuelt(node));
    m_session->viewerState().change(
        [otherStartupItem](ViewerState& st) { st.goToSelectUponOpeningShown = otherStartupItem; });
}

void TMainForm::TreeKeyDown(int key) {
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        TreeChange(m_session->Tree.GetSelected());
}

void TMainForm::TreeMouseDown() {
    m_repeatedChange = false;
}

// A folder page's button: as a click on the tree row, so the page opens after the short wait.
void TMainForm::selectNodeFromPage(int absoluteIndex) {
    ViewerSession& s = *m_session;
    if (absoluteIndex < 0 || absoluteIndex >= s.Tree.GetCount())
        return;
    TreeView->setFocus();
    TreeMouseDown();
    m_programmatic = true;
    s.Tree.SetSelected(s.Tree.Items().GetItem(absoluteIndex));
    m_programmatic = false;
}

void TMainForm::TreeNodeChangeTimer() {
    ViewerSession& s = *m_session;
    ViewerSession::ToolbarClosed closed(s);
    TreeNodeChange->stop();
    TQueltTreeNode* node = AsQuelt(s.Tree.GetSelected());
    if (!node) {
        m_sources->switchEnded();
        return;
    }
    const bool first = node == s.Tree.Items().GetFirstNode();
    m_history->list().opened(node->Text(), node->Record_ID, first, node->GetCount() > 0);
    m_history->rebuildHistoryMenu();
    auto opening = std::make_unique<PageOpening>(s);
    const PageDecision d = decidePage(node, first, s.display().FProgressThreshold);
    // The search page stays beside the new page, whether it shows or not; a document page
    // takes the next document.
    closePages(search().searchPage() != nullptr, d.kind == PageKind::Document);
    resetStatusBar();
    m_road->openNodePage(node, first, d, std::move(opening));
}

// The page of the selected node shows: the commands, the statistics and a source switch follow it.
void TMainForm::nodePageOpened(TQueltTreeNode* node, bool first) {
    ViewerSession& s = *m_session;
    if (s.guards().FFirstActivation) {
        m_update->discontinuedTimer()->start(500);
        s.activated();
    }
    const bool photo = m_road->nodePage() && m_road->nodePage()->property("vxPhotoPage").toBool();
    const bool zoomChanges = m_session->viewerState().state().photoPage != photo;
    m_session->viewerState().change([photo](ViewerState& st) {
        st.saveImageShown = photo;
        st.saveImageEnabled = photo;
        st.photoPage = photo;
    });
    if (zoomChanges)
        FormResize();
    m_treeMouse = true;
    if (!first && node->GetCount() == 0 && !photo)
        bestEffort(lcViewer(), "counting the view", [&] { LogUsage(usageName(node->Filename), 0); });
    m_sources->loadingPanel()->hide();
    m_sources->switchEnded();
}

void TMainForm::GoToItem(const QString& sourceId, const QString& itemId) {
    ViewerSession& s = *m_session;
    if (sourceId != selectedSourceId()) {
        if (TQueltTreeNode* n = findRecord(s.Catalogs, sourceId))
            s.Catalogs.SetSelected(n); // the switch comes back here with the pending ids
    } else if (TQueltTreeNode* n = findRecord(s.Tree, itemId)) {
        m_programmatic = true;
        s.Tree.SetSelected(n);
        m_programmatic = false;
        TreeChange(n);
        s.clearStartItem();
    }
    if (isMinimized())
        showNormal();
}

void TMainForm::selectByProgram(TDCTreeNode* node) {
    m_programmatic = true;
    m_session->Tree.SetSelected(node);
    m_programmatic = false;
}

// --- application events and commands ---

void TMainForm::buildCommandsPart() {
    MainCommands::Services services;
    services.editMenu = m_mainMenus.value(EditMenu);
    services.linksMenu = m_mainMenus.value(LinksMenu);
    services.windowMenu = m_mainMenus.value(WindowMenu);
    services.helpMenu = m_mainMenus.value(HelpMenu);
    services.treePopUpMenu = m_sources->treePopUpMenu();
    services.commands = &m_commandActions;
    services.addItem = [this](QMenu* menu, const QString& caption) { return addItem(menu, caption); };
    services.activeDocumentView = [this] { return m_road->activeDocumentView(); };
    services.shownDocumentPage = [this]() -> QWidget* {
        return m_road->documentPageShown() ? m_road->documentPage()->widget() : nullptr;
    };
    services.containedNodePage = [this]() -> QWidget* {
        QWidget* page = m_road->nodePage();
        return page && DocumentPanel->indexOf(page) >= 0 ? page : nullptr;
    };
    services.lookupEdit = m_lookup->edit();
    services.runDialog = [this](QDialog& dialog) { return runModal(*m_session, dialog); };
    services.openUrl = [this](const QString& url) { return openUrl(url); };
    services.message = [this](const QString& text, MsgType type) { message(text, type); };
    m_commands = std::make_unique<MainCommands>(*m_session, this, std::move(services));
    MainCommands* commands = m_commands.get();

    connect(commands, &MainCommands::statusHint, this, [this](const QString& text) { StatusPanels[0]->setText(text); });
    connect(commands, &MainCommands::schedulerIntervalChanged, this,
            [this](int ms) { m_update->scheduleTimer()->setInterval(ms); });
    connect(commands, &MainCommands::copyHtmlShownChanged, this, follows(*m_session, &ViewerState::copyHtmlShown));
    connect(commands, &MainCommands::findBarShownChanged, this, follows(*m_session, &ViewerState::findBarShown));
    connect(commands, &MainCommands::historyMenuRequested, this, [this] {
        // The history menu drops down with its first entry active, so that Down moves on in it.
        QMenu* menu = m_history->historyMenu();
        if (menu->isVisible())
            return;
        const QToolButton* b = m_commandActions.button(CommandId::HistoryButton);
        menu->popup(b->mapToGlobal(QPoint(0, b->height())));
        if (!menu->actions().isEmpty())
            menu->setActiveAction(menu->actions().constFirst());
    });
    connect(commands, &MainCommands::helpWindowRequested, this, [this] {
        if (showHelpWindow)
            showHelpWindow();
    });
    connect(commands, &MainCommands::findAfterSearchTextChanged, this,
            [this](const QString& text) { m_search->setFindAfterSearchText(text); });
    connect(commands, &MainCommands::updaterDownloadStarted, this, [this] { m_update->updaterDownloadStarted(); });

    // The lookup list closes on a click elsewhere.
    MainCommands::DropDownPanel lookup;
    lookup.shown = [this] { return m_lookup->listPanel()->isVisible(); };
    lookup.inside = [this](QObject* o) {
        const auto within = [o](const QWidget* outer) {
            const auto* w = qobject_cast<const QWidget*>(o);
            return outer && w && (w == outer || outer->isAncestorOf(w));
        };
        return within(m_lookup->listPanel()) || within(m_lookup->edit());
    };
    lookup.close = [this] { m_lookup->showLookupPanel(false); };
    commands->addDropDownPanel(lookup);
}

// --- prices and quotes ---

void TMainForm::buildQuotesPart() {
    MainQuotes::Services services;
    services.treePanel = TreePanel;
    services.priceButton = m_commandActions.button(CommandId::InternetPriceButton);
    services.priceCommand = m_commandActions[CommandId::InternetPriceButton];
    services.quoteCommand = m_commandActions[CommandId::QuickQuoteButton];
    services.priceItem = m_commandActions[CommandId::InternetPrice];
    services.quoteItem = m_commandActions[CommandId::QuickQuote];
    services.activeDocumentView = [this] { return m_road->activeDocumentView(); };
    services.helpWindow = [this]() -> QWidget* { return m_side->helpForm(); };
    services.sideWindowActive = [this] { return m_side->favoritesActive() || m_side->helpActive(); };
    services.isLookupWidget = [this](const QWidget* w) {
        return w == static_cast<QWidget*>(m_lookup->edit()) || w == static_cast<QWidget*>(m_lookup->list());
    };
    m_quotes = std::make_unique<MainQuotes>(*m_session, this, std::move(services));
}

void TMainForm::connectQuotes() {
    MainQuotes* quotes = m_quotes.get();

    connect(quotes, &MainQuotes::pricesAvailable, this, follows(*m_session, &ViewerState::hasPrices));
    connect(quotes, &MainQuotes::priceWindowOpenChanged, this, follows(*m_session, &ViewerState::priceWindowOpen));
    connect(quotes, &MainQuotes::helpTopicRequested, this,
            [this](const QString& topic) { m_side->ShowHelpTopic(topic); });
}

} // namespace vx::viewer
