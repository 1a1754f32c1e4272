// The program varnex-gateway as a user or systemd starts it: its switches, the uninstall switch,
// one tray program per user, and the daemon's scheduled run and its end on SIGTERM.
#include "GatewayTestSupport.h"
#include "HandMadeRelay.h"

#include "common/MessageBoxes.h"
#include "gateway/ui/GatewayMainForm.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>

using namespace vxtest;

namespace {

const QString kProgram = QStringLiteral(VARNEX_GATEWAY_PROGRAM);

// Fixture that runs the gateway program as a child process in a sandbox, with fake service tools
// first on PATH and unattended mode set, and tracks launched processes so TearDown can end any
// left running.
class GatewayProgramTest : public GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        m_box = Sandbox::current();
        m_oldPath = qgetenv("PATH");
        m_calls = m_box->path("calls.log");
        // Each fake tool is a shell script that appends one line per call to calls.log: the tool
        // name, then each argument in brackets, e.g. "systemctl [--user] [daemon-reload]", the
        // format the expected call lists below compare against.
        for (const char* tool : {"systemctl", "loginctl"}) {
            const QString path = m_box->writeFile(
                QString("bin/") + QLatin1String(tool),
                QString(
                    "#!/bin/sh\n{ printf '%s' '%1'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '%2'\n")
                    .arg(QLatin1String(tool), m_calls)
                    .toUtf8());
            // Owner read, write and execute, so the shell can run the script once PATH finds it.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Prepended so the fakes are found before any real systemctl or loginctl; the old PATH is
        // put back in TearDown.
        qputenv("PATH", QFile::encodeName(m_box->path("bin")) + ":" + m_oldPath);
        // The user unit is then written under the sandbox's config/systemd/user (see unitPath),
        // not under the real home.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_box->path("config")));
        // Every child inherits unattended mode; a test that wants the interactive window unsets it
        // only around its own launch.
        qputenv("VARNEX_UNATTENDED", "1");
        m_appData = m_box->path("appdata");
        useSandboxFolders(m_appData);
    }
    void TearDown() override {
        // terminate() already removes and deletes the processes it ends, so only those a test left
        // running are killed here.
        for (QProcess* p : m_running) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        qputenv("PATH", m_oldPath);
        qunsetenv("VARNEX_UNATTENDED");
        GatewayFixture::TearDown();
    }

    struct Ended {
        int code = -1;
        QString err;
    };
    // Runs the program to its end and returns its exit code and stderr; on a time-out the process
    // is killed and code stays -1 with err empty.
    Ended run(const QStringList& arguments, int timeoutMs = 20000) {
        QProcess p;
        p.start(kProgram, arguments);
        Ended e;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return e;
        }
        // A child ended by a signal reports CrashExit, which maps to -1 instead of its exitCode.
        e.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        e.err = QString::fromLocal8Bit(p.readAllStandardError());
        return e;
    }
    // Starts the program without waiting for it to end; m_running holds it until terminate() or
    // TearDown deletes it.
    QProcess* launch(const QStringList& arguments) {
        auto* p = new QProcess;
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(kProgram, arguments);
        EXPECT_TRUE(p->waitForStarted());
        m_running.append(p);
        return p;
    }
    // Sends SIGTERM, as a service stop does, then waits; code stays -1 unless the program exits
    // normally within the time-out, so a code of 0 means a clean shutdown.
    Ended terminate(QProcess* p, int timeoutMs = 30000) {
        ::kill(pid_t(p->processId()), SIGTERM);
        Ended e;
        if (p->waitForFinished(timeoutMs) && p->exitStatus() == QProcess::NormalExit)
            e.code = p->exitCode();
        e.err = QString::fromLocal8Bit(p->readAllStandardError());
        m_running.removeOne(p);
        delete p;
        return e;
    }
    // Polls every 50 ms and processes this process's events between polls; returns false once
    // timeoutMs has passed without the condition holding.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.hasExpired(timeoutMs))
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        return true;
    }
    // One entry per fake-tool call, in call order; with no calls.log the list is empty.
    QStringList calls() const { return QString::fromUtf8(readFile(m_calls)).split('\n', Qt::SkipEmptyParts); }
    QString unitPath() const { return m_box->path("config") + "/systemd/user/Tavro_Gateway.service"; }
    QStringList savedLogs() const { return QDir(m_appData + "/Logs").entryList({"*.pbl"}, QDir::Files); }
    // All seven days ticked and the time set to 0, so a run is due as soon as the daemon checks
    // its schedule.
    void scheduleNow() {
        for (const char* day : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
            m_settings.writeBool("Auto Update", QLatin1String(day), true);
        m_settings.writeFloat("Auto Update", "Auto Update Time", 0);
    }
    // True while a tray program holds the per-user instance socket and answers on it.
    bool trayProgramAnswers() const {
        return vx::InstanceLock::instanceAnswers(vx::instanceSocketPath("varnex-gateway"));
    }

    Sandbox* m_box = nullptr;
    QByteArray m_oldPath;
    QString m_calls;
    QString m_appData;
    QList<QProcess*> m_running;
};

TEST_F(GatewayProgramTest, ServiceSwitchesInstallRemoveOrDoNothing) {
    const QStringList installCalls = {"systemctl [--user] [daemon-reload]",
                                      "systemctl [--user] [enable] [Tavro_Gateway.service]",
                                      "loginctl [enable-linger]"};
    // Both spellings must install; the call log and the unit are removed first so each pass sees
    // only its own calls and file.
    for (const char* form : {"-INSTALL", "/install"}) {
        SCOPED_TRACE(form);
        QFile::remove(m_calls);
        QFile::remove(unitPath());
        const Ended e = run({QLatin1String(form)});
        EXPECT_EQ(e.code, 0) << e.err.toStdString();
        EXPECT_EQ(calls(), installCalls);
        // The unit must start this very program with --service, both quoted.
        EXPECT_TRUE(readFile(unitPath()).contains("ExecStart=\"" + QFile::encodeName(kProgram) + "\" \"--service\""));
        EXPECT_TRUE(e.err.contains("The Quelt Varnex Gateway service is installed.")) << e.err.toStdString();
    }
    QFile::remove(m_calls);
    // With -silent, stderr is expected to carry no "removed" message.
    Ended e = run({"-uninstall", "-silent"});
    EXPECT_EQ(e.code, 0) << e.err.toStdString();
    // The daemon is stopped too, not left running without its unit.
    EXPECT_EQ(calls(), QStringList({"systemctl [--user] [stop] [Tavro_Gateway.service]",
                                    "systemctl [--user] [disable] [Tavro_Gateway.service]",
                                    "systemctl [--user] [daemon-reload]"}));
    EXPECT_FALSE(QFileInfo::exists(unitPath()));
    EXPECT_FALSE(e.err.contains("removed")) << e.err.toStdString();
    // The backslash form chooses the service but registers nothing.
    QFile::remove(m_calls);
    e = run({"\\install"});
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(unitPath()));
}

TEST_F(GatewayProgramTest, UninstallSwitchAndOneTrayProgramPerUser) {
    // Unattended, the uninstall (which asks the user) is refused with exit code 2: nothing goes.
    Ended e = run({"-Uninstall_Gateway"});
    EXPECT_EQ(e.code, 2);
    EXPECT_TRUE(e.err.contains("the uninstall asks the user and does not run unattended")) << e.err.toStdString();
    EXPECT_TRUE(QFileInfo(m_appData).isDir());

    // Without switches, and with the switch in second place, the tray program starts.
    QProcess* tray = launch({"-x", "-Uninstall_Gateway"});
    // The tray program answers on its socket only once it is up; the refusal below needs it
    // running.
    ASSERT_TRUE(waitFor([this] { return trayProgramAnswers(); }, 15000));
    e = run({"-Uninstall_Gateway"});
    EXPECT_EQ(e.code, 1); // refused: nothing was removed
    EXPECT_TRUE(e.err.contains("Close the Varnex Gateway before running the uninstall.")) << e.err.toStdString();
    // A plain second start finds the running instance and exits with 0 without starting another.
    e = run({});
    EXPECT_EQ(e.code, 0); // the running one stays alone
    e = terminate(tray);
    EXPECT_EQ(e.code, 0) << e.err.toStdString();
    // Once the tray program has ended, its socket no longer answers.
    EXPECT_FALSE(trayProgramAnswers());
}

TEST_F(GatewayProgramTest, TheUninstallWindowEndsOnSigterm) {
    qunsetenv("VARNEX_UNATTENDED"); // the window, waiting for a click
    QProcess* window = launch({"-Uninstall_Gateway"});
    // Set again straight away so later children are unattended; the launched window has already
    // started with the variable unset.
    qputenv("VARNEX_UNATTENDED", "1");
    EXPECT_FALSE(window->waitForFinished(1500)); // it waits for its user
    ::kill(pid_t(window->processId()), SIGTERM);
    ASSERT_TRUE(window->waitForFinished(5000));
    EXPECT_TRUE(QFileInfo(m_appData).isDir()); // nothing removed
}

TEST_F(GatewayProgramTest, DaemonRunsOnScheduleAndEndsOnSigterm) {
    installMirror();
    scheduleNow();
    QProcess* daemon = launch({"--service"});
    // Up to 90 s for the scheduled run to save its log; on failure the program's error log is
    // printed with the message.
    ASSERT_TRUE(waitFor([this] { return !savedLogs().isEmpty(); }, 90000))
        << readFile(m_appData + "/Error Log.txt").constData();
    // The run is done once its lock is gone.
    ASSERT_TRUE(waitFor([this] { return !QFileInfo::exists(m_appData + "/Update.lck"); }, 30000));
    // DateOf drops the time of day, so this checks that the run recorded today as its last update.
    EXPECT_DOUBLE_EQ(vx::DateOf(m_settings.readFloat("Update", "Last Update Performed", 0)), vx::Today());
    const Ended e = terminate(daemon);
    EXPECT_EQ(e.code, 0) << e.err.toStdString();
    // A single log: SIGTERM ends the daemon without a second run.
    EXPECT_EQ(savedLogs().size(), 1);
}

TEST_F(GatewayProgramTest, SigtermDuringAStalledRunEndsAfterTheInstallStep) {
    installMirror();
    bumpServer(2);
    // Every .kv request stalls, so the run hangs at its first package download.
    vx::Fault stall;
    stall.pattern = "*.kv";
    stall.kind = vx::FaultKind::Stall;
    m_server.addFault(stall);
    scheduleNow();
    // Cleared so requestCount below counts only the daemon's requests.
    m_server.clearRequests();
    QProcess* daemon = launch({"--service"});
    ASSERT_TRUE(waitFor([this] { return m_server.requestCount("*.kv") > 0; }, 90000));
    // The desktop program beside it may not start a second run.
    vx::RecordingMessageBoxes boxes;
    {
        // A main form in this test process sees the daemon's run in progress and shows one message
        // instead of starting its own.
        vx::gateway::TGatewayMainForm desktop(boxes);
        desktop.mi_StartUpdateClick();
        EXPECT_FALSE(desktop.driver().runInProgress());
        desktop.FormClose();
    }
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "An update is already running in the Gateway service.");
    // Up to 60 s: after SIGTERM the program finishes the stalled run, stderr says so, and the
    // saved log records the run as canceled.
    const Ended e = terminate(daemon, 60000);
    EXPECT_EQ(e.code, 0) << e.err.toStdString();
    EXPECT_TRUE(e.err.contains("ending after the update in progress")) << e.err.toStdString();
    ASSERT_EQ(savedLogs().size(), 1);
    vx::TQueltTree log;
    ASSERT_TRUE(vx::LoadUpdateLog(log, m_appData + "/Logs/" + savedLogs()[0]));
    EXPECT_TRUE(vx::UpdateLogText(log).contains("Update canceled by the user."))
        << vx::UpdateLogText(log).toStdString();
    // The run's lock file is gone after that shutdown.
    EXPECT_FALSE(QFileInfo::exists(m_appData + "/Update.lck"));
}

TEST_F(GatewayProgramTest, SigtermWhileTheReportHangsOnASilentRelayEndsTheReportAndSaysSo) {
    installMirror();
    // A relay that accepts connections but never answers, so sending the run report hangs.
    vxtest::HandMadeRelay relay(vxtest::HandMadeRelay::Kind::Silent);
    ASSERT_NE(relay.port(), 0);
    m_settings.writeBool("Update", "Send Notifications", true);
    m_settings.writeBool("Update", "Each Update", true);
    m_settings.writeString("Update", "SMTP Host", "127.0.0.1");
    m_settings.writeInteger("Update", "SMTP Port", relay.port());
    m_settings.writeString("Update", "From", "gateway@example.test");
    m_settings.writeString("Update", "To", "admin@example.test");
    scheduleNow();
    QProcess* daemon = launch({"--service"});
    // The first connection to the relay means the run is over and its report is being sent.
    ASSERT_TRUE(waitFor([&relay] { return relay.connections() > 0; }, 90000))
        << readFile(m_appData + "/Error Log.txt").constData();
    // SIGTERM while the report hangs must still end with exit code 0 and a line on stderr about
    // the dropped report.
    const Ended e = terminate(daemon, 60000);
    EXPECT_EQ(e.code, 0) << e.err.toStdString();
    EXPECT_TRUE(e.err.contains("the run report was dropped: the program ended before it was sent"))
        << e.err.toStdString();
    // The run's log was saved even though its report was dropped.
    EXPECT_EQ(savedLogs().size(), 1);
}

} // namespace
