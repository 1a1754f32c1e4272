// The four utility windows offscreen: the updater download, the diagnostics, the CD packager and
// the uninstaller, each driven through its buttons, with screenshots.
#include "RunTestSupport.h"

#include "common/MessageBoxes.h"
#include "common/UninstallEntry.h"
#include "viewer/update/ui/CDPackager.h"
#include "viewer/update/ui/Diagnostics.h"
#include "viewer/update/ui/TavroUpdaterDownload.h"
#include "viewer/update/ui/Uninstall.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace vxtest;
using namespace vx::viewer;

namespace {

// Makes the screenshot folder, lets pending paints finish, then expects the saved PNG.
void screenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(VARNEX_SCREENSHOTS);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(QString(VARNEX_SCREENSHOTS) + "/" + name + ".png"));
}

// Pumps events in slices of at most 20 ms until the condition holds or ms have passed; the final
// check lets a condition that turns true at the deadline still count.
bool waitUntil(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class UtilityWindowsTest : public RunFixture {
protected:
    // Records each message box shown and answers from a preset list, so no dialog blocks the test.
    vx::RecordingMessageBoxes m_boxes;
};

TEST_F(UtilityWindowsTest, TheUpdaterWindowShowsTheTransferAndItsCancelButtonStopsIt) {
    setServedInfo("Varnex", "99.1.0.0");
    m_server.addFault({"*/TavroUpdater.exe", vx::FaultKind::StallAfter, 100});
    UpdaterDownloadContext c;
    c.engine = context().engine;
    c.publicKeyHex = QString::fromLatin1(testKeyFile("varnex-sign.pub"));
    m_boxes.answers = {vx::mbNo};
    bool ended = false;
    // The end callback sets ended; a cancelled download must not call it.
    QPointer<TTavroUpdaterDownloadForm> form = ShowUpdaterDownload(nullptr, c, &m_boxes, false, [&] { ended = true; });
    ASSERT_TRUE(form);
    EXPECT_EQ(ShowUpdaterDownload(nullptr, c, &m_boxes, false, {}), form.data()); // one at a time
    EXPECT_EQ(ShowUpdaterDownload(nullptr, c, &m_boxes, true, {}), nullptr);      // not while an update runs
    form->ctrlState = [] { return false; };
    form->download().engine().http().setTimeout(5000);
    EXPECT_EQ(form->size(), QSize(449, 97));
    EXPECT_EQ(form->StatusLabel->text(), "Please Wait...");
    // The form starts with a fixed 449 x 97 size and a waiting status.
    screenshot(form, "updater-download-start");
    // The transfer runs inside the timer's handler: the checks run from the event loop it pumps.
    bool sawTransfer = false;
    QTimer watch;
    watch.setInterval(20);
    // Polls every 20 ms; it clicks Cancel only once the button is enabled and the status reports
    // received data, then stops itself so the click happens once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!form || !form->CancelDownloadBtn->isEnabled() || !form->StatusLabel->text().startsWith("Downloaded "))
            return;
        watch.stop();
        sawTransfer = true;
        screenshot(form, "updater-download-transfer");
        form->CancelDownloadBtn->click();
    });
    watch.start();
    // QPointer turns null when the form is deleted, so this waits until the cancel has closed and
    // freed the window.
    ASSERT_TRUE(waitUntil([&] { return form.isNull(); })); // closed and freed
    EXPECT_TRUE(sawTransfer);
    EXPECT_EQ(m_boxes.shown.last().text, "The download was cancelled");
    EXPECT_FALSE(ended);
    // The cancelled transfer leaves no updater file in the application data folder.
    EXPECT_FALSE(QFileInfo::exists(context().engine.appDataDir + "TavroUpdater.exe"));
}

TEST_F(UtilityWindowsTest, TheDiagnosticsWindowEnablesOnlyTheFailedCheck) {
    const QString program = Sandbox::current()->path("program");
    QDir().mkpath(program);
    QDir().mkpath(context().engine.appDataDir);
    // Registry values point the checks at the sandbox; the trailing slashes match the folder forms
    // used elsewhere.
    vx::WriteRegString("", "Application Data Directory", context().engine.appDataDir);
    vx::WriteRegString("", "Data Sources Directory", m_data + "/");
    DiagnosticsContext c;
    c.engine = context().engine;
    c.programFolder = program + "/";
    c.statsUrl = m_server.baseUrl() + "tavro/tavrou.dll";
    // No pause between checks, so StartTimer finishes them all before the loop below.
    c.pauseMs = 0;
    TDiagnosticsForm form(c, &m_boxes);
    form.show();
    screenshot(&form, "diagnostics-running");
    form.StartTimer(); // the uninstall entry is missing: that check fails
    // Only the failed uninstall check has an enabled status button; every other one stays
    // disabled.
    for (int i = 0; i < kDiagCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(form.statusButton(i)->isEnabled(), i == kDiagUninstall);
    }
    EXPECT_FALSE(form.statusButton(kDiagLocation)->isVisible()); // no geocoder here
    EXPECT_TRUE(form.explanationLine()->isVisible());
    EXPECT_EQ(form.statusButton(kDiagUninstall)->toolTip(), "The Varnex Uninstall values are not set correctly");
    screenshot(&form, "diagnostics");
    // Clicking the failed check's button shows exactly one box explaining the failure.
    form.statusButton(kDiagUninstall)->click();
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_TRUE(m_boxes.shown[0].text.startsWith("The Quelt Varnex Uninstall registry information is missing"));
    // The copied results hold one tab-separated line for each check, with its name and status
    // text.
    form.copyResults();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("Uninstal Registry Settings and Values\tThe Varnex "
                                                           "Uninstall values are not set correctly"));
}

TEST_F(UtilityWindowsTest, ThePackagerWindowPackagesTheTickedSources) {
    CdPackagerContext c;
    c.engine = context().engine;
    c.productVersion = "7.40";
    c.publicKeyHex = QString::fromLatin1(testKeyFile("varnex-sign.pub"));
    TCDPackagerForm form(c, &m_boxes);
    // The no-op waiter makes every engine wait return at once.
    form.packager().engine().setWaiter([](int, const std::function<bool()>&) {});
    form.show();
    // Three groups of sources; only the children inside each group carry check states.
    EXPECT_EQ(form.tvSources->topLevelItemCount(), 3);
    // Untick everything but the data sheets.
    for (int g = 0; g < form.tvSources->topLevelItemCount(); ++g)
        for (int i = 0; i < form.tvSources->topLevelItem(g)->childCount(); ++i) {
            auto* item = form.tvSources->topLevelItem(g)->child(i);
            item->setCheckState(0, item->text(0) == "Worldwide Product Data Sheets" ? Qt::Checked : Qt::Unchecked);
        }
    // Focusing the path field and processing events fills in the default path checked next.
    form.edtPath->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(form.edtPath->text().endsWith("/Quelt Varnex CD"));
    const QString cd = Sandbox::current()->path("cd");
    form.edtPath->setText(cd);
    screenshot(&form, "cd-packager");
    m_boxes.answers = {vx::mbYes}; // create the folder
    // The click packages synchronously: the folder question is answered yes, and the dialog is
    // already accepted on return.
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo::exists(cd + "/Catalogs/Worldwide Product Data Sheets.zip"));
    EXPECT_FALSE(QFileInfo::exists(cd + "/Catalogs/Worldwide Tessels.zip"));
    // An ISO image is written beside the folder, named after it.
    EXPECT_TRUE(QFileInfo::exists(cd + ".iso"));
    form.show();
    // The status page is filled by hand only for the screenshot.
    form.showStatusPage();
    form.lblStatus->setText("Packaging Data Files");
    form.lblName->setText("Worldwide Product Data Sheets");
    form.bar->setValue(40);
    form.lblPercent->setText("40% completed");
    form.btnCancelWork->setText("&Cancel packaging of files");
    screenshot(&form, "cd-packager-status");
}

TEST_F(UtilityWindowsTest, TheUninstallWindowRemovesOnceAndCancelChangesNothing) {
    const QString appData = Sandbox::current()->path("home/appdata");
    QDir().mkpath(appData + "/Search Indexes");
    vx::WriteRegString("", "Application Data Directory", appData + "/");
    vx::WriteRegString("", "ID", "42");
    ViewerUninstallContext c;
    c.programFile = Sandbox::current()->path("program") + "/varnex";
    {
        // This form is scoped so it is destroyed before the second one is built.
        TUninstallForm form(c, &m_boxes);
        form.show();
        screenshot(&form, "uninstall");
        // Cancel removes nothing and leaves the uninstall not done.
        form.btnCancel->click();
        EXPECT_TRUE(QFileInfo::exists(appData));
        EXPECT_FALSE(form.uninstall().done());
    }
    TUninstallForm form(c, &m_boxes);
    form.show();
    // The click removes the application data folder and disables the button so the uninstall
    // cannot run again.
    form.btnUninstall->click();
    EXPECT_TRUE(form.uninstall().done());
    EXPECT_FALSE(form.btnUninstall->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(appData));
    // The stored ID survives the uninstall.
    EXPECT_EQ(vx::ReadRegString("", "ID", ""), "42");
    screenshot(&form, "uninstall-working");
}

} // namespace
