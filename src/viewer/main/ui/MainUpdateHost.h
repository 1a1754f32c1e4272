#pragma once
// What the update driver, the run, the log window and the scheduler ask of the main window, for
// the update part alone: its answers read the session and the widgets the part hands it, and its
// requests go out as signals the part passes on.
#include "TreeHandlers.h"
#include "UpdateLinks.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/WindowDialogs.h"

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
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vx::viewer {

// The main window's caption, over the part's messages.
inline const QString kUpdateRunCaption = QStringLiteral("Quelt Varnex");

void showRunMessage(ViewerSession& session, const QString& text, MsgType type);

class MainUpdateHost;

// The log window is a child of the main window: only the main window's own parts go off.
class MainWindowBusy final : public MainWindowBusyScope {
public:
    MainWindowBusy(ViewerSession& session, MainUpdateHost& host);
    ~MainWindowBusy() override;

private:
    QPointer<MainUpdateHost> m_host;
    std::optional<ViewerSession::MainWindowBusy> m_busy;
};

// What the driver, the run, the log window and the scheduler ask of the main window, and what the
// driver's signals do in it. The part hands it its links and widgets, and passes its signals on.
class MainUpdateHost : public QObject, public LogWindowRunHost, public LogFormHost, public SchedulerHost {
    Q_OBJECT
public:
    MainUpdateHost(ViewerSession& session, TreeHandlers handlers, const UpdateWindowLinks& links,
                   UpdateRunWidgets widgets)
        : m_session(session), m_links(links), m_w(widgets), m_handlers(handlers), m_logForm(*widgets.logForm),
          m_progress(widgets.updateProgress) {}

    ViewerSession& s() { return m_session; }
    const ViewerSession& s() const { return m_session; }
    const UpdateWindowLinks& links() const { return m_links; }
    // The two "Check For Updates" questions (the real ones until others are installed).
    void setDialogs(WindowDialogs& dialogs) { m_dialogs = &dialogs; }

    // The driver's answers and what its signals do (indexerRunning() answers the scheduler too)
    bool networkData() const { return s().folders().FNetworkData; }
    bool askForLocation() {
        emit locationRequested();
        return true;
    }
    bool indexerRunning() const override { return links().indexerRunning && links().indexerRunning(); }
    void setStatusPanelText(const QString& text) { emit statusTextChanged(text); }
    void setSearchEnabled(bool enabled) { emit searchHeldChanged(!enabled); }
    void setUpdateStatusText(const QString& text) override { m_w.updateStatusLabel->setText(text); }
    void setFileNumberText(const QString& text) override { m_w.fileNumberLabel->setText(text); }
    void stopScheduler() { m_w.scheduleTimer->stop(); }
    void startScheduler() { m_w.scheduleTimer->start(); }
    bool confirmStart() { return m_dialogs->confirmManualUpdate(links().window); }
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
        auto* w = new TUpdateLogForm(log, m_driver ? &m_driver->run() : nullptr, this, links().window);
        w->setWindowFlag(Qt::Window);
        w->setLargerFonts(s().display().FLargerFonts);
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
        m_w.panel->setVisible(running);
        if (QAction* check = links().checkForUpdates)
            check->setText(running ? QStringLiteral("View Update Status...") : QStringLiteral("Check for Updates"));
        if (QAction* update = links().updateCommand)
            update->setToolTip(running ? QStringLiteral("| View Update Status")
                                       : QStringLiteral("| Check for Updates"));
        emit runShownChanged(running);
    }
    void highlightUpdatedItems() { emit updatedItemsToHighlight(); }
    void startNotices(int tag) {
        m_w.noticesTimer->setProperty("vxTag", tag);
        m_w.noticesTimer->start();
    }
    void rebuildLogMenu() {
        emit logMenuRequested();
        s().setMenuOpen(false);
    }
    void startDiscontinuedCheck() { m_w.discontinuedTimer->start(); }
    void clearPromptDeclinedDate() {
        s().resetPromptDeclined();
        emit promptDeclinedDateCleared();
    }
    // The statistics copy to the gateway failed: Ignore stops the warning and the copy for good.
    bool askIgnoreStatsWarning() override {
        return s().env().messages->Show(kUpdateRunCaption, kStatsShareWarning, MsgType::Warning, mbOK | mbIgnore,
                                        mbOK) == mbIgnore;
    }
    void showError(const QString& text) {
        showRunMessage(s(), text, text == kRunErrorMessage ? MsgType::Information : MsgType::Error);
    }
    void reloadPriceLists() { emit priceListsChanged(); }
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
        m_driver = &d;
        QObject* ctx = this;
        using D = UpdateDriver;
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
        emit dataSourcesChanged();
        // Selected again without the change handlers: the shown source stays loaded.
        m_handlers.catalogsEvents = false;
        for (int i = 0; i < s().Catalogs.GetCount(); ++i)
            if (TQueltTreeNode* n = s().Catalogs.GetItem(i); n && n->Record_ID == reselectRecordId) {
                s().Catalogs.SetSelected(n);
                emit sourceReselected(n->GetAbsoluteIndex());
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
    void closeHelpWindow() override { emit helpWindowToHide(); }
    std::unique_ptr<MainWindowBusyScope> mainWindowBusy() override {
        return std::make_unique<MainWindowBusy>(s(), *this);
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
    bool askToRun(const QString& text) override { return m_dialogs->askScheduledUpdate(links().window, text); }
    void runUpdate() override { emit runRequested(); }

signals:
    // The part passes these on as its own.
    void locationRequested();
    void statusTextChanged(const QString& text);
    void searchHeldChanged(bool held);
    void busyChanged();
    void runShownChanged(bool shown);
    void updatedItemsToHighlight();
    void priceListsChanged();
    void dataSourcesChanged();
    void sourceReselected(int absoluteIndex);
    void helpWindowToHide();
    // What the part does itself: a run for the scheduler, the saved logs' menu, the scheduler's
    // declined date.
    void runRequested();
    void logMenuRequested();
    void promptDeclinedDateCleared();

private:
    ViewerSession& m_session;
    const UpdateWindowLinks& m_links;
    UpdateRunWidgets m_w;
    TreeHandlers m_handlers;
    QPointer<TUpdateLogForm>& m_logForm;
    ProgressBarSink m_progress;
    UpdateDriver* m_driver = nullptr;
    WindowDialogs* m_dialogs = &WindowDialogs::real();
};

} // namespace vx::viewer
