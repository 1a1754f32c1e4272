// Update runs from the real main window offscreen against the update server on 127.0.0.1: the
// Update button, the log window, cancel (also by closing the window), a second click during a run
// and the scheduler's due run.
#include "MainFormWaits.h"
#include "Sandbox.h"
#include "ServedCatalogueTest.h"
#include "UpdateServer.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/ui/HtmlView.h"
#include "update/UpdateLogText.h"
#include "update/UpdateSettings.h"
#include "viewer/main/ui/MainUpdate.h"
#include "viewer/update/InfoFile.h"
#include "viewer/update/UpdateDriver.h"
#include "viewer/update/UpdateSchedule.h"
#include "viewer/update/ui/NoticePanel.h"
#include "viewer/update/ui/PreferencesForm.h"
#include "viewer/update/ui/UpdateLogForm.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace vx;
using namespace vx::viewer;
using vxtest::roadIdle;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdateRunTest : public vxtest::ServedCatalogueTest {
protected:
    void SetUp() override { serveCatalogue(30); }

    std::unique_ptr<TMainForm> make() {
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
        env.updateServerHost = host;
        env.statisticsServerHost = host;
        env.signingPublicKey = QString::fromLatin1(vxtest::testKeyFile("varnex-sign.pub"));
        env.waiter = [](int, const std::function<bool()>&) {};
        auto form = std::make_unique<TMainForm>(env);
        form->resize(1100, 760);
        form->show();
        roadIdle(*form);
        form->parts().updateRun->updateDriver().run().engine().http().setTimeout(3000);
        return form;
    }

    // Bumps the served catalogue; the changed items as "SOURCE/RECORD_ID".
    QStringList bump(int changed) {
        catgen::BumpOptions o;
        o.changed = changed;
        catgen::BumpResult r;
        QString error;
        EXPECT_TRUE(catgen::bumpCatalogue(serverRoot, o, &r, &error)) << error.toStdString();
        return r.changed;
    }

    // The folder name of a source by its id.
    static QString sourceFolder(TMainForm& form, const QString& sourceId) {
        TQueltTreeNode* n = byId(form.session().Catalogs, sourceId);
        return n ? n->Filename.chopped(1) : QString();
    }

    // Switches to the source of "SOURCE/RECORD_ID" and selects the item; its node.
    TQueltTreeNode* openItem(TMainForm& form, const QString& item) {
        form.session().Catalogs.SetSelected(byId(form.session().Catalogs, item.section('/', 0, 0)));
        roadIdle(form);
        TQueltTreeNode* node = byId(form.session().Tree, item.section('/', 1));
        if (node) {
            form.session().Tree.SetSelected(node);
            roadIdle(form);
        }
        return node;
    }

    QString logText(TMainForm& form) { return UpdateLogText(form.parts().updateRun->updateDriver().run().log()); }

    RecordingMessageBoxes boxes;
};

TEST_F(UpdateRunTest, UpdateButtonInstallsChangedPackageAndReopensItsPage) {
    const QStringList changed = bump(1);
    ASSERT_EQ(changed.size(), 1);
    auto form = make();
    TQueltTreeNode* node = openItem(*form, changed[0]);
    ASSERT_TRUE(node);
    const qint32 oldVersion = node->Version;
    ASSERT_TRUE(form->parts().pageRoad->activeDocumentView());
    EXPECT_FALSE(form->parts().pageRoad->activeDocumentView()->documentSource().contains("Revised: version"));
    const QString folder = sourceFolder(*form, changed[0].section('/', 0, 0));
    ASSERT_EQ(form->session().source().FSourceName, folder);
    const QString itemFile = node->Filename;
    const QString package = data + folder + "/" + itemFile;

    vxtest::button(*form, "Update")->click();

    const QString log = logText(*form);
    EXPECT_TRUE(form->parts().updateRun->updateDriver().lastResult()) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("File Version Update - from %1 to %2").arg(oldVersion).arg(oldVersion + 1)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(" Update completed on ")) << log.toStdString();
    // The installed package is the new version (its comment ends in the version).
    ZipReader zip;
    ASSERT_TRUE(zip.openData(fileBytes(package))) << package.toStdString();
    EXPECT_TRUE(zip.comment().endsWith(QStringLiteral(".%1").arg(oldVersion + 1))) << zip.comment().toStdString();
    roadIdle(*form);
    TQueltTreeNode* again = AsQuelt(form->session().Tree.GetSelected());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Record_ID, changed[0].section('/', 1));
    EXPECT_EQ(again->Version, oldVersion + 1);
    ASSERT_TRUE(form->parts().pageRoad->activeDocumentView());
    EXPECT_TRUE(form->parts().pageRoad->activeDocumentView()->documentSource().contains(
        QStringLiteral("Revised: version %1").arg(oldVersion + 1)));
    // The window is back to rest: the run's state cleared, the panel gone, the items restored.
    EXPECT_FALSE(form->session().guards().FUpdateRunning);
    EXPECT_FALSE(form->session().guards().updateRunActive);
    EXPECT_FALSE(form->parts().updateRun->panel()->isVisible());
    EXPECT_EQ(form->parts().updateRun->fileNumberLabel()->text(), "Update completed!");
    EXPECT_TRUE(vxtest::menuItem(*form, "Check for Updates"));
    EXPECT_TRUE(vxtest::button(*form, "Search")->isEnabled());
    EXPECT_TRUE(vxtest::menuItem(*form, "Preferences...")->isEnabled());
    EXPECT_TRUE(form->parts().updateRun->scheduleTimer()->isActive());
    EXPECT_TRUE(boxes.shown.isEmpty());
    // The log window stays open on the run's log, which is saved and listed among the old logs.
    vx::viewer::TUpdateLogForm* window = form->parts().updateRun->updateLogForm();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(form->parts().updateRun->updateDriver().run().log().GetCount(), 1);
    EXPECT_FALSE(window->CancelUpdateBtn->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(form->parts().updateRun->updateDriver().lastLogPath()));
    form->parts().updateRun->mi_UpdateClick();
    EXPECT_EQ(form->parts().updateRun->updateLogsMenu()->actions().size(), 1);

    // The main window with the log window over it, as the user sees them.
    vxtest::settle(100);
    QPixmap shot = form->grab();
    {
        QPainter p(&shot);
        const QPixmap log = window->grab();
        p.drawPixmap(shot.width() - log.width() - 20, shot.height() - log.height() - 40, log);
    }
    QDir().mkpath(VX_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QStringLiteral(VX_SCREENSHOT_DIR "/main-update-run.png")));

    // A double-click on the fetched item in the log goes back to its source and selects it.
    TQueltTree& sources = form->session().Catalogs;
    for (int i = 0; i < sources.GetCount(); ++i)
        if (TQueltTreeNode* n = sources.GetItem(i); n && n->GetCount() == 0 && n->Filename != folder + "\\") {
            sources.SetSelected(n);
            break;
        }
    roadIdle(*form);
    ASSERT_NE(form->session().source().FSourceName, folder);
    TQueltTree& runLog = form->parts().updateRun->updateDriver().run().log();
    TQueltTreeNode* fetched = nullptr;
    for (int i = 0; i < runLog.GetCount() && !fetched; ++i)
        if (TQueltTreeNode* n = runLog.GetItem(i); n && n->Filename == itemFile && !n->GetFirstChild())
            fetched = n;
    ASSERT_TRUE(fetched) << log.toStdString();
    window->UpdateLogDblClick(fetched);
    roadIdle(*form);
    EXPECT_EQ(form->session().source().FSourceName, folder);
    ASSERT_TRUE(AsQuelt(form->session().Tree.GetSelected()));
    EXPECT_EQ(AsQuelt(form->session().Tree.GetSelected())->Record_ID, changed[0].section('/', 1));

    // A second run finds nothing new and asks for no package.
    server.clearRequests();
    vxtest::menuItem(*form, "Check for Updates")->trigger();
    EXPECT_TRUE(logText(*form).contains("All subscribed to files are current!")) << logText(*form).toStdString();
    EXPECT_EQ(form->parts().updateRun->updateDriver().run().packagesRequested(), 0);
}

// Cancel from the log window, a close asked for during a run, and a second click during it.
TEST_F(UpdateRunTest, CancelledRunsKeepTheRestAndCloseWaitsForTheRun) {
    const QStringList changed = bump(6);
    ASSERT_GE(changed.size(), 4);
    struct Case {
        const char* name;
        bool byClose;
    };
    for (const Case& c : {Case{"cancel button", false}, Case{"window closed", true}}) {
        SCOPED_TRACE(c.name);
        auto form = make();
        int staged = 0;
        int clicksDuringRun = 0;
        bool closeRefused = false;
        form->parts().updateRun->updateDriver().run().setCheckpointObserver([&](const QString& point) {
            if (point != kCheckpointStaged || ++staged != 1)
                return;
            // A second click only shows the running update.
            form->parts().updateRun->btnUpdateClick();
            ++clicksDuringRun;
            EXPECT_TRUE(form->session().guards().FUpdateRunning);
            EXPECT_TRUE(form->parts().updateRun->panel()->isVisible());
            EXPECT_TRUE(vxtest::menuItem(*form, "View Update Status..."));
            // The commands the run holds are off, and the status line was cleared for it.
            EXPECT_FALSE(vxtest::button(*form, "Search")->isEnabled());
            EXPECT_FALSE(vxtest::menuItem(*form, "Preferences...")->isEnabled());
            EXPECT_TRUE(form->widgets().StatusPanels[0]->text().isEmpty());
            if (!c.byClose)
                vxtest::screenshot(*form, QStringLiteral("main-update-running.png"));
            if (c.byClose) {
                boxes.answers = {mbYes};
                closeRefused = !form->close();
            } else {
                vx::viewer::TUpdateLogForm* w = form->parts().updateRun->updateLogForm();
                ASSERT_TRUE(w);
                w->confirm = [](const QString&) { return true; };
                w->CancelUpdateBtn->click();
            }
        });
        form->widgets().StatusPanels[0]->setText("Before the run");
        vxtest::button(*form, "Update")->click();
        EXPECT_EQ(clicksDuringRun, 1);
        EXPECT_EQ(staged, 1);
        EXPECT_TRUE(form->parts().updateRun->updateDriver().run().cancelled());
        EXPECT_EQ(form->parts().updateRun->updateDriver().run().packagesStaged(), 1);
        EXPECT_TRUE(logText(*form).contains("Update canceled by the user.")) << logText(*form).toStdString();
        EXPECT_TRUE(vxtest::stagedFiles(data).isEmpty()) << vxtest::stagedFiles(data).join(' ').toStdString();
        EXPECT_FALSE(form->session().guards().updateRunActive);
        EXPECT_FALSE(form->session().guards().FUpdateRunning);
        if (c.byClose) {
            // The close waited for the run; its timer closes the window now.
            EXPECT_TRUE(closeRefused);
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(form->widgets().CloseTimer->isActive());
            EXPECT_FALSE(form->parts().updateRun->scheduleTimer()->isActive());
            form->CloseTimerTimer();
            EXPECT_FALSE(form->isVisible());
        } else {
            EXPECT_EQ(form->parts().updateRun->fileNumberLabel()->text(), "Update Canceled!");
        }
    }
    // What the cancelled runs left is fetched by the next one; nothing is fetched twice.
    auto form = make();
    vxtest::button(*form, "Update")->click();
    EXPECT_EQ(form->parts().updateRun->updateDriver().run().packagesStaged(), changed.size() - 2);
    EXPECT_TRUE(vxtest::stagedFiles(data).isEmpty());
}

// An Internet update without a location asks for one in the preferences over the main window; a
// cancelled prompt starts no run and leaves the window at rest.
TEST_F(UpdateRunTest, ARunWithoutALocationAsksForItFirst) {
    bump(1);
    WriteRegString("App Settings", "Location", "");
    auto form = make();
    server.clearRequests();
    bool asked = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto* prefs = qobject_cast<TPreferencesForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(prefs);
        asked = true;
        EXPECT_EQ(prefs->parentWidget(), form.get());
        prefs->btnCancel->click();
    });
    vxtest::button(*form, "Update")->click();
    roadIdle(*form);
    EXPECT_TRUE(asked);
    EXPECT_EQ(server.requestCount("*Catalogs.dat"), 0);
    EXPECT_FALSE(form->session().guards().FUpdateRunning);
    EXPECT_FALSE(form->parts().updateRun->panel()->isVisible());
    EXPECT_TRUE(vxtest::menuItem(*form, "Preferences...")->isEnabled());
    EXPECT_TRUE(form->parts().updateRun->scheduleTimer()->isActive());
}

TEST_F(UpdateRunTest, TheSchedulerRunsOnceOnADueDay) {
    bump(1);
    auto form = make();
    // The window's own ticks stay out of the way; the test ticks itself.
    form->parts().updateRun->scheduleTimer()->stop();
    for (const char* day : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        settings.writeBool("Auto Update", QString::fromLatin1(day), true);
    settings.writeFloat("Auto Update", "Auto Update Time", 0.0);
    settings.writeFloat("Update", "Last Update Performed", std::floor(Now()) - 1);
    server.clearRequests();

    // A tick while a menu is open decides nothing.
    form->session().setMenuOpen(true);
    form->parts().updateRun->TimerUpdateScheduleTimer();
    EXPECT_EQ(server.requestCount("*Catalogs.dat"), 0);
    form->session().setMenuOpen(false);

    form->parts().updateRun->TimerUpdateScheduleTimer();
    EXPECT_EQ(server.requestCount("*Catalogs.dat"), 1);
    EXPECT_EQ(form->parts().updateRun->updateDriver().run().packagesStaged(), 1);
    EXPECT_GE(settings.readFloat("Update", "Last Update Performed", 0), std::floor(Now()));
    EXPECT_TRUE(form->parts().updateRun->scheduleTimer()->isActive());
    EXPECT_EQ(form->parts().updateRun->scheduleTimer()->interval(), TUpdateScheduler::kIntervalMs);

    // Done for today.
    form->parts().updateRun->TimerUpdateScheduleTimer();
    EXPECT_EQ(server.requestCount("*Catalogs.dat"), 1);
}

// The notices after a run, one a tick: a new data source first, then the new updater.
TEST_F(UpdateRunTest, NoticesAfterARunShowOneATick) {
    auto form = make();
    form->parts().updateRun->noticesTimer()->setProperty("vxTag", 3);
    form->parts().updateRun->UpdateNoticesTimer();
    auto* panel = form->findChild<TNoticePanel*>("MessageWindow");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->MsgContent->text(), kNewDataSourceNotice);
    EXPECT_FALSE(panel->btnRunUpdater->isVisible());
    EXPECT_FALSE(form->parts().updateRun->noticesTimer()->isActive());
    form->parts().updateRun->UpdateNoticesTimer();
    EXPECT_EQ(panel->MsgContent->text(), kNewUpdaterNotice);
    EXPECT_TRUE(panel->btnRunUpdater->isVisible());
    EXPECT_LE(panel->geometry().right(), form->width() - 15);
    form->parts().updateRun->UpdateNoticesTimer();
    EXPECT_EQ(form->parts().updateRun->noticesTimer()->property("vxTag").toInt(), 0);
    // "Run Updater" closes the window (the updater starts at close).
    panel->btnRunUpdater->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::WaitCursor);
    vxtest::settle(10); // the close follows once the hidden panel is painted
    EXPECT_TRUE(form->closedForGood());
    EXPECT_FALSE(QApplication::overrideCursor());
}

// A discontinuation comes into force on its date: the interface goes off and the notice shows;
// once the file no longer says so, the next check gives the interface back.
TEST_F(UpdateRunTest, DiscontinuationFromItsEffectiveDateOn) {
    auto form = make();
    ViewerSession& s = form->session();
    const QString path = toNativeFolder(s.folders().FDataSourcesDir) + "Info.Tavro";
    const auto writeStatus = [&](const QString& status, TDateTime effective) {
        TInfoFile info(path);
        info.ini().WriteString(TInfoFile::kSection, "Status", status);
        info.ini().WriteFloat(TInfoFile::kSection, "EffectiveDate", effective);
        info.ini().WriteString(TInfoFile::kSection, "Heading", "Retired");
        info.ini().WriteString(TInfoFile::kSection, "Message", "This catalogue is retired.");
        info.ini().WriteString(TInfoFile::kSection, "Link", "http://127.0.0.1/retired.html");
        ASSERT_TRUE(info.saveEnciphered());
    };
    writeStatus("Discontinued", Today() + 1);
    form->parts().updateRun->DiscontinuedTimerTimer();
    EXPECT_FALSE(s.source().FDiscontinued);
    EXPECT_TRUE(form->parts().updateRun->scheduleTimer()->isActive());

    writeStatus("Discontinued", Today());
    form->parts().updateRun->DiscontinuedTimerTimer();
    EXPECT_TRUE(s.source().FDiscontinued);
    EXPECT_TRUE(s.guards().FInterfaceDisabled);
    EXPECT_FALSE(form->parts().updateRun->scheduleTimer()->isActive());
    auto* panel = form->findChild<TNoticePanel*>("MessageWindow");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->MsgContent->text(), "This catalogue is retired.");
    // Its link opens through the window.
    QStringList opened;
    s.env().openUrl = [&opened](const QString& url) {
        opened << url;
        return true;
    };
    panel->MoreInformationBtn->click();
    EXPECT_EQ(opened, QStringList{"http://127.0.0.1/retired.html"});

    writeStatus("Active", Today());
    form->parts().updateRun->DiscontinuedTimerTimer();
    EXPECT_FALSE(s.source().FDiscontinued);
    EXPECT_FALSE(s.guards().FInterfaceDisabled);
    EXPECT_TRUE(form->parts().updateRun->scheduleTimer()->isActive());
}

TEST_F(UpdateRunTest, TheUpdateButtonsHintGivesTheLastRun) {
    auto form = make();
    WriteRegFloat("Update", "Last Update Performed", EncodeDate(2012, 6, 29) + 14.5 / 24);
    QToolButton* update = vxtest::button(*form, "Update");
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(update, &enter);
    EXPECT_EQ(update->toolTip().toStdString(),
              "Click to run an update.<BR><BR>Last update ran on  Friday - June 29th, 2012 at "
              "2:30 PM| Click to run an update to check for and download any new or updated files.");
}

} // namespace
