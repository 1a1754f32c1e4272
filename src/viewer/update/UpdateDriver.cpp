/*
 * Handles one update click in a fixed order. It guards against a second click, checks the location
 * and the index thread, disables the update controls and stops the scheduler, and asks for
 * confirmation when set to. Then it runs the update, finishes the log, installs, and saves the
 * log. Afterwards it restores the controls, starts the notices and restarts the indexer. Each step
 * reaches the main window as a signal, and DriverQuestions supply the answers, falling back to
 * defaults when empty. m_busy covers the whole click; m_running covers only the run itself.
 */
#include "UpdateDriver.h"

#include "InfoFile.h"

#include "platform/DateTime.h"
#include "platform/Result.h"
#include "update/Log.h"

#include <utility>

namespace vx::viewer {

const QString kRunErrorMessage = QStringLiteral("The Update Service encountered an error while updating!");
const QString kSaveErrorMessage =
    QStringLiteral("An error occurred within the update process.\r\n\r\nIt is recommended that you click on \"Help - "
                   "Utilities - Run Diagnostics Test...\".");

namespace {

// Clears a flag when the scope ends, whatever way it ends.
class FlagGuard {
public:
    // The flag is set on construction, so the scope both claims it and releases it.
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

UpdateDriver::UpdateDriver(const ViewerUpdateContext& context, DriverQuestions questions, UpdateRunHost* runHost,
                           QObject* parent)
    : QObject(parent), m_questions(std::move(questions)), m_settings(context.engine.settings),
      m_run(std::make_unique<ViewerUpdateRun>(context, runHost)) {}

UpdateDriver::~UpdateDriver() = default;

UpdateDriver::Outcome UpdateDriver::btnUpdateClick(bool fromScheduler) {
    // The waits and the question below let other clicks through; the guard holds from here on,
    // not only from the run's start.
    if (m_busy) {
        emit logWindowShowRequested();
        return Outcome::ShowedLog;
    }
    FlagGuard busy(m_busy);
    TUpdateEngine& engine = m_run->engine();
    UpdateSettings* s = m_settings;

    // 1. A location is needed for the statistics of an Internet update.
    if (!ask(m_questions.networkData, false) && s &&
        s->readBool(QStringLiteral("Update"), QStringLiteral("Internet Update"), true) &&
        s->readString(QStringLiteral("App Settings"), QStringLiteral("Location"), QString()).isEmpty()) {
        ask(m_questions.askForLocation, false);
        if (s->readString(QStringLiteral("App Settings"), QStringLiteral("Location"), QString()).isEmpty())
            return Outcome::NotStarted;
    }
    // 2. The index thread writes into the tree the install step replaces.
    for (int i = 0; i < 51 && ask(m_questions.indexerRunning, false); ++i)
        engine.Wait(100);
    if (ask(m_questions.indexerRunning, false)) {
        emit indexerStopRequested();
        if (ask(m_questions.indexerRunning, false)) {
            emit statusPanelTextChanged(QStringLiteral("Closing Indexing Services Failed!"));
            return Outcome::NotStarted;
        }
    }
    // 3, 5, 6.
    emit runConnectionOptionsChanged(true);
    emit updateItemsEnabledChanged(false);
    emit searchEnabledChanged(false);
    emit logWindowShowRequested();
    engine.ProcessMessages();
    emit statusPanelTextChanged(QString());
    emit updateStatusTextChanged(QStringLiteral("Update Service"));
    emit fileNumberTextChanged(QStringLiteral("Initializing..."));
    emit schedulerStopRequested();
    // 7.
    if (!fromScheduler && s && s->readBool(QStringLiteral("Auto Update"), QStringLiteral("Prompt First"), false) &&
        !ask(m_questions.confirmStart, true)) {
        emit schedulerStartRequested();
        emit updateItemsEnabledChanged(true);
        emit searchEnabledChanged(true);
        emit runConnectionOptionsChanged(false);
        return Outcome::NotStarted;
    }
    // 8-11.
    m_running = true;
    emit logWindowOpenRequested(&m_run->log());
    emit cancelEnabledChanged(true);
    emit logDoubleClickEnabledChanged(false);
    // The start time is stored as "Last Update Performed" before the run. UpdateSchedule::isDue
    // compares against this value, so a scheduled run is not due again the same day even if this
    // one fails.
    const TDateTime start = Now();
    m_run->BeginLog(start);
    if (s)
        s->writeFloat(QStringLiteral("Update"), QStringLiteral("Last Update Performed"), start);
    emit runShownChanged(true);
    // 12-16.
    emit fileNumberTextChanged(QStringLiteral("Checking Application Files..."));
    m_lastResult = m_run->RunUpdate();
    if (ask(m_questions.logWindowVisible, false))
        emit logDoubleClickEnabledChanged(true);
    // FinishLog gets whether the run failed. Installing follows even after a failed or cancelled
    // run.
    bestEffort(lcUpdate(), "finishing the update log", [&] { m_run->FinishLog(!m_lastResult); });
    bestEffort(lcUpdate(), "installing the updated files", [&] { m_run->InstallUpdatedFiles(); });
    if (!s || s->readBool(QStringLiteral("App Settings"), QStringLiteral("Do Highlight Updated"), true))
        emit updatedItemsReady();
    // 17-19.
    emit cancelEnabledChanged(false);
    emit runShownChanged(false);
    // A positive tag (1 new data source, 2 new updater) means notices follow. In that case the log
    // window is closed even when it is visible.
    m_lastTag = noticeTagAfterRun(engine.listChanged, engine.updaterFetched);
    QString error;
    m_lastLogPath = m_run->SaveLog(&error);
    // An empty path means the log could not be saved.
    if (m_lastLogPath.isEmpty())
        emit errorRaised(kSaveErrorMessage);
    // 20-25.
    m_running = false;
    if (!ask(m_questions.logWindowVisible, false) || m_lastTag > 0)
        emit logWindowCloseRequested();
    if (m_lastTag > 0)
        emit noticesStartRequested(m_lastTag);
    emit updateItemsEnabledChanged(true);
    emit searchEnabledChanged(true);
    emit logMenuRebuildRequested();
    emit discontinuedCheckRequested();
    emit promptDeclinedDateCleared();
    if (!m_lastResult)
        emit errorRaised(kRunErrorMessage);
    emit runConnectionOptionsChanged(false);
    // The price lists reload, after a one-second wait, only when the run was not cancelled. The
    // indexer restarts in either case.
    if (!engine.cancelled()) {
        engine.Wait(1000);
        emit priceListsReloadRequested();
    }
    emit indexerStartRequested();
    return Outcome::Ran;
}

} // namespace vx::viewer
