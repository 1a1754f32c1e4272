// The update run against a generated catalogue on the loopback update server.
#include "RunTestSupport.h"

#include "common/KVIniFiles.h"
#include "platform/DateTime.h"

using namespace vxtest;

namespace {

class RunTest : public RunFixture {};

TEST_F(RunTest, InstallsChangedAndNewPackagesOfABumpedServer) {
    vx::catgen::BumpOptions bump;
    bump.changed = 3;
    bump.added = 1;
    vx::catgen::BumpResult bumped;
    QString error;
    ASSERT_TRUE(vx::catgen::bumpCatalogue(m_serverRoot, bump, &bumped, &error)) << error.toStdString();
    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    const QString text = vx::viewer::UpdateLogText(run->log());
    std::printf("%s", qPrintable(text));
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase()).join(" ").toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
}

TEST_F(RunTest, NothingChangedRequestsNoPackage) {
    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    const QString text = vx::viewer::UpdateLogText(run->log());
    EXPECT_EQ(text.count("All subscribed to files are current!"), 6) << text.toStdString();
    EXPECT_EQ(packageRequests(), 0);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
}

} // namespace
