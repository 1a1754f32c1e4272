// The installation into the sandbox: programs, rights, settings, shortcuts, uninstall entry, data
// sources and their packages; then the program's own uninstaller.
#include "SetupFixture.h"

#include "FakeTools.h"

#include "setup/PerformInstall.h"

#include "common/KVIniFiles.h"
#include "common/KVReg.h"
#include "common/MessageBoxes.h"
#include "common/UninstallEntry.h"
#include "gateway/GatewayUninstall.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"
#include "viewer/update/ViewerUninstall.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vx;
using namespace vx::setup;
using namespace setuptest;

namespace {

// Every message is recorded and answered with its default button, so a run never stops for input.
// onWait lets a test act at the installer's waiting points, for instance to cancel in mid-run.
class CountingHost : public InstallerHost {
public:
    // The returned button is the one the installer itself proposed as default.
    int message(const QString& text, MsgType type, int buttons, int defaultButton) override {
        (void)type, (void)buttons;
        shown << text;
        return defaultButton;
    }
    void wait(int ms) override {
        (void)ms;
        if (onWait)
            onWait();
    }
    QStringList shown;
    std::function<void()> onWait;
};

// Bundles payload, host and model. reset builds a fresh model on the same installer context, so a
// second run uses the same payload and the same sandbox folders.
struct InstallRun {
    Installer installer;
    CountingHost host;
    std::unique_ptr<InstallerModel> model;
    explicit InstallRun(const PayloadParts& parts = {}) : installer(parts) { reset(); }
    // FormCreate must run before any page is set. Each run starts on the install-type page.
    void reset() {
        model = std::make_unique<InstallerModel>(installer.context(), &host);
        model->FormCreate();
        model->setPage(pgInstallType);
    }
    // The click happens on the options page. The assertion checks that the item ended up ticked.
    void tick(int index) {
        model->setPage(pgOptions);
        model->CatalogsMouseDown(index);
        ASSERT_TRUE(model->Catalogs().GetItem(index)->GetChecked());
    }
    // PerformInstall works from the model's current state, reached on the Installing page.
    Result install() {
        model->setPage(pgInstalling);
        return PerformInstall(*model);
    }
};

// The client's settings live under the current user's root. The Gateway's (GatewayReg) live under
// the machine root.
struct ClientReg : TKVReg {
    ClientReg() {
        SetRootKey(hkCurrentUser);
        SetBaseKey("\\Software\\Quelt Varnex\\");
    }
};

struct GatewayReg : TKVReg {
    GatewayReg() {
        SetRootKey(hkLocalMachine);
        SetBaseKey("\\Software\\Quelt Varnex Gateway\\");
    }
};

// A missing key yields an empty string, so callers compare text instead of checking for failure.
QString uninstallValue(quint32 root, const QString& key, const QString& name) {
    Registry reg(KEY_READ);
    reg.SetRootKey(root);
    return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : QString();
}

TEST(Install, ClientWithEverythingInItsPlace) {
    InstallRun r;
    InstallerModel& m = *r.model;
    m.location = "Springfield";
    // Adds a data package of ten entries for this source to the payload.
    r.installer.addPackage("U.S. Tessels", 10);
    // Indices into the catalog list. The saved list later shows exactly items 2 and 8 ticked.
    r.tick(2);
    r.tick(8);
    ASSERT_TRUE(r.install().ok()) << r.host.shown.join("\n").toStdString();
    EXPECT_TRUE(m.installed);
    EXPECT_EQ(m.page(), pgFinished);
    EXPECT_EQ(m.cancelCaption, "&Close");
    EXPECT_FALSE(m.noDataNoteVisible);

    const QString home = vxtest::Sandbox::current()->home();
    const QString program = home + "/.local/opt/Quelt Varnex/";
    const QString appData = home + "/.local/share/Quelt Varnex/";
    const QString data = appData + "Catalogs/";
    // The installed program must carry a signature that verifies against the test key.
    EXPECT_EQ(verifyFileSignature(program + "varnex", testKeyHex()), SignatureCheck::Valid);
    struct Mode {
        QString path;
        int mode;
    } modes[] = {
        {program, 0755},
        {program + "varnex", 0755},
        {appData, 0700},
        {data, 0700},
        {home + "/Documents/Quelt Varnex/Quotes", 0700},
        {home + "/Documents/Quelt Varnex/Photos", 0700},
    };
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits. The
    // program is 0755 and readable by all; the data and document folders are 0700 and private.
    for (const Mode& mm : modes) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(mm.path).constData(), &st), 0) << mm.path.toStdString();
        EXPECT_EQ(int(st.st_mode & 07777), mm.mode) << mm.path.toStdString();
    }
    EXPECT_EQ(vxtest::readFile(appData + "American.adm"), "dictionary");
    EXPECT_TRUE(QFileInfo(appData + "Autocorrect.adu").isFile());
    EXPECT_EQ(vxtest::readFile(data + "IPL.KV"), "IPL.DAI price list");
    EXPECT_EQ(vxtest::readFile(data + "Tavro_Help.KV"), "help archive");

    // Settings, with folders as shown in the wizard.
    ClientReg reg;
    struct Value {
        const char* section;
        const char* name;
        QString text;
    } values[] = {
        {"", "Application Directory", toSystemPath(program)},
        {"", "Data Sources Directory", toSystemPath(data)},
        {"", "Application Data Directory", toSystemPath(appData)},
        {"App Settings", "Help Version", "7.40.2.5"},
        {"App Settings", "Location", "Springfield"},
        {"Update", "Alternate File Location", ""},
        {"Update", "Proxy Server", ""},
    };
    // The "missing" default separates an absent value from a value written as an empty string, as
    // the update location and proxy are.
    for (const Value& v : values)
        EXPECT_EQ(reg.ReadString(QString::fromLatin1(v.section), QString::fromLatin1(v.name), "missing"), v.text)
            << v.name;
    EXPECT_EQ(reg.ReadInteger("Internet Pricing", "File Version", 0), 775);
    EXPECT_EQ(reg.ReadInteger("Update", "Proxy Port", 0), 80);
    EXPECT_TRUE(reg.ReadBool("Update", "Internet Update", false));
    EXPECT_TRUE(reg.ReadBool("Update", "Auto Configure", false));
    // Monday to Friday are on. Each read passes the opposite of the expected value as default, so
    // an absent value fails the check.
    const bool days[] = {false, true, true, true, true, true, false};
    const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(reg.ReadBool("Auto Update", QString::fromLatin1(names[i]), !days[i]), days[i]) << names[i];
    EXPECT_NEAR(reg.ReadFloat("Auto Update", "Auto Update Time", 0), 1.0 / 3, 1e-9);

    // The uninstall entry below the user's root, as the Viewer's own uninstaller reads it.
    EXPECT_EQ(ReadUninstallCommand(), UninstallCommand(program));
    EXPECT_EQ(uninstallValue(HKEY_CURRENT_USER, kViewerUninstallKey, "DisplayName"), "Quelt Varnex");
    EXPECT_EQ(uninstallValue(HKEY_CURRENT_USER, kViewerUninstallKey, "DisplayVersion"), "7.40");

    // Shortcuts: the path with blanks quoted; "Quick Launch Bar" has no place.
    for (const QString& folder : {specialFolderPath(SpecialFolder::Applications), home + "/Desktop"}) {
        // Both desktop entries quote the program path because it contains a blank. The second Exec
        // line runs the program with -Uninstall.
        const QString text = QString::fromUtf8(vxtest::readFile(folder + "/Quelt Varnex.desktop"));
        EXPECT_TRUE(text.contains("\nExec=\"" + program + "varnex\"\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nExec=\"" + program + "varnex\" -Uninstall\n")) << text.toStdString();
    }

    // The list with the ticks, one manifest per ticked source, 10 of 10 entries of the package.
    TQueltTree list;
    ASSERT_TRUE(list.LoadFromFile(data + "Catalogs.dat").ok());
    // The list holds nine nodes, and only the two ticked sources are checked.
    ASSERT_EQ(list.GetCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(list.GetItem(i)->GetChecked(), i == 2 || i == 8) << i;
    // As the update protocol lays it out: sources with their box, groups bold.
    for (int i = 0; i < 9; ++i) {
        // Sources are child nodes with a check box; groups are top-level nodes with their own bold
        // font.
        const TQueltTreeNode* node = list.GetItem(i);
        if (node->Parent())
            EXPECT_EQ(node->NodeType(), ntCheckBox) << i;
        else
            EXPECT_TRUE(node->HasOwnFont() && (node->GetFont().Styles & TDCFont::fsBold)) << i;
    }
    // Product Photos is ticked but has no package, so only its manifest is installed.
    EXPECT_EQ(filesBelow(data + "Product Photos"), QStringList{"Catalog.man"});
    // Interactive: only subscribed files; all ten are.
    EXPECT_EQ(filesBelow(data + "U.S. Tessels").size(), 11);
    EXPECT_FALSE(QFileInfo::exists(data + "Worldwide Tessels"));
    // The installer's work folder is emptied once the run ends.
    EXPECT_TRUE(filesBelow(r.installer.work.path()).isEmpty());
}

TEST(Install, InteractiveRunUnpacksOnlySubscribedFiles) {
    InstallRun r;
    InstallerContext c = r.installer.context();
    // Stands in for the modify dialog. It loads the source's working copy, unsubscribes every item
    // from index 4 on and saves the file back.
    c.configureSource = [](const QString& workFile, TQueltTreeNode&) {
        TQueltTree tree;
        tree.LoadFromFile(workFile);
        for (int i = 4; i < tree.GetCount(); ++i)
            tree.GetItem(i)->Subscribe_To = false;
        return tree.SaveToFile(workFile, "1.0");
    };
    r.model = std::make_unique<InstallerModel>(c, &r.host);
    r.model->FormCreate();
    r.installer.addPackage("U.S. Tessels", 10);
    r.tick(2);
    // Runs the configuration of the selected source, so the install below sees the reduced
    // subscription.
    r.model->btnModifyClick();
    ASSERT_TRUE(r.install().ok());
    const QString data = toNativeFolder(r.model->dataFolder());
    // Only the entries still subscribed are unpacked: the manifest and three items.
    EXPECT_EQ(filesBelow(data + "U.S. Tessels"), (QStringList{"Catalog.man", "Item01.KV", "Item02.KV", "Item03.KV"}));
}

TEST(Install, AlternateFolderAndNoPackage) {
    InstallRun r;
    InstallerModel& m = *r.model;
    const QString share = vxtest::Sandbox::current()->path("share/x");
    // QFileInfo::path gives the parent folder without a trailing separator. The settings store it
    // with a backslash added.
    m.alternateFolder = QFileInfo(share).path();
    // With internet updates off, the proxy is not written at all: the read returns its "none"
    // default.
    m.internet = false;
    m.proxyServer = "proxy.example";
    r.tick(1);
    ASSERT_TRUE(r.install().ok());
    ClientReg reg;
    EXPECT_EQ(reg.ReadString("Update", "Alternate File Location", ""), m.alternateFolder + "\\");
    EXPECT_FALSE(reg.ReadBool("Update", "Internet Update", true));
    EXPECT_EQ(reg.ReadString("Update", "Proxy Server", "none"), "none");
    // A source without its package installs its manifest; the note stays.
    EXPECT_TRUE(m.noDataNoteVisible);
    EXPECT_EQ(filesBelow(toNativeFolder(m.dataFolder()) + "Worldwide Tessels"), QStringList{"Catalog.man"});
}

TEST(Install, TwiceOverTheSameFoldersReplaces) {
    InstallRun r;
    r.model->location = "First";
    r.tick(2);
    ASSERT_TRUE(r.install().ok());
    const QString data = toNativeFolder(r.model->dataFolder());
    // Damages the first installation: one data file is removed and another truncated to empty.
    QFile::remove(data + "IPL.KV");
    QFile(data + "Tavro_Help.KV").open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The new model works on the same installer, so the second run targets the same folders.
    r.reset();
    r.model->location = "Second";
    r.tick(2);
    r.tick(3);
    ASSERT_TRUE(r.install().ok());
    EXPECT_EQ(vxtest::readFile(data + "IPL.KV"), "IPL.DAI price list");
    EXPECT_EQ(vxtest::readFile(data + "Tavro_Help.KV"), "help archive");
    EXPECT_EQ(ClientReg().ReadString("App Settings", "Location", ""), "Second");
    EXPECT_TRUE(QFileInfo::exists(data + "Canada English Tessels/Catalog.man"));
}

TEST(Install, CancelBetweenSourcesKeepsTheEarlierOnes) {
    InstallRun r;
    r.installer.addPackage("Worldwide Tessels", 2);
    r.tick(1);
    r.tick(2);
    r.tick(3);
    // Cancel is clicked while the first source's package unpacks.
    r.host.onWait = [&] {
        // Cancels only after the first source's manifest exists, so one source is complete when
        // the flag is seen.
        if (QFileInfo::exists(toNativeFolder(r.model->dataFolder()) + "Worldwide Tessels/Catalog.man"))
            r.model->cancelFlag = true;
    };
    // The run ends as cancelled. The finished source and the catalog list stay, and the later U.S.
    // source is never started.
    const Result result = r.install();
    EXPECT_EQ(result.status, Result::Status::Cancelled);
    EXPECT_FALSE(r.model->installed);
    const QString data = toNativeFolder(r.model->dataFolder());
    EXPECT_TRUE(QFileInfo::exists(data + "Worldwide Tessels/Catalog.man"));
    EXPECT_FALSE(QFileInfo::exists(data + "U.S. Tessels"));
    EXPECT_TRUE(QFileInfo::exists(data + "Catalogs.dat"));
}

TEST(Install, GatewayWithInformationFileAndClientsShare) {
    PayloadParts parts;
    InstallRun r(parts);
    InstallerModel& m = *r.model;
    // Switches the wizard to the Gateway installation before any other option is set.
    m.rdoGatewayClick();
    m.location = "Rome";
    m.autoConfigure = false;
    m.proxyServer = "proxy.example";
    m.proxyPort = "3128";
    // An earlier information file keeps its other keys.
    const QString data = toNativeFolder(m.dataFolder());
    QDir().mkpath(data);
    {
        TKVIniFile ini(data + "Info.Tavro");
        ini.WriteString("Application 7.0", "Notice", "kept");
        // This "Varnex" value is replaced by the installed version, while the Notice in the other
        // section must survive.
        ini.WriteString("Application", "Varnex", "1.0");
        ini.SetEncrypted(true);
        ini.UpdateFile();
    }
    // A packaged installation carries the client updater: copied only when signed.
    const QByteArray updater = "#!/bin/sh\n";
    // The updater is signed with a key other than the test key, so its signature does not verify
    // against the key the install checks.
    vxtest::Sandbox::current()->writeFile("media/Setup Files/Catalogs/TavroUpdater.exe", updater);
    vxtest::Sandbox::current()->writeFile("media/Setup Files/Catalogs/TavroUpdater.exe.sig",
                                          ed25519Sign(otherKey(), updater).toHex());
    r.tick(8);
    ASSERT_TRUE(r.install().ok()) << r.host.shown.join("\n").toStdString();
    // The unsigned updater is not copied, and the skip is logged instead.
    EXPECT_FALSE(QFileInfo::exists(data + "TavroUpdater.exe"));
    EXPECT_TRUE(m.logLines().join("\n").contains("Skipped the unsigned updater"));

    const QString machine = vxtest::Sandbox::current()->machine();
    EXPECT_EQ(verifyFileSignature(toNativeFolder(m.programFolder()) + "varnex-gateway", testKeyHex()),
              SignatureCheck::Valid);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(data + "Clients").constData(), &st), 0);
    // Mode 01777: everyone may create files in the Clients folder, and the sticky bit keeps anyone
    // from deleting other users' files.
    EXPECT_EQ(int(st.st_mode & 07777), 01777);
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &st), 0);
    EXPECT_EQ(int(st.st_mode & 07777), 0755);
    EXPECT_TRUE(data.startsWith(machine));
    // The Viewers read the data folder: its files are readable by all, as the update run writes them.
    for (const QString& file : {QStringLiteral("Catalogs.dat"), QStringLiteral("Product Photos/Catalog.man")}) {
        ASSERT_EQ(::stat(QFile::encodeName(data + file).constData(), &st), 0) << file.toStdString();
        // Only the permission bits are compared here, 0644 for each file.
        EXPECT_EQ(int(st.st_mode & 0777), 0644) << file.toStdString();
    }

    GatewayReg reg;
    EXPECT_EQ(reg.ReadString("Application", "Location", ""), "Rome");
    EXPECT_EQ(reg.ReadString("Application", "Varnex", ""), "7.40");
    EXPECT_EQ(reg.ReadString("Application", "Help Version", ""), "7.40.2.5");
    EXPECT_FALSE(reg.ReadBool("Update", "Auto Configure", true));
    EXPECT_EQ(reg.ReadString("Update", "Proxy Server", ""), "proxy.example");
    EXPECT_EQ(reg.ReadInteger("Update", "Proxy Port", 0), 3128);
    // The Gateway writes neither an alternate location nor an internet-update value; the "none"
    // defaults show they are absent.
    EXPECT_EQ(reg.ReadString("Update", "Alternate File Location", "none"), "none");
    EXPECT_EQ(reg.ReadString("Update", "Internet Update", "none"), "none");
    EXPECT_EQ(reg.ReadString("", "Data Sources Directory", ""), m.dataFolder());
    // The uninstall command ends with the quoted Gateway program and its Gateway switch.
    EXPECT_TRUE(uninstallValue(HKEY_LOCAL_MACHINE, kGatewayUninstallKey, "UninstallString")
                    .endsWith("varnex-gateway\" -Uninstall_Gateway"));
    EXPECT_TRUE(QFileInfo::exists(specialFolderPath(SpecialFolder::Applications) + "/Quelt Varnex Gateway.desktop"));

    // The information file: enciphered, the versions written, the other keys kept.
    const auto plain = TKVIniFile::decipherFile(vxtest::readFile(data + "Info.Tavro"), IniPassPhrase);
    ASSERT_TRUE(plain.has_value());
    TKVIniFile ini(data + "Info.Tavro");
    EXPECT_EQ(ini.ReadString("Application 7.0", "Notice", ""), "kept");
    EXPECT_EQ(ini.ReadString("Application", "Varnex", ""), "7.40");
    EXPECT_EQ(ini.ReadString("Application", "Varnex Gateway", ""), "7.40");
    EXPECT_EQ(ini.ReadString("Application", "Varnex Help", ""), "7.40.2.5");
    EXPECT_EQ(ini.ReadInteger("Application", "Internet Price List", 0), 775);
}

TEST(Install, GatewaySignedUpdaterIsCopied) {
    InstallRun r;
    r.model->rdoGatewayClick();
    const QByteArray updater = "#!/bin/sh\n";
    vxtest::Sandbox::current()->writeFile("media/Setup Files/Catalogs/TavroUpdater.exe", updater);
    vxtest::Sandbox::current()->writeFile("media/Setup Files/Catalogs/TavroUpdater.exe.sig",
                                          ed25519Sign(testKey(), updater).toHex());
    // Signed with the test key, the updater is copied and its signature still verifies at the
    // target.
    r.tick(1);
    ASSERT_TRUE(r.install().ok());
    const QString target = toNativeFolder(r.model->dataFolder()) + "TavroUpdater.exe";
    EXPECT_EQ(verifyFileSignature(target, testKeyHex()), SignatureCheck::Valid);
}

TEST(Install, GatewayStopsWhenTheMachineFolderIsNotWritable) {
    const QString machine = vxtest::Sandbox::current()->machine();
    // Replaces the machine folder with a plain file, so the folder can be neither used nor
    // created.
    QDir(machine).removeRecursively();
    vxtest::Sandbox::current()->writeFile("machine", "a plain file");
    InstallRun r;
    r.model->rdoGatewayClick();
    r.tick(1);
    const Result result = r.install();
    EXPECT_FALSE(result.ok());
    // Exactly one message is shown. It names the folder and a command to create it for this
    // account, using the literal USER when the variable is empty.
    ASSERT_EQ(r.host.shown.size(), 1);
    EXPECT_EQ(r.host.shown[0], "The Gateway keeps its settings and data in " + machine +
                                   ", which this account cannot write. Ask the administrator to run: sudo install -d "
                                   "-o " +
                                   QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "USER" : qgetenv("USER")) +
                                   " -m 0755 " + machine);
    const QString home = vxtest::Sandbox::current()->home();
    // Nothing was created: no program folder, no machine settings file, no desktop entry. The
    // writability check comes before every write.
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/opt"));
    EXPECT_FALSE(QFileInfo::exists(SettingsStore::filePathFor(HKEY_LOCAL_MACHINE)));
    EXPECT_FALSE(QFileInfo::exists(specialFolderPath(SpecialFolder::Applications) + "/Quelt Varnex Gateway.desktop"));
}

// An unattended client install of one data package, on the Installing page with the package ticked.
struct UnattendedPackageInstall {
    // The extra names are added to the package's entries. The parsed configuration drives the run
    // without the wizard, and the source is ticked directly rather than by a mouse click.
    explicit UnattendedPackageInstall(const QStringList& extra = {}) {
        installer.addPackage("U.S. Tessels", 2, extra);
        InstallerContext c = installer.context();
        c.config = InstallConfig::parse("Product=Varnex\r\n");
        model = std::make_unique<InstallerModel>(c, &host);
        model->FormCreate();
        model->setPage(pgOptions);
        model->CatalogsCheckClick(2, true);
        model->setPage(pgInstalling);
    }
    Installer installer;
    CountingHost host;
    std::unique_ptr<InstallerModel> model;
};

TEST(Install, UnattendedUnpackingSkipsNamesThatAreNoPlainNames) {
    // An entry with a parent reference and one with a subfolder are both skipped and logged; only
    // plain names are unpacked.
    UnattendedPackageInstall u({"../x.KV", "sub/y.KV"});
    InstallerModel& m = *u.model;
    ASSERT_TRUE(PerformInstall(m).ok());
    const QString data = toNativeFolder(m.dataFolder());
    EXPECT_EQ(filesBelow(data + "U.S. Tessels"), (QStringList{"Catalog.man", "Item01.KV", "Item02.KV"}));
    // The parent reference did not write outside the source's folder.
    EXPECT_FALSE(QFileInfo::exists(data + "x.KV"));
    const QString log = m.logLines().join("\n");
    EXPECT_TRUE(log.contains("Skipped the entry \"../x.KV\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("Skipped the entry \"sub/y.KV\"")) << log.toStdString();
    // The package is named in the system's form, as the other messages name paths.
    EXPECT_TRUE(log.contains("\" of /")) << log.toStdString();
    EXPECT_FALSE(log.contains("\" of \\")) << log.toStdString();
}

TEST(Install, AnExistingFolderKeepsItsRights) {
    InstallRun r;
    InstallerModel& m = *r.model;
    // A shared folder (as /tmp is) given as the program folder.
    const QString shared = vxtest::Sandbox::current()->path("shared/x").chopped(1);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    m.installPath = toSystemPath(shared);
    r.tick(2);
    ASSERT_TRUE(r.install().ok()) << r.host.shown.join("\n").toStdString();
    // The installed program gets its own 0755, while the existing folder keeps 01777.
    EXPECT_EQ(octalMode(shared + "varnex"), 0755);
    EXPECT_EQ(octalMode(shared), 01777);
}

TEST(Install, AnotherUserInstallsIntoAnExistingWritableFolder) {
    // Switching to another account needs root, so without root the test is skipped.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs a second account: run as root";
    // A folder of root's that everybody may write, and a folder under it still to be made.
    const QString open = vxtest::Sandbox::current()->path("open/x").chopped(1);
    // The open folder is made writable by all, and the sandbox root traversable, so the other
    // account can reach it.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    ::chmod(QFile::encodeName(vxtest::Sandbox::current()->root()).constData(), 0755);
    // The second account's work runs in a child process, so the test process keeps its own
    // identity.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, since after setuid the child could no longer
        // change its group. Exit code 3 marks a failed switch, distinct from a failed check (1).
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        QString why;
        // The existing writable folder is accepted without changing its mode, and a new folder is
        // created below it with 0700.
        const bool ok = makeInstallFolder(open, 0755, &why) && makeInstallFolder(open + "new", 0700, &why);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal would have no exit code to check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(octalMode(open), 0777); // not the owner's to change, and left alone
    EXPECT_EQ(octalMode(open + "new"), 0700);
    // A folder this account cannot write is refused with its reason.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    // With the folder back at 0755, only its owner may write there.
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        QString why;
        // The reason must begin with the folder path without its trailing separator and mention
        // permission; "ermission" matches either capitalisation.
        const bool ok = makeInstallFolder(open, 0755, &why);
        ::_exit(!ok && why.startsWith(open.chopped(1)) && why.contains("ermission") ? 0 : 1);
    }
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Install, APackageEntryThatCannotBeWrittenEndsTheInstallation) {
    UnattendedPackageInstall u;
    InstallerModel& m = *u.model;
    const CountingHost& host = u.host;
    // The entry's place is taken by a folder: the write fails as on a full disk.
    QDir().mkpath(toNativeFolder(m.dataFolder()) + "U.S. Tessels/Item02.KV/x");
    // A folder already occupies the path of the entry Item02.KV, so writing that entry fails.
    const Result result = PerformInstall(m);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(m.installed);
    EXPECT_TRUE(result.error.startsWith("Cannot unpack \"Item02.KV\" of ")) << result.error.toStdString();
    // Shown (in an unattended run: logged) with the reason.
    ASSERT_FALSE(host.shown.isEmpty());
    EXPECT_TRUE(host.shown.last().contains("Cannot unpack \"Item02.KV\"")) << host.shown.join("\n").toStdString();
}

TEST(Install, StaleTemporariesOfItsFilesAreRemoved) {
    InstallRun r;
    const QString program = vxtest::Sandbox::current()->home() + "/.local/opt/Quelt Varnex/";
    // What a killed run leaves: half-written programs under temporary names, and other files.
    const QString rel = program.mid(vxtest::Sandbox::current()->root().size() + 1);
    // The path relative to the sandbox root is the program folder with the root and its separator
    // cut off. The two files with random suffixes match the temporary names of the program and its
    // signature; ".notes" does not.
    vxtest::Sandbox::current()->writeFile(rel + ".varnex.Ab12Cd", "half");
    vxtest::Sandbox::current()->writeFile(rel + ".varnex.sig.Zz99Yy", "half");
    vxtest::Sandbox::current()->writeFile(rel + ".varnex.notes", "not ours");
    r.tick(2);
    ASSERT_TRUE(r.install().ok());
    // Only the temporaries of the installer's own files are removed; the unrelated file stays.
    EXPECT_EQ(filesBelow(program), (QStringList{".varnex.notes", "varnex", "varnex.sig"}));
}

TEST(Install, DesktopExecQuoting) {
    struct Case {
        QString program;
        QStringList args;
        const char* exec;
    } cases[] = {
        {"/opt/varnex", {}, "/opt/varnex"},
        {"/home/a b/varnex", {"-Uninstall"}, "\"/home/a b/varnex\" -Uninstall"},
        {"/home/$x`y\"z/v", {}, "\"/home/\\\\$x\\\\`y\\\\\"z/v\""},
        {"/home/100%/v", {}, "/home/100%%/v"},
    };
    // Quoting happens only when needed. Inside quotes, $, ` and " get an escaping backslash, which
    // is itself doubled, so each is preceded by two backslashes. Percent signs are doubled.
    for (const Case& c : cases)
        EXPECT_EQ(desktopExec(c.program, c.args), QString::fromLatin1(c.exec)) << c.exec;
}

TEST(Install, ThenTheViewersUninstallerLeavesOnlyTrashAndId) {
    InstallRun r;
    r.installer.addPackage("U.S. Tessels", 3);
    r.tick(2);
    ASSERT_TRUE(r.install().ok());
    // The Viewer wrote its statistics identifier when it first ran.
    ClientReg().WriteString("", "ID", "ABCDEFGHIJKLMNOPQRSTUVWXY");

    // A running process whose id the uninstaller is given; the uninstall waits for it, checking
    // every 50 ms.
    QProcess running;
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted());
    RecordingMessageBoxes boxes;
    viewer::ViewerUninstallContext context;
    context.programFile = r.model->programFile();
    context.processId = running.processId();
    context.intervalMs = 50;
    viewer::ViewerUninstall uninstall(context, &boxes);
    uninstall.btnUninstallClick();
    // startSelfRemoval returns the removal script and runs it. An empty result means no removal
    // was started.
    const QString script = uninstall.startSelfRemoval();
    ASSERT_FALSE(script.isEmpty());
    // Ending the watched process lets the removal go ahead. The loop then waits up to 20 s for the
    // program folder to disappear.
    running.kill();
    running.waitForFinished();
    QElapsedTimer clock;
    clock.start();
    const QString programFolder = QFileInfo(r.model->programFile()).path();
    while (QFileInfo::exists(programFolder) && clock.elapsed() < 20000)
        QThread::msleep(50);

    const QString home = vxtest::Sandbox::current()->home();
    QStringList left;
    // Trash, folders and settings lock files are ignored; every other file that is left is
    // recorded.
    for (const QString& f : filesBelow(home)) {
        if (f.startsWith(".local/share/Trash/"))
            continue;
        // The user's own documents folder stays (said so in a message); it holds no file. The
        // sanitizer tree's settings store locks through a file that stays.
        if (QFileInfo(home + "/" + f).isDir() || f.endsWith(".settings.flock"))
            continue;
        left << f;
    }
    // Only the user's settings store file remains, and in it only the identifier value without
    // subkeys.
    EXPECT_EQ(left, QStringList{".config/varnex/user.settings"});
    Registry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Quelt Varnex"));
    EXPECT_EQ(reg.GetValueNames(), QStringList{"ID"});
    EXPECT_FALSE(reg.HasSubKeys());
    EXPECT_TRUE(ReadUninstallCommand().isEmpty());
    EXPECT_TRUE(filesBelow(vxtest::Sandbox::current()->machine()).isEmpty());
}

TEST(Install, ThenTheGatewaysUninstallerLeavesOnlyTrashAndId) {
    // The fake systemctl is placed under bin/ of the sandbox, which the final listing skips.
    vxtest::FakeTools tools(vxtest::Sandbox::current());
    tools.tool("systemctl");
    InstallRun r;
    r.model->rdoGatewayClick();
    r.tick(2);
    ASSERT_TRUE(r.install().ok());
    GatewayReg().WriteString("", "ID", "GW-4711");

    QProcess running;
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted());
    RecordingMessageBoxes boxes;
    boxes.answers << mbYes; // the data folder goes to the trash too
    gateway::GatewayUninstallContext context;
    context.programFile = r.model->programFile();
    context.processId = running.processId();
    context.intervalMs = 50;
    // The Gateway uninstall is driven like the Viewer's: start, let the watched process end, then
    // wait for the program folder to go.
    gateway::GatewayUninstall uninstall(context, &boxes);
    uninstall.btnUninstallClick();
    ASSERT_FALSE(uninstall.startSelfRemoval().isEmpty());
    running.kill();
    running.waitForFinished();
    const QString programFolder = QFileInfo(r.model->programFile()).path();
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo::exists(programFolder) && clock.elapsed() < 20000)
        QThread::msleep(50);

    QStringList left;
    // Both the home and machine trees are listed, skipping trash, the settings folder, bin/ and
    // lock files.
    for (const QString& root : {vxtest::Sandbox::current()->home(), vxtest::Sandbox::current()->machine()})
        for (const QString& f : filesBelow(root))
            if (!f.startsWith(".local/share/Trash/") && !f.startsWith(".config/varnex/") && !f.startsWith("bin/") &&
                !f.endsWith(".settings.flock"))
                left << f;
    // Only the machine settings store file remains, compared by its file name. On failure the
    // number of shown boxes is printed.
    EXPECT_EQ(left, QStringList{SettingsStore::filePathFor(HKEY_LOCAL_MACHINE).section('/', -1)}) << boxes.shown.size();
    Registry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Quelt Varnex Gateway"));
    EXPECT_EQ(reg.GetValueNames(), QStringList{"ID"});
    // The uninstall entry is removed, and only the identifier stays under the Gateway key.
    EXPECT_FALSE(reg.KeyExists(kGatewayUninstallKey));
}

} // namespace
