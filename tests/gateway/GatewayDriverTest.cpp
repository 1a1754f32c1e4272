// The driver around a Gateway run: order of its steps, location rules, one run across processes,
// cancel and close during a run, and the updater that ends the program.
#include "GatewayDriverSupport.h"

#include "common/KVIniFiles.h"
#include "platform/DateTime.h"
#include "update/UpdateRunFiles.h"

#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <sys/stat.h>

using namespace vxtest;
using vx::gateway::GatewayDriver;
using Outcome = vx::gateway::GatewayDriver::Outcome;
using Trigger = vx::gateway::GatewayDriver::Trigger;

namespace {

// Counts the emissions of a signal.
struct Count {
    // n is raised by the lambda that spy connects.
    int n = 0;
    int count() const { return n; }
};

class GatewayDriverTest : public DriverFixture {
protected:
    template <typename Signal> std::shared_ptr<Count> spy(Signal signal) {
        auto c = std::make_shared<Count>();
        // The counter is shared with the lambda, so it outlives spy's return; the connection lasts
        // as long as the driver, which is also its context object.
        QObject::connect(m_driver.get(), signal, m_driver.get(), [c] { ++c->n; });
        return c;
    }
    void observe() {
        // Every checkpoint the run reports is kept in order and then handed to m_onPoint, which
        // lets a test act in the middle of a run.
        m_session->runner()->run().setCheckpointObserver([this](const QString& point) {
            m_points << point;
            if (m_onPoint)
                m_onPoint(point);
        });
    }
    bool configurationProblem() {
        // Reads the Configuration Problem flag from the data folder's Info.Tavro; false when the
        // file or value is absent.
        vx::TKVIniFile info(m_data + "/Info.Tavro");
        return info.ReadBool("Application 7.0", "Configuration Problem", false);
    }

    void closeDuringRun(bool yes);

    QStringList m_points;
    std::function<void(const QString&)> m_onPoint;
};

TEST_F(GatewayDriverTest, MenuRunGoesThroughEveryStepAndInstallsLast) {
    installMirror();
    // Clients is removed so that its presence and mode after the run come from the run.
    QDir(m_data + "/Clients").removeRecursively();
    configure();
    start(false);
    observe();
    EXPECT_FALSE(m_session->ReloadCatalogsWhenChanged());
    auto finished = spy(&GatewayDriver::runFinished);
    auto quit = spy(&GatewayDriver::quitRequested);
    EXPECT_EQ(startRun(), Outcome::Ran) << m_logText.toStdString();
    EXPECT_FALSE(m_driver->runFailed()) << m_logText.toStdString();
    // A desktop menu run closes the splash, reports start and stop, restores the menus and
    // announces the new log file, in that order, with no message and no settings dialog.
    EXPECT_EQ(m_host.calls,
              QStringList({"closeSplash", "runStarted", "runStopped", "menusRestored", "logFilesChanged"}));
    EXPECT_EQ(finished->count(), 1);
    EXPECT_EQ(quit->count(), 0);
    // The schedule timer stays active after a run.
    EXPECT_TRUE(m_driver->TimerUpdateSchedule().isActive());
    // The log is saved before the install step.
    ASSERT_TRUE(m_points.contains(vx::gateway::kGatewayLogSaved));
    EXPECT_LT(m_points.indexOf(vx::gateway::kGatewayLogSaved), m_points.indexOf(vx::gateway::kGatewayInstall));
    const double start = vx::EncodeDateTime(2012, 7, 9, 10, 30, 0);
    // The name comes from the start time set in startRun; 0.4375 of a day is 10:30.
    EXPECT_TRUE(QFileInfo::exists(m_appData + "/Logs/41099.4375.pbl"));
    EXPECT_DOUBLE_EQ(m_settings.readFloat("Update", "Last Update Performed", 0), start);
    EXPECT_FALSE(configurationProblem());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_data + "/Clients").constData(), &st), 0);
    // 01777 is read, write and execute for everyone plus the sticky bit.
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    // The lock is free again.
    QLockFile lock(m_appData + "/Update.lck");
    // With a zero timeout tryLock fails at once if the run still held the lock.
    EXPECT_TRUE(lock.tryLock(0));
}

TEST_F(GatewayDriverTest, ServiceRunsWithoutALocationAsUnknown) {
    installMirror();
    configure();
    // An empty location is the case the location rules act on.
    m_settings.writeString("Application", "Location", "");
    start(true);
    EXPECT_EQ(startRun(Trigger::Schedule), Outcome::Ran);
    EXPECT_TRUE(configurationProblem());
    // A service never opens the settings; it runs and records the location as Unknown.
    EXPECT_EQ(m_settings.readString("Stats\\User Data", "Location", ""), "Unknown");
    EXPECT_FALSE(m_host.calls.contains("openSettings"));
}

TEST_F(GatewayDriverTest, DesktopScheduleOpensTheSettingsOnceADay) {
    installMirror();
    configure();
    m_settings.writeString("Application", "Location", "");
    // The clock is fixed at 10:00 on one day so the once-a-day rule is tested within that day.
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 9, 10, 0, 0)); });
    start(false);
    // A manual start asks each time and is refused while the location stays empty.
    EXPECT_EQ(startRun(Trigger::Menu), Outcome::Refused);
    EXPECT_EQ(startRun(Trigger::Menu), Outcome::Refused);
    EXPECT_EQ(m_host.calls.count("openSettings"), 2);
    m_host.calls.clear();
    // The first scheduled start of the day opens the settings and is refused; the second does not
    // ask again and runs with the location unknown.
    EXPECT_EQ(startRun(Trigger::Schedule), Outcome::Refused);
    EXPECT_EQ(startRun(Trigger::Schedule), Outcome::Ran);
    EXPECT_EQ(m_host.calls.count("openSettings"), 1);
    EXPECT_TRUE(configurationProblem());
    EXPECT_EQ(m_settings.readString("Stats\\User Data", "Location", ""), "Unknown");
    // A location given in the settings clears the problem.
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 10, 10, 0, 0)); });
    m_host.calls.clear();
    // The settings dialog stands in for a user who types a location.
    m_host.onSettings = [this] { m_settings.writeString("Application", "Location", "Springfield"); };
    EXPECT_EQ(startRun(Trigger::Schedule), Outcome::Ran);
    EXPECT_EQ(m_host.calls.count("openSettings"), 1);
    EXPECT_FALSE(configurationProblem());
}

TEST_F(GatewayDriverTest, RunOfTheOtherProcessBlocksBothStarts) {
    installMirror();
    configure();
    start(false);
    // A lock held here stands for the other process's run.
    QLockFile other(m_appData + "/Update.lck");
    ASSERT_TRUE(other.tryLock(0));
    m_server.clearRequests();
    EXPECT_EQ(startRun(Trigger::Schedule), Outcome::Busy);
    // A scheduled start is refused silently; a menu start tells the user why.
    EXPECT_FALSE(m_host.calls.join(" ").contains("message"));
    EXPECT_EQ(startRun(Trigger::Menu), Outcome::Busy);
    EXPECT_TRUE(m_host.calls.contains("message:An update is already running in the Gateway service."));
    EXPECT_FALSE(m_host.calls.contains("runStarted"));
    // The pattern "*" counts every request, so the busy starts never reached the server.
    EXPECT_EQ(m_server.requestCount("*"), 0);
    other.unlock();
    EXPECT_EQ(startRun(Trigger::Menu), Outcome::Ran);
}

TEST_F(GatewayDriverTest, SecondStartDuringARunShowsTheProgress) {
    emptyMirror();
    configure();
    start(false);
    observe();
    // NotReady is only the initial value, so the check after the run shows that the nested call
    // did set it.
    Outcome inner = Outcome::NotReady;
    bool once = false;
    m_onPoint = [&](const QString& point) {
        // once keeps a later staged report from starting the nested click again.
        if (point == vx::gateway::kGatewayStaged && !once) {
            once = true;
            // A start clicked while a run is in progress returns ShowedProgress and opens the log
            // window instead.
            inner = m_driver->mi_StartUpdateClick(Trigger::Menu);
        }
    };
    EXPECT_EQ(startRun(), Outcome::Ran);
    EXPECT_EQ(inner, Outcome::ShowedProgress);
    EXPECT_TRUE(m_host.calls.contains("showLogWindow"));
}

// Close asked for while the run stages its first package; the answer to the question is `yes`.
void GatewayDriverTest::closeDuringRun(bool yes) {
    emptyMirror();
    configure();
    start(false);
    observe();
    m_host.answerYes = yes;
    auto finished = spy(&GatewayDriver::runFinished);
    auto quit = spy(&GatewayDriver::quitRequested);
    // It starts true so that the check after the run shows FormCloseQuery refused the close.
    bool closeAllowed = true;
    int finishedAtQuit = -1;
    // This connection is made after spy's, so it sees how many runFinished emissions came before
    // quit; a value of 1 shows quit waited for the run to return.
    QObject::connect(m_driver.get(), &GatewayDriver::quitRequested, m_driver.get(),
                     [&] { finishedAtQuit = finished->count(); });
    m_onPoint = [&](const QString& point) {
        // The close is asked for only once, on the first staged report.
        if (point == vx::gateway::kGatewayStaged && m_host.calls.count("confirmCancelAndClose") == 0)
            closeAllowed = m_driver->FormCloseQuery();
    };
    EXPECT_EQ(startRun(), Outcome::Ran);
    EXPECT_FALSE(closeAllowed);
    EXPECT_EQ(m_host.calls.count("confirmCancelAndClose"), 1);
    // Yes cancels the run and no lets it go on, yet in both cases the close is refused during the
    // run.
    EXPECT_EQ(m_session->runner()->run().cancelled(), yes);
    EXPECT_EQ(m_logText.contains("Update canceled by the user."), yes) << m_logText.toStdString();
    EXPECT_EQ(quit->count(), yes ? 1 : 0);
    if (yes) {
        EXPECT_EQ(finishedAtQuit, 1); // after the run returned, install step done
        EXPECT_TRUE(m_points.contains(vx::gateway::kGatewayInstall));
    }
    // The cancelled log is saved like any other.
    EXPECT_TRUE(QFileInfo::exists(m_appData + "/Logs/41099.4375.pbl"));
}

TEST_F(GatewayDriverTest, CloseDuringARunAnsweredNoLetsTheRunGoOn) {
    closeDuringRun(false);
}

TEST_F(GatewayDriverTest, CloseDuringARunAnsweredYesQuitsAfterTheRunReturned) {
    closeDuringRun(true);
}

TEST_F(GatewayDriverTest, NewGatewayUpdaterEndsTheProgramAfterTheInstallStep) {
    installMirror();
    // A served Gateway version above the running one makes the run fetch the updater.
    setServedInfo("Varnex Gateway", "99.0.0.1");
    configure();
    start(true);
    observe();
    auto quit = spy(&GatewayDriver::quitRequested);
    int installsAtQuit = -1;
    // The install checkpoints reached when quit is asked; equality with the final count shows that
    // none came after quit.
    QObject::connect(m_driver.get(), &GatewayDriver::quitRequested, m_driver.get(),
                     [&] { installsAtQuit = m_points.count("install"); });
    EXPECT_EQ(startRun(), Outcome::Ran);
    EXPECT_TRUE(m_driver->updaterFetched()) << m_logText.toStdString();
    EXPECT_EQ(quit->count(), 1);
    EXPECT_EQ(installsAtQuit, m_points.count(vx::gateway::kGatewayInstall));
    EXPECT_GE(installsAtQuit, 1);
    // VerifiedGatewayUpdater gives the path of the updater that verifies with the test key.
    EXPECT_EQ(vx::gateway::VerifiedGatewayUpdater(m_data + "/", QString::fromLatin1(testKeyFile("varnex-sign.pub"))),
              m_data + "/TavroGatewayUpdater.exe");
}

TEST_F(GatewayDriverTest, ListSavedByTheOtherProcessIsReloadedBeforeTheRun) {
    installMirror();
    configure();
    start(false);
    // FormCreate has already loaded the list that the other process's save must replace.
    vx::TQueltTree* list = m_session->Catalogs();
    ASSERT_NE(list, nullptr);
    // The other process unsubscribes everything and saves.
    vx::TQueltTree changed;
    ASSERT_TRUE(vx::loadTree(changed, m_data + "/Catalogs.dat"));
    // Every node is unchecked, so a reloaded list subscribes to nothing.
    for (vx::TDCTreeNode* n = changed.Items().GetFirstNode(); n; n = n->GetNext())
        n->SetState(vx::cbUnchecked);
    // A short pause before saving lets the rewritten file's time stamp differ from the one loaded.
    QThread::msleep(20);
    ASSERT_TRUE(changed.SaveToFile(m_data + "/Catalogs.dat", "1.0"));
    EXPECT_EQ(startRun(), Outcome::Ran);
    // No package is requested, which shows that the run used the reloaded list.
    EXPECT_EQ(packageRequests(), 0) << m_logText.toStdString();
}

} // namespace
