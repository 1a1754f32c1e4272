// The update run from the main window: the driver's and the run's hosts, the status panel above the
// tree, the log window of a run and the scheduler on the window's timer.
#include "MainUpdate.h"
#include "MainUpdateHost.h"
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

#include <memory>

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

} // namespace

MainUpdate::MainUpdate(ViewerSession& session, TreeHandlers handlers, WindowLinks links)
    : m_session(session), m_links(std::move(links)), m_treeView(m_links.treeView) {
    buildPanel(m_links.panelParent);
    m_scheduleTimer = makeTimer("TimerUpdateSchedule", 500);
    m_noticesTimer = makeTimer("UpdateNotices", 3000);
    m_discontinuedTimer = makeTimer("DiscontinuedTimer", 500);
    m_host = std::make_unique<MainUpdateHost>(session, handlers, m_links,
                                              UpdateRunWidgets{m_panel, m_updateStatusLabel, m_fileNumberLabel,
                                                               m_updateProgress, m_scheduleTimer, m_noticesTimer,
                                                               m_discontinuedTimer, &m_logForm, m_treeView});
    connectHost();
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

void MainUpdate::connectHost() {
    MainUpdateHost* host = m_host.get();
    using H = MainUpdateHost;
    connect(host, &H::locationRequested, this, &MainUpdate::locationRequested);
    connect(host, &H::statusTextChanged, this, &MainUpdate::statusTextChanged);
    connect(host, &H::searchHeldChanged, this, &MainUpdate::searchHeldChanged);
    connect(host, &H::busyChanged, this, &MainUpdate::busyChanged);
    connect(host, &H::runShownChanged, this, &MainUpdate::runShownChanged);
    connect(host, &H::updatedItemsToHighlight, this, &MainUpdate::updatedItemsToHighlight);
    connect(host, &H::priceListsChanged, this, &MainUpdate::priceListsChanged);
    connect(host, &H::dataSourcesChanged, this, &MainUpdate::dataSourcesChanged);
    connect(host, &H::sourceReselected, this, &MainUpdate::sourceReselected);
    connect(host, &H::helpWindowToHide, this, &MainUpdate::helpWindowToHide);
    connect(host, &H::runRequested, this, [this] { btnUpdateClick(true); });
    connect(host, &H::logMenuRequested, this, &MainUpdate::mi_UpdateClick);
    connect(host, &H::promptDeclinedDateCleared, this, [this] {
        if (m_scheduler)
            m_scheduler->clearPromptDeclinedDate();
    });
}

void MainUpdate::setDialogs(WindowDialogs& dialogs) {
    m_host->setDialogs(dialogs);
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
            // The close (which starts the updater) follows once the hidden panel is painted away;
            // the busy cursor goes with the call, whether it runs or this part went first.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            std::shared_ptr<void> busy(nullptr, [](void*) { QApplication::restoreOverrideCursor(); });
            panel->hide();
            if (self)
                QTimer::singleShot(0, self.data(), [self, busy]() mutable {
                    busy.reset();
                    emit self->closeRequested();
                });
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
        connect(m_driver.get(), &UpdateDriver::indexerStopRequested, this, &MainUpdate::indexerStopRequested);
        connect(m_driver.get(), &UpdateDriver::indexerStartRequested, this, &MainUpdate::indexerStartRequested);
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
        m_logForm->setLargerFonts(m_session.display().FLargerFonts);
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
