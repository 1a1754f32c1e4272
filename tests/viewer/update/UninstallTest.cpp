// The removal of a per-user installation in the sandbox, and the script that removes the program
// once it ended.
#include "Sandbox.h"
#include "UninstallSupport.h"
#include "WaitFor.h"

#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/SelfRemovalScript.h"
#include "common/UninstallEntry.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"
#include "viewer/update/ViewerUninstall.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using namespace vxtest;

namespace {

class UninstallTest : public testing::Test {
protected:
    // Builds a per-user installation: application data with a Search Indexes folder, a data folder
    // with Catalogs.dat, registry values pointing at both plus an ID and an App Settings value,
    // and an uninstall entry whose command names the program folder.
    void SetUp() override {
        box = Sandbox::current();
        appData = box->path("home/.local/share/Quelt Varnex");
        data = box->path("home/Quelt Varnex Data");
        QDir().mkpath(appData + "/Search Indexes");
        QDir().mkpath(data);
        box->writeFile("home/Quelt Varnex Data/Catalogs.dat", "tree");
        vx::WriteRegString("", "Application Data Directory", appData + "/");
        vx::WriteRegString("", "Data Sources Directory", data + "/");
        vx::WriteRegString("", "ID", "4711-ABCD");
        vx::WriteRegString("App Settings", "Skin App", "1");
        vx::Registry reg;
        reg.SetRootKey(vx::HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(vx::kViewerUninstallKey, true));
        reg.WriteString("UninstallString", vx::UninstallCommand(box->path("program")));
    }

    // Points the program file, Documents and home into the sandbox.
    vx::viewer::ViewerUninstallContext context() const {
        vx::viewer::ViewerUninstallContext c;
        c.programFile = box->path("program") + "/varnex";
        c.documentsDir = box->path("home/Documents");
        c.homeDir = box->home();
        return c;
    }
    QStringList texts() const { return shownTexts(boxes); }

    Sandbox* box = nullptr;
    QString appData, data;
    vx::RecordingMessageBoxes boxes;
};

TEST_F(UninstallTest, TheInstallationGoesAndOnlyWhatTheProgramOwnsWithIt) {
    QDir().mkpath(box->path("home/Documents/Quelt Varnex"));
    const QString apps = vx::specialFolderPath(vx::SpecialFolder::AppData) + "/applications";
    const QString desktop = vx::specialFolderPath(vx::SpecialFolder::Desktop);
    // Files named exactly "Quelt Varnex.desktop" in the applications folder, in a subfolder of it
    // and on the desktop belong to the program; another name, another letter case and a folder
    // outside these do not.
    for (const QString& f :
         {apps + "/Quelt Varnex.desktop", apps + "/Quelt/Quelt Varnex.desktop", desktop + "/Quelt Varnex.desktop",
          apps + "/Other.desktop", apps + "/quelt varnex.desktop", box->path("elsewhere/Quelt Varnex.desktop")}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link by that name goes as a link; what it points at stays.
    ASSERT_TRUE(QFile::link(box->path("elsewhere/Quelt Varnex.desktop"), apps + "/Links/Quelt Varnex.desktop") ||
                (QDir().mkpath(apps + "/Links") &&
                 QFile::link(box->path("elsewhere/Quelt Varnex.desktop"), apps + "/Links/Quelt Varnex.desktop")));

    vx::viewer::ViewerUninstall uninstall(context(), &boxes);
    uninstall.btnUninstallClick();

    // Both folders leave their places and turn up in the trash.
    EXPECT_FALSE(QFileInfo::exists(appData));
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_TRUE(trashNames().contains("Quelt Varnex"));
    EXPECT_TRUE(trashNames().contains("Quelt Varnex Data"));
    // The Varnex folder in Documents holds the user's own files: it stays, and the single message
    // names it.
    EXPECT_TRUE(QFileInfo(box->path("home/Documents/Quelt Varnex")).isDir());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "Your personal files from the following folder were not automatically deleted."
                                   "\r\n\r\n\"" +
                                       box->path("home/Documents/Quelt Varnex") +
                                       "\"\r\n\r\nYou may delete these files and folders at your convenience?");

    vx::Registry reg(vx::KEY_READ);
    reg.SetRootKey(vx::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Quelt Varnex"));
    // Only ID remains under the program's key, with its value; App Settings and the other values
    // go, and so do the uninstall entry and the stored command.
    EXPECT_EQ(reg.GetValueNames(), QStringList{"ID"});
    EXPECT_FALSE(reg.HasSubKeys());
    EXPECT_EQ(reg.ReadString("ID"), "4711-ABCD");
    EXPECT_FALSE(reg.KeyExists(vx::kViewerUninstallKey));
    EXPECT_TRUE(vx::ReadUninstallCommand().isEmpty());

    // Four are removed: the three named files and the link.
    EXPECT_EQ(uninstall.removedShortcuts().size(), 4);
    EXPECT_FALSE(QFileInfo::exists(apps + "/Quelt/Quelt Varnex.desktop"));
    EXPECT_FALSE(QFileInfo::exists(desktop + "/Quelt Varnex.desktop"));
    EXPECT_FALSE(QFileInfo(apps + "/Links/Quelt Varnex.desktop").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(apps + "/Quelt")); // the folder that held a link stays
    EXPECT_TRUE(QFileInfo::exists(apps + "/Other.desktop"));
    EXPECT_TRUE(QFileInfo::exists(apps + "/quelt varnex.desktop"));
    EXPECT_TRUE(QFileInfo::exists(box->path("elsewhere/Quelt Varnex.desktop")));
}

TEST_F(UninstallTest, FoldersThatAreNotClearlyTheProgramsStayWithTheirMessages) {
    // Each case spoils one condition on a fresh installation, then gives the message it expects
    // and a folder that must still exist.
    struct Case {
        const char* name;
        std::function<void(vx::viewer::ViewerUninstallContext&)> prepare;
        QString text;
        QString kept;
    } cases[] = {
        {"application data without an index or a dictionary",
         [&](auto&) { QDir(appData + "/Search Indexes").removeRecursively(); },
         "The application data located at the path below, may be corrupted and was not removed.\r\n\r\n" + appData,
         appData},
        {"data without a catalogue list", [&](auto&) { QFile::remove(data + "/Catalogs.dat"); },
         "The Catalog data located at the path below, may be corrupted and was not removed.\r\n\r\n" + data, data},
        {"data on the network", [&](auto& c) { c.isNetworkFolder = [&](const QString& f) { return f == data; }; },
         "Catalog data is located on a network drive and was not removed.", data},
        {"application data on the network",
         [&](auto& c) { c.isNetworkFolder = [&](const QString& f) { return f == appData; }; },
         "Varnex application data is located on a network drive and was not removed.", appData},
        {"the home folder as application data",
         [&](auto&) {
             // Home gets a Search Indexes folder, so it has what application data needs and must
             // still be kept.
             QDir().mkpath(box->home() + "/Search Indexes");
             vx::WriteRegString("", "Application Data Directory", box->home() + "/");
         },
         "The application data located at the path below, may be corrupted and was not removed.\r\n\r\n" + box->home(),
         box->home()},
        {"the root as data sources", [&](auto&) { vx::WriteRegString("", "Data Sources Directory", "/"); },
         "The Catalog data located at the path below, may be corrupted and was not removed.\r\n\r\n/", "/etc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for every case, rebuilding the files and registry values the previous
        // case removed.
        SetUp();
        auto ctx = context();
        c.prepare(ctx);
        // Earlier messages are cleared so each case is judged only on its own.
        boxes.shown.clear();
        vx::viewer::ViewerUninstall uninstall(ctx, &boxes);
        uninstall.btnUninstallClick();
        EXPECT_TRUE(texts().contains(c.text)) << texts().join("|").toStdString();
        // For the root case the check looks at /etc, since / itself exists whatever the uninstall
        // did.
        EXPECT_TRUE(QFileInfo(c.kept).isDir());
        // Restore what the other cases expect.
        QDir().mkpath(appData);
        QDir().mkpath(data);
    }
}

class RemovalScriptTest : public testing::Test {
protected:
    // Creates an empty file in a new sandbox folder and returns its full path.
    QString program(const QString& folderName, const QString& fileName) {
        const QString folder = Sandbox::current()->path(folderName);
        QDir().mkpath(folder);
        QFile f(folder + "/" + fileName);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
};

TEST_F(RemovalScriptTest, WaitsForTheProgramThenRemovesExactlyItsFilesAndItself) {
    // The script waits on this sleep process's id in place of the running program.
    QProcess running;
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted());
    // Blanks, both quotes, "$(...)" and a backtick: none may end a word or run a command (one
    // would leave "ran" in the script's folder, which then could not be removed).
    const QString exe = program("Pro gram's \"dir\"", "var $(touch ran) `touch ran`.exe");
    vx::SelfRemovalOptions options;
    options.programFile = exe;
    // The log is named for removal with the program; the folder goes too once nothing else is left
    // in it, as the second test shows with notes.txt.
    options.alsoFiles = {QFileInfo(exe).absolutePath() + "/Error Log.txt"};
    options.programFolder = QFileInfo(exe).absolutePath();
    options.processId = running.processId();
    options.intervalMs = 50;
    Sandbox::current()->writeFile("Pro gram's \"dir\"/Error Log.txt", "log");
    const QString script = vx::writeSelfRemovalScript(options);
    ASSERT_FALSE(script.isEmpty());
    // 0x0077 covers Qt's group and other permission bits, so the script's folder must be open to
    // its owner alone.
    EXPECT_EQ(QFileInfo(QFileInfo(script).absolutePath()).permissions() & 0x0077, 0);
    // A second script gets a different folder from the first.
    EXPECT_NE(QFileInfo(script).absolutePath(), vx::writeSelfRemovalScript(options).section('/', 0, -2));
    ASSERT_TRUE(vx::startSelfRemovalScript(script));
    // The script gets time to act while the process still runs.
    QThread::msleep(400);
    EXPECT_TRUE(QFileInfo::exists(exe)); // nothing while the program runs
    running.kill();
    running.waitForFinished();
    // The script removes its own folder, so its disappearance marks the script's end.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(QFileInfo(script).absolutePath()); }));
    EXPECT_FALSE(QFileInfo::exists(exe));
    EXPECT_FALSE(QFileInfo::exists(options.programFolder));
}

TEST_F(RemovalScriptTest, GivesUpOnAProgramThatNeverEndsAndLeavesAFolderWithOtherFiles) {
    QProcess running;
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted());
    const QString exe = program("stuck", "varnex");
    vx::SelfRemovalOptions options{exe, {}, QFileInfo(exe).absolutePath(), running.processId(), 3, 50};
    const QString script = vx::writeSelfRemovalScript(options);
    ASSERT_TRUE(vx::startSelfRemovalScript(script));
    // The script has to end while sleep 30 still runs, so it gives up on the process and leaves
    // the program file.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(QFileInfo(script).absolutePath()); }));
    EXPECT_TRUE(QFileInfo::exists(exe));
    // The id of the killed process is kept, so the second script finds nothing still running under
    // it.
    const qint64 pid = running.processId();
    running.kill();
    running.waitForFinished();

    const QString ended = program("shared", "varnex");
    // notes.txt is not the program's, so the folder has to stay for it while the program file
    // goes.
    Sandbox::current()->writeFile("shared/notes.txt", "mine");
    vx::SelfRemovalOptions done{ended, {}, QFileInfo(ended).absolutePath(), pid, 3, 50};
    const QString second = vx::writeSelfRemovalScript(done);
    ASSERT_TRUE(vx::startSelfRemovalScript(second));
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(QFileInfo(second).absolutePath()); }));
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(Sandbox::current()->path("shared/notes.txt")));
}

} // namespace
