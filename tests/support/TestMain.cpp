// Test main: Qt's offscreen platform (window tests need no display) and a fresh sandbox for
// every test, so that no test touches the real home folder.
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QApplication>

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
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Quelt Varnex Tests");
    QApplication::setApplicationName("varnex-tests");
    testing::UnitTest::GetInstance()->listeners().Append(new SandboxListener);
    return RUN_ALL_TESTS();
}
