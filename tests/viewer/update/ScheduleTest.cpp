// The scheduler on a driven clock, and the decisions of the notices.
#include "Sandbox.h"

#include "common/KVIniFiles.h"
#include "platform/DateTime.h"
#include "update/UpdateSettings.h"
#include "viewer/update/InfoFile.h"
#include "viewer/update/UpdateSchedule.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

using namespace vx;
using namespace vx::viewer;

namespace {

// Monday 14 May 2012 and the days around it.
TDateTime at(int day, int hour, int minute) {
    // Only the day varies between calls: 11 is the Friday before, 15 the Tuesday, 16 the Wednesday
    // and 20 the Sunday after.
    return EncodeDateTime(2012, 5, day, hour, minute, 0);
}

// Answers the scheduler's checks from public flags that tests flip between ticks; askToRun records
// each question text and returns answer, so a test can both steer and observe the scheduler.
class Host : public SchedulerHost {
public:
    explicit Host(UpdateSettings& s) : m_settings(s) {}
    bool menuOpen() const override { return menu; }
    bool toolbarEnabled() const override { return toolbar; }
    bool indexerRunning() const override { return indexer; }
    bool askToRun(const QString& text) override {
        questions << text;
        return answer;
    }
    // As the driver does: the run's start time is stored.
    void runUpdate() override {
        // Storing the run's time in the shared settings is what lets later ticks on the same day
        // see that the day's run is done.
        ++runs;
        m_settings.writeFloat("Update", "Last Update Performed", Now());
    }
    bool menu = false;
    bool toolbar = true;
    bool indexer = false;
    bool answer = true;
    int runs = 0;
    QStringList questions;

private:
    UpdateSettings& m_settings;
};

class ScheduleTest : public testing::Test {
protected:
    void SetUp() override {
        // Every test starts with Monday and Tuesday on and the last run on the Friday before, so
        // Monday 14 is the first day a run is due.
        m_settings.writeBool("Auto Update", "Monday", true);
        m_settings.writeBool("Auto Update", "Tuesday", true);
        m_settings.writeFloat("Update", "Last Update Performed", at(11, 9, 0)); // Friday
    }
    // Clears the driven clock so no later test runs on this test's time.
    void TearDown() override { setClock({}); }
    // One tick at the given time.
    void tickAt(TUpdateScheduler& scheduler, TDateTime when) {
        // The lambda captures the time by value, so the tick sees exactly this instant.
        setClock([when] { return toQDateTime(when); });
        scheduler.TimerUpdateScheduleTimer();
    }
    ViewerRegistrySettings m_settings;
};

TEST_F(ScheduleTest, RunsOnceADayAtOrAfterTheTimeOnTheChosenDays) {
    Host host(m_settings);
    TUpdateScheduler scheduler(&m_settings, &host);
    // 7:59 is one minute before the 8:00 am that the prompt text names: nothing runs, and the
    // timer keeps ticking every 60000 ms, one minute.
    tickAt(scheduler, at(14, 7, 59));
    EXPECT_EQ(host.runs, 0);
    EXPECT_EQ(scheduler.timer()->interval(), 60000);
    EXPECT_TRUE(scheduler.timer()->isActive());
    tickAt(scheduler, at(14, 8, 0));
    EXPECT_EQ(host.runs, 1);
    // Once the run has stored Monday as its day, later ticks that day do nothing, up to the last
    // minute.
    tickAt(scheduler, at(14, 8, 1));
    tickAt(scheduler, at(14, 23, 59));
    EXPECT_EQ(host.runs, 1);
    tickAt(scheduler, at(16, 9, 0)); // Wednesday is off
    EXPECT_EQ(host.runs, 1);
    EXPECT_TRUE(host.questions.isEmpty());
}

TEST_F(ScheduleTest, AManualRunThatDayOrEveryWeekdayOffMeansNoScheduledRun) {
    Host host(m_settings);
    TUpdateScheduler scheduler(&m_settings, &host);
    // A run at 7:00, before the scheduled time, still counts for that day.
    m_settings.writeFloat("Update", "Last Update Performed", at(14, 7, 0));
    tickAt(scheduler, at(14, 8, 30));
    EXPECT_EQ(host.runs, 0);

    m_settings.writeBool("Auto Update", "Monday", false);
    m_settings.writeBool("Auto Update", "Tuesday", false);
    // 14 to 20 is a whole week, so every weekday is seen with none switched on.
    for (int day = 14; day <= 20; ++day)
        tickAt(scheduler, at(day, 12, 0));
    EXPECT_EQ(host.runs, 0);
}

TEST_F(ScheduleTest, ADeclinedQuestionHoldsForTheDayAlsoAfterARestart) {
    m_settings.writeBool("Auto Update", "Prompt First", true);
    Host host(m_settings);
    host.answer = false;
    {
        // The inner block ends this scheduler before a new one is built on the same settings and
        // host, as a restart would.
        TUpdateScheduler scheduler(&m_settings, &host);
        tickAt(scheduler, at(14, 8, 1));
        ASSERT_EQ(host.questions.size(), 1);
        EXPECT_EQ(host.questions[0].toStdString(),
                  "The scheduler is set to check for updates today at 8:00 am.\r\n\r\nStart the "
                  "Update Service and check for updates now?");
        EXPECT_EQ(host.runs, 0);
        // After a No, a later tick on the same day asks nothing.
        tickAt(scheduler, at(14, 9, 0));
        EXPECT_EQ(host.questions.size(), 1);
    }
    TUpdateScheduler restarted(&m_settings, &host);
    // The new scheduler stays silent too, so the decline outlives the scheduler that received it.
    tickAt(restarted, at(14, 10, 0));
    EXPECT_EQ(host.questions.size(), 1);
    host.answer = true; // or the countdown ran out
    // On Tuesday the question comes again, and the Yes runs the update.
    tickAt(restarted, at(15, 8, 0));
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_EQ(host.runs, 1);
}

TEST_F(ScheduleTest, AnOpenMenuOrABusyWindowPutsTheCheckOffWithoutWaiting) {
    m_settings.writeBool("Auto Update", "Prompt First", true);
    Host host(m_settings);
    TUpdateScheduler scheduler(&m_settings, &host);
    // start() arms the timer; each blocked tick below must leave it active so the check is tried
    // again.
    scheduler.start();
    host.menu = true;
    tickAt(scheduler, at(14, 8, 0));
    EXPECT_TRUE(scheduler.timer()->isActive());
    EXPECT_TRUE(host.questions.isEmpty());
    host.menu = false;
    host.toolbar = false;
    // A disabled toolbar counts as a busy window: no question, and the retry comes after
    // kBusyRetryMs rather than the minute.
    tickAt(scheduler, at(14, 8, 1));
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_TRUE(scheduler.timer()->isActive());
    EXPECT_EQ(scheduler.timer()->interval(), TUpdateScheduler::kBusyRetryMs);
    host.toolbar = true;
    host.indexer = true;
    // A running indexer has a retry delay of its own.
    tickAt(scheduler, at(14, 8, 2));
    EXPECT_EQ(scheduler.timer()->interval(), TUpdateScheduler::kIndexerRetryMs);
    host.indexer = false;
    // With nothing in the way the question is asked, the Yes runs the update, and the interval
    // returns to one minute.
    tickAt(scheduler, at(14, 8, 3));
    EXPECT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(scheduler.timer()->interval(), 60000);
}

TEST_F(ScheduleTest, ADeclinedDayOfThisSessionAndDisabledUpdatesBlock) {
    ScheduleState state;
    // isDue is tested alone on a ScheduleState, with no timer or host; a default state is due at
    // 8:00 on Monday.
    EXPECT_TRUE(UpdateSchedule::isDue(at(14, 8, 0), m_settings, state));
    state.promptDeclinedDate = at(14, 0, 0);
    EXPECT_FALSE(UpdateSchedule::isDue(at(14, 8, 0), m_settings, state));
    // Moving the declined day off the 14th leaves updatesEnabled as the only change under test.
    state.promptDeclinedDate = 30000.0;
    state.updatesEnabled = false;
    EXPECT_FALSE(UpdateSchedule::isDue(at(14, 8, 0), m_settings, state));
}

// An information file with the given [Application 7.0] values.
TInfoFile infoWith(std::initializer_list<std::pair<const char*, QString>> values) {
    const QString path = vxtest::Sandbox::current()->path("Info.Tavro");
    // Every call writes the same sandbox file; removing it first keeps keys from an earlier call
    // out of this one.
    QFile::remove(path);
    {
        // The scope closes the ini after UpdateFile, before TInfoFile reads the path.
        TKVIniFile ini(path);
        for (const auto& [key, value] : values)
            ini.WriteString("Application 7.0", QString::fromUtf8(key), value);
        ini.UpdateFile();
    }
    return TInfoFile(path);
}

TEST(Notices, DiscontinuationFromItsEffectiveDate) {
    const TDateTime today = EncodeDate(2012, 5, 14);
    // The two effective dates are one day apart: the later is not yet in force today but is 1.4
    // days on, and the earlier already is.
    EXPECT_FALSE(isDiscontinued(infoWith({{"Status", "Discontinued"}, {"EffectiveDate", "41044"}}), today));
    EXPECT_TRUE(isDiscontinued(infoWith({{"Status", "Discontinued"}, {"EffectiveDate", "41044"}}), today + 1.4));
    EXPECT_TRUE(isDiscontinued(infoWith({{"Status", "Discontinued"}, {"EffectiveDate", "41043"}}), today));
    // Without the Discontinued status, even an old effective date changes nothing.
    EXPECT_FALSE(isDiscontinued(infoWith({{"Status", "Active"}, {"EffectiveDate", "40000"}}), today));
}

TEST(Notices, AnAnnouncementIsShownOncePerNumberAboveFive) {
    struct Case {
        const char* number;
        int lastShown;
        const char* own;
        bool due;
    } cases[] = {
        {"6", 6, "7.0.8.0", false}, {"7", 6, "7.0.8.0", true},   {"5", 1, "7.0.8.0", false},
        {"9", 1, "7.0.8.20", true}, {"9", 1, "7.0.8.21", false},
    };
    // Traced: 6 after 6 is not new, 7 after 6 is; 5 is not due even after 1; 9 is due when the own
    // version equals the product version, but not for the newer 7.0.8.21.
    for (const Case& c : cases) {
        const TInfoFile info =
            infoWith({{"Message Number", QString::fromUtf8(c.number)}, {"Product Version", "7.0.8.20"}});
        EXPECT_EQ(announcementDue(info, QString::fromUtf8(c.own), c.lastShown), c.due) << c.number << " " << c.own;
    }
    // #13#10 in the file's text becomes a CR LF pair.
    EXPECT_EQ(announcementText("One#13#10Two#13#10three"), "One\r\nTwo\r\nthree");
}

TEST(Notices, TagsAfterARunAndTheLinksTheButtonOpens) {
    // A run with only the first flag set gives 1; with both set, 3.
    EXPECT_EQ(noticeTagAfterRun(true, false), 1);
    EXPECT_EQ(noticeTagAfterRun(true, true), 3);
    int rest = -1;
    // noticeForTag takes one notice off a tag and writes back what is left: 3 yields NewDataSource
    // and leaves 2, 2 yields NewUpdater and leaves 0, and 0 yields None.
    EXPECT_EQ(noticeForTag(3, &rest), RunNotice::NewDataSource);
    EXPECT_EQ(rest, 2);
    EXPECT_EQ(noticeForTag(rest, &rest), RunNotice::NewUpdater);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(noticeForTag(0, &rest), RunNotice::None);
    // Only http and https links that have a host may open; empty text, other schemes, bare paths
    // and a host-less http link are refused.
    for (const char* link : {"http://example.com/x", "https://example.com/a?b=c"})
        EXPECT_TRUE(isOpenableLink(QString::fromUtf8(link))) << link;
    for (const char* link :
         {"", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ftp://h/x", "/bin/sh", "http:///nohost"})
        EXPECT_FALSE(isOpenableLink(QString::fromUtf8(link))) << link;
}

} // namespace
