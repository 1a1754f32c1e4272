#pragma once
// What the update driver, the run, the log window and the scheduler ask of the main window, for
// the update part alone: its answers read the session and the part, and its requests go out as the
// part's signals.
#include "MainUpdate.h"
#include "viewer/main/ViewerSession.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/ui/ProgressBarSink.h"
#include "update/UpdateEngine.h"
#include "update/UsageStats.h"
#include "viewer/update/UpdateDriver.h"
#include "viewer/update/UpdateSchedule.h"
#include "viewer/update/ui/UpdateLogForm.h"
#include "viewer/update/ui/UpdatePrompts.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace vx::viewer {

// The main window's caption, over the part's messages.
inline const QString kUpdateRunCaption = QStringLiteral("Quelt Varnex");

void showRunMessage(ViewerSession& session, const QString& text, MsgType type);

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
    void setStatusPanelText(const QString& text) { emit m_update.statusTextChanged(text); }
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
        QObject::connect(&d, &D::indexerStopRequested, &m_update, &MainUpdate::indexerStopRequested);
        QObject::connect(&d, &D::indexerStartRequested, &m_update, &MainUpdate::indexerStartRequested);
        QObject::connect(&d, &D::statusPanelTextChanged, ctx, [this](const QString& t) { setStatusPanelText(t); });
        // The update commands follow the run.
        QObject::connect(&d, &D::updateItemsEnabledChanged, ctx,
                         [this](bool on) { s().viewerState().set(&ViewerState::updateRunning, !on); });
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
    bool toolbarEnabled() const override { return s().guards().toolbarClosed == 0; }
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

} // namespace vx::viewer
