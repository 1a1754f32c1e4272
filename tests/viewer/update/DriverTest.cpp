// The driver around a run: the guard, the question, the steps after the run and their order.
#include "RunTestSupport.h"

#include "viewer/update/UpdateDriver.h"

using namespace vxtest;
using vx::viewer::UpdateDriver;

namespace {

// The main window's part: answers the driver's questions and notes its signals in order.
class RecordingWindow {
public:
    // askForLocation always declines. confirmStart counts the question, logs it, and can call back
    // into the driver during the question, keeping that call's outcome. It then returns the preset
    // answer.
    vx::viewer::DriverQuestions questions() {
        vx::viewer::DriverQuestions q;
        q.askForLocation = [] { return false; };
        q.confirmStart = [this] {
            ++questions_;
            events << "question";
            if (reenter)
                reentered = reenter();
            return answer;
        };
        return q;
    }
    // Every driver signal is logged in emission order; signals with a bool log " on" or " off"
    // after their name.
    void attach(UpdateDriver& d) {
        auto note = [this](const QString& event) { events << event; };
        auto onOff = [](bool on) { return on ? QStringLiteral(" on") : QStringLiteral(" off"); };
        QObject::connect(&d, &UpdateDriver::indexerStopRequested, [note] { note("stop indexer"); });
        QObject::connect(&d, &UpdateDriver::indexerStartRequested, [this, note] {
            ++indexerStarts;
            note("start indexer");
        });
        QObject::connect(&d, &UpdateDriver::statusPanelTextChanged,
                         [note](const QString& text) { note("status panel " + text); });
        QObject::connect(&d, &UpdateDriver::updateItemsEnabledChanged,
                         [note, onOff](bool on) { note("update items" + onOff(on)); });
        QObject::connect(&d, &UpdateDriver::searchEnabledChanged,
                         [note, onOff](bool on) { note("search" + onOff(on)); });
        QObject::connect(&d, &UpdateDriver::runConnectionOptionsChanged,
                         [note, onOff](bool on) { note("run connections" + onOff(on)); });
        QObject::connect(&d, &UpdateDriver::updateStatusTextChanged,
                         [note](const QString& text) { note("update status " + text); });
        QObject::connect(&d, &UpdateDriver::fileNumberTextChanged,
                         [note](const QString& text) { note("file number " + text); });
        QObject::connect(&d, &UpdateDriver::schedulerStopRequested, [note] { note("stop scheduler"); });
        QObject::connect(&d, &UpdateDriver::schedulerStartRequested, [note] { note("start scheduler"); });
        QObject::connect(&d, &UpdateDriver::logWindowShowRequested, [this, note] {
            ++logShown;
            note("show log");
        });
        // The log window is opened on the run's own log tree, checked by address.
        QObject::connect(&d, &UpdateDriver::logWindowOpenRequested, [&d, note](vx::TQueltTree* log) {
            EXPECT_EQ(log, &d.run().log());
            note("open log");
        });
        QObject::connect(&d, &UpdateDriver::logDoubleClickEnabledChanged,
                         [note, onOff](bool on) { note("log double-click" + onOff(on)); });
        QObject::connect(&d, &UpdateDriver::cancelEnabledChanged,
                         [note, onOff](bool on) { note("cancel" + onOff(on)); });
        QObject::connect(&d, &UpdateDriver::logWindowCloseRequested, [note] { note("close log"); });
        QObject::connect(&d, &UpdateDriver::runShownChanged, [note, onOff](bool on) { note("run shown" + onOff(on)); });
        QObject::connect(&d, &UpdateDriver::updatedItemsReady, [note] { note("highlight"); });
        // The tag is kept so a test can see which notice set was started.
        QObject::connect(&d, &UpdateDriver::noticesStartRequested, [this, note](int tag) {
            notices = tag;
            note("notices " + QString::number(tag));
        });
        QObject::connect(&d, &UpdateDriver::logMenuRebuildRequested, [note] { note("log menu"); });
        QObject::connect(&d, &UpdateDriver::discontinuedCheckRequested, [note] { note("discontinued check"); });
        QObject::connect(&d, &UpdateDriver::promptDeclinedDateCleared, [note] { note("clear declined"); });
        QObject::connect(&d, &UpdateDriver::errorRaised, [this, note](const QString& text) {
            errors << text;
            note("error");
        });
        QObject::connect(&d, &UpdateDriver::priceListsReloadRequested, [this, note] {
            ++priceReloads;
            note("reload prices");
        });
    }

    // When set, it is called inside the question to imitate a second click while the question is
    // open.
    std::function<UpdateDriver::Outcome()> reenter;
    // Starts at Ran, so a changed value shows the reentrant call happened and what it returned.
    UpdateDriver::Outcome reentered = UpdateDriver::Outcome::Ran;
    bool answer = true;
    int questions_ = 0;
    int logShown = 0;
    // -1 until the notices signal arrives.
    int notices = -1;
    int indexerStarts = 0;
    int priceReloads = 0;
    QStringList errors;
    QStringList events;
};

// The steps before the question, whichever way it goes.
const QStringList kBeforeQuestion{"run connections on",
                                  "update items off",
                                  "search off",
                                  "show log",
                                  "status panel ",
                                  "update status Update Service",
                                  "file number Initializing...",
                                  "stop scheduler"};

class DriverTest : public RunFixture {
protected:
    // Signals are connected before any click, so the event log starts with the first step. The
    // no-op waiter removes waits from the run.
    std::unique_ptr<UpdateDriver> driver(RecordingWindow& window) {
        auto d = std::make_unique<UpdateDriver>(context(), window.questions());
        window.attach(*d);
        d->run().engine().setWaiter([](int, const std::function<bool()>&) {});
        return d;
    }
};

TEST_F(DriverTest, AClickDuringTheQuestionStartsNothing) {
    // A stored location lets an internet update start, and Prompt First makes the driver ask
    // before running.
    m_settings.writeString("App Settings", "Location", "Springfield");
    m_settings.writeBool("Auto Update", "Prompt First", true);
    RecordingWindow window;
    auto d = driver(window);
    window.reenter = [&] { return d->btnUpdateClick(); };
    window.answer = false;
    EXPECT_EQ(d->btnUpdateClick(), UpdateDriver::Outcome::NotStarted);
    // The click made during the question only shows the log and returns ShowedLog, without asking
    // a second time.
    EXPECT_EQ(window.reentered, UpdateDriver::Outcome::ShowedLog);
    EXPECT_EQ(window.questions_, 1);
    EXPECT_EQ(m_server.requests().size(), 0);
    EXPECT_FALSE(d->busy());
    // A declined start sends no request, leaves the driver idle, and does not write the
    // last-update value, which stays at the -1 default.
    EXPECT_EQ(m_settings.readFloat("Update", "Last Update Performed", -1), -1);
    // The second click only shows the log; a declined question gives everything back.
    const QStringList declined = kBeforeQuestion + QStringList{"question",        "show log",  "start scheduler",
                                                               "update items on", "search on", "run connections off"};
    EXPECT_EQ(window.events, declined);

    // The scheduler's own call asks nothing and runs.
    window.reenter = nullptr;
    window.events.clear();
    // Passing true skips the question even with Prompt First set; the count stays at 1.
    EXPECT_EQ(d->btnUpdateClick(true), UpdateDriver::Outcome::Ran);
    EXPECT_EQ(window.questions_, 1);
    // The last-update value is written by a completed run; the check only requires it above 40000.
    EXPECT_GT(m_settings.readFloat("Update", "Last Update Performed", -1), 40000);
    EXPECT_TRUE(QFileInfo(d->lastLogPath()).isFile());
    // The indexer and price lists are restarted once after the run, and no error is raised.
    EXPECT_EQ(window.indexerStarts, 1);
    EXPECT_EQ(window.priceReloads, 1);
    EXPECT_TRUE(window.errors.isEmpty());
    // No log window is visible: it closes after the run.
    const QStringList ran = kBeforeQuestion + QStringList{"open log",
                                                          "cancel on",
                                                          "log double-click off",
                                                          "run shown on",
                                                          "file number Checking Application Files...",
                                                          "highlight",
                                                          "cancel off",
                                                          "run shown off",
                                                          "close log",
                                                          "update items on",
                                                          "search on",
                                                          "log menu",
                                                          "discontinued check",
                                                          "clear declined",
                                                          "run connections off",
                                                          "reload prices",
                                                          "start indexer"};
    EXPECT_EQ(window.events, ran);
}

TEST_F(DriverTest, AnInternetUpdateWithoutLocationDoesNotStart) {
    RecordingWindow window;
    auto d = driver(window);
    // Without a stored location and with askForLocation declining, the driver stops before
    // emitting any signal, so the location check comes before every step of the common opening.
    EXPECT_EQ(d->btnUpdateClick(), UpdateDriver::Outcome::NotStarted);
    EXPECT_EQ(m_server.requests().size(), 0);
    EXPECT_TRUE(window.events.isEmpty());
}

TEST_F(DriverTest, ANewUpdaterIsAnnouncedAfterTheRun) {
    m_settings.writeString("App Settings", "Location", "Springfield");
    // The served updater version is higher than any installed one, which makes the driver announce
    // it with notice tag 2.
    setServedInfo("Varnex", "99.0.0.0");
    RecordingWindow window;
    auto d = driver(window);
    EXPECT_EQ(d->btnUpdateClick(), UpdateDriver::Outcome::Ran);
    EXPECT_EQ(window.notices, 2);
    // The notices start once the log window has closed.
    const auto closed = window.events.indexOf("close log");
    EXPECT_GE(closed, 0);
    // The notices start immediately after "close log", with no other event in between.
    EXPECT_EQ(window.events.indexOf("notices 2"), closed + 1);
}

// Without questions or connections the driver runs on the default answers.
TEST_F(DriverTest, RunsHeadlessOnTheDefaultAnswers) {
    m_settings.writeString("App Settings", "Location", "Springfield");
    m_settings.writeBool("Auto Update", "Prompt First", true);
    // Built without questions or signal connections: Prompt First is set, yet the run starts on
    // the default answer.
    UpdateDriver d(context());
    d.run().engine().setWaiter([](int, const std::function<bool()>&) {});
    EXPECT_EQ(d.btnUpdateClick(), UpdateDriver::Outcome::Ran);
    EXPECT_TRUE(d.lastResult());
    EXPECT_TRUE(QFileInfo(d.lastLogPath()).isFile());

    // An empty answer is the default one too.
    vx::viewer::DriverQuestions none{nullptr, nullptr, nullptr, nullptr, nullptr};
    UpdateDriver e(context(), none);
    e.run().engine().setWaiter([](int, const std::function<bool()>&) {});
    EXPECT_EQ(e.btnUpdateClick(), UpdateDriver::Outcome::Ran);
}

} // namespace
