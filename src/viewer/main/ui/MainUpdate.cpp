// The update run from the main window: the driver's and the run's hosts, the status panel above the
// tree, the log window of a run and the scheduler on the window's timer.
#include "MainUpdate.h"
#include "MainForm.h"
#include "MainSources.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/main/ui/MainSettings.h"
#include "viewer/main/ui/MainSide.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/ui/ProgressBarSink.h"
#include "update/UpdateEngine.h"
#include "update/UpdateLogFiles.h"
#include "update/UsageStats.h"
#include "viewer/main/DataSourceList.h"
#include "viewer/pages/ui/THelpForm.h"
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
    UpdateButtonHover(MainUpdate& update, QObject* parent) : QObject(parent), m_update(update) {}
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

} // namespace

// The log window is a child of the main window: only the main window's own parts go off.
class MainWindowBusy final : public MainWindowBusyScope {
public:
    explicit MainWindowBusy(TMainForm& form) : m_form(&form) {
        m_busy.emplace(form.session());
        form.applyCommandStates();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~MainWindowBusy() override {
        m_busy.reset();
        if (m_form)
            m_form->applyCommandStates();
        QApplication::restoreOverrideCursor();
    }

private:
    QPointer<TMainForm> m_form;
    std::optional<ViewerSession::MainWindowBusy> m_busy;
};

// What the driver, the run, the log window and the scheduler ask of the main window.
class MainUpdateHost : public DriverHost, public LogWindowRunHost, public LogFormHost, public SchedulerHost {
public:
    MainUpdateHost(TMainForm& form, MainUpdate& update, TreeHandlers handlers, QPointer<TUpdateLogForm>& logForm,
                   QAction* checkForUpdates)
        : m_form(form), m_update(update), m_handlers(handlers), m_logForm(logForm), m_checkForUpdates(checkForUpdates),
          m_progress(form.UpdateProgress) {}

    ViewerSession& s() { return m_form.session(); }
    const ViewerSession& s() const { return m_form.session(); }

    // DriverHost
    bool networkData() const override { return s().folders().FNetworkData; }
    bool askForLocation() override {
        m_form.settings().miPreferencesClick();
        return true;
    }
    bool indexerRunning() const override { return m_form.search().indexerRunning(); }
    void stopIndexer() override { m_form.search().stopIndexer(); }
    void startIndexer() override { m_form.search().startIndexer(); }
    void setStatusPanelText(const QString& text) override { m_form.StatusPanels[0]->setText(text); }
    void setUpdateItemsEnabled(bool enabled) override {
        m_form.changeState([enabled](ViewerState& st) { st.updateRunning = !enabled; });
    }
    void setSearchEnabled(bool enabled) override {
        // The search page closes for the run.
        if (!enabled && m_form.viewerState().searchPageShown)
            m_form.button(QStringLiteral("Search"))->click();
        m_form.changeState([enabled](ViewerState& st) { st.searchHeldByRun = !enabled; });
    }
    void setUpdateStatusText(const QString& text) override { m_form.UpdateStatusLabel->setText(text); }
    void setFileNumberText(const QString& text) override { m_form.FileNumberLabel->setText(text); }
    void stopScheduler() override { m_form.TimerUpdateSchedule->stop(); }
    void startScheduler() override { m_form.TimerUpdateSchedule->start(); }
    bool confirmStart() override {
        return m_update.confirmManualUpdate ? m_update.confirmManualUpdate() : ConfirmManualUpdate(&m_form);
    }
    void showLogWindow() override {
        if (TUpdateLogForm* log = m_logForm) {
            log->show();
            log->raise();
            log->activateWindow();
        }
    }
    void openLogWindow(TQueltTree& log) override {
        // A saved log's window shows another tree: the run gets a window of its own.
        delete m_logForm;
        auto* w = new TUpdateLogForm(log, &m_update.updateDriver().run(), this, &m_form);
        w->setWindowFlag(Qt::Window);
        m_logForm = w;
        setForm(w);
        w->beginRun();
        w->setRunning(true);
        w->show();
        s().setUpdateRunning(true);
    }
    bool logWindowVisible() const override { return m_logForm && m_logForm->isVisible(); }
    void setLogDoubleClickEnabled(bool enabled) override {
        if (m_logForm)
            m_logForm->setDoubleClickEnabled(enabled);
    }
    void setCancelEnabled(bool enabled) override {
        if (m_logForm) {
            m_logForm->setCancelEnabled(enabled);
            // The end of the run's part that can be cancelled.
            if (!enabled)
                m_logForm->setRunning(false);
        }
    }
    void closeLogWindow() override {
        setForm(nullptr);
        delete m_logForm;
    }
    void setRunShown(bool running) override {
        m_form.UpdatePanel->setVisible(running);
        if (m_checkForUpdates)
            m_checkForUpdates->setText(running ? QStringLiteral("View Update Status...")
                                               : QStringLiteral("Check for Updates"));
        m_form.button(QStringLiteral("Update"))
            ->setToolTip(running ? QStringLiteral("| View Update Status") : QStringLiteral("| Check for Updates"));
    }
    void highlightUpdatedItems() override { m_form.side().HighLightItemsFromLastUpdateClick(); }
    void startNotices(int tag) override {
        m_form.UpdateNotices->setProperty("vxTag", tag);
        m_form.UpdateNotices->start();
    }
    void rebuildLogMenu() override {
        m_update.mi_UpdateClick();
        s().setMenuOpen(false);
    }
    void startDiscontinuedCheck() override { m_form.DiscontinuedTimer->start(); }
    void clearPromptDeclinedDate() override {
        s().resetPromptDeclined();
        if (TUpdateScheduler* scheduler = m_update.updateScheduler())
            scheduler->clearPromptDeclinedDate();
    }
    // The statistics copy to the gateway failed: Ignore stops the warning and the copy for good.
    bool askIgnoreStatsWarning() override {
        return m_form.session().env().messages->Show(TMainForm::kCaption, kStatsShareWarning, MsgType::Warning,
                                                     mbOK | mbIgnore, mbOK) == mbIgnore;
    }
    void showError(const QString& text) override {
        m_form.message(text, text == kRunErrorMessage ? MsgType::Information : MsgType::Error);
    }
    void reloadPriceLists() override { m_form.quotes().LoadPriceLists(); }

    // UpdateRunHost (the log window's calls come from LogWindowRunHost)
    QString selectedSourceRecordId() const override { return m_form.selectedSourceId(); }
    void reloadDataSourceList(const QString& reselectRecordId) override {
        m_form.sources().LoadDataSourceList();
        // Selected again without the change handlers: the shown source stays loaded.
        m_handlers.catalogsEvents = false;
        for (int i = 0; i < s().Catalogs.GetCount(); ++i)
            if (TQueltTreeNode* n = s().Catalogs.GetItem(i); n && n->Record_ID == reselectRecordId) {
                s().Catalogs.SetSelected(n);
                m_form.CatalogsView->setProperty("vxTag", n->GetAbsoluteIndex());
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
    void closeHelpWindow() override {
        if (THelpForm* help = m_form.side().helpForm())
            help->hide();
    }
    std::unique_ptr<MainWindowBusyScope> mainWindowBusy() override { return std::make_unique<MainWindowBusy>(m_form); }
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
            pumpingWait(10000,
                        [this] { return !m_form.sources().dsChange()->isActive() && !s().guards().FPageLoading; });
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
    bool toolbarEnabled() const override { return m_form.mainLayout().toolbarEnabled(); }
    bool askToRun(const QString& text) override {
        return m_update.askScheduledUpdate ? m_update.askScheduledUpdate(text) : AskScheduledUpdate(&m_form, text);
    }
    void runUpdate() override { m_update.btnUpdateClick(true); }

private:
    TMainForm& m_form;
    MainUpdate& m_update;
    TreeHandlers m_handlers;
    QPointer<TUpdateLogForm>& m_logForm;
    QAction* m_checkForUpdates;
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
    m_form.TreeView->UpdateScrollBars();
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
    m_form.TreeView->viewport()->update();
}

MainUpdate::MainUpdate(TMainForm& form, TreeHandlers handlers) : m_form(form) {
    buildPanel();
    m_logsMenu = form.menuItem(QStringLiteral("Last 10 Update Log Files"))->menu();
    m_checkForUpdates = form.menuItem(QStringLiteral("Check for Updates"));
    m_host = std::make_unique<MainUpdateHost>(form, *this, handlers, m_logForm, m_checkForUpdates);
    m_scheduler = new TUpdateScheduler(form.session().updateEngine().context().settings, m_host.get(), &form);
    QObject::connect(m_checkForUpdates, &QAction::triggered, &form, [this] { btnUpdateClick(); });
    QToolButton* update = form.button(QStringLiteral("Update"));
    QObject::connect(update, &QToolButton::clicked, &form, [this] { btnUpdateClick(); });
    update->setToolTip(QStringLiteral("| Check for Updates"));
    update->installEventFilter(new UpdateButtonHover(*this, &form));
    QObject::connect(form.UpdateNotices, &QTimer::timeout, &form, [this] { UpdateNoticesTimer(); });
    QObject::connect(form.DiscontinuedTimer, &QTimer::timeout, &form, [this] { DiscontinuedTimerTimer(); });
    QObject::connect(form.TimerUpdateSchedule, &QTimer::timeout, &form, [this] { TimerUpdateScheduleTimer(); });
}

MainUpdate::~MainUpdate() {
    destroyLogWindow();
}

void MainUpdate::buildPanel() {
    TMainForm& f = m_form;
    // The status panel above the tree, shown during a run; a click on it shows the run.
    f.UpdatePanel = new QFrame(f.TreePanel);
    f.UpdatePanel->setObjectName(QStringLiteral("UpdatePanel"));
    f.UpdatePanel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(f.UpdatePanel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    f.UpdateStatusLabel = new QLabel(f.UpdatePanel);
    f.UpdateStatusLabel->setObjectName(QStringLiteral("UpdateStatusLabel"));
    QFont bold = f.UpdateStatusLabel->font();
    bold.setBold(true);
    f.UpdateStatusLabel->setFont(bold);
    f.FileNumberLabel = new QLabel(f.UpdatePanel);
    f.FileNumberLabel->setObjectName(QStringLiteral("FileNumberLabel"));
    f.UpdateProgress = new QProgressBar(f.UpdatePanel);
    f.UpdateProgress->setObjectName(QStringLiteral("UpdateProgress"));
    f.UpdateProgress->setMaximumHeight(12);
    f.UpdateProgress->setTextVisible(false);
    layout->addWidget(f.UpdateStatusLabel);
    layout->addWidget(f.FileNumberLabel);
    layout->addWidget(f.UpdateProgress);
    auto* click = new PanelClick([this] { btnUpdateClick(); }, f.UpdatePanel);
    for (QWidget* w : {static_cast<QWidget*>(f.UpdatePanel), static_cast<QWidget*>(f.UpdateStatusLabel),
                       static_cast<QWidget*>(f.FileNumberLabel)}) {
        w->setCursor(Qt::PointingHandCursor);
        w->installEventFilter(click);
    }
    if (auto* tree = qobject_cast<QVBoxLayout*>(f.TreePanel->layout()))
        tree->insertWidget(tree->indexOf(f.TreeView), f.UpdatePanel);
    f.UpdatePanel->hide();
}

void MainUpdate::btnUpdateMouseEnter() {
    ViewerSession& s = m_form.session();
    if (s.guards().FUpdateRunning)
        return; // the hint says "View Update Status" while a run shows
    const TDateTime last = s.lastUpdatePerformed();
    m_form.button(QStringLiteral("Update"))
        ->setToolTip(QStringLiteral("Click to run an update.<BR><BR>") +
                     FormatDateText(QStringLiteral("\"Last update ran on \" dddd - mmmm d^, yyyy \"at\" h:nn AM/PM"),
                                    true, last) +
                     QStringLiteral("|") +
                     QStringLiteral(" Click to run an update to check for and download any new or updated files."));
}

namespace {

// The notice panel of the window (made once), its links opening in the browser.
TNoticePanel* runNoticePanel(TMainForm& form, bool& made) {
    auto* panel = form.findChild<TNoticePanel*>(QStringLiteral("MessageWindow"), Qt::FindDirectChildrenOnly);
    made = !panel;
    if (!panel) {
        panel = new TNoticePanel(&form);
        panel->setObjectName(QStringLiteral("MessageWindow"));
        panel->openLink = [&form](const QString& link) { form.openUrl(link); };
    }
    return panel;
}

} // namespace

void MainUpdate::DiscontinuedTimerTimer() {
    ViewerSession& s = m_form.session();
    m_form.DiscontinuedTimer->stop();
    s.setDiscontinued(false);
    try {
        const TInfoFile info(toNativeFolder(s.folders().FDataSourcesDir) + QStringLiteral("Info.Tavro"),
                             s.program().FBuildDate.toDouble());
        if (isDiscontinued(info, Today())) {
            m_form.UpdateNotices->stop();
            s.setDiscontinued(true);
            m_form.DisableInterface();
            // The scheduler stays stopped while the program is discontinued.
            m_form.TimerUpdateSchedule->stop();
            bool made = false;
            TNoticePanel* panel = runNoticePanel(m_form, made);
            panel->ShowDiscontinued(info);
            panel->PlaceIn(m_form.size());
            panel->raise();
            panel->show();
            return;
        }
    } catch (...) {
        logCaught("checking for a discontinued catalogue");
    }
    if (s.guards().FInterfaceDisabled && s.folders().FDataAccessOK)
        m_form.EnableInterface();
    if (!s.guards().FClosing)
        m_form.TimerUpdateSchedule->start();
}

void MainUpdate::UpdateNoticesTimer() {
    QTimer* notices = m_form.UpdateNotices;
    notices->stop();
    int rest = 0;
    const RunNotice notice = noticeForTag(notices->property("vxTag").toInt(), &rest);
    // What is left shows the next time the timer starts.
    notices->setProperty("vxTag", rest);
    if (notice == RunNotice::None)
        return;
    bool made = false;
    TNoticePanel* panel = runNoticePanel(m_form, made);
    if (made) {
        panel->onRunUpdater = [this, panel] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            panel->hide();
            ProcessMessages();
            QApplication::restoreOverrideCursor();
            m_form.close();
        };
    }
    panel->ShowRunNotice(notice);
    panel->PlaceIn(m_form.size());
    panel->show();
    panel->raise();
    if (notice == RunNotice::NewDataSource)
        m_form.session().env().wait(1500);
}

UpdateDriver& MainUpdate::updateDriver() {
    if (!m_driver) {
        ViewerSession& s = m_form.session();
        ViewerUpdateContext context;
        context.engine = s.updateEngine().context();
        // The version the run compares the served programs with is this program's.
        if (context.engine.ownVersion.isEmpty())
            context.engine.ownVersion = s.program().fileVersion;
        context.networkData = s.folders().FNetworkData;
        context.statsUrl =
            QStringLiteral("http://") + s.env().statisticsServerHost + QStringLiteral("/tavro/tavrou.dll");
        context.updaterPublicKeyHex = s.env().signingPublicKey;
        m_driver = std::make_unique<UpdateDriver>(context, m_host.get(), m_host.get());
        if (s.env().waiter)
            m_driver->run().engine().setWaiter(s.env().waiter);
    }
    return *m_driver;
}

void MainUpdate::btnUpdateClick(bool fromScheduler) {
    ViewerSession& s = m_form.session();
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
    QTimer* schedule = m_form.TimerUpdateSchedule;
    if (!s.guards().FClosing && !s.guards().FInterfaceDisabled && !schedule->isActive())
        schedule->start(TUpdateScheduler::kIntervalMs);
}

void MainUpdate::cancelUpdateRun() {
    if (m_driver && m_driver->busy())
        m_driver->run().Cancel();
}

void MainUpdate::TimerUpdateScheduleTimer() {
    ViewerSession& s = m_form.session();
    m_form.TimerUpdateSchedule->setInterval(60000);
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
    m_scheduler->setBuildDate(m_form.session().program().FBuildDate.toDouble());
    m_scheduler->TimerUpdateScheduleTimer();
    // The scheduler's decision runs on this window's timer: take over its next interval.
    const bool again = m_scheduler->timer()->isActive();
    const int interval = m_scheduler->timer()->interval();
    m_scheduler->stop();
    if (again && !m_form.session().guards().FClosing) {
        m_form.TimerUpdateSchedule->setInterval(interval);
        m_form.TimerUpdateSchedule->start();
    }
}

void MainUpdate::mi_UpdateClick() {
    ViewerSession& s = m_form.session();
    s.setMenuOpen(true);
    m_logsMenu->clear();
    if (s.folders().FAppDataDir.isEmpty() || !QFileInfo(toNativePath(s.folders().FAppDataDir)).isDir())
        return;
    for (const UpdateLogMenuItem& item : UpdateLogMenuItems(s.folders().FAppDataDir)) {
        QAction* a = m_logsMenu->addAction(item.caption);
        a->setData(item.tag);
        const QString path = item.path;
        QObject::connect(a, &QAction::triggered, &m_form, [this, path] { OpenUpdateLogFile(path); });
    }
}

TUpdateLogForm* MainUpdate::updateLogForm() const {
    return m_logForm.data();
}

void MainUpdate::OpenUpdateLogFile(const QString& path) {
    if (!m_savedLog)
        m_savedLog = std::make_unique<TQueltTree>();
    if (!m_logForm) {
        m_logForm = new TUpdateLogForm(*m_savedLog, nullptr, nullptr, &m_form);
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
        const UpdaterCheck check = m_form.session().checkUpdater();
        if (check.decision == UpdaterDecision::None)
            return false;
        if (check.decision == UpdaterDecision::Start && startUpdater(check.path))
            return true;
        m_form.message(QStringLiteral("An error occured while starting the Quelt Varnex Updater!"), MsgType::Warning);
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
    m_form.close();
}

} // namespace vx::viewer
