// The update run from the main window: the driver's and the run's hosts, the status panel above the
// tree, the log window of a run and the scheduler on the window's timer.
#include "MainForm.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"
#include "viewer/main/MenuState.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/ui/ProgressBarSink.h"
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
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// A click on the status panel or its labels runs the driver (which shows the running update).
class PanelClick : public QObject {
public:
    // The filter is parented to the given object, so it is destroyed with that object and can be
    // shared by several watched widgets.
    PanelClick(std::function<void()> onClick, QObject* parent) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the release triggers the click and is consumed. The press still reaches the watched
        // widget.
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
    explicit UpdateButtonHover(TMainForm* form) : QObject(form), m_form(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The hint is set on Enter, but the event is not consumed, so the button's own hover
        // handling still runs.
        if (event->type() == QEvent::Enter)
            m_form->btnUpdateMouseEnter();
        return QObject::eventFilter(watched, event);
    }

private:
    TMainForm* m_form;
};

// The same item again: the last one under the same parent, else the root item of that id.
TQueltTreeNode* sameItemAgain(TQueltTree& tree, const QString& id, const QString& parentId) {
    // The loop conditions mean only one of the two searches runs. With a parent id, the scan goes
    // backward by id and parent id, so the last match wins. For example, if id "A" under parent
    // "P" sits at indexes 3 and 9, index 9 is returned. Without a parent id, the forward scan
    // takes the first root item with that id.
    for (int i = tree.GetCount() - 1; i >= 0 && !parentId.isEmpty(); --i) {
        TQueltTreeNode* n = tree.GetItem(i);
        const TQueltTreeNode* parent = n ? AsQuelt(n->Parent()) : nullptr;
        if (n && n->Record_ID == id && parent && parent->Record_ID == parentId)
            return n;
    }
    for (int i = 0; i < tree.GetCount() && parentId.isEmpty(); ++i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && n->Record_ID == id && !n->Parent())
            return n;
    // Also reached when a parent id was given but no child under it matched; there is no fallback
    // to a root item.
    return nullptr;
}

} // namespace

// What the driver, the run, the log window and the scheduler ask of the main window.
class MainUpdateHost : public DriverHost, public LogWindowRunHost, public LogFormHost, public SchedulerHost {
public:
    // The progress sink wraps the form's UpdateProgress bar, so that bar must exist before this
    // host is built. buildUpdateCommands creates the bar first.
    explicit MainUpdateHost(TMainForm& form) : m_form(form), m_progress(form.UpdateProgress) {}

    ViewerSession& s() { return *m_form.m_session; }
    const ViewerSession& s() const { return *m_form.m_session; }

    // DriverHost
    bool networkData() const override { return s().folders().FNetworkData; }
    bool askForLocation() override {
        // Reports true whatever the user does in the preferences window.
        m_form.miPreferencesClick();
        return true;
    }
    bool indexerRunning() const override { return m_form.indexerRunning(); }
    void stopIndexer() override { m_form.stopIndexer(); }
    void startIndexer() override { m_form.startIndexer(); }
    void setStatusPanelText(const QString& text) override { m_form.StatusPanels[0]->setText(text); }
    void setUpdateItemsEnabled(bool enabled) override {
        m_form.setItemsEnabled(updateRunItems(), enabled);
        m_form.PartialListButton->setEnabled(enabled);
    }
    void setSearchEnabled(bool enabled) override {
        QToolButton* search = m_form.button(QStringLiteral("Search"));
        // A checked search button is unchecked by clicking it, so its toggle handling runs before
        // the button is disabled.
        if (!enabled && search->isCheckable() && search->isChecked())
            search->click();
        // Whether the button is enabled also depends on the interface-disabled guard, through
        // searchButtonEnabled.
        search->setEnabled(searchButtonEnabled(enabled, s().guards().FInterfaceDisabled));
        m_form.setItemsEnabled({QStringLiteral("Search...")}, enabled);
    }
    void setUpdateStatusText(const QString& text) override { m_form.UpdateStatusLabel->setText(text); }
    void setFileNumberText(const QString& text) override { m_form.FileNumberLabel->setText(text); }
    void stopScheduler() override { m_form.TimerUpdateSchedule->stop(); }
    void startScheduler() override { m_form.TimerUpdateSchedule->start(); }
    bool confirmStart() override {
        // When confirmManualUpdate is set, it replaces the confirmation dialog.
        return m_form.confirmManualUpdate ? m_form.confirmManualUpdate() : ConfirmManualUpdate(&m_form);
    }
    void showLogWindow() override {
        // Does nothing when no log window exists.
        if (TUpdateLogForm* log = m_form.m_logForm) {
            log->show();
            log->raise();
            log->activateWindow();
        }
    }
    void openLogWindow(TQueltTree& log) override {
        // A saved log's window shows another tree: the run gets a window of its own.
        delete m_form.m_logForm;
        // The new window is bound to the driver's run and to this host. setForm points the host at
        // it before the run begins, and the session is marked running only after the window is
        // shown.
        auto* w = new TUpdateLogForm(log, &m_form.m_updateDriver->run(), this, &m_form);
        w->setWindowFlag(Qt::Window);
        m_form.m_logForm = w;
        setForm(w);
        w->beginRun();
        w->setRunning(true);
        w->show();
        s().setUpdateRunning(true);
    }
    // False when there is no log window.
    bool logWindowVisible() const override { return m_form.m_logForm && m_form.m_logForm->isVisible(); }
    void setLogDoubleClickEnabled(bool enabled) override {
        if (m_form.m_logForm)
            m_form.m_logForm->setDoubleClickEnabled(enabled);
    }
    void setCancelEnabled(bool enabled) override {
        if (m_form.m_logForm) {
            // When cancelling turns off, the window is also marked as no longer running.
            m_form.m_logForm->setCancelEnabled(enabled);
            // The end of the run's part that can be cancelled.
            if (!enabled)
                m_form.m_logForm->setRunning(false);
        }
    }
    void closeLogWindow() override {
        // The host is detached from the window before the window is deleted.
        setForm(nullptr);
        delete m_form.m_logForm;
    }
    void setRunShown(bool running) override {
        // The panel above the tree, the menu item text and the Update button hint are switched
        // together. The hint is also rewritten on hover, but only while no run is shown.
        m_form.UpdatePanel->setVisible(running);
        if (m_form.m_checkForUpdates)
            m_form.m_checkForUpdates->setText(running ? QStringLiteral("View Update Status...")
                                                      : QStringLiteral("Check for Updates"));
        m_form.button(QStringLiteral("Update"))
            ->setToolTip(running ? QStringLiteral("| View Update Status") : QStringLiteral("| Check for Updates"));
    }
    void highlightUpdatedItems() override { m_form.HighLightItemsFromLastUpdateClick(); }
    void startNotices(int tag) override {
        // The tag is kept as a property on the notices timer; UpdateNoticesTimer reads it when the
        // timer fires.
        m_form.UpdateNotices->setProperty("vxTag", tag);
        m_form.UpdateNotices->start();
    }
    void rebuildLogMenu() override {
        m_form.mi_UpdateClick();
        // The menu-open guard is cleared after the log menu is rebuilt.
        s().setMenuOpen(false);
    }
    void startDiscontinuedCheck() override { m_form.DiscontinuedTimer->start(); }
    void clearPromptDeclinedDate() override {
        // The declined date is reset both in the session and in the scheduler, when one exists.
        s().resetPromptDeclined();
        if (m_form.m_scheduler)
            m_form.m_scheduler->clearPromptDeclinedDate();
    }
    // The statistics copy to the gateway failed: Ignore stops the warning and the copy for good.
    bool askIgnoreStatsWarning() override {
        // True only when the user picks Ignore. OK is the default button.
        return m_form.session().env().messages->Show(TMainForm::kCaption, kStatsShareWarning, MsgType::Warning,
                                                     mbOK | mbIgnore, mbOK) == mbIgnore;
    }
    void showError(const QString& text) override {
        // The run's own error message is shown as information; any other text is shown as an
        // error.
        m_form.message(text, text == kRunErrorMessage ? MsgType::Information : MsgType::Error);
    }
    void reloadPriceLists() override { m_form.LoadPriceLists(); }

    // UpdateRunHost (the log window's calls come from LogWindowRunHost)
    QString selectedSourceRecordId() const override { return m_form.selectedSourceId(); }
    void reloadDataSourceList(const QString& reselectRecordId) override {
        // Reloading the list loses the selection. The item with the given record id is then found
        // and selected, and its absolute index is stored as CatalogsView's tag. When no item has
        // that id, nothing is selected here.
        m_form.LoadDataSourceList();
        // Selected again without the change handlers: the shown source stays loaded.
        m_form.m_catalogsEvents = false;
        for (int i = 0; i < s().Catalogs.GetCount(); ++i)
            if (TQueltTreeNode* n = s().Catalogs.GetItem(i); n && n->Record_ID == reselectRecordId) {
                s().Catalogs.SetSelected(n);
                m_form.CatalogsView->setProperty("vxTag", n->GetAbsoluteIndex());
                break;
            }
        // Events are turned back on whether or not an item matched.
        m_form.m_catalogsEvents = true;
    }
    bool selectedItemNeedsReopen(const QString& sourceFolder) const override {
        const TQueltTreeNode* n = AsQuelt(s().Tree.GetSelected());
        // The item needs reopening when nothing is selected, when the selection has children, or
        // when it is the first node. Otherwise it needs reopening only when its package path
        // cannot be joined to the source folder or the file is missing.
        if (!n || n->GetCount() > 0 || n == s().Tree.Items().GetFirstNode())
            return true;
        const auto package = checkedJoin(sourceFolder, n->Filename);
        return !package || !QFileInfo::exists(*package);
    }
    void reloadCatalogue(const QString& manifestPath, bool reopen) override;
    void closeHelpWindow() override {
        if (m_form.m_help)
            m_form.m_help->hide();
    }
    void setMainWindowBusy(bool busy) override {
        // The log window is a child of the main window: only the main window's own parts go off.
        m_form.TreePanel->setEnabled(treePanelEnabled(busy, s().guards().FInterfaceDisabled));
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    ProgressSink* mainProgress() override { return &m_progress; }

    // LogFormHost
    QString currentSourceFolder() const override { return s().source().FSourceName; }
    bool selectSourceByFolder(const QString& folder) override {
        for (int i = 0; i < s().Catalogs.GetCount(); ++i) {
            TQueltTreeNode* n = s().Catalogs.GetItem(i);
            // Only items without children can match. Their Filename must equal the folder plus a
            // backslash, ignoring case; for example, folder "Books" matches "books\".
            if (!n || n->GetCount() > 0 || n->Filename.compare(folder + QLatin1Char('\\'), Qt::CaseInsensitive) != 0)
                continue;
            s().Catalogs.SetSelected(n);
            // The switch runs on its timer; the item is selected once the catalogue is loaded.
            QElapsedTimer t;
            t.start();
            // Events are pumped in 20 ms slices for at most 10000 ms, while the DSChange timer is
            // active or a page is loading. The method returns true even if that time runs out.
            while ((m_form.DSChange->isActive() || s().guards().FPageLoading) && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return true;
        }
        // Returned when no leaf item matches the folder.
        return false;
    }
    void selectCatalogueItem(const QString& filename) override {
        // The comparison is exact and case-sensitive, and the first match is selected. When no
        // item matches, the selection is left as it is.
        for (int i = 0; i < s().Tree.GetCount(); ++i)
            if (TQueltTreeNode* n = s().Tree.GetItem(i); n && n->Filename == filename) {
                s().Tree.SetSelected(n);
                return;
            }
    }
    void waitMs(int ms) override { s().env().wait(ms); }

    // SchedulerHost
    bool menuOpen() const override { return s().guards().FMenuOpen; }
    // Scheduled updates are off when the data is on the network.
    bool updatesEnabled() const override { return !s().folders().FNetworkData; }
    bool toolbarEnabled() const override { return m_form.toolbarEnabled(); }
    bool askToRun(const QString& text) override {
        // When askScheduledUpdate is set, it replaces the scheduled-update prompt.
        return m_form.askScheduledUpdate ? m_form.askScheduledUpdate(text) : AskScheduledUpdate(&m_form, text);
    }
    // Runs the update as if started by the scheduler.
    void runUpdate() override { m_form.btnUpdateClick(true); }

private:
    TMainForm& m_form;
    ProgressBarSink m_progress;
};

void MainUpdateHost::reloadCatalogue(const QString& manifestPath, bool reopen) {
    ViewerSession& ss = s();
    TQueltTree loaded;
    // The manifest is first loaded into a scratch tree only to test that it loads. On failure the
    // shown tree is left untouched.
    if (!loaded.LoadFromFile(manifestPath).ok())
        return;
    // The old selection's id, version and parent id are copied before Clear destroys the nodes.
    // wasFirst is also true when nothing was selected.
    const TQueltTreeNode* old = AsQuelt(ss.Tree.GetSelected());
    const QString id = old ? old->Record_ID : QString();
    const qint32 version = old ? old->Version : 0;
    const TQueltTreeNode* oldParent = old ? AsQuelt(old->Parent()) : nullptr;
    const QString parentId = oldParent ? oldParent->Record_ID : QString();
    const bool wasFirst = !old || old == ss.Tree.Items().GetFirstNode();

    // Both gates go off, so clearing, loading, pruning and collapsing fire no change or mouse
    // handling.
    m_form.m_treeEvents = false;
    m_form.m_treeMouse = false;
    ss.Tree.Items().Clear();
    ss.Tree.LoadFromFile(manifestPath);
    vx::attempt(lcViewer(), "pruning the reloaded catalogue", [&] {
        {
            // The inner scope ends the TTreeUpdate before FullCollapse runs. A failure in pruning
            // or collapsing is logged by attempt, and the reload goes on.
            TTreeUpdate update(ss.Tree.Items());
            CataloguePruneOptions o;
            o.sourceDir = ss.source().FSourceDir;
            o.deletePackages = false; // the run removed the packages of unsubscribed items itself
            o.doHighlight = false;    // the driver highlights the run's items next
            pruneCatalogue(ss.Tree, o);
        }
        ss.Tree.FullCollapse();
    });
    // When the old item is not found, or nothing was selected, the first node is used.
    TQueltTreeNode* again = id.isEmpty() ? nullptr : sameItemAgain(ss.Tree, id, parentId);
    if (!again)
        again = AsQuelt(ss.Tree.Items().GetFirstNode());
    m_form.TreeView->UpdateScrollBars();
    // The page is reopened when the old selection was the first node or nothing, when the found
    // item is the first node, when its version rose, when the caller asks, or when the fallback
    // picked a different id. Example: old version 3, reloaded version 4 gives open. With version 3
    // again, not first and reopen false, the item is only selected quietly.
    const bool open = again && (wasFirst || again == ss.Tree.Items().GetFirstNode() || again->Version > version ||
                                reopen || again->Record_ID != id);
    if (!open) {
        // The quiet selection happens while the gates are still off, with m_programmatic set
        // around it.
        m_form.m_programmatic = true;
        ss.Tree.SetSelected(again);
        m_form.m_programmatic = false;
    }
    m_form.m_treeEvents = true;
    m_form.m_treeMouse = true;
    if (open) {
        // The change handler opens the page again.
        ss.Tree.SetSelected(nullptr);
        ss.Tree.SetSelected(again);
    }
    // Repaints the tree after the selection and the gates have been restored.
    m_form.TreeView->viewport()->update();
}

void TMainForm::buildUpdateCommands() {
    // The status panel above the tree, shown during a run; a click on it shows the run.
    UpdatePanel = new QFrame(TreePanel);
    UpdatePanel->setObjectName(QStringLiteral("UpdatePanel"));
    UpdatePanel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(UpdatePanel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    UpdateStatusLabel = new QLabel(UpdatePanel);
    UpdateStatusLabel->setObjectName(QStringLiteral("UpdateStatusLabel"));
    QFont bold = UpdateStatusLabel->font();
    bold.setBold(true);
    UpdateStatusLabel->setFont(bold);
    FileNumberLabel = new QLabel(UpdatePanel);
    FileNumberLabel->setObjectName(QStringLiteral("FileNumberLabel"));
    UpdateProgress = new QProgressBar(UpdatePanel);
    UpdateProgress->setObjectName(QStringLiteral("UpdateProgress"));
    UpdateProgress->setMaximumHeight(12);
    UpdateProgress->setTextVisible(false);
    layout->addWidget(UpdateStatusLabel);
    layout->addWidget(FileNumberLabel);
    layout->addWidget(UpdateProgress);
    // One filter is shared by the panel and both labels, so a click on any of them starts or shows
    // the run. The progress bar gets no filter.
    auto* click = new PanelClick([this] { btnUpdateClick(); }, UpdatePanel);
    for (QWidget* w : {static_cast<QWidget*>(UpdatePanel), static_cast<QWidget*>(UpdateStatusLabel),
                       static_cast<QWidget*>(FileNumberLabel)}) {
        w->setCursor(Qt::PointingHandCursor);
        w->installEventFilter(click);
    }
    if (auto* tree = qobject_cast<QVBoxLayout*>(TreePanel->layout()))
        tree->insertWidget(tree->indexOf(TreeView), UpdatePanel);
    UpdatePanel->hide();

    // The host is created before the scheduler and the driver, which both keep its raw pointer;
    // this form keeps the host alive through the shared pointer.
    m_updateHost = std::make_shared<MainUpdateHost>(*this);
    m_scheduler = new TUpdateScheduler(m_session->updateEngine().context().settings, m_updateHost.get(), this);
    m_checkForUpdates = menuItem(QStringLiteral("Check for Updates"));
    connect(m_checkForUpdates, &QAction::triggered, this, [this] { btnUpdateClick(); });
    connect(button(QStringLiteral("Update")), &QToolButton::clicked, this, [this] { btnUpdateClick(); });
    button(QStringLiteral("Update"))->setToolTip(QStringLiteral("| Check for Updates"));
    connect(UpdateNotices, &QTimer::timeout, this, &TMainForm::UpdateNoticesTimer);
    connect(DiscontinuedTimer, &QTimer::timeout, this, &TMainForm::DiscontinuedTimerTimer);
    // The hover filter is parented to the form, so it lives as long as the window.
    button(QStringLiteral("Update"))->installEventFilter(new UpdateButtonHover(this));
}

void TMainForm::btnUpdateMouseEnter() {
    ViewerSession& s = *m_session;
    // Returns without changing the hint while a run is going.
    if (s.guards().FUpdateRunning)
        return; // the hint says "View Update Status" while a run shows
    const TDateTime last = s.lastUpdatePerformed();
    button(QStringLiteral("Update"))
        ->setToolTip(QStringLiteral("Click to run an update.<BR><BR>") +
                     FormatDateText(QStringLiteral("\"Last update ran on \" dddd - mmmm d^, yyyy \"at\" h:nn AM/PM"),
                                    true, last) +
                     QStringLiteral("|") +
                     QStringLiteral(" Click to run an update to check for and download any new or updated files."));
}

void TMainForm::DiscontinuedTimerTimer() {
    ViewerSession& s = *m_session;
    // The timer is stopped first, so each start gives one check. The discontinued flag is reset
    // before every check.
    DiscontinuedTimer->stop();
    s.setDiscontinued(false);
    try {
        // Info.Tavro is read from the data sources folder and judged against the program's build
        // date and today.
        const TInfoFile info(toNativeFolder(s.folders().FDataSourcesDir) + QStringLiteral("Info.Tavro"),
                             s.program().FBuildDate.toDouble());
        if (isDiscontinued(info, Today())) {
            UpdateNotices->stop();
            s.setDiscontinued(true);
            DisableInterface();
            // The scheduler stays stopped while the program is discontinued.
            TimerUpdateSchedule->stop();
            // The notice panel is found by its object name, so this check and UpdateNoticesTimer
            // reuse one panel.
            auto* panel = findChild<TNoticePanel*>(QStringLiteral("MessageWindow"), Qt::FindDirectChildrenOnly);
            if (!panel) {
                panel = new TNoticePanel(this);
                panel->setObjectName(QStringLiteral("MessageWindow"));
                panel->openLink = [this](const QString& link) { openUrl(link); };
            }
            panel->ShowDiscontinued(info);
            panel->PlaceIn(size());
            panel->raise();
            panel->show();
            return;
        }
    } catch (...) {
        logCaught("checking for a discontinued catalogue");
    }
    // Reached when the program is not discontinued, and also after a logged exception. The
    // interface comes back only if it is disabled and data access is OK.
    if (s.guards().FInterfaceDisabled && s.folders().FDataAccessOK)
        EnableInterface();
    // The scheduler restarts unless the window is closing.
    if (!s.guards().FClosing)
        TimerUpdateSchedule->start();
}

void TMainForm::UpdateNoticesTimer() {
    // One-shot: the timer stops itself. noticeForTag takes one notice out of the tag and hands
    // back the remainder.
    UpdateNotices->stop();
    int rest = 0;
    const RunNotice notice = noticeForTag(UpdateNotices->property("vxTag").toInt(), &rest);
    // What is left shows the next time the timer starts.
    UpdateNotices->setProperty("vxTag", rest);
    // With no notice, no panel is shown, but the remaining tag is already stored.
    if (notice == RunNotice::None)
        return;
    auto* panel = findChild<TNoticePanel*>(QStringLiteral("MessageWindow"), Qt::FindDirectChildrenOnly);
    if (!panel) {
        panel = new TNoticePanel(this);
        panel->setObjectName(QStringLiteral("MessageWindow"));
        panel->openLink = [this](const QString& link) { openUrl(link); };
        // onRunUpdater is set only when this method creates the panel. A panel first made by
        // DiscontinuedTimerTimer has no such handler. Events are pumped after hiding so the panel
        // disappears before the window closes.
        panel->onRunUpdater = [this, panel] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            panel->hide();
            QCoreApplication::processEvents();
            QApplication::restoreOverrideCursor();
            close();
        };
    }
    panel->ShowRunNotice(notice);
    panel->PlaceIn(size());
    panel->show();
    panel->raise();
    // After a new-data-source notice the window waits 1500 ms.
    if (notice == RunNotice::NewDataSource)
        m_session->env().wait(1500);
}

UpdateDriver& TMainForm::updateDriver() {
    // The driver is built on first use. m_updateHost must already exist, so buildUpdateCommands
    // has to run first.
    if (!m_updateDriver) {
        ViewerSession& s = *m_session;
        ViewerUpdateContext context;
        context.engine = s.updateEngine().context();
        // The version the run compares the served programs with is this program's.
        if (context.engine.ownVersion.isEmpty())
            context.engine.ownVersion = s.program().fileVersion;
        context.networkData = s.folders().FNetworkData;
        context.statsUrl =
            QStringLiteral("http://") + s.env().statisticsServerHost + QStringLiteral("/tavro/tavrou.dll");
        context.updaterPublicKeyHex = s.env().signingPublicKey;
        // The same host serves as both hosts the driver takes.
        m_updateDriver = std::make_shared<UpdateDriver>(context, m_updateHost.get(), m_updateHost.get());
        // The session's waiter, when set, replaces the engine's waits.
        if (s.env().waiter)
            m_updateDriver->run().engine().setWaiter(s.env().waiter);
    }
    return *m_updateDriver;
}

void TMainForm::btnUpdateClick(bool fromScheduler) {
    ViewerSession& s = *m_session;
    updateDriver();
    // A second click during a run only shows the log window.
    if (m_updateDriver->busy()) {
        m_updateHost->showLogWindow();
        return;
    }
    s.beginUpdateRun();
    // A failure inside the run is logged by attempt, so the reset steps below always run.
    vx::attempt(lcViewer(), "the update run", [&] { m_updateDriver->btnUpdateClick(fromScheduler); });
    s.endUpdateRun();
    s.setUpdateRunning(false);
    if (m_logForm)
        m_logForm->setRunning(false);
    m_updateHost->setRunShown(false);
    // The scheduler keeps its day's check after a manual run too; a closing window needs none.
    if (!s.guards().FClosing && !s.guards().FInterfaceDisabled && !TimerUpdateSchedule->isActive())
        TimerUpdateSchedule->start(TUpdateScheduler::kIntervalMs);
}

void TMainForm::cancelUpdateRun() {
    // Does nothing when there is no driver or no run is going.
    if (m_updateDriver && m_updateDriver->busy())
        m_updateDriver->run().Cancel();
}

void TMainForm::runScheduleCheck() {
    // Does nothing until buildUpdateCommands has created the scheduler.
    if (!m_scheduler)
        return;
    m_scheduler->setBuildDate(m_session->program().FBuildDate.toDouble());
    m_scheduler->TimerUpdateScheduleTimer();
    // The scheduler's decision runs on this window's timer: take over its next interval.
    const bool again = m_scheduler->timer()->isActive();
    const int interval = m_scheduler->timer()->interval();
    // The scheduler's own timer is stopped, so the check ticks only on TimerUpdateSchedule. If the
    // scheduler left its timer idle, or the window is closing, the window timer is not restarted
    // here.
    m_scheduler->stop();
    if (again && !m_session->guards().FClosing) {
        TimerUpdateSchedule->setInterval(interval);
        TimerUpdateSchedule->start();
    }
}

} // namespace vx::viewer
