// The installer's window under the offscreen platform: its nine pages (screenshots under
// build/screenshots), an installation clicked through, and what closing starts.
#include "SetupFixture.h"

#include "setup/ui/fInstaller.h"

#include "common/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QThread>
#include <QTreeWidget>

using namespace vx;
using namespace vx::setup;
using namespace setuptest;

namespace {

// The condition is polled until it holds or ms milliseconds have passed, processing events for up
// to 20 ms and then sleeping 5 ms on each turn. Returning a final evaluation of the condition lets
// one that became true on the last turn still count. The default wait is 20 s.
bool waitUntil(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

struct Form {
    // launchLog is declared before installer because the constructor's initializer reads it, and
    // members are initialized in declaration order.
    QString launchLog = vxtest::Sandbox::current()->path("launch.log");
    Installer installer;
    RecordingMessageBoxes boxes;
    std::unique_ptr<TfrmInstaller> form;
    static PayloadParts parts(const QString& log) {
        PayloadParts p;
        p.vx = standIn(log);
        return p;
    }
    Form() : installer(parts(launchLog)) {
        form = std::make_unique<TfrmInstaller>(installer.context(), &boxes);
        // Both settings are made before show(), so they are in place for everything the window
        // does.
        form->waitFactor = 0;
        form->newerCheckEnabled = false;
    }
};

TEST(InstallerForm, NinePagesScreenshots) {
    Form f;
    TfrmInstaller& w = *f.form;
    w.show();
    QDir().mkpath(VARNEX_SCREENSHOTS);
    InstallerModel& m = w.model();
    m.rdoAcceptClick();
    m.location = "Springfield, IL, USA";
    for (int page = 0; page < kPageCount; ++page) {
        // This page's state is set by hand and the stack index switched directly. stateChanged
        // pushes the model state into the widgets first.
        if (page == pgInstalling) {
            // The page as it looks while a package unpacks, without starting an installation.
            m.processLine = "Installing - 40%";
            m.fileLine = "U.S. Tessels";
            w.setProgress(40, 100);
            m.buttonsOutOfSight = true;
            m.nextEnabled = m.backEnabled = false;
            w.stateChanged();
            w.nbMain->setCurrentIndex(page);
        } else {
            m.setPage(page);
            // Two sources are ticked so the Options picture shows checked items.
            if (page == pgOptions) {
                m.CatalogsMouseDown(2);
                m.CatalogsMouseDown(8);
            }
        }
        QApplication::processEvents();
        EXPECT_EQ(w.nbMain->currentIndex(), page);
        // The name has the form <screenshots>/setup-<page number>-<page name>.png.
        const QString name = QStringLiteral("%1/setup-%2-%3.png").arg(VARNEX_SCREENSHOTS).arg(page).arg(pageName(page));
        EXPECT_TRUE(w.grab().save(name)) << name.toStdString();
    }
    // The window never made an installation for its pictures.
    EXPECT_FALSE(QFileInfo::exists(vxtest::Sandbox::current()->home() + "/.local/opt"));
}

TEST(InstallerForm, ClickedThroughThenLaunchedOnFinish) {
    Form f;
    TfrmInstaller& w = *f.form;
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.btnNext->text(), "&Next");
    EXPECT_FALSE(w.btnBack->isEnabled());
    w.btnNext->click();
    EXPECT_FALSE(w.btnNext->isEnabled());
    w.rdoAccept->click();
    EXPECT_TRUE(w.btnNext->isEnabled());
    w.btnNext->click();
    EXPECT_EQ(w.nbMain->currentWidget()->objectName(), "InstallType");
    EXPECT_TRUE(w.rdoViewer->isChecked());
    w.btnNext->click();
    EXPECT_EQ(w.nbMain->currentWidget()->objectName(), "DataRetrievalLocation");
    w.btnNext->click();
    EXPECT_EQ(w.nbMain->currentWidget()->objectName(), "Options");
    EXPECT_FALSE(w.btnNext->isEnabled());
    // Top-level item 0 is the group, and its child 1 is the U.S. source. Checking its box enables
    // Next and Modify, so the form forwards check changes to the model.
    QTreeWidgetItem* us = w.Catalogs->topLevelItem(0)->child(1);
    ASSERT_EQ(us->text(0), "U.S.");
    us->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_TRUE(w.btnModify->isEnabled());
    // These two clicks pass Location and reach Shortcuts.
    w.btnNext->click();
    w.btnNext->click();
    EXPECT_EQ(w.btnNext->text(), "&Install");
    w.btnNext->click();
    // The installation runs while waitUntil processes events, until the model reports pgFinished.
    ASSERT_TRUE(waitUntil([&] { return w.model().page() == pgFinished; }));
    EXPECT_EQ(w.btnCancel->text(), "&Close");
    EXPECT_FALSE(w.btnNext->isVisible());
    EXPECT_TRUE(w.chkLaunch->isChecked());
    EXPECT_EQ(w.chkLaunch->text(), "Launch the Quelt Varnex App upon close");
    w.btnCancel->click(); // "&Close" asks nothing
    EXPECT_TRUE(f.boxes.shown.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(f.launchLog) && vxtest::readFile(f.launchLog).size() > 0; }));
    EXPECT_EQ(vxtest::readFile(f.launchLog), "-silent\n");
    const QString data = vxtest::Sandbox::current()->home() + "/.local/share/Quelt Varnex/Catalogs/";
    EXPECT_TRUE(QFileInfo::exists(data + "U.S. Tessels/Catalog.man"));
}

TEST(InstallerForm, CancelBeforeTheEndStartsNothing) {
    Form f;
    // An earlier installation stands where the program would go.
    const QString program = vxtest::Sandbox::current()->home() + "/.local/opt/Quelt Varnex/varnex";
    const QByteArray script = standIn(f.launchLog);
    QDir().mkpath(QFileInfo(program).path());
    QFile p(program);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write(script);
    p.close();
    p.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile sig(program + ".sig");
    ASSERT_TRUE(sig.open(QIODevice::WriteOnly));
    sig.write(ed25519Sign(testKey(), script).toHex());
    sig.close();

    TfrmInstaller& w = *f.form;
    w.show();
    w.btnNext->click();
    f.boxes.answers << mbYes;
    w.btnCancel->click();
    ASSERT_EQ(f.boxes.shown.size(), 1);
    EXPECT_EQ(f.boxes.shown[0].text, "Do you want to cancel the installation and Exit?");
    EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }));
    QApplication::processEvents();
    // The pause gives any started process time to write the log before its absence is checked.
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(f.launchLog));
}

TEST(InstallerForm, CancelBetweenSourcesClosesAndKeepsTheEarlierOnes) {
    Form f;
    // Worldwide is added as a package so there are two sources to install one after the other.
    f.installer.addPackage("Worldwide Tessels", 2);
    TfrmInstaller& w = *f.form;
    w.show();
    InstallerModel& m = w.model();
    m.rdoAcceptClick();
    m.setPage(pgOptions);
    m.CatalogsMouseDown(1);
    m.CatalogsMouseDown(2);
    m.setPage(pgShortcuts);
    // Cancel is clicked as the first source's package starts.
    bool clicked = false;
    // valueChanged fires many times, so the clicked flag makes Cancel be clicked only once, with
    // mbYes queued just before it.
    QObject::connect(w.pbInstall, &QProgressBar::valueChanged, &w, [&] {
        if (!clicked && m.fileLine == "Worldwide Tessels") {
            clicked = true;
            f.boxes.answers << mbYes;
            w.btnCancel->click();
        }
    });
    w.btnNext->click();
    ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }));
    EXPECT_TRUE(clicked);
    ASSERT_EQ(f.boxes.shown.size(), 1);
    EXPECT_EQ(f.boxes.shown[0].text, "Do you want to cancel the installation and Exit?");
    // The earlier source's files stay in place, the later one is never written, and the model is
    // not marked installed.
    EXPECT_FALSE(m.installed);
    const QString data = vxtest::Sandbox::current()->home() + "/.local/share/Quelt Varnex/Catalogs/";
    EXPECT_TRUE(QFileInfo::exists(data + "Worldwide Tessels/Catalog.man"));
    EXPECT_FALSE(QFileInfo::exists(data + "U.S. Tessels"));
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(f.launchLog));
}

TEST(InstallerForm, UnattendedRunShowsNoButtonsAndClosesItself) {
    Installer installer;
    InstallerContext c = installer.context();
    // The config lines are CRLF-separated and name the product and the U.S. source. Given them,
    // the window hides its buttons, installs without asking anything and closes with exit code 0.
    c.config = InstallConfig::parse("Product=Varnex\r\nU.S. Tessels=True\r\n");
    RecordingMessageBoxes boxes;
    TfrmInstaller w(c, &boxes);
    w.waitFactor = 0;
    w.show();
    EXPECT_FALSE(w.btnNext->isVisible());
    EXPECT_FALSE(w.btnCancel->isVisible());
    // A full unattended installation gets 60 s instead of the default 20 s.
    EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }, 60000));
    EXPECT_EQ(w.exitCode(), 0);
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(w.model().installed);
}

} // namespace
