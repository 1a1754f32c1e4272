// The update run from the main window: the driver's and the run's hosts, the status panel above the
// tree, the log window of a run and the scheduler on the window's timer.
#include "MainUpdate.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"
#include "viewer/main/ViewerSession.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/ui/ProgressBarSink.h"
#include "update/UpdateEngine.h"
#include "update/UpdateLogFiles.h"
#include "update/UsageStats.h"
#include "viewer/main/DataSourceList.h"
#include "viewer/update/InfoFile.h"
#include "viewer/update/UpdateDriver.h"
#include "viewer/update/UpdateSchedule.h"
#include "viewer/update/ui/NoticePanel.h"
#include "viewer/update/ui/UpdateLogForm.h"
#include "viewer/update/ui/UpdatePrompts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// A click on the status panel or its labels runs the driver (which shows the running update).
class PanelClick : public QObject {
public:
    PanelClick(std::function<void()> onClick, QObject* parent) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onClick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

// Sets the Update button's hint as the pointer enters it.
class UpdateButtonHover : public QObject {
public:
    explicit UpdateButtonHover(MainUpdate& update) : QObject(&update), m_update(update) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter)
            m_update.btnUpdateMouseEnter();
        return QObject::eventFilter(watched, event);
    }

private:
    MainUpdate& m_update;
};

// The same item again: the last one under the same parent, else the root item of that id.
TQueltTreeNode* sameItemAgain(TQueltTree& tree, const QString& id, const QString& parentId) {
    for (int i = tree.GetCount() - 1; i >= 0 && !parentId.isEmpty(); --i) {
        TQueltTreeNode* n = tree.GetItem(i);
        const TQueltTreeNode* parent = n ? AsQuelt(n->Parent()) : nullptr;
        if (n && n->Record_ID == id && parent && parent->Record_ID == parentId)
            return n;
    }
    for (int i = 0; i < tree.GetCount() && parentId.isEmpty(); ++i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && n->Record_ID == id && !n->Parent())
            return n;
    return nullptr;
}

// The main window's caption, over the part's messages.
const QString kUpdateRunCaption = QStringLiteral("Quelt Varnex");

void showRunMessage(ViewerSession& session, const QString& text, MsgType type) {
    if (MessageBoxes* boxes = session.env().messages)
        boxes->Show(kUpdateRunCaption, text, type, mbOK, mbOK);
}

} // namespace

// The log window is a child of the main window: only the main window's own parts go off.
class MainWindowBusy final : public MainWindowBusyScope {
public:
    MainWindowBusy(ViewerSession& session, MainUpdate& update) : m_update(&update) {
        m_busy.emplace(session);
        emit update.busyChanged();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~MainWindowBusy() override {
        m_busy.reset();
        if (m_update)
            emit m_update->busyChanged();
        QApplication::restoreOverrideCursor();
    }

private:
    QPointer<MainUpdate> m_update;
    std::optional<ViewerSession::MainWindowBusy> m_busy;
};

// What the driver, the run, the log window and the scheduler ask of the main window, and what the
// driver's signals do in it.
class MainUpdateHost : public LogWindowRunHost, public LogFormHost, public SchedulerHost {
public:
    MainUpdateHost(MainUpdate& update, TreeHandlers handlers)
        : m_update(update), m_handlers(handlers), m_logForm(update.m_logForm), m_progress(update.m_updateProgress) {}

    ViewerSession& s() { return m_update.m_session; }
    const ViewerSession& s() const { return m_update.m_session; }
    const MainUpdate::WindowLinks& links() const { return m_update.m_links; }

    // The driver's answers and what its signals do (indexerRunning() answers the scheduler too)
    bool networkData() const { return s().folders().FNetworkData; }
    bool askForLocation() {
        emit m_update.locationRequested();
        return true;
    }
    bool indexerRunning() const override { return links().indexerRunning && links().indexerRunning(); }
    void stopIndexer() {
        if (links().stopIndexer)
            links().stopIndexer();
    }
    void startIndexer() {
        if (links().startIndexer)
            links().startIndexer();
    }
    void setStatusPanelText(const QString& text) { emit m_update.statusTextChanged(text); }
    void setUpdateItemsEnabled(bool enabled) { emit m_update.runningChanged(!enabled); }
    void setSearchEnabled(bool enabled) { emit m_update.searchHeldChanged(!enabled); }
    void setUpdateStatusText(const QString& text) override { m_update.m_updateStatusLabel->setText(text); }
    void setFileNumberText(const QString& text) override { m_update.m_fileNumberLabel->setText(text); }
    void stopScheduler() { m_update.m_scheduleTimer->stop(); }
    void startScheduler() { m_update.m_scheduleTimer->start(); }
    bool confirmStart() {
        return m_update.confirmManualUpdate ? m_update.confirmManualUpdate() : ConfirmManualUpdate(links().window);
    }
    void showLogWindow() {
        if (TUpdateLogForm* log = m_logForm) {
            log->show();
            log->raise();
            log->activateWindow();
        }
    }
    void openLogWindow(TQueltTree& log) {
        // A saved log's window shows another tree: the run gets a window of its own.
        delete m_logForm;
        auto* w = new TUpdateLogForm(log, &m_update.updateDriver().run(), this, links().window);
        w->setWindowFlag(Qt::Window);
        m_logForm = w;
        setForm(w);
        w->beginRun();
        w->setRunning(true);
        w->show();
        s().setUpdateRunning(true);
    }
    bool logWindowVisible() const { return m_logForm && m_logForm->isVisible(); }
    void setLogDoubleClickEnabled(bool enabled) {
        if (m_logForm)
            m_logForm->setDoubleClickEnabled(enabled);
    }
    void setCancelEnabled(bool enabled) {
        if (m_logForm) {
            m_logForm->setCancelEnabled(enabled);
            // The end of the run's part that can be cancelled.
            if (!enabled)
                m_logForm->setRunning(false);
        }
    }
    void closeLogWindow() {
        setForm(nullptr);
        delete m_logForm;
    }
    void setRunShown(bool running) {
        m_update.m_panel->setVisible(running);
        if (QAction* check = links().checkForUpdates)
            check->setText(running ? QStringLiteral("View Update Status...") : QStringLiteral("Check for Updates"));
        if (QAction* update = links().updateCommand)
            update->setToolTip(running ? QStringLiteral("| View Update Status")
                                       : QStringLiteral("| Check for Updates"));
        emit m_update.runShownChanged(running);
    }
    void highlightUpdatedItems() { emit m_update.updatedItemsToHighlight(); }
    void startNotices(int tag) {
        m_update.m_noticesTimer->setProperty("vxTag", tag);
        m_update.m_noticesTimer->start();
    }
    void rebuildLogMenu() {
        m_update.mi_UpdateClick();
        s().setMenuOpen(false);
    }
    void startDiscontinuedCheck() { m_update.m_discontinuedTimer->start(); }
    void clearPromptDeclinedDate() {
        s().resetPromptDeclined();
        if (TUpdateScheduler* scheduler = m_update.updateScheduler())
            scheduler->clearPromptDeclinedDate();
    }
    // The statistics copy to the gateway failed: Ignore stops the warning and the copy for good.
    bool askIgnoreStatsWarning() override {
        return s().env().messages->Show(kUpdateRunCaption, kStatsShareWarning, MsgType::Warning, mbOK | mbIgnore,
                                        mbOK) == mbIgnore;
    }
    void showError(const QString& text) {
        showRunMessage(s(), text, text == kRunErrorMessage ? MsgType::Information : MsgType::Error);
    }
    void reloadPriceLists() { emit m_update.priceListsChanged(); }
    DriverQuestions driverQuestions() {
        DriverQuestions q;
        q.networkData = [this] { return networkData(); };
        q.askForLocation = [this] { return askForLocation(); };
        q.indexerRunning = [this] { return indexerRunning(); };
        q.confirmStart = [this] { return confirmStart(); };
        q.logWindowVisible = [this] { return logWindowVisible(); };
        return q;
    }
    // Each signal does one thing, at once: the driver goes on with what it left.
    void connectDriver(UpdateDriver& d) {
        QObject* ctx = &m_update;
        using D = UpdateDriver;
        QObject::connect(&d, &D::indexerStopRequested, ctx, [this] { stopIndexer(); });
        QObject::connect(&d, &D::indexerStartRequested, ctx, [this] { startIndexer(); });
        QObject::connect(&d, &D::statusPanelTextChanged, ctx, [this](const QString& t) { setStatusPanelText(t); });
        QObject::connect(&d, &D::updateItemsEnabledChanged, ctx, [this](bool on) { setUpdateItemsEnabled(on); });
        QObject::connect(&d, &D::searchEnabledChanged, ctx, [this](bool on) { setSearchEnabled(on); });
        QObject::connect(&d, &D::updateStatusTextChanged, ctx, [this](const QString& t) { setUpdateStatusText(t); });
        QObject::connect(&d, &D::fileNumberTextChanged, ctx, [this](const QString& t) { setFileNumberText(t); });
        QObject::connect(&d, &D::schedulerStopRequested, ctx, [this] { stopScheduler(); });
        QObject::connect(&d, &D::schedulerStartRequested, ctx, [this] { startScheduler(); });
        QObject::connect(&d, &D::logWindowShowRequested, ctx, [this] { showLogWindow(); });
        QObject::connect(&d, &D::logWindowOpenRequested, ctx, [this](TQueltTree* log) { openLogWindow(*log); });
        QObject::connect(&d, &D::logDoubleClickEnabledChanged, ctx, [this](bool on) { setLogDoubleClickEnabled(on); });
        QObject::connect(&d, &D::cancelEnabledChanged, ctx, [this](bool on) { setCancelEnabled(on); });
        QObject::connect(&d, &D::logWindowCloseRequested, ctx, [this] { closeLogWindow(); });
        QObject::connect(&d, &D::runShownChanged, ctx, [this](bool running) { setRunShown(running); });
        QObject::connect(&d, &D::updatedItemsReady, ctx, [this] { highlightUpdatedItems(); });
        QObject::connect(&d, &D::noticesStartRequested, ctx, [this](int tag) { startNotices(tag); });
        QObject::connect(&d, &D::logMenuRebuildRequested, ctx, [this] { rebuildLogMenu(); });
        QObject::connect(&d, &D::discontinuedCheckRequested, ctx, [this] { startDiscontinuedCheck(); });
        QObject::connect(&d, &D::promptDeclinedDateCleared, ctx, [this] { clearPromptDeclinedDate(); });
        QObject::connect(&d, &D::errorRaised, ctx, [this](const QString& t) { showError(t); });
        QObject::connect(&d, &D::priceListsReloadRequested, ctx, [this] { reloadPriceLists(); });
    }

    // UpdateRunHost (the log window's calls come from LogWindowRunHost)
    QString selectedSourceRecordId() const override {
        const TQueltTreeNode* n = AsQuelt(s().Catalogs.GetSelected());
        return n ? n->Record_ID : QString();
    }
    void reloadDataSourceList(const QString& reselectRecordId) override {
        emit m_update.dataSourcesChanged();
        // Selected again without the change handlers: the shown source stays loaded.
        m_handlers.catalogsEvents = false;
        for (int i = 0; i < s().Catalogs.GetCount(); ++i)
            if (TQueltTreeNode* n = s().Catalogs.GetItem(i); n && n->Record_ID == reselectRecordId) {
                s().Catalogs.SetSelected(n);
                emit m_update.sourceReselected(n->GetAbsoluteIndex());
                break;
            }
        m_handlers.catalogsEvents = true;
    }
    bool selectedItemNeedsReopen(const QString& sourceFolder) const override {
        const TQueltTreeNode* n = AsQuelt(s().Tree.GetSelected());
        if (!n || n->GetCount() > 0 || n == s().Tree.Items().GetFirstNode())
            return true;
        const auto package = checkedJoin(sourceFolder, n->Filename);
        return !package || !QFileInfo::exists(*package);
    }
    void reloadCatalogue(const QString& manifestPath, bool reopen) override;
    void closeHelpWindow() override { emit m_update.helpWindowToHide(); }
    std::unique_ptr<MainWindowBusyScope> mainWindowBusy() override {
        return std::make_unique<MainWindowBusy>(s(), m_update);
    }
    ProgressSink* mainProgress() override { return &m_progress; }

    // LogFormHost
    QString currentSourceFolder() const override { return s().source().FSourceName; }
    bool selectSourceByFolder(const QString& folder) override {
        for (int i = 0; i < s().Catalogs.GetCount(); ++i) {
            TQueltTreeNode* n = s().Catalogs.GetItem(i);
            if (!n || n->GetCount() > 0 || n->Filename.compare(folder + QLatin1Char('\\'), Qt::CaseInsensitive) != 0)
                continue;
            s().Catalogs.SetSelected(n);
            // The switch runs on its timer; the item is selected once the catalogue is loaded.
            pumpingWait(10000, [this] {
                return !(links().sourceSwitchPending && links().sourceSwitchPending()) && !s().guards().FPageLoading;
            });
            return true;
        }
        return false;
    }
    void selectCatalogueItem(const QString& filename) override {
        for (int i = 0; i < s().Tree.GetCount(); ++i)
            if (TQueltTreeNode* n = s().Tree.GetItem(i); n && n->Filename == filename) {
                s().Tree.SetSelected(n);
                return;
            }
    }
    void waitMs(int ms) override { s().env().wait(ms); }

    // SchedulerHost
    bool menuOpen() const override { return s().guards().FMenuOpen; }
    bool updatesEnabled() const override { return !s().folders().FNetworkData; }
    bool toolbarEnabled() const override { return !links().toolbarEnabled || links().toolbarEnabled(); }
    bool askToRun(const QString& text) override {
        return m_update.askScheduledUpdate ? m_update.askScheduledUpdate(text)
                                           : AskScheduledUpdate(links().window, text);
    }
    void runUpdate() override { m_update.btnUpdateClick(true); }

private:
    MainUpdate& m_update;
    TreeHandlers m_handlers;
    QPointer<TUpdateLogForm>& m_logForm;
    ProgressBarSink m_progress;
};

void MainUpdateHost::reloadCatalogue(const QString& manifestPath, bool reopen) {
    ViewerSession& ss = s();
    TQueltTree loaded;
    if (!loaded.LoadFromFile(manifestPath).ok())
        return;
    const TQueltTreeNode* old = AsQuelt(ss.Tree.GetSelected());
    const QString id = old ? old->Record_ID : QString();
    const qint32 version = old ? old->Version : 0;
    const TQueltTreeNode* oldParent = old ? AsQuelt(old->Parent()) : nullptr;
    const QString parentId = oldParent ? oldParent->Record_ID : QString();
    const bool wasFirst = !old || old == ss.Tree.Items().GetFirstNode();

    m_handlers.treeEvents = false;
    m_handlers.treeMouse = false;
    ss.Tree.Items().Clear();
    ss.Tree.LoadFromFile(manifestPath);
    vx::bestEffort(lcViewer(), "pruning the reloaded catalogue", [&] {
        {
            TTreeUpdate update(ss.Tree.Items());
            CataloguePruneOptions o;
            o.sourceDir = ss.source().FSourceDir;
            o.deletePackages = false; // the run removed the packages of unsubscribed items itself
            o.doHighlight = false;    // the driver highlights the run's items next
            pruneCatalogue(ss.Tree, o);
        }
        ss.Tree.FullCollapse();
    });
    TQueltTreeNode* again = id.isEmpty() ? nullptr : sameItemAgain(ss.Tree, id, parentId);
    if (!again)
        again = AsQuelt(ss.Tree.Items().GetFirstNode());
    if (TDCTreeWidget* view = m_update.m_treeView)
        view->UpdateScrollBars();
    const bool open = again && (wasFirst || again == ss.Tree.Items().GetFirstNode() || again->Version > version ||
                                reopen || again->Record_ID != id);
    if (!open) {
        m_handlers.programmatic = true;
        ss.Tree.SetSelected(again);
        m_handlers.programmatic = false;
    }
    m_handlers.treeEvents = true;
    m_handlers.treeMouse = true;
    if (open) {
        // The change handler opens the page again.
        ss.Tree.SetSelected(nullptr);
        ss.Tree.SetSelected(again);
    }
    if (TDCTreeWidget* view = m_update.m_treeView)
        view->viewport()->update();
}

MainUpdate::MainUpdate(ViewerSession& session, TreeHandlers handlers, WindowLinks links)
    : m_session(session), m_links(std::move(links)), m_treeView(m_links.treeView) {
    buildPanel(m_links.panelParent);
    m_scheduleTimer = makeTimer("TimerUpdateSchedule", 500);
    m_noticesTimer = makeTimer("UpdateNotices", 3000);
    m_discontinuedTimer = makeTimer("DiscontinuedTimer", 500);
    m_host = std::make_unique<MainUpdateHost>(*this, handlers);
    m_scheduler = new TUpdateScheduler(session.updateEngine().context().settings, m_host.get(), this);
    if (m_links.checkForUpdates)
        connect(m_links.checkForUpdates, &QAction::triggered, this, [this] { btnUpdateClick(); });
    if (QAction* update = m_links.updateCommand) {
        connect(update, &QAction::triggered, this, [this] { btnUpdateClick(); });
        update->setToolTip(QStringLiteral("| Check for Updates"));
    }
    if (QWidget* button = m_links.updateButton)
        button->installEventFilter(new UpdateButtonHover(*this));
    connect(m_noticesTimer, &QTimer::timeout, this, &MainUpdate::UpdateNoticesTimer);
    connect(m_discontinuedTimer, &QTimer::timeout, this, &MainUpdate::DiscontinuedTimerTimer);
    connect(m_scheduleTimer, &QTimer::timeout, this, &MainUpdate::TimerUpdateScheduleTimer);
}

MainUpdate::~MainUpdate() {
    destroyLogWindow();
}

// The window's timers of the run, all off at creation.
QTimer* MainUpdate::makeTimer(const char* name, int ms) {
    auto* t = new QTimer(this);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    return t;
}

void MainUpdate::buildPanel(QWidget* parent) {
    // The status panel above the tree, shown during a run; a click on it shows the run.
    m_panel = new QFrame(parent);
    m_panel->setObjectName(QStringLiteral("UpdatePanel"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    m_updateStatusLabel = new QLabel(m_panel);
    m_updateStatusLabel->setObjectName(QStringLiteral("UpdateStatusLabel"));
    QFont bold = m_updateStatusLabel->font();
    bold.setBold(true);
    m_updateStatusLabel->setFont(bold);
    m_fileNumberLabel = new QLabel(m_panel);
    m_fileNumberLabel->setObjectName(QStringLiteral("FileNumberLabel"));
    m_updateProgress = new QProgressBar(m_panel);
    m_updateProgress->setObjectName(QStringLiteral("UpdateProgress"));
    m_updateProgress->setMaximumHeight(12);
    m_updateProgress->setTextVisible(false);
    layout->addWidget(m_updateStatusLabel);
    layout->addWidget(m_fileNumberLabel);
    layout->addWidget(m_updateProgress);
    // The filter goes with the part: a click after it has gone reaches nothing.
    auto* click = new PanelClick([this] { btnUpdateClick(); }, this);
    for (QWidget* w : {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_updateStatusLabel),
                       static_cast<QWidget*>(m_fileNumberLabel)}) {
        w->setCursor(Qt::PointingHandCursor);
        w->installEventFilter(click);
    }
    m_panel->hide();
}

void MainUpdate::btnUpdateMouseEnter() {
    ViewerSession& s = m_session;
    if (s.guards().FUpdateRunning || !m_links.updateCommand)
        return; // the hint says "View Update Status" while a run shows
    const TDateTime last = s.lastUpdatePerformed();
    m_links.updateCommand->setToolTip(
        QStringLiteral("Click to run an update.<BR><BR>") +
        FormatDateText(QStringLiteral("\"Last update ran on \" dddd - mmmm d^, yyyy \"at\" h:nn AM/PM"), true, last) +
        QStringLiteral("|") +
        QStringLiteral(" Click to run an update to check for and download any new or updated files."));
}

// Its links open in the browser.
TNoticePanel* MainUpdate::noticePanel(bool& made) {
    made = !m_noticePanel;
    if (!m_noticePanel) {
        m_noticePanel = new TNoticePanel(m_links.window);
        m_noticePanel->setObjectName(QStringLiteral("MessageWindow"));
        m_noticePanel->openLink = [self = QPointer<MainUpdate>(this)](const QString& link) {
            if (self)
                emit self->linkClicked(link);
        };
    }
    return m_noticePanel;
}

void MainUpdate::DiscontinuedTimerTimer() {
    ViewerSession& s = m_session;
    m_discontinuedTimer->stop();
    s.setDiscontinued(false);
    try {
        const TInfoFile info(toNativeFolder(s.folders().FDataSourcesDir) + QStringLiteral("Info.Tavro"),
                             s.program().FBuildDate.toDouble());
        if (isDiscontinued(info, Today())) {
            m_noticesTimer->stop();
            s.setDiscontinued(true);
            emit discontinuedFound();
            // The scheduler stays stopped while the program is discontinued.
            m_scheduleTimer->stop();
            bool made = false;
            TNoticePanel* panel = noticePanel(made);
            panel->ShowDiscontinued(info);
            panel->PlaceIn(m_links.window->size());
            panel->raise();
            panel->show();
            return;
        }
    } catch (...) {
        logCaught("checking for a discontinued catalogue");
    }
    if (s.guards().FInterfaceDisabled && s.folders().FDataAccessOK)
        emit interfaceCanReturn();
    if (!s.guards().FClosing)
        m_scheduleTimer->start();
}

void MainUpdate::UpdateNoticesTimer() {
    QTimer* notices = m_noticesTimer;
    notices->stop();
    int rest = 0;
    const RunNotice notice = noticeForTag(notices->property("vxTag").toInt(), &rest);
    // What is left shows the next time the timer starts.
    notices->setProperty("vxTag", rest);
    if (notice == RunNotice::None)
        return;
    bool made = false;
    TNoticePanel* panel = noticePanel(made);
    if (made) {
        panel->onRunUpdater = [self = QPointer<MainUpdate>(this), panel] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            panel->hide();
            ProcessMessages();
            QApplication::restoreOverrideCursor();
            if (self)
                emit self->closeRequested();
        };
    }
    panel->ShowRunNotice(notice);
    panel->PlaceIn(m_links.window->size());
    panel->show();
    panel->raise();
    if (notice == RunNotice::NewDataSource)
        m_session.env().wait(1500);
}

UpdateDriver& MainUpdate::updateDriver() {
    if (!m_driver) {
        ViewerSession& s = m_session;
        ViewerUpdateContext context;
        context.engine = s.updateEngine().context();
        // The version the run compares the served programs with is this program's.
        if (context.engine.ownVersion.isEmpty())
            context.engine.ownVersion = s.program().fileVersion;
        context.networkData = s.folders().FNetworkData;
        context.statsUrl =
            QStringLiteral("http://") + s.env().statisticsServerHost + QStringLiteral("/tavro/tavrou.dll");
        context.updaterPublicKeyHex = s.env().signingPublicKey;
        m_driver = std::make_unique<UpdateDriver>(context, m_host->driverQuestions(), m_host.get());
        m_host->connectDriver(*m_driver);
        if (s.env().waiter)
            m_driver->run().engine().setWaiter(s.env().waiter);
    }
    return *m_driver;
}

void MainUpdate::btnUpdateClick(bool fromScheduler) {
    ViewerSession& s = m_session;
    updateDriver();
    if (m_driver->busy()) {
        m_host->showLogWindow();
        return;
    }
    s.beginUpdateRun();
    vx::bestEffort(lcViewer(), "the update run", [&] { m_driver->btnUpdateClick(fromScheduler); });
    s.endUpdateRun();
    s.setUpdateRunning(false);
    if (m_logForm)
        m_logForm->setRunning(false);
    m_host->setRunShown(false);
    // The scheduler keeps its day's check after a manual run too; a closing window needs none.
    QTimer* schedule = m_scheduleTimer;
    if (!s.guards().FClosing && !s.guards().FInterfaceDisabled && !schedule->isActive())
        schedule->start(TUpdateScheduler::kIntervalMs);
}

void MainUpdate::cancelUpdateRun() {
    if (m_driver && m_driver->busy())
        m_driver->run().Cancel();
}

void MainUpdate::TimerUpdateScheduleTimer() {
    ViewerSession& s = m_session;
    m_scheduleTimer->setInterval(60000);
    if (s.guards().FMenuOpen)
        return;
    if (s.env().schedulerTick)
        s.env().schedulerTick();
    else
        runScheduleCheck();
}

void MainUpdate::runScheduleCheck() {
    if (!m_scheduler)
        return;
    m_scheduler->setBuildDate(m_session.program().FBuildDate.toDouble());
    m_scheduler->TimerUpdateScheduleTimer();
    // The scheduler's decision runs on this window's timer: take over its next interval.
    const bool again = m_scheduler->timer()->isActive();
    const int interval = m_scheduler->timer()->interval();
    m_scheduler->stop();
    if (again && !m_session.guards().FClosing) {
        m_scheduleTimer->setInterval(interval);
        m_scheduleTimer->start();
    }
}

void MainUpdate::mi_UpdateClick() {
    ViewerSession& s = m_session;
    s.setMenuOpen(true);
    QMenu* logs = m_links.logsMenu;
    logs->clear();
    if (s.folders().FAppDataDir.isEmpty() || !QFileInfo(toNativePath(s.folders().FAppDataDir)).isDir())
        return;
    for (const UpdateLogMenuItem& item : UpdateLogMenuItems(s.folders().FAppDataDir)) {
        QAction* a = logs->addAction(item.caption);
        a->setData(item.tag);
        const QString path = item.path;
        connect(a, &QAction::triggered, this, [this, path] { OpenUpdateLogFile(path); });
    }
}

TUpdateLogForm* MainUpdate::updateLogForm() const {
    return m_logForm.data();
}

void MainUpdate::OpenUpdateLogFile(const QString& path) {
    if (!m_savedLog)
        m_savedLog = std::make_unique<TQueltTree>();
    if (!m_logForm) {
        m_logForm = new TUpdateLogForm(*m_savedLog, nullptr, nullptr, m_links.window);
        m_logForm->setWindowFlag(Qt::Window);
        m_logForm->setAttribute(Qt::WA_DeleteOnClose);
    }
    // A log that does not load shows nothing; the window says so itself during a run.
    m_logForm->OpenUpdateLogFile(path);
}

void MainUpdate::destroyLogWindow() {
    delete m_logForm;
}

bool MainUpdate::StartUpdateOnClose() {
    try {
        const UpdaterCheck check = m_session.checkUpdater();
        if (check.decision == UpdaterDecision::None)
            return false;
        if (check.decision == UpdaterDecision::Start && startUpdater(check.path))
            return true;
        showRunMessage(m_session, QStringLiteral("An error occured while starting the Quelt Varnex Updater!"),
                       MsgType::Warning);
    } catch (...) {
        logCaught("starting the updater");
    }
    return false;
}

void MainUpdate::startUpdaterAtClose() {
    if (!m_updaterStarted)
        m_updaterStarted = StartUpdateOnClose();
}

void MainUpdate::updaterDownloadStarted() {
    // The updater just placed and started replaces this program: the close must not start it again.
    m_updaterStarted = true;
    emit closeRequested();
}

} // namespace vx::viewer
