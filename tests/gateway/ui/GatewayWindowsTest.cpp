// The Gateway's splash and About window, and the tray program's menu, icon and run (offscreen).
#include "GatewayTrayFixture.h"
#include "Screenshot.h"

#include "common/MessageBoxes.h"
#include "common/UrlLauncher.h"
#include "common/VersionInfo.h"
#include "gateway/ui/GatewayMainForm.h"
#include "gateway/ui/Splashscreen.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

using namespace vxtest;
using vx::gateway::TFormSplashscreen;
using vx::gateway::TGatewayMainForm;

namespace {

// A program file holding only a version block.
QString versionFile(const QString& fileVersion, const QString& comments) {
    // The block sits between unrelated bytes, so reading it relies on finding it inside the file
    // rather than at its start; the file name carries the file version.
    const vx::VersionBlockEntries entries = {
        {"Translation", "040904E4"},
        {"FileVersion", fileVersion},
        {"LegalCopyright", "Copyright (C) 2008-2012 Quelt. All rights reserved."},
        {"Comments", comments},
        {"ProductName", "Quelt Varnex"},
        {"ProductVersion", "7.40"},
    };
    return Sandbox::current()->writeFile("program-" + fileVersion + ".bin",
                                         "ELF? no: " + vx::EncodeVersionBlock(entries) + "end");
}

TEST(GatewaySplash, LabelsComeFromTheVersionBlock) {
    struct Case {
        const char* name;
        QString fileVersion, comments;
        QString release, date;
    };
    const Case cases[] = {
        {"four parts, a date", "7.40.2.5", "January 30, 2012", "Release 2, Build 5", "January 30, 2012"},
        {"comments no date", "7.40.2.5", "nightly build", "Release 2, Build 5", "March 8, 2010"},
        {"file version of two parts", "7.40", "January 30, 2012", "Release , Build ", "January 30, 2012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* splash = new TFormSplashscreen(TFormSplashscreen::Mode::Splash, versionFile(c.fileVersion, c.comments));
        // Every case expects Version 7.40; here the ProductVersion and the first two parts of
        // FileVersion both read 7.40.
        EXPECT_EQ(splash->lblVersion()->text(), "Version 7.40");
        EXPECT_EQ(splash->lblRelease()->text(), c.release);
        EXPECT_EQ(splash->lblBuildDate()->text(), c.date);
        EXPECT_EQ(splash->size(), QSize(400, 262));
        EXPECT_EQ(splash->windowTitle(), " Quelt Varnex Gateway");
        // isVisibleTo checks the panel against the window itself, so the check holds whether or
        // not the window is shown; Splash mode keeps the support panel hidden.
        EXPECT_FALSE(splash->ClosePanel()->isVisibleTo(splash));
        if (&c == &cases[0]) {
            splash->show();
            QApplication::processEvents();
            screenshot(splash, "splash");
        }
        delete splash;
    }
}

TEST(GatewaySplash, AboutShowsTheSupportPanelAndClosesOnEsc) {
    QStringList opened;
    // URLs are recorded instead of opened; setOpener hands back the previous opener, which is put
    // back at the end.
    const auto old = vx::TURL::setOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    // A guarded pointer lets the end of the test check that Esc deleted the window rather than
    // hiding it.
    QPointer<TFormSplashscreen> about =
        new TFormSplashscreen(TFormSplashscreen::Mode::About, versionFile("7.40.2.5", "January 30, 2012"));
    about->show();
    QApplication::processEvents();
    // About mode is 198 pixels taller than the splash's 262, leaving room for the support panel,
    // and Close is its default button.
    EXPECT_EQ(about->size(), QSize(400, 460));
    EXPECT_TRUE(about->ClosePanel()->isVisible());
    EXPECT_TRUE(about->btnClose()->isDefault());
    const QString panel = [&] {
        QStringList texts;
        for (QLabel* l : about->ClosePanel()->findChildren<QLabel*>())
            texts << l->text();
        return texts.join("\n");
    }();
    for (const char* text : {"Support Provided By:", "For Assistance Go To:", "For E-Mail Support:",
                             "Copyright (C) 2008-2012 Quelt. All rights reserved."})
        EXPECT_TRUE(panel.contains(QLatin1String(text))) << text;
    screenshot(about, "about");
    about->WebLinkClick();
    about->MailLinkClick();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].startsWith("https://"));
    EXPECT_TRUE(opened[1].startsWith("mailto:"));
    // Esc acts on its release; delivering the deferred deletes then runs the window's pending
    // deletion, after which the pointer must be null.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(about, &release);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
    vx::TURL::setOpener(old);
}

// Without emptyMirror no catalogue list is served, so loading fails and the error log names
// Catalogs.dat. The icon still comes up idle at index 8 with no message box, and the schedule
// timer starts at 5 s.
TEST_F(GatewayTrayTest, WithoutTheListTheTrayStillComesUp) {
    open();
    EXPECT_FALSE(m_form->startup().catalogsLoaded);
    EXPECT_TRUE(m_form->trayIconShown());
    EXPECT_EQ(m_form->iconIndex(), 8);
    EXPECT_EQ(m_form->trayHint(), "Quelt Varnex Gateway");
    EXPECT_TRUE(readFile(m_appData + "/Error Log.txt").contains("Catalogs.dat"));
    EXPECT_EQ(menuTexts(), QStringList({"Start &Update", "-", "&Log Files", "&Settings...", "&Help...", "-", "About...",
                                        "-", "&Close"}));
    EXPECT_TRUE(m_boxes.shown.isEmpty());
    EXPECT_TRUE(m_form->driver().TimerUpdateSchedule().isActive());
    EXPECT_EQ(m_form->driver().TimerUpdateSchedule().interval(), 5000);
    // The menu's opening makes the schedule look every 10 s and closes the splash.
    m_form->mnuPopupPopup();
    EXPECT_EQ(m_form->driver().TimerUpdateSchedule().interval(), 10000);
}

// The data folder setting points at a folder that was never made; exactly one Information box
// names it, and the icon still shows.
TEST_F(GatewayTrayTest, MissingFoldersAreNamedOnceAndTheProgramRuns) {
    m_settings.writeString(QString(), "Data Sources Directory", Sandbox::current()->path("nowhere") + "/");
    open();
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].caption, "Quelt Varnex Gateway");
    EXPECT_EQ(m_boxes.shown[0].text, "The Data Storage Directory path does not exist?");
    EXPECT_EQ(int(m_boxes.shown[0].type), int(vx::MsgType::Information));
    EXPECT_TRUE(m_form->trayIconShown());
}

// While the hook reports no tray, the icon stays hidden, a retry timer runs and balloons are
// dropped. Each TrayTimerTimer call asks the hook again, and the first yes shows the icon and
// stops the timer. A balloon is recorded as title|text.
TEST_F(GatewayTrayTest, IconWaitsForATrayAndShowsNoBalloonMeanwhile) {
    m_trayAvailable = false;
    open();
    EXPECT_FALSE(m_form->trayIconShown());
    EXPECT_TRUE(m_form->trayTimerRunning());
    m_form->ShowErrorBalloon();
    EXPECT_TRUE(m_form->balloons().isEmpty());
    m_form->TrayTimerTimer();
    EXPECT_FALSE(m_form->trayIconShown());
    m_trayAvailable = true;
    m_form->TrayTimerTimer();
    EXPECT_TRUE(m_form->trayIconShown());
    EXPECT_FALSE(m_form->trayTimerRunning());
    m_form->ShowErrorBalloon();
    EXPECT_EQ(m_form->balloons(), QStringList({"Error|An error occurred during the update."}));
}

TEST_F(GatewayTrayTest, RunFromTheMenuSwitchesCaptionsHintAndIcons) {
    emptyMirror();
    open();
    ASSERT_TRUE(m_form->startup().catalogsLoaded);
    QStringList during;
    bool captured = false;
    // Fires at each checkpoint of the run, but only the first staged checkpoint records the
    // running state: the menu caption, the hint, cycling icons as 1, Settings disabled as 0 and
    // Log Files hidden as 0.
    m_form->session().runner()->run().setCheckpointObserver([&](const QString& point) {
        if (point != vx::gateway::kGatewayStaged || captured)
            return;
        captured = true;
        during << m_form->mi_StartUpdate()->text() << m_form->trayHint() << QString::number(m_form->iconsCycling())
               << QString::number(m_form->mi_Preferences()->isEnabled())
               << QString::number(m_form->mi_LogFiles()->isVisible());
        m_form->mnuPopup()->adjustSize();
        screenshot(m_form->mnuPopup(), "tray-menu-running");
    });
    m_form->mnuPopup()->adjustSize();
    screenshot(m_form->mnuPopup(), "tray-menu");
    // The start time names the run's log: 2012-07-09 is day 41099 counted from 1899-12-30, and
    // 10:30 is 10.5/24 = 0.4375 of a day, giving 41099.4375.pbl.
    m_form->driver().setStartTime(vx::EncodeDateTime(2012, 7, 9, 10, 30, 0));
    // The run finishes inside trigger(), so the captions are back to idle when it returns.
    m_form->mi_StartUpdate()->trigger();
    EXPECT_EQ(during, QStringList({"Show Update Progress...", "Quelt Varnex Gateway - Updating...", "1", "0", "0"}));
    EXPECT_EQ(m_form->mi_StartUpdate()->text(), "Start &Update");
    EXPECT_EQ(m_form->trayHint(), "Quelt Varnex Gateway");
    EXPECT_FALSE(m_form->iconsCycling());
    EXPECT_EQ(m_form->iconIndex(), 8);
    EXPECT_TRUE(m_form->mi_LogFiles()->isVisible());
    ASSERT_EQ(m_form->mi_LogFiles()->menu()->actions().size(), 1);
    // The run's own log, ready to open.
    const QAction* entry = m_form->mi_LogFiles()->menu()->actions()[0];
    EXPECT_TRUE(vx::toNativePath(entry->data().toString()).endsWith("/Logs/41099.4375.pbl"))
        << entry->data().toString().toStdString();
    EXPECT_TRUE(entry->isEnabled());
}

TEST_F(GatewayTrayTest, CloseDuringARunQuitsOnlyAfterTheRun) {
    emptyMirror();
    open();
    // The one expected question, about cancelling the running update, is answered Yes.
    m_boxes.answers = {vx::mbYes};
    int closedDuringRun = -1;
    bool inRun = false;
    // Records whether closed came while mi_CloseClick was still on the stack inside the run; 0
    // means it came afterwards.
    QObject::connect(m_form.get(), &TGatewayMainForm::closed, m_form.get(), [&] { closedDuringRun = inRun ? 1 : 0; });
    m_form->session().runner()->run().setCheckpointObserver([&](const QString& point) {
        // The empty-box guard closes the form only once, at the first staged checkpoint.
        if (point == vx::gateway::kGatewayStaged && m_boxes.shown.isEmpty()) {
            inRun = true;
            m_form->mi_CloseClick();
            inRun = false;
        }
    });
    m_form->mi_StartUpdateClick();
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].text, "The Update service is running.  Cancel the Update and close?");
    EXPECT_EQ(closedDuringRun, 0);
    EXPECT_FALSE(m_form->trayIconShown());
    EXPECT_TRUE(m_form->session().runner()->run().cancelled());
}

} // namespace
