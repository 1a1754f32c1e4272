// The removal of a gateway installation in the sandbox: its service unit, its folders, its
// settings key, its uninstall entry and shortcuts, and the script that removes the program.
#include "FakeTools.h"
#include "Sandbox.h"
#include "UninstallSupport.h"
#include "WaitFor.h"

#include "common/MessageBoxes.h"
#include "common/UninstallEntry.h"
#include "gateway/GatewayUninstall.h"
#include "platform/ServiceControl.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using namespace vxtest;
using namespace vx::gateway;

namespace {

// Prefix of the box for application data kept as possibly corrupt; the cases expect this text
// followed directly by the folder's path, with no separator.
const QString kCorrupt = "The application data located at the path below, may be corrupt and was not removed.\r\n\r\n";
const QString kCatalogCorrupt =
    "The Catalog data located at the path below, may be corrupt and was not removed.\r\n\r\n";
// The one question the uninstall asks; a Yes answer sends the data folder to the trash and a No
// leaves it in place.
const QString kQuestion = "Remove all catalog data to the Recycle Bin?";

// Each test starts from a fresh gateway installation in the sandbox; the looping tests call SetUp
// again themselves to get back to that state before each case.
class GatewayUninstallTest : public testing::Test {
protected:
    // Writes the installed state the uninstall reads: application data with a log under Logs, a
    // data folder holding CATALOGS.DAT, settings that point to both, an uninstall entry and a user
    // service unit. FakeTools records each systemctl call.
    void SetUp() override {
        box = Sandbox::current();
        tools.reset(); // restores PATH before the next stand-ins go first on it
        tools = std::make_unique<FakeTools>(box);
        tools->tool("systemctl");
        appData = box->path("machine/Quelt Varnex Gateway");
        data = box->path("home/Gateway Data");
        QDir().mkpath(appData + "/Logs");
        box->writeFile("machine/Quelt Varnex Gateway/Logs/46000.5.pbl", "log");
        box->writeFile("home/Gateway Data/CATALOGS.DAT", "tree");
        vx::gateway::GatewaySettings settings;
        settings.writeString("", "Application Data Directory", appData + "/");
        settings.writeString("", "Data Sources Directory", data + "/");
        // The ID is written both at the top level and under Stats\User Data. expectKeyHoldsOnlyId
        // requires that only the top-level value survives, so every other value and every subkey
        // must be removed.
        settings.writeString("", "ID", "GW-4711");
        settings.writeBool("Application", "Service", true);
        settings.writeString("Stats\\User Data", "ID", "GW-4711");
        vx::Registry reg;
        reg.SetRootKey(vx::HKEY_LOCAL_MACHINE);
        // The uninstall entry must exist so that the tests can show the uninstall deletes it.
        ASSERT_TRUE(reg.OpenKey(vx::kGatewayUninstallKey, true));
        reg.WriteString("UninstallString", "\"/opt/gw/varnex-gateway\" -Uninstall_Gateway");
        // The unit file alone decides whether systemctl is called; the third test deletes it to
        // show that nothing is then asked of systemd.
        unit = box->writeFile("home/.config/systemd/user/Tavro_Gateway.service", "[Unit]\n");
    }

    // No folder counts as a network folder unless a case replaces isNetworkFolder. The program
    // file sits in a sandbox program folder.
    GatewayUninstallContext context() const {
        GatewayUninstallContext c;
        c.programFile = box->path("program") + "/varnex-gateway";
        c.homeDir = box->home();
        c.isNetworkFolder = [](const QString&) { return false; };
        return c;
    }
    QStringList texts() const { return shownTexts(boxes); }
    // Checked after every uninstall: the settings key keeps only the ID written by SetUp, with no
    // subkeys, and the uninstall entry key is gone.
    void expectKeyHoldsOnlyId() const {
        vx::Registry reg(vx::KEY_READ);
        reg.SetRootKey(vx::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Quelt Varnex Gateway"));
        EXPECT_EQ(reg.GetValueNames(), QStringList{"ID"});
        EXPECT_FALSE(reg.HasSubKeys());
        EXPECT_EQ(reg.ReadString("ID"), "GW-4711");
        EXPECT_FALSE(reg.KeyExists(vx::kGatewayUninstallKey));
    }

    Sandbox* box = nullptr;
    std::unique_ptr<FakeTools> tools;
    QString appData, data, unit;
    // Records each box shown and gives the queued answers to the boxes in the order they appear.
    vx::RecordingMessageBoxes boxes;
};

TEST_F(GatewayUninstallTest, TheInstallationGoesServiceFirstAndTheDataAsTheUserAnswers) {
    // links must all be deleted, including one in a subfolder. others differ from them in name or
    // only in letter case and must stay, so shortcuts are matched by exact name.
    const QString apps = vx::specialFolderPath(vx::SpecialFolder::AppData) + "/applications";
    const QString desktop = vx::specialFolderPath(vx::SpecialFolder::Desktop);
    const QStringList links = {apps + "/Quelt Varnex Gateway.desktop", apps + "/Quelt/Quelt Varnex Gateway.desktop",
                               desktop + "/Quelt Varnex Gateway.desktop"};
    const QStringList others = {apps + "/Quelt Varnex.desktop", desktop + "/quelt varnex gateway.desktop"};
    struct Case {
        const char* name;
        int answer;
        bool dataTrashed;
    } cases[] = {{"Yes", vx::mbYes, true}, {"No", vx::mbNo, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Yes case uses the fixture's own set-up. The No case needs a fresh installation,
        // because the Yes case removed everything.
        if (c.answer == vx::mbNo)
            SetUp();
        // Emptying the trash stops trashNames from reporting what an earlier case put there.
        QDir(vx::specialFolderPath(vx::SpecialFolder::AppData) + "/Trash").removeRecursively();
        for (const QString& f : links + others)
            box->writeFile(QDir(box->root()).relativeFilePath(f), "[Desktop Entry]\n");
        // Clearing the recorded calls and boxes lets each case compare its own lists exactly.
        tools->clear();
        boxes.shown.clear();
        boxes.answers = {c.answer};

        GatewayUninstall uninstall(context(), &boxes);
        uninstall.btnUninstallClick();

        // The unit goes before anything else: it would start a missing program at every boot.
        EXPECT_EQ(tools->calls(), QStringList({"systemctl [--user] [stop] [Tavro_Gateway.service]",
                                               "systemctl [--user] [disable] [Tavro_Gateway.service]",
                                               "systemctl [--user] [daemon-reload]"}));
        EXPECT_FALSE(QFileInfo::exists(unit));
        EXPECT_TRUE(uninstall.serviceRemoval().ok());
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, kQuestion);
        EXPECT_EQ(boxes.shown[0].type, vx::MsgType::Confirmation);
        EXPECT_EQ(boxes.shown[0].buttons, vx::mbYes | vx::mbNo);
        // Yes: the data folder is gone and found in the trash. No: it stays where it was.
        EXPECT_EQ(QFileInfo(data).isDir(), !c.dataTrashed);
        EXPECT_EQ(trashNames().contains("Gateway Data"), c.dataTrashed);
        // Application data goes to the trash whatever the answer.
        EXPECT_FALSE(QFileInfo::exists(appData));
        EXPECT_TRUE(trashNames().contains("Quelt Varnex Gateway"));
        expectKeyHoldsOnlyId();
        for (const QString& f : links)
            EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
        for (const QString& f : others)
            EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
        // Only the three matching shortcuts are reported. The emptied Quelt subfolder itself
        // stays.
        EXPECT_EQ(uninstall.removedShortcuts().size(), links.size());
        EXPECT_TRUE(QFileInfo(apps + "/Quelt").isDir());

        uninstall.btnUninstallClick(); // once only
        EXPECT_EQ(boxes.shown.size(), 1);
    }
}

// Each case changes the installation in one way and answers No. It then checks the box texts in
// order, which folder stays and whether application data reached the trash.
TEST_F(GatewayUninstallTest, FoldersThatAreEmptyDamagedOnTheNetworkOrNotTheProgramsOwn) {
    struct Case {
        const char* name;
        std::function<void(GatewayUninstallContext&)> prepare;
        QStringList texts; // the boxes, in order
        QString kept;      // a folder that stays; empty: none
        bool appDataTrashed;
    } cases[] = {
        {"empty application data is removed outright",
         [&](auto&) { QDir(appData).removeRecursively(), QDir().mkpath(appData); },
         {kQuestion},
         "",
         false},
        {"application data without logs",
         [&](auto&) {
             // Without Logs the folder no longer passes as application data, so it is kept and
             // reported as possibly corrupt.
             QDir(appData + "/Logs").removeRecursively();
             box->writeFile("machine/Quelt Varnex Gateway/Error Log.txt", "x");
         },
         {kQuestion, kCorrupt + appData},
         appData,
         false},
        {"application data on the network",
         [&](auto& c) { c.isNetworkFolder = [&](const QString& f) { return f == appData; }; },
         {kQuestion, "Varnex Gateway application data is located on a network drive and was not removed."},
         appData,
         false},
        {"the home folder as application data",
         [&](auto&) {
             QDir().mkpath(box->home() + "/Logs");
             // The setting ends in a backslash, yet the box is expected to name the home folder
             // without it.
             vx::gateway::GatewaySettings().writeString("", "Application Data Directory", box->home() + "\\");
         },
         {kQuestion, kCorrupt + box->home()},
         box->home(),
         false},
        {"data without a catalogue list",
         [&](auto&) { QFile::remove(data + "/CATALOGS.DAT"), box->writeFile("home/Gateway Data/x.KV", "x"); },
         {kCatalogCorrupt + data},
         data,
         true},
        {"the root as data: no question",
         [&](auto&) { vx::gateway::GatewaySettings().writeString("", "Data Sources Directory", "/"); },
         {kCatalogCorrupt + "/"},
         "/etc",
         true},
        {"folders that do not exist",
         [&](auto&) { QDir(data).removeRecursively(), QDir(appData).removeRecursively(); },
         {},
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QDir(vx::specialFolderPath(vx::SpecialFolder::AppData) + "/Trash").removeRecursively();
        auto ctx = context();
        c.prepare(ctx);
        boxes.shown.clear();
        // When the data folder is judged corrupt, no question is asked and this answer goes
        // unused.
        boxes.answers = {vx::mbNo};
        GatewayUninstall uninstall(ctx, &boxes);
        uninstall.btnUninstallClick();
        EXPECT_EQ(texts(), c.texts);
        // An empty kept means there is no folder to check. In the root case, /etc shows that the
        // root was left in place.
        if (!c.kept.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.kept).isDir());
        }
        EXPECT_EQ(trashNames().contains("Quelt Varnex Gateway"), c.appDataTrashed);
        // Application data is still there only when it, or the home folder, was the kept folder.
        // The empty case deletes it outright instead of trashing it.
        EXPECT_EQ(QFileInfo::exists(appData), c.kept == appData || c.kept == box->home());
        expectKeyHoldsOnlyId();
        QDir().mkpath(appData); // what the next case's set-up expects
        QDir().mkpath(data);
    }
}

// The disable call fails. The error box comes first and is answered OK, the data question is
// answered Yes, and the rest of the removal still runs.
TEST_F(GatewayUninstallTest, AServiceThatCannotBeRemovedIsReportedAndTheRestStillGoes) {
    // FakeTools fails only this call. The error box must then start with kServiceNotRemovedText
    // and contain the failing tool's text.
    tools->tool("systemctl", "--user disable Tavro_Gateway.service");
    boxes.answers = {vx::mbOK, vx::mbYes};
    GatewayUninstall uninstall(context(), &boxes);
    uninstall.btnUninstallClick();
    EXPECT_FALSE(uninstall.serviceRemoval().ok());
    ASSERT_GE(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(kServiceNotRemovedText)) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(boxes.shown[0].text.contains("Failed to do it"));
    EXPECT_EQ(boxes.shown[0].type, vx::MsgType::Error);
    // The Yes answer still trashed the data after the service error.
    EXPECT_FALSE(QFileInfo::exists(data));
    expectKeyHoldsOnlyId();

    // Without a unit nothing is asked of systemd.
    SetUp();
    QFile::remove(unit);
    tools->clear();
    GatewayUninstall second(context(), &boxes);
    second.btnUninstallClick();
    EXPECT_TRUE(tools->calls().isEmpty());
    EXPECT_TRUE(second.serviceRemoval().ok());
}

// The script waits on the process id of a running sleep, polling every 50 ms. After that process
// ends, the script deletes the program, its error log and the program folder, and its own folder
// goes too.
TEST_F(GatewayUninstallTest, TheScriptRemovesTheProgramAndItsErrorLogOnceItEnded) {
    QProcess running;
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted());
    const QString program = box->writeFile("program/varnex-gateway", "elf");
    const QString log = box->writeFile("program/Error Log.txt", "errors");
    auto c = context();
    c.processId = running.processId();
    c.intervalMs = 50;
    GatewayUninstall uninstall(c, &boxes);
    // A non-empty path means a script was started. Its folder is watched later to tell when the
    // script has ended.
    const QString script = uninstall.startSelfRemoval();
    ASSERT_FALSE(script.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(program)); // nothing while the program runs
    running.kill();
    running.waitForFinished();
    // waitFor polls until the script's folder is gone, which marks the script's end. Only then are
    // the program's files checked.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(QFileInfo(script).absolutePath()); }));
    EXPECT_FALSE(QFileInfo::exists(program));
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_FALSE(QFileInfo::exists(box->path("program")));
}

} // namespace
