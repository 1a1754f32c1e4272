// The systemd user service: its unit file and the commands around it, with stand-ins for
// systemctl and loginctl on PATH that record their arguments.
#include "platform/ServiceControl.h"
#include "FakeTools.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

using namespace vx;

class ServiceControlTest : public testing::Test {
protected:
    void SetUp() override {
        m_box = vxtest::Sandbox::current();
        m_tools = std::make_unique<vxtest::FakeTools>(m_box, true);
        fakeTool("systemctl", {});
        fakeTool("loginctl", {});
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_box->path("config dir")));
    }

    // A stand-in that records its calls; it fails with exit code 3 when its arguments equal `failOn`.
    void fakeTool(const QString& name, const QString& failOn) { m_tools->tool(name, failOn); }
    // Each recorded call reads as the tool name followed by each argument in brackets, such as
    // "systemctl [--user] [enable] [Tavro_Gateway.service]", in the order the calls were made.
    QStringList calls() const { return m_tools->calls(); }
    // Emptying the record lets the next expectation cover only the calls of the action after it.
    void clearCalls() const { m_tools->clear(); }

    // The program path holds spaces, a percent sign and double quotes, so the expected unit text
    // shows how ExecStart quotes it: the whole path in quotes, % doubled to %% and each quote
    // escaped with a backslash.
    ServiceControl gateway() const {
        return ServiceControl(
            {kGatewayServiceName, kGatewayServiceDescription, "/opt/Quelt Varnex/100% \"Gateway\"/varnex-gateway"});
    }

    vxtest::Sandbox* m_box = nullptr;
    std::unique_ptr<vxtest::FakeTools> m_tools;
};

// Install reloads systemd, enables the unit and then turns on lingering with loginctl, in that
// order; the unit lands in systemd/user below XDG_CONFIG_HOME.
TEST_F(ServiceControlTest, InstallWritesTheUnitAndEnablesIt) {
    ServiceControl control = gateway();
    EXPECT_EQ(control.unitPath(), m_box->path("config dir") + "/systemd/user/Tavro_Gateway.service");
    EXPECT_FALSE(control.installed());
    const Result r = control.install();
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    EXPECT_EQ(calls(),
              QStringList({"systemctl [--user] [daemon-reload]", "systemctl [--user] [enable] [Tavro_Gateway.service]",
                           "loginctl [enable-linger]"}));
    QFile unit(control.unitPath());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(unit.readAll()),
              "[Unit]\n"
              "Description=Keeps the Quelt Varnex product catalogues on this system in step with those of the "
              "catalogue server.\n"
              "\n"
              "[Service]\n"
              "Type=simple\n"
              "ExecStart=\"/opt/Quelt Varnex/100%% \\\"Gateway\\\"/varnex-gateway\" \"--service\"\n"
              "Restart=on-failure\n"
              "TimeoutStopSec=60\n"
              "KillMode=process\n"
              "\n"
              "[Install]\n"
              "WantedBy=default.target\n");
    // Masking with 0x0777 keeps only Qt's user, group and other flags, so this compares the file's
    // mode with 644: readable by all, writable by the user only.
    EXPECT_EQ(QFileInfo(control.unitPath()).permissions() & 0x0777, QFile::Permissions(0x0644) & 0x0777);
    // The folder holds the unit and nothing left over from writing it.
    EXPECT_EQ(QDir(ServiceControl::unitFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Tavro_Gateway.service"});

    clearCalls();
    ASSERT_TRUE(control.stop().ok());
    EXPECT_EQ(calls(), QStringList{"systemctl [--user] [stop] [Tavro_Gateway.service]"});

    clearCalls();
    // Uninstall runs disable before daemon-reload, the reverse of install's order.
    ASSERT_TRUE(control.uninstall().ok());
    EXPECT_EQ(calls(), QStringList({"systemctl [--user] [disable] [Tavro_Gateway.service]",
                                    "systemctl [--user] [daemon-reload]"}));
    EXPECT_FALSE(control.installed());
    clearCalls();
    EXPECT_TRUE(control.uninstall().ok()); // nothing left to remove
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ServiceControlTest, AFailingStepEndsTheActionAndSaysWhich) {
    fakeTool("systemctl", "--user enable Tavro_Gateway.service");
    ServiceControl control = gateway();
    Result r = control.install();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("systemctl --user enable Tavro_Gateway.service")) << qPrintable(r.error);
    EXPECT_TRUE(r.error.contains("Failed to do it")) << qPrintable(r.error);
    EXPECT_FALSE(calls().join('\n').contains("loginctl")); // no linger for a service that is not enabled

    // With disable refused, uninstall must report failure rather than remove the unit file.
    fakeTool("systemctl", "--user disable Tavro_Gateway.service");
    r = control.uninstall();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(control.installed()); // still enabled, so the file stays

    // systemctl works again and only loginctl's enable-linger is refused, so install now fails at
    // its last step.
    fakeTool("systemctl", {});
    fakeTool("loginctl", "enable-linger");
    EXPECT_FALSE(control.install().ok());

    // A refused linger undoes the enable, and the unit the install wrote goes again.
    ServiceControl fresh({"Other_Gateway.service", kGatewayServiceDescription, "/usr/bin/varnex-gateway"});
    // A unit name no earlier step touched, so the recorded calls show the whole undo: disable and
    // a second daemon-reload after the refused linger.
    clearCalls();
    r = fresh.install();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("loginctl enable-linger")) << qPrintable(r.error);
    EXPECT_EQ(calls(),
              QStringList({"systemctl [--user] [daemon-reload]", "systemctl [--user] [enable] [Other_Gateway.service]",
                           "loginctl [enable-linger]", "systemctl [--user] [disable] [Other_Gateway.service]",
                           "systemctl [--user] [daemon-reload]"}));
    EXPECT_FALSE(fresh.installed());
    EXPECT_FALSE(QFileInfo::exists(fresh.unitPath()));

    QFile::remove(m_box->path("bin/systemctl"));
    r = control.stop();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("could not be started")) << qPrintable(r.error);
}

TEST_F(ServiceControlTest, ARefusedLingerUndoesOnlyWhatTheReinstallChanged) {
    // An earlier unit (another program path), enabled or not; the re-install's linger is refused.
    const QByteArray earlier = "[Unit]\nDescription=earlier\n\n[Service]\nExecStart=/old/varnex-gateway --service\n\n"
                               "[Install]\nWantedBy=default.target\n";
    // Each case lists the calls the re-install makes: an already enabled unit is only reloaded on
    // undo, while a unit that was merely installed is disabled again.
    const struct {
        const char* name;
        bool enabledBefore;
        QStringList calls;
    } cases[] = {
        {"enabled before",
         true,
         {"systemctl [--user] [daemon-reload]", "systemctl [--user] [enable] [Tavro_Gateway.service]",
          "loginctl [enable-linger]", "systemctl [--user] [daemon-reload]"}},
        {"installed, not enabled",
         false,
         {"systemctl [--user] [daemon-reload]", "systemctl [--user] [enable] [Tavro_Gateway.service]",
          "loginctl [enable-linger]", "systemctl [--user] [disable] [Tavro_Gateway.service]",
          "systemctl [--user] [daemon-reload]"}},
    };
    fakeTool("loginctl", "enable-linger");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceControl control = gateway();
        const QString wants = ServiceControl::unitFolder() + "/default.target.wants";
        // Emptying default.target.wants clears the link the previous case may have made, since
        // this test makes a unit enabled by linking it there.
        QDir(wants).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(wants));
        // Puts the earlier unit at the path the install will overwrite.
        m_box->writeFile("config dir/systemd/user/Tavro_Gateway.service", earlier);
        if (c.enabledBefore) {
            ASSERT_TRUE(QFile::link(control.unitPath(), wants + "/Tavro_Gateway.service"));
        }
        // Checked before the install so the last check compares with a known state.
        EXPECT_EQ(control.enabled(), c.enabledBefore);
        clearCalls();
        const Result r = control.install();
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains("loginctl enable-linger")) << qPrintable(r.error);
        EXPECT_EQ(calls(), c.calls);
        QFile unit(control.unitPath());
        ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
        // The refused linger must put back the earlier unit's exact bytes and leave the enabled
        // state as it was.
        EXPECT_EQ(unit.readAll(), earlier);
        EXPECT_EQ(control.enabled(), c.enabledBefore);
    }
}

TEST_F(ServiceControlTest, ValuesThatWouldBreakTheUnitAreRefused) {
    // A newline in the description would start a new line in the unit file; the control must
    // refuse it before writing anything or calling any tool, so unitText is empty and no call is
    // recorded.
    ServiceControl control({kGatewayServiceName, "Gateway\nExecStartPre=/bin/evil", "/usr/bin/varnex-gateway"});
    EXPECT_TRUE(control.unitText().isEmpty());
    EXPECT_FALSE(control.install().ok());
    EXPECT_FALSE(control.installed());
    EXPECT_TRUE(calls().isEmpty());
    // The same holds for a newline in the program path.
    ServiceControl badProgram({kGatewayServiceName, kGatewayServiceDescription, "/usr/bin/varnex\ngateway"});
    EXPECT_FALSE(badProgram.install().ok());
    EXPECT_TRUE(calls().isEmpty());
}

} // namespace
