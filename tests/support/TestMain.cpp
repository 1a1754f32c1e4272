// Test main: Qt's offscreen platform (window tests need no display) and a fresh sandbox for
// every test, so that no test touches the real home folder. Tests of core targets run under a
// QGuiApplication, window tests (VX_TEST_WIDGETS) under a QApplication.
#include "Sandbox.h"

#include <gtest/gtest.h>

#ifdef VX_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <cstdlib>
#include <memory>

namespace {

class SandboxListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { m_sandbox = std::make_unique<vxtest::Sandbox>(); }
    void OnTestEnd(const testing::TestInfo&) override { m_sandbox.reset(); }

private:
    std::unique_ptr<vxtest::Sandbox> m_sandbox;
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The application itself lives in a sandbox too: Qt may read the environment once.
    vxtest::Sandbox processSandbox;
    testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName("Quelt Varnex Tests");
    TestApplication::setApplicationName("varnex-tests");
    testing::UnitTest::GetInstance()->listeners().Append(new SandboxListener);
    return RUN_ALL_TESTS();
}
