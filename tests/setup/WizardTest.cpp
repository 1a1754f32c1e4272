// The wizard's pages, navigation and checks, driven through the model as the window drives it.
#include "SetupFixture.h"

#include "setup/InstallerModel.h"

#include "platform/Paths.h"

using namespace vx;
using namespace vx::setup;
using namespace setuptest;

namespace {

// Answers boxes from a queue (default button when empty) and keeps what was shown.
class RecordingHost : public InstallerHost {
public:
    // Each box the model raises is kept here in call order, so tests can check both how many boxes
    // appeared and the exact text and type of each one.
    struct Shown {
        QString text;
        MsgType type;
    };
    // The buttons argument is ignored. The first queued answer is removed and returned, and once
    // the queue is empty the box's own default button is returned, so a test that queues nothing
    // gets the default.
    int message(const QString& text, MsgType type, int buttons, int defaultButton) override {
        (void)buttons;
        shown << Shown{text, type};
        return answers.isEmpty() ? defaultButton : answers.takeFirst();
    }
    QList<Shown> shown;
    QList<int> answers;
};

// Members are constructed in declaration order and destroyed in reverse. The model, which holds a
// pointer to host, is therefore destroyed before host and installer.
struct Wizard {
    Installer installer;
    RecordingHost host;
    std::unique_ptr<InstallerModel> model;
    // The model is built from the installer's context with only the space probe swapped in, and
    // FormCreate runs before any test touches the model. Passing a lambda here fakes the free
    // space of every target.
    explicit Wizard(SpaceProbe probe = probeFileSystem) {
        InstallerContext c = installer.context();
        c.spaceProbe = std::move(probe);
        model = std::make_unique<InstallerModel>(c, &host);
        model->FormCreate();
    }
    // The helper goes from Welcome to License, accepts, then goes on to InstallType. A failing
    // ASSERT in this void helper returns only from the helper, not from the calling test.
    void toInstallType() {
        model->btnNextClick();
        model->rdoAcceptClick();
        model->btnNextClick();
        ASSERT_EQ(model->page(), pgInstallType);
    }
};

TEST(Wizard, StartsAsThePagesSay) {
    Wizard w;
    InstallerModel& m = *w.model;
    EXPECT_EQ(m.page(), pgWelcome);
    EXPECT_FALSE(m.backEnabled);
    EXPECT_EQ(m.installPath, "%PROGRAM_FILES%\\Quelt Varnex\\");
    EXPECT_EQ(m.appDataPath, "%APPDATA%\\Quelt Varnex\\");
    EXPECT_EQ(m.dataPath, "%APPDATA%\\Quelt Varnex\\Catalogs\\");
    EXPECT_TRUE(m.startMenu && m.desktop && m.quickLaunch && m.launchChecked);
    EXPECT_EQ(m.launchCaption(), "Launch the Quelt Varnex App upon close");
    m.btnNextClick();
    EXPECT_EQ(m.page(), pgLicense);
    EXPECT_FALSE(m.nextEnabled); // "I do not accept" is chosen at start
    m.rdoAcceptClick();
    EXPECT_TRUE(m.nextEnabled);
    m.rdoDoNotAcceptClick();
    EXPECT_FALSE(m.nextEnabled);
    // At start no catalog source in the tree is ticked.
    for (int i = 0; i < m.Catalogs().GetCount(); ++i)
        EXPECT_FALSE(m.Catalogs().GetItem(i)->GetChecked());
}

// With Gateway chosen, Next from InstallType goes straight to Options and Back returns to
// InstallType. With Viewer chosen, both directions pass through DataRetrievalLocation instead.
TEST(Wizard, TheGatewaySkipsTheDataPageBothWays) {
    Wizard w;
    w.toInstallType();
    InstallerModel& m = *w.model;
    m.rdoAlternateClick();
    m.rdoGatewayClick();
    EXPECT_TRUE(m.internet);
    EXPECT_FALSE(m.silentPanelVisible);
    EXPECT_EQ(m.installPath, "%PROGRAM_FILES%\\Quelt Varnex Gateway\\");
    EXPECT_EQ(m.appDataPath, "%COMMON_APPDATA%\\Quelt Varnex Gateway\\");
    EXPECT_EQ(m.launchCaption(), "Launch the Quelt Varnex Gateway App upon close");
    m.btnNextClick();
    EXPECT_EQ(m.page(), pgOptions);
    m.btnBackClick();
    EXPECT_EQ(m.page(), pgInstallType);
    m.rdoViewerClick();
    m.btnNextClick();
    EXPECT_EQ(m.page(), pgDataRetrievalLocation);
    m.btnBackClick();
    EXPECT_EQ(m.page(), pgInstallType);
}

// A fresh Wizard is built for each answer so the two runs share no model state. The empty file is
// removed at the end so the next run starts without it.
TEST(Wizard, AnOlderInstallationAsksBeforeOverwriting) {
    for (const int answer : {mbOK, mbCancel}) {
        Wizard w;
        w.toInstallType();
        InstallerModel& m = *w.model;
        const QString program = toNativeFolder(m.programFolder()) + "varnex";
        QDir().mkpath(QFileInfo(program).path());
        // The temporary QFile creates an empty file and closes it when destroyed, which is enough
        // for the model to see an earlier installation.
        QFile(program).open(QIODevice::WriteOnly);
        w.host.answers << answer;
        m.btnNextClick();
        ASSERT_EQ(w.host.shown.size(), 1);
        EXPECT_EQ(w.host.shown[0].text, "An older version of the Quelt Varnex already exist in this directory!\r\n\r\n"
                                        "Do you want to continue and overwrite the current installation?.");
        // OK continues to DataRetrievalLocation; Cancel keeps the wizard on InstallType.
        EXPECT_EQ(m.page(), answer == mbOK ? pgDataRetrievalLocation : pgInstallType);
        QFile::remove(program);
    }
}

// In this sandbox %PROGRAM_FILES% stands for home + "/.local/opt". Exit collapses the expanded
// path back to the placeholder and appends a trailing backslash. Enter expands the placeholder in
// place. An unknown placeholder is left as it is but still gets the trailing backslash.
TEST(Wizard, PathBoxesExpandOnEntryAndCollapseOnExit) {
    Wizard w;
    const QString home = vxtest::Sandbox::current()->home();
    EXPECT_EQ(InstallerModel::edtPathExit(home + "/.local/opt/Quelt Varnex"), "%PROGRAM_FILES%\\Quelt Varnex\\");
    QString shown = "%PROGRAM_FILES%\\Quelt Varnex\\";
    w.model->edtPathEnter(shown);
    EXPECT_EQ(shown, toSystemPath(home) + "\\.local\\opt\\Quelt Varnex\\");
    EXPECT_EQ(InstallerModel::edtPathExit("%UNKNOWN%\\x"), "%UNKNOWN%\\x\\");
}

TEST(Wizard, AlternateFolderNeedsTheDataSourceList) {
    Wizard w;
    w.toInstallType();
    InstallerModel& m = *w.model;
    m.btnNextClick();
    ASSERT_EQ(m.page(), pgDataRetrievalLocation);
    EXPECT_TRUE(m.nextEnabled);
    // The file x is never written; it only serves to derive its parent folder, share/Gateway Data.
    const QString share = vxtest::Sandbox::current()->path("share/Gateway Data/x");
    const QString folder = QFileInfo(share).path();
    m.rdoAlternateClick();
    EXPECT_FALSE(m.nextEnabled);
    m.editAlternateStorageLocationChange(folder);
    EXPECT_TRUE(m.nextEnabled); // typing: more than two characters
    m.editAlternateStorageLocationExit();
    EXPECT_FALSE(m.nextEnabled); // no "Catalogs.dat", no "Info.Tavro"
    // The list is written as catalogs.DAT, so the test expects its name to be matched without
    // regard to case.
    vxtest::Sandbox::current()->writeFile("share/Gateway Data/catalogs.DAT", "list");
    m.editAlternateStorageLocationExit();
    EXPECT_FALSE(m.nextEnabled); // still no "Info.Tavro"
    vxtest::Sandbox::current()->writeFile("share/Gateway Data/Info.Tavro", "info");
    m.editAlternateStorageLocationExit();
    EXPECT_TRUE(m.nextEnabled);
    // The accepted folder is stored with a trailing backslash.
    EXPECT_EQ(m.alternateFolder, folder + "\\");
    // Coming back to the page: the list alone decides.
    m.btnBackClick();
    m.btnNextClick();
    EXPECT_TRUE(m.nextEnabled);
    // Two characters fail the more-than-two rule that typing applies.
    m.editAlternateStorageLocationChange("ab");
    EXPECT_FALSE(m.nextEnabled);
}

TEST(Wizard, OptionsNeedATickedSourceAndRoomForEverything) {
    Wizard w;
    w.toInstallType();
    InstallerModel& m = *w.model;
    m.btnNextClick();
    m.btnNextClick();
    ASSERT_EQ(m.page(), pgOptions);
    // On entering Options, node 1 is selected and nothing is ticked.
    EXPECT_EQ(m.selectedNode(), 1);
    EXPECT_FALSE(m.nextEnabled); // nothing ticked
    EXPECT_FALSE(m.configureEnabled);
    m.CatalogsMouseDown(2); // U.S.
    EXPECT_TRUE(m.Catalogs().GetItem(2)->GetChecked());
    EXPECT_TRUE(m.nextEnabled);
    // With U.S. ticked, dataNeed is 149359273 bytes, and ticking it writes US.man into the work
    // folder.
    EXPECT_EQ(m.dataNeed(), 149359273);
    EXPECT_TRUE(QFileInfo::exists(w.installer.work.path() + "US.man"));
    // The first click on a ticked source that is not selected only selects it.
    m.CatalogsChange(1);
    m.CatalogsMouseDown(2);
    EXPECT_TRUE(m.Catalogs().GetItem(2)->GetChecked());
    EXPECT_EQ(m.selectedNode(), 2);
    EXPECT_TRUE(m.configureEnabled);
    m.CatalogsMouseDown(2);
    EXPECT_FALSE(m.Catalogs().GetItem(2)->GetChecked());
    EXPECT_FALSE(m.nextEnabled);
    // Groups have no box.
    m.CatalogsMouseDown(0);
    EXPECT_FALSE(m.Catalogs().GetItem(0)->GetChecked());
}

TEST(Wizard, ThreeTargetsOnOneFileSystemMustFitTogether) {
    // Each need fits in 200 MB on its own; program + data + Worldwide together do not.
    Wizard w([](const QString&) { return std::optional<FileSystemSpace>(FileSystemSpace{7, 200000000}); });
    w.toInstallType();
    InstallerModel& m = *w.model;
    m.btnNextClick();
    m.btnNextClick();
    ASSERT_EQ(m.page(), pgOptions);
    m.CatalogsMouseDown(1); // Worldwide: 157658413 bytes
    EXPECT_FALSE(m.nextEnabled);
    ASSERT_FALSE(w.host.shown.isEmpty());
    EXPECT_EQ(w.host.shown.last().text, "You must have enough available free space to install!");
    EXPECT_EQ(w.host.shown.last().type, MsgType::Warning);
    // Even after the warning, every single need stays below what is available, so only the
    // combined need is what fails.
    for (const SpaceNeed& n : m.spaceNeeds())
        EXPECT_LT(n.need, n.available);
}

TEST(Wizard, CaptionsOfTheLastPages) {
    Wizard w;
    w.toInstallType();
    InstallerModel& m = *w.model;
    m.btnNextClick();
    m.btnNextClick();
    // Ticking a source lets Next leave Options.
    m.CatalogsMouseDown(8);
    m.btnNextClick();
    EXPECT_EQ(m.page(), pgLocation);
    EXPECT_EQ(m.nextCaption, "&Next");
    m.btnNextClick();
    EXPECT_EQ(m.page(), pgShortcuts);
    EXPECT_EQ(m.nextCaption, "&Install");
    // The Next caption is set on entering the page, so Back and Next are needed for silentInstall
    // to turn "&Install" into "&Save".
    m.silentInstall = true;
    m.btnBackClick();
    m.btnNextClick();
    EXPECT_EQ(m.nextCaption, "&Save");
    m.btnNextClick();
    EXPECT_EQ(m.page(), pgInstalling);
    EXPECT_FALSE(m.nextEnabled);
    EXPECT_FALSE(m.backEnabled);
}

// mbNo returns false and leaves cancelFlag clear, while mbYes returns true and sets it. Once the
// caption is "&Close", cancelling returns true without a box, so the count stays at 2.
TEST(Wizard, CancelAsksFirstAndCloseDoesNot) {
    Wizard w;
    InstallerModel& m = *w.model;
    w.host.answers << mbNo;
    EXPECT_FALSE(m.btnCancelClick());
    EXPECT_FALSE(m.cancelFlag);
    w.host.answers << mbYes;
    EXPECT_TRUE(m.btnCancelClick());
    EXPECT_TRUE(m.cancelFlag);
    EXPECT_EQ(w.host.shown.size(), 2);
    m.cancelCaption = "&Close";
    EXPECT_TRUE(m.btnCancelClick());
    EXPECT_EQ(w.host.shown.size(), 2);
}

TEST(Wizard, ConfigureNarrowsTheSourcesSize) {
    Wizard w;
    InstallerContext c = w.installer.context();
    // The configure step loads the work copy of the source's tree, unsubscribes every item from
    // index 4 on, clears Discontinued and saves. After that the source's Signature and dataNeed
    // are expected to be 3000, the size of the kept items.
    c.configureSource = [](const QString& workFile, TQueltTreeNode& source) {
        TQueltTree tree;
        EXPECT_TRUE(tree.LoadFromFile(workFile).ok());
        for (int i = 4; i < tree.GetCount(); ++i) // keep the folder and three items
            tree.GetItem(i)->Subscribe_To = false;
        source.Discontinued = false;
        return tree.SaveToFile(workFile, "1.0");
    };
    // A second model is built on the same host with the replaced configure step. It jumps straight
    // to Options instead of clicking through.
    InstallerModel m(c, &w.host);
    m.FormCreate();
    m.setPage(pgOptions);
    m.CatalogsMouseDown(2);
    m.btnModifyClick();
    EXPECT_EQ(m.Catalogs().GetItem(2)->Signature, "3000");
    EXPECT_FALSE(m.Catalogs().GetItem(2)->Discontinued);
    EXPECT_EQ(m.dataNeed(), 3000);
}

} // namespace
