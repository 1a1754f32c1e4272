#include "UpdateDriver.h"

#include "InfoFile.h"

#include "platform/DateTime.h"
#include "platform/Result.h"
#include "update/Log.h"

namespace vx::viewer {

const QString kRunErrorMessage = QStringLiteral("The Update Service encountered an error while updating!");
const QString kSaveErrorMessage =
    QStringLiteral("An error occurred within the update process.\r\n\r\nIt is recommended that you click on \"Help - "
                   "Utilities - Run Diagnostics Test...\".");

namespace {

// Clears a flag when the scope ends, whatever way it ends.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

UpdateDriver::UpdateDriver(const ViewerUpdateContext& context, DriverHost* host, UpdateRunHost* runHost)
    : m_host(host ? host : &m_defaultHost), m_settings(context.engine.settings),
      m_run(std::make_unique<ViewerUpdateRun>(context, runHost)) {}

UpdateDriver::~UpdateDriver() = default;

UpdateDriver::Outcome UpdateDriver::btnUpdateClick(bool fromScheduler) {
    // The waits and the question below let other clicks through; the guard holds from here on,
    // not only from the run's start.
    if (m_busy) {
        m_host->showLogWindow();
        return Outcome::ShowedLog;
    }
    FlagGuard busy(m_busy);
    TUpdateEngine& engine = m_run->engine();
    UpdateSettings* s = m_settings;

    // 1. A location is needed for the statistics of an Internet update.
    if (!m_host->networkData() && s && s->readBool(QStringLiteral("Update"), QStringLiteral("Internet Update"), true) &&
        s->readString(QStringLiteral("App Settings"), QStringLiteral("Location"), QString()).isEmpty()) {
        m_host->askForLocation();
        if (s->readString(QStringLiteral("App Settings"), QStringLiteral("Location"), QString()).isEmpty())
            return Outcome::NotStarted;
    }
    // 2. The index thread writes into the tree the install step replaces.
    for (int i = 0; i < 51 && m_host->indexerRunning(); ++i)
        engine.Wait(100);
    if (m_host->indexerRunning()) {
        m_host->stopIndexer();
        if (m_host->indexerRunning()) {
            m_host->setStatusPanelText(QStringLiteral("Closing Indexing Services Failed!"));
            return Outcome::NotStarted;
        }
    }
    // 3, 5, 6.
    m_host->setRunConnectionOptions(true);
    m_host->setUpdateItemsEnabled(false);
    m_host->setSearchEnabled(false);
    m_host->showLogWindow();
    engine.ProcessMessages();
    m_host->setStatusPanelText(QString());
    m_host->setUpdateStatusText(QStringLiteral("Update Service"));
    m_host->setFileNumberText(QStringLiteral("Initializing..."));
    m_host->stopScheduler();
    // 7.
    if (!fromScheduler && s && s->readBool(QStringLiteral("Auto Update"), QStringLiteral("Prompt First"), false) &&
        !m_host->confirmStart()) {
        m_host->startScheduler();
        m_host->setUpdateItemsEnabled(true);
        m_host->setSearchEnabled(true);
        m_host->setRunConnectionOptions(false);
        return Outcome::NotStarted;
    }
    // 8-11.
    m_running = true;
    m_host->openLogWindow(m_run->log());
    m_host->setCancelEnabled(true);
    m_host->setLogDoubleClickEnabled(false);
    const TDateTime start = Now();
    m_run->BeginLog(start);
    if (s)
        s->writeFloat(QStringLiteral("Update"), QStringLiteral("Last Update Performed"), start);
    m_host->setRunShown(true);
    // 12-16.
    m_host->setFileNumberText(QStringLiteral("Checking Application Files..."));
    m_lastResult = m_run->RunUpdate();
    if (m_host->logWindowVisible())
        m_host->setLogDoubleClickEnabled(true);
    bestEffort(lcUpdate(), "finishing the update log", [&] { m_run->FinishLog(!m_lastResult); });
    bestEffort(lcUpdate(), "installing the updated files", [&] { m_run->InstallUpdatedFiles(); });
    if (!s || s->readBool(QStringLiteral("App Settings"), QStringLiteral("Do Highlight Updated"), true))
        m_host->highlightUpdatedItems();
    // 17-19.
    m_host->setCancelEnabled(false);
    m_host->setRunShown(false);
    m_lastTag = noticeTagAfterRun(engine.listChanged, engine.updaterFetched);
    QString error;
    m_lastLogPath = m_run->SaveLog(&error);
    if (m_lastLogPath.isEmpty())
        m_host->showError(kSaveErrorMessage);
    // 20-25.
    m_running = false;
    if (!m_host->logWindowVisible() || m_lastTag > 0)
        m_host->closeLogWindow();
    if (m_lastTag > 0)
        m_host->startNotices(m_lastTag);
    m_host->setUpdateItemsEnabled(true);
    m_host->setSearchEnabled(true);
    m_host->rebuildLogMenu();
    m_host->startDiscontinuedCheck();
    m_host->clearPromptDeclinedDate();
    if (!m_lastResult)
        m_host->showError(kRunErrorMessage);
    m_host->setRunConnectionOptions(false);
    if (!engine.cancelled()) {
        engine.Wait(1000);
        m_host->reloadPriceLists();
    }
    m_host->startIndexer();
    return Outcome::Ran;
}

} // namespace vx::viewer
