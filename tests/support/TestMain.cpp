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

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

// A test that quit the application (the window does when the updater starts) would leave Qt's
// nested loops returning at once for every later test; a turn of the main loop ends that state.
void endQuitting() {
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    if (probe.exec() >= 0)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class SandboxListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { m_sandbox = std::make_unique<vxtest::Sandbox>(); }
    void OnTestEnd(const testing::TestInfo&) override {
        endQuitting();
        m_sandbox.reset();
    }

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
