// The silent-install folder and the unattended run, in the model and as the built installer.
#include "SetupFixture.h"

#include "setup/PerformInstall.h"
#include "setup/SilentInstall.h"

#include "common/KVReg.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"

#include "BuildSettings.h"

#include "common/MessageBoxes.h"
#include "viewer/update/ViewerUninstall.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;
using namespace vx::setup;
using namespace setuptest;

namespace {

// Records every message, answers from the queued `answers` first, and falls back to
// UnattendedHost's own reply once the queue is empty.
class AnsweringHost : public UnattendedHost {
public:
    int message(const QString& text, MsgType type, int buttons, int defaultButton) override {
        shown << text;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return UnattendedHost::message(text, type, buttons, defaultButton);
    }
    QStringList shown;
    QList<int> answers;
};

// A model run from an answer file, built in a fixed order. The installer and its context come
// first, then the model with the host. The host is attached to the model, FormCreate runs, and
// last the run is created, whose install step is PerformInstall on this same model.
struct Unattended {
    Installer installer;
    AnsweringHost host;
    std::unique_ptr<InstallerModel> model;
    std::unique_ptr<SilentInstallRun> run;
    explicit Unattended(const QByteArray& cfg, SpaceProbe probe = {}) {
        InstallerContext c = installer.context();
        c.config = InstallConfig::parse(cfg);
        // An empty probe keeps the context's own space measurement.
        if (probe)
            c.spaceProbe = std::move(probe);
        model = std::make_unique<InstallerModel>(c, &host);
        host.attach(model.get());
        model->FormCreate();
        // The lambda captures `this`, so an Unattended must stay where it was constructed.
        run = std::make_unique<SilentInstallRun>(*model, [this] { return PerformInstall(*model); });
    }
    // Ticks until the run reports no more work, at most 20 times, so a run that never ends fails
    // the `finished` check instead of looping.
    int go() {
        for (int i = 0; i < 20 && run->tick(); ++i) {
        }
        EXPECT_TRUE(run->finished());
        return run->exitCode();
    }
};

TEST(SilentInstall, PreparedFolderHoldsTheAnswersTheInstallerAndTheData) {
    Installer installer;
    // A signature file beside the installer must be copied verbatim into the prepared folder.
    vxtest::Sandbox::current()->writeFile("media/Setup Files/varnex-setup.sig", "signature");
    // This user has an installed Viewer with data.
    const QString data = vxtest::Sandbox::current()->path("old/Catalogs/x");
    QDir().mkpath(QFileInfo(data).path() + "/U.S. Tessels");
    vxtest::Sandbox::current()->writeFile("old/Catalogs/U.S. Tessels/Catalog.man", "manifest");
    vxtest::Sandbox::current()->writeFile("old/Catalogs/U.S. Tessels/Item01.KV", QByteArray(4000, 'k'));
    vxtest::Sandbox::current()->writeFile("old/Catalogs/U.S. Tessels/notes.txt", "not packaged");
    TKVReg reg;
    reg.SetRootKey(TKVReg::hkCurrentUser);
    reg.SetBaseKey("\\Software\\Quelt Varnex\\");
    // The folder is stored in system form with a trailing backslash.
    reg.WriteString("", "Data Sources Directory", toSystemPath(QFileInfo(data).path()) + "\\");

    AnsweringHost host;
    InstallerModel m(installer.context(), &host);
    m.FormCreate();
    m.setPage(pgInstallType);
    // Ticking the silent option sets the target to a folder on the desktop.
    m.SilentInstallCBClick(true);
    EXPECT_EQ(m.silentFolder,
              toSystemPath(specialFolderPath(SpecialFolder::Desktop)) + "\\Quelt Varnex Silent Install Files\\");
    // These answers reappear in Install.cfg below: the proxy lines, the Location line, and no
    // Desktop Shortcut line since `desktop` is false.
    m.autoConfigure = false;
    m.proxyServer = "proxy.example";
    m.proxyPort = "8080";
    m.location = "Springfield";
    m.desktop = false;
    m.setPage(pgOptions);
    // The two clicks tick the sources that appear in Install.cfg as "U.S. Tessels" and "Product
    // Photos".
    m.CatalogsMouseDown(2);
    m.CatalogsMouseDown(8);
    // Queued for the first prompt, which asks whether to package the current data.
    host.answers << mbYes; // "package the current data files?"
    host.shown.clear();
    ASSERT_TRUE(CreateSilentInstall(m).ok());
    // Exactly two messages: the packaging question, then the confirmation.
    ASSERT_EQ(host.shown.size(), 2);
    EXPECT_TRUE(host.shown[0].startsWith("Would you like the installer to package"));
    EXPECT_TRUE(host.shown[1].startsWith("The Silent Install has been created"));

    const QString folder = toNativeFolder(m.silentFolder);
    // Folders are written with %PROGRAM_FILES% and %APPDATA% placeholders, and booleans as "True"
    // or "False".
    EXPECT_EQ(vxtest::readFile(folder + "Install.cfg"), "Product=Varnex\r\n"
                                                        "Install Path=%PROGRAM_FILES%\\Quelt Varnex\\\r\n"
                                                        "Application Data Path=%APPDATA%\\Quelt Varnex\\\r\n"
                                                        "Data Path=%APPDATA%\\Quelt Varnex\\Catalogs\\\r\n"
                                                        "Internet Update=True\r\n"
                                                        "Proxy Auto Configure=False\r\n"
                                                        "Proxy Server=proxy.example\r\n"
                                                        "Proxy Port=8080\r\n"
                                                        "Location=Springfield\r\n"
                                                        "Start Menu Shortcut=True\r\n"
                                                        "Quick Launch Bar Shortcut=True\r\n"
                                                        "U.S. Tessels=True\r\n"
                                                        "Product Photos=True\r\n");
    EXPECT_EQ(vxtest::readFile(folder + "varnex-setup"), vxtest::readFile(installer.file));
    EXPECT_EQ(vxtest::readFile(folder + "varnex-setup.sig"), "signature");
    ZipReader zip;
    ASSERT_TRUE(zip.open(folder + "Catalogs/U.S. Tessels.zip"));
    // Only the manifest and the .KV document are packaged; .KV members are stored uncompressed and
    // the others are compressed.
    EXPECT_EQ(zip.names(), (QStringList{"Catalog.man", "Item01.KV"}));
    for (const ZipEntryInfo& e : zip.entries())
        EXPECT_EQ(e.stored, e.name.endsWith(".KV")) << e.name.toStdString();
    // No zip for Product Photos, because the old data folder has none of it.
    EXPECT_FALSE(QFileInfo::exists(folder + "Catalogs/Product Photos.zip")); // no data of it here
}

TEST(SilentInstall, RunsThroughEveryPageWithoutAWindow) {
    Unattended u("Product=Varnex\r\nLocation=Springfield\r\nProxy Auto Configure=false\r\nProxy Server=p\r\n"
                 "Start Menu Shortcut=TRUE\r\nU.S. Tessels=true\r\nProduct Photos=yes\r\n");
    // "../x.KV" names a path outside the target folder; the run must skip it and log the skip.
    u.installer.addPackage("U.S. Tessels", 2, {"../x.KV"});
    EXPECT_EQ(u.go(), 0);
    InstallerModel& m = *u.model;
    EXPECT_TRUE(m.installed);
    EXPECT_FALSE(m.launchChecked); // never started by an unattended run
    EXPECT_EQ(m.page(), pgInstalling);
    TKVReg reg;
    reg.SetRootKey(TKVReg::hkCurrentUser);
    reg.SetBaseKey("\\Software\\Quelt Varnex\\");
    // "false" in lower case is not "False": auto configure stays.
    EXPECT_TRUE(reg.ReadBool("Update", "Auto Configure", false));
    EXPECT_EQ(reg.ReadString("App Settings", "Location", ""), "Springfield");
    const QString data = toNativeFolder(m.dataFolder());
    EXPECT_EQ(filesBelow(data + "U.S. Tessels"), (QStringList{"Catalog.man", "Item01.KV", "Item02.KV"}));
    // "yes" is not taken as true, so Product Photos is not installed.
    EXPECT_FALSE(QFileInfo::exists(data + "Product Photos")); // "yes" is not "true"
    // Start Menu Shortcut=TRUE gives the applications entry; no Desktop Shortcut answer means no
    // desktop file.
    EXPECT_TRUE(QFileInfo::exists(specialFolderPath(SpecialFolder::Applications) + "/Quelt Varnex.desktop"));
    EXPECT_FALSE(QFileInfo::exists(specialFolderPath(SpecialFolder::Desktop) + "/Quelt Varnex.desktop"));
    const QStringList log = m.logLines();
    EXPECT_EQ(log.mid(0, 6),
              (QStringList{"Varnex Selected", "  Moving to \"Data File Retrieval\"", "  Moving to \"Install Options\"",
                           "  Moving to \"Location\"", "Location = Springfield", "  Moving to \"Shortcuts\""}));
    EXPECT_TRUE(log.join("\n").contains("Skipped the entry \"../x.KV\"")) << log.join("\n").toStdString();
    // A completed run keeps its log beside "Install.cfg", with the entries it skipped.
    const QString logFile = u.installer.folder + "Silent Install Log.txt";
    ASSERT_TRUE(QFileInfo::exists(logFile));
    EXPECT_TRUE(vxtest::readFile(logFile).contains("Skipped the entry \"../x.KV\""));
    // The log goes beside the answer file, not into the application data folder.
    EXPECT_FALSE(QFileInfo::exists(toNativeFolder(m.appDataFolder()) + "Silent Install Log.txt"));
}

// A Gateway with no source ticked stops at the Options page with exit code 1, and still writes its
// log.
TEST(SilentInstall, GatewayWithoutSourcesStopsAtOptionsWithItsLog) {
    Unattended u("Product=Gateway\r\n");
    EXPECT_EQ(u.go(), 1);
    InstallerModel& m = *u.model;
    EXPECT_EQ(m.page(), pgOptions);
    EXPECT_FALSE(m.installed);
    const QString logFile = u.installer.folder + "Silent Install Log.txt";
    ASSERT_TRUE(QFileInfo::exists(logFile)); // beside "Install.cfg"
    const QStringList lines = QString::fromUtf8(vxtest::readFile(logFile)).split("\r\n");
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"Gateway Selected", "  Moving to \"Data File Retrieval\"",
                                            "  ERROR: Unable to move to \"Location\""}));
    // The following lines state required and available space for each folder; Data Files needs 0
    // MB because no source is ticked.
    EXPECT_TRUE(lines[3].startsWith("  Application Files - Space Required = " + FormatFileSize(1667072) +
                                    "  Space Available = "));
    EXPECT_TRUE(lines[4].startsWith("  Application Data Files - Space Required = " + FormatFileSize(45056)));
    EXPECT_TRUE(lines[5].startsWith("  Data Files - Space Required = 0 MB  Space Available = "));
    // Nothing was installed.
    EXPECT_FALSE(QFileInfo::exists(vxtest::Sandbox::current()->home() + "/.local/opt"));
}

// A relative Data Path is reported by name, before any free-space check runs.
TEST(SilentInstall, ARelativeFolderIsNamedAsSuch) {
    Unattended u("Product=Varnex\r\nData Path=Catalogs\\\r\n");
    EXPECT_EQ(u.go(), 1);
    const QStringList log = u.model->logLines();
    EXPECT_TRUE(log.contains("  ERROR: \"Data Path\" is not an absolute path: Catalogs\\"))
        << log.join("\n").toStdString();
    EXPECT_FALSE(log.join("\n").contains("free space")) << log.join("\n").toStdString();
    EXPECT_FALSE(u.model->installed);
}

TEST(SilentInstall, AnEmptyFolderValueIsNamedAsSuch) {
    for (const char* key : {"Install Path", "Application Data Path", "Data Path"}) {
        SCOPED_TRACE(key);
        // Each folder key is set empty in turn; the error names that key and no space figures are
        // logged.
        Unattended u("Product=Varnex\r\nU.S. Tessels=True\r\n" + QByteArray(key) + "=\r\n");
        EXPECT_EQ(u.go(), 1);
        const QStringList log = u.model->logLines();
        EXPECT_TRUE(log.contains("  ERROR: \"" + QString::fromLatin1(key) + "\" is empty"))
            << log.join("\n").toStdString();
        EXPECT_FALSE(log.join("\n").contains("Space")) << log.join("\n").toStdString();
        EXPECT_FALSE(u.model->installed);
    }
}

TEST(SilentInstall, AShortageIsToldOnceWhateverTheSourcesTicked) {
    // The probe answers the same fixed figures for every folder, too small for the install. The
    // warning must still appear once, not once per ticked source.
    Unattended u("Product=Varnex\r\nWorldwide Tessels=True\r\nU.S. Tessels=True\r\nEMEA Tessels=True\r\n",
                 [](const QString&) {
                     return std::optional<FileSystemSpace>(FileSystemSpace{1, 1024});
                 });
    EXPECT_EQ(u.go(), 1);
    EXPECT_EQ(u.host.shown.count("You must have enough available free space to install!"), 1)
        << u.host.shown.join("\n").toStdString();
}

TEST(SilentInstall, AnOlderInstallationStopsTheRun) {
    Unattended u("Product=Varnex\r\nU.S. Tessels=True\r\n");
    const QString program = toNativeFolder(u.model->programFolder()) + "varnex";
    // Cutting the sandbox root and its slash turns the absolute program path into the relative
    // form writeFile expects.
    vxtest::Sandbox::current()->writeFile(program.mid(vxtest::Sandbox::current()->root().size() + 1), "old");
    EXPECT_EQ(u.go(), 1);
    const QStringList log = u.model->logLines();
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log[1], "  An older version of the application already exist in this directory");
    EXPECT_EQ(log[2], "  Directory to store the executable file = " + u.model->programFolder());
    // The older program is left untouched.
    EXPECT_EQ(vxtest::readFile(program), "old");
}

TEST(SilentInstall, AGatewayThatCannotWriteTheMachineFolderStopsWithTheReason) {
    // Replacing the machine folder with a plain file makes it impossible to create, so the Gateway
    // must stop and its last log line names that folder.
    const QString machine = vxtest::Sandbox::current()->machine();
    QDir(machine).removeRecursively();
    vxtest::Sandbox::current()->writeFile("machine", "a plain file");
    Unattended u("Product=Gateway\r\nWorldwide Tessels=True\r\n");
    EXPECT_EQ(u.go(), 1);
    const QStringList log = u.model->logLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith("  The Gateway keeps its settings and data in " + machine))
        << log.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(vxtest::Sandbox::current()->home() + "/.local/opt"));
}

// The built installer, as a user starts it: from another folder, without a display.
class BuiltInstaller : public ::testing::Test {
protected:
    // The folder with a trailing slash, obtained by chopping the "x" child.
    QString folder() const { return vxtest::Sandbox::current()->path("Silent Install Files/x").chopped(1); }
    QString copyInstaller() const {
        const QString target = folder() + "varnex-setup";
        QFile::copy(VARNEX_INSTALLER, target);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return target;
    }
    // Runs it; a watchdog ends a run that waits for anybody (and fails the test).
    int run(const QString& program, QString* err = nullptr) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(vxtest::Sandbox::current()->home());
        p.start(program, {});
        const bool ended = p.waitForFinished(120000);
        EXPECT_TRUE(ended) << "the installer waited for somebody";
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        // A crash returns -1, which matches none of the installer's own exit codes.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(BuiltInstaller, InstallsUnattendedFromItsOwnFolder) {
    const QString program = copyInstaller();
    vxtest::Sandbox::current()->writeFile("Silent Install Files/Install.cfg",
                                          "Product=Varnex\r\nLocation=Springfield\r\nWorldwide Tessels=True\r\n"
                                          "Desktop Shortcut=True\r\n");
    // An answer file in the current folder is not the installer's.
    vxtest::Sandbox::current()->writeFile("home/Install.cfg", "Product=Gateway\r\n");
    EXPECT_EQ(run(program), 0);
    const QString home = vxtest::Sandbox::current()->home();
    const QString installed = home + "/.local/opt/Quelt Varnex/varnex";
    // The installed program must carry the build's signature, not the test key's.
    EXPECT_EQ(verifyFileSignature(installed, QString::fromLatin1(SigningPublicKey)), SignatureCheck::Valid);
    EXPECT_TRUE(QFileInfo::exists(home + "/.local/share/Quelt Varnex/Catalogs/Worldwide Tessels/Catalog.man"));
    TQueltTree manifest;
    EXPECT_TRUE(manifest.LoadFromFile(home + "/.local/share/Quelt Varnex/Catalogs/Worldwide Tessels/Catalog.man").ok());
    // More than 10 entries shows the real catalog data was installed, not a fixture manifest.
    EXPECT_GT(manifest.GetCount(), 10);
    EXPECT_TRUE(QFileInfo::exists(home + "/Desktop/Quelt Varnex.desktop"));
}

TEST(SilentInstall, TheSpaceWarningIsLoggedOnceAndALogThatCannotGoBesideTheAnswersGoesToTheData) {
    Unattended u("Product=Gateway\r\n");
    // A read-only installation medium.
    ::chmod(QFile::encodeName(u.installer.folder).constData(), 0555);
    EXPECT_EQ(u.go(), 1);
    ::chmod(QFile::encodeName(u.installer.folder).constData(), 0755);
    const QStringList log = u.model->logLines();
    EXPECT_LE(log.count("  You must have enough available free space to install!"), 1) << log.join("\n").toStdString();
    // Root can write a read-only folder, so the fallback to the application data folder is checked
    // only for other users.
    if (::getuid() != 0) { // root writes a read-only folder all the same
        EXPECT_TRUE(QFileInfo::exists(toNativeFolder(u.model->appDataFolder()) + "Silent Install Log.txt"));
    }
}

// Whether this account may mount a tmpfs in a user and mount namespace of its own.
bool canMountTmpfs() {
    // Maps the current user to root in new user and mount namespaces and tries a 1 MB tmpfs on
    // /mnt. Success requires exit 0 within 10 s.
    QProcess p;
    p.start("unshare", {"--user", "--map-root-user", "--mount", "sh", "-c", "mount -t tmpfs -o size=1m none /mnt"});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs the installer without a display in a mount namespace of its own, a tmpfs of size at folder.
int runOnTmpfs(const char* size, const QString& folder, const QString& program) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    // After "sh" (taken as $0), the folder and program arrive as $1 and $2, so paths with spaces
    // stay whole. `exec` makes the exit code the installer's own.
    p.start("unshare", {"--user", "--map-root-user", "--mount", "sh", "-c",
                        QString("mount -t tmpfs -o size=%1 none \"$1\" && exec \"$2\"").arg(QLatin1String(size)), "sh",
                        folder, program});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST_F(BuiltInstaller, ADataPackageThatDoesNotFitEndsTheRunWithItsLog) {
    if (!canMountTmpfs())
        GTEST_SKIP() << "no tmpfs in a user namespace here";
    const QString program = copyInstaller();
    // Chopping "/x" gives the folder without a trailing slash; the config appends "/Catalogs/" to
    // it.
    const QString small = vxtest::Sandbox::current()->path("small/x").chopped(2);
    // The package is far larger than the data need its manifest gives, so the space check passes.
    QDir().mkpath(folder() + "Catalogs");
    // 40 MiB of zeros does not fit in a 31 MiB tmpfs, so unpacking fails with "No space left on
    // device". The log is read from the installer folder, which is outside the tmpfs.
    ASSERT_TRUE(writeZipFile(folder() + "Catalogs/Europe, Middle East and Africa Tessels.zip",
                             {ZipMember{"Big.KV", QByteArray(40 * 1024 * 1024, '\0')}}, {}));
    vxtest::Sandbox::current()->writeFile(
        "Silent Install Files/Install.cfg",
        ("Product=Varnex\r\nData Path=" + small + "/Catalogs/\r\nEMEA Tessels=True\r\n").toUtf8());
    EXPECT_EQ(runOnTmpfs("31m", small, program), 1);
    const QString log = QString::fromUtf8(vxtest::readFile(folder() + "Silent Install Log.txt"));
    EXPECT_TRUE(log.contains("Cannot unpack \"Big.KV\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("No space left on device")) << log.toStdString();
}

TEST_F(BuiltInstaller, TheSpaceCheckCountsTheRealProgram) {
    if (!canMountTmpfs())
        GTEST_SKIP() << "no tmpfs in a user namespace here";
    const QString program = copyInstaller();
    const QString small = vxtest::Sandbox::current()->path("small/x").chopped(2);
    vxtest::Sandbox::current()->writeFile(
        "Silent Install Files/Install.cfg",
        ("Product=Gateway\r\nInstall Path=" + small + "/\r\nWorldwide Tessels=True\r\n").toUtf8());
    // Room for the program's old fixed figure (1,667,072 bytes), not for the real program (about 2.5 MB).
    EXPECT_EQ(runOnTmpfs("2m", small, program), 1);
    const QString log = QString::fromUtf8(vxtest::readFile(folder() + "Silent Install Log.txt"));
    EXPECT_TRUE(log.contains("ERROR: Unable to move to \"Location\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("varnex.sig")) << log.toStdString();
}

TEST_F(BuiltInstaller, AKilledInstallationLeavesNothingAfterARerunAndTheUninstall) {
    const QString program = copyInstaller();
    vxtest::Sandbox::current()->writeFile("Silent Install Files/Install.cfg",
                                          "Product=Varnex\r\nU.S. Tessels=True\r\n");
    const QString home = vxtest::Sandbox::current()->home();
    const QString programFolder = home + "/.local/opt/Quelt Varnex/";
    // A file-size limit kills the installer while it writes the program (SIGXFSZ).
    QProcess killed;
    // The program is passed as $0 of `sh -c`. The file-size limit makes the kernel send SIGXFSZ
    // during the write, which shows as a crash.
    killed.start("sh", {"-c", "ulimit -f 1024; exec \"$0\"", program});
    ASSERT_TRUE(killed.waitForFinished(120000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
    QStringList left = QDir(programFolder).entryList(QDir::Files | QDir::Hidden);
    // A single hidden ".varnex." file is left behind, and one Tavro temp folder.
    ASSERT_EQ(left.size(), 1) << left.join(" ").toStdString();
    EXPECT_TRUE(left[0].startsWith(".varnex."));
    EXPECT_EQ(octalMode(programFolder + left[0]), 0600); // never executable half-written
    const QString temp = specialFolderPath(SpecialFolder::Temp);
    EXPECT_EQ(QDir(temp).entryList({"Tavro.*"}, QDir::Dirs | QDir::Hidden).size(), 1);

    // A rerun must finish the install and clear both leftovers.
    EXPECT_EQ(run(program), 0);
    EXPECT_EQ(QDir(programFolder).entryList(QDir::Files | QDir::Hidden), (QStringList{"varnex", "varnex.sig"}));
    EXPECT_TRUE(QDir(temp).entryList({"Tavro.*"}, QDir::Dirs | QDir::Hidden).isEmpty());

    // The uninstaller's removal waits for the end of the program it belongs to.
    QProcess running;
    // A sleeping process stands in for the running program whose end the uninstall waits for.
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted());
    RecordingMessageBoxes boxes;
    viewer::ViewerUninstallContext context;
    context.programFile = programFolder + "varnex";
    context.processId = running.processId();
    context.intervalMs = 50;
    viewer::ViewerUninstall uninstall(context, &boxes);
    uninstall.btnUninstallClick();
    // Removal is only scheduled here; the folder must disappear only after `running` ends, polled
    // for up to 20 s.
    ASSERT_FALSE(uninstall.startSelfRemoval().isEmpty());
    running.kill();
    running.waitForFinished();
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo::exists(programFolder) && clock.elapsed() < 20000)
        QThread::msleep(50);
    EXPECT_FALSE(QFileInfo::exists(programFolder));
}

TEST_F(BuiltInstaller, AnAnswerFileItCannotUseEndsTheRun) {
    const QString program = copyInstaller();
    vxtest::Sandbox::current()->writeFile("Silent Install Files/Install.cfg",
                                          "Product=Varnex\r\n" + QByteArray(70 * 1024, ';'));
    QString err;
    EXPECT_EQ(run(program, &err), 1);
    EXPECT_TRUE(err.contains("Install.cfg: larger than 65536 bytes")) << err.toStdString();
}

TEST_F(BuiltInstaller, ADamagedInstallerStopsBeforeWritingAnything) {
    const QString program = copyInstaller();
    vxtest::Sandbox::current()->writeFile("Silent Install Files/Install.cfg", "Product=Varnex\r\nUS=True\r\n");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Flips one bit 4096 bytes from the end of the copied installer; the run must exit with 2
        // before creating any install folder.
        const qint64 at = f.size() - 4096;
        f.seek(at);
        QByteArray b = f.read(1);
        b[0] = char(b[0] ^ 0x01);
        f.seek(at);
        f.write(b);
    }
    QString err;
    EXPECT_EQ(run(program, &err), 2);
    EXPECT_TRUE(err.contains("The installer is damaged")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(vxtest::Sandbox::current()->home() + "/.local/opt"));
    EXPECT_FALSE(QFileInfo::exists(vxtest::Sandbox::current()->home() + "/.local/share/Quelt Varnex"));

    QProcess check;
    // The maker's check mode must also reject the damaged file, with a message on stderr.
    check.start(VARNEX_MKINSTALLER, {"--check", program});
    ASSERT_TRUE(check.waitForFinished());
    EXPECT_EQ(check.exitCode(), 1);
    EXPECT_FALSE(check.readAllStandardError().isEmpty());
}

TEST_F(BuiltInstaller, ListsItsResources) {
    QProcess list;
    list.start(VARNEX_MKINSTALLER, {"--list", VARNEX_INSTALLER});
    ASSERT_TRUE(list.waitForFinished());
    EXPECT_EQ(list.exitCode(), 0);
    const QString out = QString::fromUtf8(list.readAllStandardOutput());
    // Each resource name must appear after whitespace and end a line of the listing.
    for (const QString& name : payloadResourceNames())
        EXPECT_TRUE(out.contains(QRegularExpression("\\s" + QRegularExpression::escape(name) + "\\n")))
            << name.toStdString();
    QProcess check;
    check.start(VARNEX_MKINSTALLER, {"--check", VARNEX_INSTALLER});
    ASSERT_TRUE(check.waitForFinished());
    EXPECT_EQ(check.exitCode(), 0);
}

} // namespace
