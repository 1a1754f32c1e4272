// The driver around a run: the guard, the question, the steps after the run.
#include "RunTestSupport.h"

#include "viewer/update/UpdateDriver.h"

using namespace vxtest;

namespace {

class RecordingHost : public vx::viewer::DriverHost {
public:
    bool confirmStart() override {
        ++questions;
        if (reenter)
            reentered = reenter();
        return answer;
    }
    void showLogWindow() override { ++logShown; }
    void startNotices(int tag) override { notices = tag; }
    void startIndexer() override { ++indexerStarts; }
    void reloadPriceLists() override { ++priceReloads; }
    void showError(const QString& text) override { errors << text; }
    bool askForLocation() override { return false; }
    std::function<vx::viewer::UpdateDriver::Outcome()> reenter;
    vx::viewer::UpdateDriver::Outcome reentered = vx::viewer::UpdateDriver::Outcome::Ran;
    bool answer = true;
    int questions = 0;
    int logShown = 0;
    int notices = -1;
    int indexerStarts = 0;
    int priceReloads = 0;
    QStringList errors;
};

class DriverTest : public RunFixture {
protected:
    std::unique_ptr<vx::viewer::UpdateDriver> driver(RecordingHost& host) {
        auto d = std::make_unique<vx::viewer::UpdateDriver>(context(), &host);
        d->run().engine().setWaiter([](int, const std::function<bool()>&) {});
        return d;
    }
};

TEST_F(DriverTest, AClickDuringTheQuestionStartsNothing) {
    m_settings.writeString("App Settings", "Location", "Springfield");
    m_settings.writeBool("Auto Update", "Prompt First", true);
    RecordingHost host;
    auto d = driver(host);
    host.reenter = [&] { return d->btnUpdateClick(); };
    host.answer = false;
    EXPECT_EQ(d->btnUpdateClick(), vx::viewer::UpdateDriver::Outcome::NotStarted);
    EXPECT_EQ(host.reentered, vx::viewer::UpdateDriver::Outcome::ShowedLog);
    EXPECT_EQ(host.questions, 1);
    EXPECT_EQ(m_server.requests().size(), 0);
    EXPECT_FALSE(d->busy());
    EXPECT_EQ(m_settings.readFloat("Update", "Last Update Performed", -1), -1);

    // The scheduler's own call asks nothing and runs.
    host.reenter = nullptr;
    EXPECT_EQ(d->btnUpdateClick(true), vx::viewer::UpdateDriver::Outcome::Ran);
    EXPECT_EQ(host.questions, 1);
    EXPECT_GT(m_settings.readFloat("Update", "Last Update Performed", -1), 40000);
    EXPECT_TRUE(QFileInfo(d->lastLogPath()).isFile());
    EXPECT_EQ(host.indexerStarts, 1);
    EXPECT_EQ(host.priceReloads, 1);
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(DriverTest, AnInternetUpdateWithoutLocationDoesNotStart) {
    RecordingHost host;
    auto d = driver(host);
    EXPECT_EQ(d->btnUpdateClick(), vx::viewer::UpdateDriver::Outcome::NotStarted);
    EXPECT_EQ(m_server.requests().size(), 0);
}

TEST_F(DriverTest, ANewUpdaterIsAnnouncedAfterTheRun) {
    m_settings.writeString("App Settings", "Location", "Springfield");
    setServedInfo("Varnex", "99.0.0.0");
    RecordingHost host;
    auto d = driver(host);
    EXPECT_EQ(d->btnUpdateClick(), vx::viewer::UpdateDriver::Outcome::Ran);
    EXPECT_EQ(host.notices, 2);
}

} // namespace
