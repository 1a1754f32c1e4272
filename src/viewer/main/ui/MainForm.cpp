#include "MainForm.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"

#include "catalog/stored/StoredFiles.h"
#include "viewer/main/CrashReport.h"
#include "viewer/main/MenuState.h"
#include "viewer/main/SourceSwitch.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainLookup.h"
#include "viewer/main/ui/MainPopouts.h"
#include "viewer/main/ui/MainPrint.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/main/ui/MainSettings.h"
#include "viewer/main/ui/MainSide.h"
#include "viewer/main/ui/MainSources.h"
#include "viewer/main/ui/MainUpdate.h"
#include "viewer/main/ui/ToolbarButton.h"
#include "viewer/main/ui/ViewerFormPage.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "common/ui/ProgressForm.h"
#include "common/ui/scUtilsGui.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/ui/Skin.h"
#include "update/UpdateSettingNames.h"
#include "update/UsageStats.h"
#include "viewer/pages/ui/TFM_Navigation.h"
#include "viewer/pages/ui/TImageForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

const QString TMainForm::kCaption = QStringLiteral("Quelt Varnex");

namespace {

const char* const kButtons[] = {"Data Source", "Update",    "History",   "Print",          "PDF",
                                "Search",      "Zoom",      "Find Text", "Internet Price", "Quick Quote",
                                "Full Screen", "Favorites", "Help"};

} // namespace

TMainForm::TMainForm(ViewerEnvironment environment, QWidget* parent)
    : QMainWindow(parent), m_session(std::make_unique<ViewerSession>(std::move(environment))) {
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(kCaption);
    m_pageHost = std::make_unique<MainPageHost>(*this);
    buildMenus();
    m_history = std::make_unique<MainHistory>(*this);
    buildToolbar();
    m_print = std::make_unique<MainPrint>(*this);
    buildPanels();
    buildTimers();
    m_lookup = std::make_unique<MainLookup>(*this);
    wireTrees();
    buildLayout();
    m_commands = std::make_unique<MainCommands>(*this);
    m_side = std::make_unique<MainSide>(*this);
    m_quotes = std::make_unique<MainQuotes>(*this, *m_session);
    m_update = std::make_unique<MainUpdate>(*this, treeHandlers());
    m_search = std::make_unique<MainSearch>(*this, *m_session);
    // The container's pages; tests may plug in makers of their own.
    m_factory.document = [](PageHost& host, QWidget* parent) -> DocumentPage* {
        return new TViewerFormPage(host, parent);
    };
    m_factory.folder = [this](PageHost& host, TQueltTreeNode* node, QWidget* parent) -> QWidget* {
        auto* page = new TFM_Navigation(&host, node, m_session->source().FSourceDir, parent);
        page->Activate();
        return page;
    };
    m_factory.photo = [this](PageHost& host, const QString& caption, const QByteArray& jpeg,
                             QWidget* parent) -> QWidget* {
        const TQueltTreeNode* node = AsQuelt(m_session->Tree.GetSelected());
        auto* page = new TImageForm(&host, caption, jpeg, node ? node->Filename : QString(), parent);
        page->Activate(node && node != m_session->Tree.Items().GetFirstNode() && node->GetCount() == 0);
        return page;
    };
    FormCreate();
    m_commands->installAppMessage();
}

TMainForm::~TMainForm() {
    m_search->destroySearch();
    m_update->destroyLogWindow();
    // The price and quote windows call back into this window: they go while it is whole.
    m_quotes->destroyQuoteWindows();
    // Pop-outs report their end to this window: they go while it is whole.
    for (TViewerForm* popout : m_popouts->windows()) {
        popout->disconnect(this);
        delete popout;
    }
    // The application's event hook calls into this window and its parts: it goes before they do,
    // or the close the base class makes would reach them gone.
    m_commands.reset();
    // The tree views show the session's trees: they go before the session does.
    delete TreeView;
    delete CatalogsView;
    TreeView = nullptr;
    CatalogsView = nullptr;
}

QAction* TMainForm::addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    m_items.append(a);
    return a;
}

QAction* TMainForm::menuItem(const QString& caption, int nth) const {
    for (QAction* a : m_items)
        if (a->text() == caption && nth-- == 0)
            return a;
    return nullptr;
}

TreeHandlers TMainForm::treeHandlers() {
    return TreeHandlers{m_catalogsEvents, m_treeEvents, m_treeMouse, m_programmatic, m_repeatedChange};
}

QToolButton* TMainForm::button(const QString& caption) const {
    return m_buttons.value(caption);
}

void TMainForm::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = buildFileMenu(bar);
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    addItem(edit, QStringLiteral("&Copy"));
    addItem(edit, QStringLiteral("Copy HTML Text"));
    edit->addSeparator();
    addItem(edit, QStringLiteral("&Find..."), QKeySequence::Find);
    addItem(edit, QStringLiteral("Search..."));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    addItem(view, QStringLiteral("Completely Collapse the Tree"), QKeySequence(Qt::Key_F9));
    addItem(view, QStringLiteral("Completely Expand the Tree"));
    view->addSeparator();
    addItem(view, QStringLiteral("Select Previous Highlighted Item"));
    addItem(view, QStringLiteral("Select Next Highlighted Item"));
    addItem(view, QStringLiteral("Highlight Last Update Items"));
    addItem(view, QStringLiteral("Clear Highlighted Items"));
    view->addSeparator();
    addItem(view, QStringLiteral("Zoom"));
    addItem(view, QStringLiteral("Favorites"));
    addItem(view, QStringLiteral("Full Screen"), QKeySequence(Qt::Key_F11));

    QMenu* links = bar->addMenu(QStringLiteral("&Links"));
    addItem(links, QStringLiteral("Internet Price"));
    addItem(links, QStringLiteral("Quick Quote"));

    QMenu* update = bar->addMenu(QStringLiteral("&Update"));
    addItem(update, QStringLiteral("Check for Updates"));
    m_checkForUpdatesSeparator = update->addSeparator();
    QMenu* logs = update->addMenu(QStringLiteral("Last 10 Update Log Files"));
    m_items.append(logs->menuAction());
    m_settings = std::make_unique<MainSettings>(*this, update);
    connect(update, &QMenu::aboutToShow, this, [this] { m_update->mi_UpdateClick(); });
    connect(update, &QMenu::aboutToHide, this, [this] { m_session->setMenuOpen(false); });

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    m_popouts = std::make_unique<MainPopouts>(*this, *window);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    m_items.append(help->menuAction());
    QMenu* utilities = help->addMenu(QStringLiteral("Utilities"));
    m_items.append(utilities->menuAction());
    connect(addItem(utilities, QStringLiteral("Run Diagnostics Test...")), &QAction::triggered, this,
            [this] { m_settings->openDiagnostics(); });
    help->addSeparator();
    addItem(help, QStringLiteral("&About..."));

    m_mainMenus = {file, edit, view, links, update, window, help};

    buildHiddenShortcuts();
}

QMenu* TMainForm::buildFileMenu(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    FileDataSourceMenu = file->addMenu(QStringLiteral("Data Source"));
    m_items.append(FileDataSourceMenu->menuAction());
    connect(file, &QMenu::aboutToShow, this, [this] {
        m_sources->DataSourcesMenuPopup(FileDataSourceMenu);
        m_session->setMenuOpen(true);
    });
    connect(file, &QMenu::aboutToHide, this, [this] { m_session->setMenuOpen(false); });
    file->addSeparator();
    addItem(file, QStringLiteral("Save &As PDF..."), QKeySequence(QStringLiteral("Ctrl+S")));
    addItem(file, QStringLiteral("Save Image as..."));
    file->addSeparator();
    addItem(file, QStringLiteral("Printer Setup..."));
    addItem(file, QStringLiteral("Print Preview..."));
    addItem(file, QStringLiteral("&Print"), QKeySequence::Print);
    file->addSeparator();
    connect(addItem(file, QStringLiteral("E&xit")), &QAction::triggered, this, &TMainForm::Exit1Click);
    return file;
}

// Hidden items: their shortcuts work while the menus do not show them.
void TMainForm::buildHiddenShortcuts() {
    // Full screen's way back, shown on the menu bar only then.
    QAction* normalView = menuBar()->addAction(QStringLiteral("Return to Normal View"));
    normalView->setVisible(false);
    normalView->setEnabled(false);
    m_items.append(normalView);
    MoveBackwardsThroughViewed =
        new QAction(QStringLiteral("Move Backwards Through Previously Viewed Documents"), this);
    MoveBackwardsThroughViewed->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    MoveForwardsThroughViewed = new QAction(QStringLiteral("Move Forwards Through Previously Viewed Documents"), this);
    MoveForwardsThroughViewed->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    addAction(MoveBackwardsThroughViewed);
    addAction(MoveForwardsThroughViewed);
    auto* lookupKey = new QAction(QStringLiteral("Lookup By Name"), this);
    lookupKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    addAction(lookupKey);
    connect(lookupKey, &QAction::triggered, this, [this] { LookupEdit->setFocus(); });
}

void TMainForm::buildToolbar() {
    ToolBar = addToolBar(QStringLiteral("Toolbar"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    int index = 0;
    for (const char* name : kButtons) {
        const QString caption = QLatin1String(name);
        auto* b = new TToolbarButton(ToolBar);
        b->setObjectName(QStringLiteral("btn") + QString(caption).remove(QLatin1Char(' ')));
        // A blank inside a caption does not break the line.
        b->setText(QString(caption).replace(QLatin1Char(' '), QChar(0x00A0)));
        b->setProperty("vxIndex", index++);
        b->setAutoRaise(true);
        QFont font = b->font();
        font.setPixelSize(10); // "Internet Price" fits the narrowest button
        b->setFont(font);
        QAction* a = ToolBar->addWidget(b);
        m_buttons.insert(caption, b);
        if (caption == QLatin1String("Update"))
            m_updateDivider = ToolBar->insertSeparator(a);
        if (caption == QLatin1String("Zoom"))
            a->setVisible(false); // shown on the photo page only
        b->setProperty("vxAction", QVariant::fromValue(static_cast<QObject*>(a)));
    }
    DataSourcesMenu = new QMenu(this);
    DataSourcesMenu->setObjectName(QStringLiteral("DataSourcesMenu"));
    connect(DataSourcesMenu, &QMenu::aboutToShow, this, [this] { m_sources->DataSourcesMenuPopup(DataSourcesMenu); });
    connect(button(QStringLiteral("Data Source")), &QToolButton::clicked, this, [this] {
        QToolButton* b = button(QStringLiteral("Data Source"));
        DataSourcesMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
    });
    HistoryMenu = new QMenu(this);
    HistoryMenu->setObjectName(QStringLiteral("HistoryMenu"));
    connect(button(QStringLiteral("History")), &QToolButton::clicked, this, [this] {
        QToolButton* b = button(QStringLiteral("History"));
        HistoryMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
    });
    button(QStringLiteral("History"))->setEnabled(false);
}

void TMainForm::buildPanels() {
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    TreePanel = new QWidget(Splitter);
    TreePanel->setObjectName(QStringLiteral("TreePanel"));
    auto* treeLayout = new QVBoxLayout(TreePanel);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    treeLayout->setSpacing(2);
    LookupPanel = new QWidget(TreePanel);
    LookupPanel->setObjectName(QStringLiteral("LookupPanel"));
    auto* lookupLayout = new QVBoxLayout(LookupPanel);
    lookupLayout->setContentsMargins(0, 0, 0, 0);
    LookupEdit = new QLineEdit(LookupPanel);
    LookupEdit->setObjectName(QStringLiteral("LookupEdit"));
    LookupEdit->setPlaceholderText(QStringLiteral("Lookup By Name"));
    LookupEdit->setToolTip(QStringLiteral("Lookup By Name (Ctrl + L to activate)| Locate the product by typing part "
                                          "of its name (Ctrl + L to activate)"));
    lookupLayout->addWidget(LookupEdit);
    treeLayout->addWidget(LookupPanel);
    CatalogsView = new TDCTreeWidget(&m_session->Catalogs, TreePanel);
    CatalogsView->setObjectName(QStringLiteral("Catalogs"));
    CatalogsView->setMaximumHeight(150);
    treeLayout->addWidget(CatalogsView);
    m_sources = std::make_unique<MainSources>(*this, treeHandlers(), TreePanel);
    TreeView = new TDCTreeWidget(&m_session->Tree, TreePanel);
    TreeView->setObjectName(QStringLiteral("Tree"));
    // A node chosen from a folder page stays marked while the page holds the focus.
    m_session->Tree.SetHideSelection(false);
    treeLayout->addWidget(TreeView, 1);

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
    DSChange = timer("DSChange", 50, nullptr);
    connect(DSChange, &QTimer::timeout, this, [this] { m_sources->DSChangeTimer(); });
    TreeNodeChange = timer("TreeNodeChange", 50, &TMainForm::TreeNodeChangeTimer);
    PartialListTimer = timer("PartialListTimer", 1000, nullptr);
    connect(PartialListTimer, &QTimer::timeout, this, [this] { m_sources->PartialListTimerTimer(); });
    CloseTimer = timer("CloseTimer", 2500, &TMainForm::CloseTimerTimer);
    InitiateDiagnostics = timer("InitiateDiagnostics", 2000, nullptr);
    connect(InitiateDiagnostics, &QTimer::timeout, this, [this] { m_settings->InitiateDiagnosticsTimer(); });
    RunDateTimer = timer("RunDateTimer", 60000, &TMainForm::RunDateTimerTimer);
    WhatsNewTimer = timer("WhatsNewTimer", 750, nullptr);
    MouseTimer = timer("MouseTimer", 50, nullptr);
    TimerUpdateSchedule = timer("TimerUpdateSchedule", 500, nullptr);
    // Periodic: the update run's part connects its handler.
    disconnect(TimerUpdateSchedule, &QTimer::timeout, TimerUpdateSchedule, &QTimer::stop);
    UpdateNotices = timer("UpdateNotices", 3000, nullptr);
    DiscontinuedTimer = timer("DiscontinuedTimer", 500, nullptr);
}

void TMainForm::message(const QString& text, MsgType type) {
    if (MessageBoxes* boxes = m_session->env().messages)
        boxes->Show(kCaption, text, type, mbOK, mbOK);
}

void TMainForm::FormCreate() {
    ViewerSession& s = *m_session;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setToolbarEnabled(false);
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
    setToolbarEnabled(true);
    QApplication::restoreOverrideCursor();
    RunDateTimer->start();
}

bool TMainForm::CheckDataAccess() {
    ViewerSession& s = *m_session;
    const bool ok = s.checkDataAccess();
    if (!updateCommandsShown(s.folders().FNetworkData)) {
        showUpdateCommands(false);
        menuItem(QStringLiteral("Check for Updates"))->setEnabled(false);
    }
    if (ok)
        return true;
    DisableInterface();
    message(QStringLiteral("In order to run the Quelt Varnex you must have Read/Write \n"
                           "access to the directory and sub-directories of Varnex.\n\n"
                           "Diagnostics will be ran to detail the configuration of the software."),
            MsgType::Error);
    InitiateDiagnostics->start();
    return false;
}

void TMainForm::setItemsEnabled(const QStringList& captions, bool enabled) {
    for (const QString& caption : captions)
        for (QAction* a : m_items)
            if (a->text() == caption)
                a->setEnabled(enabled);
}

void TMainForm::setButtonsEnabled(const QStringList& captions, bool enabled) {
    for (const QString& caption : captions)
        if (QToolButton* b = button(caption))
            b->setEnabled(enabled);
}

void TMainForm::DisableInterface() {
    TimerUpdateSchedule->stop();
    m_session->disableInterface();
    applyInterfaceState(disabledInterface());
}

void TMainForm::EnableInterface() {
    const ViewerSession& s = *m_session;
    m_session->enableInterface();
    applyInterfaceState(enabledInterface(localDataSources(s.folders().FNetworkData, s.folders().FDataSourcesDir)));
    // Prices come with the price lists.
    const bool prices = s.priceTable()->hasPrices();
    setButtonsEnabled({"Internet Price"}, prices);
    setItemsEnabled({"Internet Price"}, prices);
    FormResize();
}

void TMainForm::applyInterfaceState(const InterfaceState& state) {
    TreePanel->setEnabled(state.treePanelEnabled);
    LookupPanel->setVisible(state.lookupShown);
    if (m_loading)
        m_loading->setVisible(false);
    if (state.updateShown) {
        showUpdateCommands(*state.updateShown);
        m_updateDivider->setEnabled(*state.updateShown);
    }
    for (const CommandSwitch& c : state.switches) {
        setButtonsEnabled(c.buttons, c.enabled);
        setItemsEnabled(c.items, c.enabled);
    }
}

void TMainForm::showUpdateCommands(bool shown) {
    if (auto* a = qvariant_cast<QAction*>(button(QStringLiteral("Update"))->property("vxAction")))
        a->setVisible(shown);
    m_updateDivider->setVisible(shown);
    menuItem(QStringLiteral("Check for Updates"))->setVisible(shown);
    m_checkForUpdatesSeparator->setVisible(shown);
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
        TimerUpdateSchedule->setInterval(500);
        TimerUpdateSchedule->start();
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

void TMainForm::showLoadingPage() {
    if (!m_loading) {
        m_loading = new TProgressForm(DocumentPanel);
        DocumentPanel->addWidget(m_loading);
    }
    QuickBlend(m_loading);
    m_loading->setVisible(true);
}

void TMainForm::QuickBlend(QWidget* page) {
    QWidget* old = DocumentPanel->currentWidget();
    if (!m_session->display().formTransitions || !old || old == page || !DocumentPanel->isVisible()) {
        DocumentPanel->setCurrentWidget(page);
        return;
    }
    const QPixmap picture = old->grab();
    DocumentPanel->setCurrentWidget(page);
    fadeOut(picture);
}

void TMainForm::fadeOut(const QPixmap& picture) {
    auto* cover = new QLabel(DocumentPanel);
    cover->setPixmap(picture);
    cover->setGeometry(DocumentPanel->rect());
    auto* effect = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(effect);
    cover->show();
    cover->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", cover);
    fade->setDuration(150);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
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
    if (aboutOpen)
        return false;
    // The scheduler stops for the close; every later refusal starts it again.
    const bool schedulerWasOn = TimerUpdateSchedule->isActive();
    TimerUpdateSchedule->stop();
    const auto refuse = [&] {
        if (schedulerWasOn)
            TimerUpdateSchedule->start();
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
        StatusPanels[0]->setText(QStringLiteral("Canceling the update and closing the application.  Please Wait..."));
        QCoreApplication::processEvents();
        CloseTimer->start();
        s.setUpdateRunning(false);
        s.beginClose();
        showLoadingPage();
        return false;
    }
    if (s.guards().FSearching) {
        // The search runs further down this very call stack: it cannot end while the close waits
        // here. It is asked to stop, and the window closes once it has ended.
        m_search->closeAfterSearch();
        return refuse();
    }
    s.beginClose();
    showLoadingPage();
    return true;
}

void TMainForm::FormClose() {
    ViewerSession& s = *m_session;
    m_quotes->closeQuoteWindows();
    SourceSwitch(s).keepHighlights();
    m_search->stopIndexer();
    if (m_loading) {
        delete m_loading;
        m_loading = nullptr;
    }
    DocumentPanel->setCurrentWidget(m_blankPage);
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

} // namespace vx::viewer
