/*
 * Drives one update run for the tray program and the daemon. A menu click, a schedule tick or a
 * tray double-click goes through mi_StartUpdateClick: it takes the lock file, makes sure a
 * location is set, and calls the runner's runOnce, which does not return until the run ends. The
 * driver registers itself as the session's run host, so beforeLogSave and afterInstall are its own
 * steps. They resume the schedule, send the report mail and record what the install brought. After
 * runOnce returns, m_quitAfterRun and m_updaterFetched decide whether the schedule restarts and
 * whether quitRequested fires.
 */
#include "GatewayDriver.h"

#include "GatewayMail.h"
#include "GatewaySchedule.h"
#include "GatewaySession.h"
#include "gateway/Log.h"

#include "update/UpdateEngine.h"

#include <QDir>
#include <QLockFile>

#include <utility>

namespace vx::gateway {

const QString kAlreadyRunningText = QStringLiteral("An update is already running in the Gateway service.");
const QString kUpdateLockName = QStringLiteral("Update.lck");

GatewayDriver::GatewayDriver(GatewaySession& session, DriverHost* host, QObject* parent)
    : QObject(parent), m_session(session), m_host(host ? host : &m_defaultHost) {
    m_session.setRunHost(this);
    // The first tick comes after kFirstTickMs; TimerUpdateScheduleTimer then switches to kTickMs
    // for every later tick.
    m_schedule.setInterval(GatewaySchedule::kFirstTickMs);
    connect(&m_schedule, &QTimer::timeout, this, &GatewayDriver::TimerUpdateScheduleTimer);
    connect(&m_mail, &MailSender::finished, this, [this](bool sent, const QString& error, MailTls tls) {
        // std::exchange reads and clears the flag in one step, so the next mail counts as a run
        // report unless sendTestMessage marks it again.
        const bool test = std::exchange(m_mailIsTest, false);
        if (!sent) {
            qCWarning(lcGateway) << (test ? "the test message was not sent:" : "the run report was not sent:") << error;
        } else if (!test) {
            // The window shows the test message's way; a run's report is told here, run by run.
            if (tls == MailTls::Unverified)
                qCWarning(lcGateway) << "the run report went encrypted, but the mail server's certificate did not "
                                        "verify";
            else if (tls == MailTls::Refused)
                qCWarning(lcGateway) << "the run report went unencrypted: the mail server offers STARTTLS but "
                                        "refused to start it";
            else if (tls == MailTls::None)
                qCWarning(lcGateway) << "the run report went unencrypted: the mail server offers no STARTTLS";
        }
        emit mailFinished(sent, error);
    });
}

GatewayDriver::~GatewayDriver() {
    // The program ends: a mail still talking to its server goes unsent rather than hold the end
    // up to its time-out.
    if (m_mail.abort())
        qCWarning(lcGateway) << (m_mailIsTest ? "the test message was dropped:" : "the run report was dropped:")
                             << "the program ended before it was sent";
}

bool GatewayDriver::sendTestMessage(const MailMessage& message) {
    if (!m_mail.send(message))
        return false;
    // Marked only after send accepted the message; when another mail is still busy, the flag keeps
    // describing that one.
    m_mailIsTest = true;
    return true;
}

void GatewayDriver::startSchedule() {
    m_schedule.start(GatewaySchedule::kFirstTickMs);
}

void GatewayDriver::ResumeSchedule() {
    // start() with no argument reuses the current interval, which is kTickMs once the first tick
    // has passed.
    m_schedule.start();
    m_host->runStopped();
}

void GatewayDriver::TimerUpdateScheduleTimer() {
    m_schedule.setInterval(GatewaySchedule::kTickMs);
    // m_running keeps a tick that arrives while runOnce is still working from starting a second
    // run.
    if (!m_running && GatewaySchedule::isDue(Now(), m_session.settings()))
        mi_StartUpdateClick(Trigger::Schedule);
}

void GatewayDriver::cancel() {
    // Only asks the run to stop; mi_StartUpdateClick carries on once runOnce returns.
    if (m_running && m_session.runner())
        m_session.runner()->run().Cancel();
}

bool GatewayDriver::settleLocation(Trigger trigger) {
    auto location = [this] {
        return m_session.settings().readString(QStringLiteral("Application"), QStringLiteral("Location"), QString());
    };
    // Nothing to settle when a location is already set, and the service never opens the settings,
    // so it goes ahead either way.
    if (!location().isEmpty() || m_session.service())
        return true;
    // The schedule opens the settings once a day; later ticks run as the daemon does.
    const TDateTime today = Today();
    if (trigger == Trigger::Schedule) {
        // Once the settings were opened today for the schedule, it returns true without a
        // location, and the run goes on as the daemon's would; a menu click opens the settings
        // every time.
        if (m_settingsOpenedOn == today)
            return true;
        m_settingsOpenedOn = today;
    }
    m_host->openSettings();
    // True only when the settings window left a location behind.
    return !location().isEmpty();
}

GatewayDriver::Outcome GatewayDriver::mi_StartUpdateClick(Trigger trigger) {
    m_failed = false;
    m_host->closeSplash();
    if (m_running) {
        m_host->showLogWindow();
        return Outcome::ShowedProgress;
    }
    GatewayRunner* runner = m_session.runner();
    if (!runner)
        return Outcome::NotReady;
    const QString appData = m_session.appDataDir();
    // Without an application data folder, or when it cannot be created, no lock is taken and the
    // run still goes ahead.
    if (!appData.isEmpty() && QDir().mkpath(appData)) {
        auto lock = std::make_unique<QLockFile>(appData + kUpdateLockName);
        lock->setStaleLockTime(0); // a run may take hours; only a dead holder frees the lock
        // tryLock(0) answers at once. LockFailedError means another process holds the lock, giving
        // Busy; any other error only warns, and the run goes on unlocked.
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError) {
                // The message appears only for a desktop menu click; schedule ticks and the
                // service return Busy silently.
                if (trigger == Trigger::Menu && !m_session.service())
                    m_host->showMessage(kAlreadyRunningText);
                return Outcome::Busy;
            }
            qCWarning(lcGateway) << "cannot take the run's lock file; running without it";
        } else {
            m_lock = std::move(lock);
        }
    }
    if (!settleLocation(trigger)) {
        // Releases the lock taken above so that another process can run.
        m_lock.reset();
        return Outcome::Refused;
    }
    m_session.ReloadCatalogsWhenChanged();

    m_running = true;
    m_newContent = false;
    m_updaterFetched = false;
    m_schedule.stop();
    m_host->runStarted();
    // A start time from setStartTime is used for one run and cleared, so later runs start at
    // Now().
    const TDateTime start = m_start > 0 ? m_start : Now();
    m_start = 0;
    runner->runOnce(start);
    m_running = false;
    // A close refused during the install step stopped the schedule after it was resumed.
    if (!m_quitAfterRun && !m_schedule.isActive())
        m_schedule.start();
    m_lock.reset();
    emit runFinished();
    // A new gateway updater (set in afterInstall) or a close that waited for the run ends the
    // program now.
    if (m_updaterFetched || m_quitAfterRun)
        emit quitRequested();
    return Outcome::Ran;
}

void GatewayDriver::beforeLogSave() {
    GatewayRunner* runner = m_session.runner();
    // m_failed chooses the failure wording of the report mail in sendNotification, which runs a
    // few steps below.
    if (runner->lastFailed()) {
        m_failed = true;
        m_host->ShowErrorBalloon();
    }
    ResumeSchedule();
    sendNotification();
    m_host->menusRestored();
}

void GatewayDriver::sendNotification() {
    // No message means the settings want no mail for this run, so nothing is sent.
    std::optional<MailMessage> message = NotificationMessage(m_session.settings(), m_failed);
    if (!message)
        return;
    const NotificationMail mail = BuildNotificationMail(m_session.runner()->run().log(), m_failed);
    message->subject = mail.subject;
    message->body = mail.body;
    if (!m_mailCaFile.isEmpty())
        message->caFile = m_mailCaFile;
    // The certificate problem is only logged; the mail is still tried.
    if (const QString problem = caFileProblem(message->caFile); !problem.isEmpty())
        qCWarning(lcGateway).noquote() << "the run report's mail server certificate cannot be checked:" << problem;
    // A mail that cannot go shows nothing; the reason lands in the program's log.
    if (!m_mail.send(*message))
        qCWarning(lcGateway) << "another message is still on its way; this run's report is not sent";
}

void GatewayDriver::afterInstall() {
    const TUpdateEngine& engine = m_session.runner()->run().engine();
    // Copied from the engine so the driver's getters and the quit decision in mi_StartUpdateClick
    // can read them after runOnce returns.
    m_newContent = engine.listChanged;
    m_updaterFetched = engine.updaterFetched;
    if (m_newContent)
        m_host->ShowNewContentBalloon();
    m_host->logFilesChanged();
}

bool GatewayDriver::FormCloseQuery() {
    m_schedule.stop();
    if (!m_running)
        return true;
    if (!m_session.service() && !m_host->confirmCancelAndClose())
        return false;
    // Returning false defers the close. Once the cancelled run returns, mi_StartUpdateClick sees
    // the flag, leaves the schedule stopped and emits quitRequested.
    m_quitAfterRun = true;
    cancel();
    return false;
}

} // namespace vx::gateway
