#pragma once
// The Gateway's run driver and schedule: what "Start &Update", a double-click on the tray icon and
// the schedule tick do around one run, for the tray program and the daemon alike. The tray window
// lends menus, icon, balloons, the log window and the settings through DriverHost; without one
// (the daemon) every step still runs.
//
// One run at a time across processes: a lock file in the application data folder is held from the
// start of the driver to the end of the install step, so the tray program and the daemon never
// run at once.
#include "GatewayUpdateRun.h"

#include "platform/DateTime.h"
#include "platform/SmtpMail.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QLockFile;

namespace vx::gateway {

class GatewaySession;

class DriverHost : public GatewayRunHost {
public:
    virtual void closeSplash() {}
    // `ShowUpdateProgressClick`: the log window of the run in progress, fully opaque.
    virtual void showLogWindow() {}
    // The desktop opens the settings for a missing location (modal).
    virtual void openSettings() {}
    virtual void showMessage(const QString& text) { (void)text; }
    // "The Update service is running.  Cancel the Update and close?"; true: Yes.
    virtual bool confirmCancelAndClose() { return true; }
    // Menus, tray hint and icon cycling switched to the running state and back.
    virtual void runStarted() {}
    virtual void runStopped() {}
    virtual void menusRestored() {}
    virtual void ShowErrorBalloon() {}
    virtual void ShowNewContentBalloon() {}
    // The "&Log Files" menu rebuilt and shown again.
    virtual void logFilesChanged() {}
};

extern const QString kAlreadyRunningText; // "An update is already running in the Gateway service."
extern const QString kUpdateLockName;     // the lock file of a run, in the application data folder

class GatewayDriver : public QObject, public GatewayRunHost {
    Q_OBJECT
public:
    enum class Trigger { Menu, Schedule };
    enum class Outcome { Ran, ShowedProgress, Busy, Refused, NotReady };

    // Call before the session's FormCreate: the driver lends the run its host.
    GatewayDriver(GatewaySession& session, DriverHost* host = nullptr, QObject* parent = nullptr);
    ~GatewayDriver() override;

    Outcome mi_StartUpdateClick(Trigger trigger = Trigger::Menu);
    void TimerUpdateScheduleTimer();
    void ResumeSchedule();
    // The schedule timer, started: first tick after 5 s.
    void startSchedule();
    QTimer& TimerUpdateSchedule() { return m_schedule; }

    // `FormCloseQuery`: true when the program may end now. During a run it cancels the run
    // (on the desktop after asking) and quitRequested follows once the run returned.
    bool FormCloseQuery();

    bool runInProgress() const { return m_running; }
    bool runFailed() const { return m_failed; }
    bool newContentGroup() const { return m_newContent; }
    bool updaterFetched() const { return m_updaterFetched; }
    bool mailBusy() const { return m_mail.busy(); }
    // The mail component the run reports and the settings' test message share.
    MailSender& acSendMail() { return m_mail; }
    // The settings' test message, through that component; false while another is on its way.
    bool sendTestMessage(const MailMessage& message);
    QString mailCaFile() const { return m_mailCaFile; }
    void cancel();

    // Certificates to trust for the mail server instead of the setting's (tests).
    void setMailCaFile(const QString& file) { m_mailCaFile = file; }
    // The start time of the next run instead of now (tests).
    void setStartTime(TDateTime start) { m_start = start; }

    // GatewayRunHost: the driver's own steps, the log window's members from the host.
    void beforeLogSave() override;
    void afterInstall() override;
    ProgressSink* logStatus() override { return m_host->logStatus(); }
    ProgressSink* logProgress() override { return m_host->logProgress(); }
    void setDownloadingText(const QString& text) override { m_host->setDownloadingText(text); }
    void logRecount(int updatedFiles) override { m_host->logRecount(updatedFiles); }
    void logNodeSelected(TDCTreeNode* node) override { m_host->logNodeSelected(node); }
    bool logVisible() const override { return m_host->logVisible(); }

signals:
    void runFinished();
    // Mail tried after a run: sent or the reason it was not.
    void mailFinished(bool sent, const QString& error);
    // The program should end: a new gateway updater arrived, or a close waited for the run.
    void quitRequested();

private:
    bool settleLocation(Trigger trigger);
    void sendNotification();

    GatewaySession& m_session;
    DriverHost m_defaultHost;
    DriverHost* m_host;
    QTimer m_schedule;
    MailSender m_mail;
    QString m_mailCaFile;
    bool m_mailIsTest = false; // what the mail on its way is, for the program's log
    std::unique_ptr<QLockFile> m_lock;
    TDateTime m_start = 0;
    TDateTime m_settingsOpenedOn = 0; // the day the schedule last opened the settings
    bool m_running = false;
    bool m_failed = false;
    bool m_newContent = false;
    bool m_updaterFetched = false;
    bool m_quitAfterRun = false;
};

} // namespace vx::gateway
