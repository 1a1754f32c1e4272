// The main window in the test process: creation, the access check, the interface switch, the
// hand-over handler and the close path.
#include "MainFormWaits.h"
#include "Sandbox.h"

#include "CatalogGenerator.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/VersionInfo.h"
#include "platform/Signature.h"
#include "platform/ui/Skin.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainLookup.h"
#include "viewer/main/ui/MainSettings.h"
#include "viewer/main/ui/MainSide.h"
#include "viewer/main/ui/MainUpdate.h"
#include "viewer/main/ui/TAboutForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateSettingNames.h"
#include "viewer/update/ui/UpdateLogForm.h"

using namespace vx;
using namespace vx::viewer;
using vxtest::roadIdle;
using vxtest::screenshot;
using vxtest::settle;

namespace {

class MainFormTest : public ::testing::Test {
protected:
    // The catalogue has 12 generated documents of 1 KB text each, in fresh sandbox folders whose
    // paths go into the registry. An ASSERT here stops the test before any form is made.
    void SetUp() override { ASSERT_TRUE(vxtest::prepareCatalogue(12, 1, appData, data)); }

    // Each call builds a new window over the same registry, so a second make() in one test sees
    // what the first one wrote or removed. The environment records messages, diagnostics, item
    // jumps and scheduler ticks instead of acting on them.
    std::unique_ptr<TMainForm> make() {
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        // Ignores both the count and the condition and returns at once, so no wait the form asks
        // for ever blocks the test.
        env.waiter = [](int, const std::function<bool()>&) {};
        env.openDiagnostics = [this] { ++diagnostics; };
        // Records each jump as "source/item", for example "9/D10004" in HandOverRequests.
        env.goToItem = [this](const QString& s, const QString& i) { wentTo << s + "/" + i; };
        env.schedulerTick = [this] { ++ticks; };
        return std::make_unique<TMainForm>(env);
    }

    // Both paths end in "/", so names such as "Tavro.DAT" are appended directly.
    QString appData, data;
    // Shared by every form a test makes, so its shown list counts messages across several windows
    // unless cleared.
    RecordingMessageBoxes boxes;
    int diagnostics = 0, ticks = 0;
    QStringList wentTo;
};

TEST_F(MainFormTest, ShellAsCreated) {
    auto form = make();
    form->show();
    settle();
    EXPECT_EQ(form->windowTitle(), "Quelt Varnex");
    EXPECT_EQ(form->objectName(), "TMainForm");
    EXPECT_TRUE(form->session().folders().FDataAccessOK);
    EXPECT_TRUE(boxes.shown.isEmpty());
    // Each caption is expected with its spaces turned into no-break spaces (U+00A0), so "Find
    // Text" must read as "Find", U+00A0, "Text".
    const char* const buttons[] = {"Data Source", "Update",    "History",   "Print",          "PDF",
                                   "Search",      "Zoom",      "Find Text", "Internet Price", "Quick Quote",
                                   "Full Screen", "Favorites", "Help"};
    for (const char* b : buttons) {
        ASSERT_TRUE(vxtest::button(*form, QString::fromUtf8(b))) << b;
        EXPECT_EQ(vxtest::button(*form, QString::fromUtf8(b))->text(), QString::fromUtf8(b).replace(' ', QChar(0xA0)));
    }
    // Panel 4 is 300 wide with default settings; SkinFollowsTheSettingAndLargerFontsScale expects
    // 350 once "Larger Fonts" is on.
    EXPECT_EQ(form->widgets().StatusPanels.size(), 5);
    EXPECT_EQ(form->widgets().StatusPanels[4]->width(), 300);
    EXPECT_TRUE(form->widgets().RunDateTimer->isActive());
    EXPECT_EQ(form->widgets().RunDateTimer->interval(), 60000);
    EXPECT_FALSE(form->widgets().CloseTimer->isActive());
    EXPECT_EQ(form->widgets().CloseTimer->interval(), 2500);
    EXPECT_GE(form->session().Catalogs.GetCount(), 6);
    // The source name and the tree are only checked after the switch, the node-change timer and
    // any page load have finished, or after 8 seconds.
    roadIdle(*form);
    EXPECT_EQ(form->session().source().FSourceName, "Worldwide Tessels");
    EXPECT_EQ(form->widgets().TreeView->objectName(), "Tree");
    EXPECT_EQ(&form->widgets().TreeView->Tree(), &form->session().Tree);
    EXPECT_TRUE(QFileInfo(form->session().folders().FTempDir).isDir());
    // "Stats\User Data" and the identifier, made once.
    const QString id = ReadRegString("", "ID", "");
    EXPECT_EQ(id.size(), 25);
    EXPECT_EQ(ReadRegString("Stats\\User Data", "ID", ""), id);
    EXPECT_EQ(ReadRegString("Stats\\User Data", "Update Connection", ""), "Internet");
    EXPECT_EQ(ReadRegString("Stats\\User Data", "App Version", ""), form->session().program().fileVersion);
    EXPECT_FALSE(form->session().program().fileVersion.isEmpty());
    EXPECT_GT(ReadRegInteger("Stats\\User Data", "Start Date", 0), 40000);
    screenshot(*form, "main-window.png");
    form->close();
    // The identifier read after the second creation must equal the first one, so creation keeps an
    // existing "ID" instead of making a new one.
    auto again = make();
    EXPECT_EQ(ReadRegString("", "ID", ""), id);
    again->close();
}

// The form is destroyed through reset() rather than close(), while the tree still has focus.
TEST_F(MainFormTest, EndsWithATreeFocused) {
    auto form = make();
    form->show();
    form->activateWindow();
    form->widgets().TreeView->setFocus();
    settle();
    EXPECT_TRUE(form->widgets().TreeView->hasFocus());
    form.reset();
}

// The first window uses the defaults and is skinned. Both settings are written only after it
// closes, so the second window starts unskinned with wider panels: 125 for panel 2 and 350 for
// panel 4.
TEST_F(MainFormTest, SkinFollowsTheSettingAndLargerFontsScale) {
    auto skinned = make();
    EXPECT_TRUE(SkinManager::Active());
    EXPECT_EQ(qApp->styleSheet(), SkinManager::StyleSheet());
    skinned->close();
    WriteRegBool("App Settings", "Skin App", false);
    WriteRegBool("App Settings", "Larger Fonts", true);
    auto plain = make();
    EXPECT_FALSE(SkinManager::Active());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(plain->widgets().StatusPanels[2]->width(), 125);
    EXPECT_EQ(plain->widgets().StatusPanels[4]->width(), 350);
    plain->close();
}

// Each value is written before the window exists, so the checks show that creation itself removes
// them.
TEST_F(MainFormTest, RetiredValuesGone) {
    WriteRegBool("App Settings", "Display Poup Hints", true);
    WriteRegBool("App Settings", "Alt Click Zoom", true);
    WriteRegString("Popup", "x", "1");
    WriteRegString("Find", "Top", "1");
    auto form = make();
    EXPECT_FALSE(RegValueExists("App Settings", "Display Poup Hints"));
    EXPECT_FALSE(RegValueExists("App Settings", "Alt Click Zoom"));
    EXPECT_FALSE(RegValueExists("Popup", "x"));
    EXPECT_FALSE(RegValueExists("Find", "Top"));
    form->close();
}

// Each case rewrites both folder values and then creates a window. The value may be empty, name a
// folder that does not exist, name a folder whose probe name is taken, or name a network share.
TEST_F(MainFormTest, AccessCheckTable) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString blocked = box.path("blocked/");
    // A directory now holds the probe's file name, so creating the probe as a file fails.
    QDir().mkpath(blocked + "Tavro.DAT/x"); // the probe cannot be written, whoever runs the test
    // ok is the expected access result and also the opposite of FInterfaceDisabled. updateShown
    // covers both the Update button and its menu item; the share case passes the check but hides
    // them.
    struct Case {
        const char* what;
        QString app, data;
        bool ok, updateShown;
    } cases[] = {
        {"all fine", appData, data, true, true},
        {"value missing", appData, "", false, true},
        {"folder missing", box.root() + "/gone/", data, false, true},
        {"read-only folder", appData, blocked, false, true},
        {"share", appData, "\\\\server\\share\\", true, false},
    };
    for (const Case& c : cases) {
        // The message list and the diagnostics count are reset per case, so the counts of 1 below
        // belong to that case alone.
        boxes.shown.clear();
        diagnostics = 0;
        WriteRegString("", "Application Data Directory", c.app);
        WriteRegString("", "Data Sources Directory", c.data);
        auto form = make();
        form->show();
        settle();
        EXPECT_EQ(form->session().folders().FDataAccessOK, c.ok) << c.what;
        EXPECT_EQ(form->session().guards().FInterfaceDisabled, !c.ok) << c.what;
        EXPECT_EQ(vxtest::button(*form, "Update")->isVisible(), c.updateShown) << c.what;
        EXPECT_EQ(vxtest::menuItem(*form, "Check for Updates")->isVisible(), c.updateShown) << c.what;
        // No file named Tavro.DAT may remain after the check. In the blocked case the name is
        // still a directory, so isFile() keeps the check false.
        EXPECT_FALSE(QFileInfo::exists(c.data + "Tavro.DAT") && QFileInfo(c.data + "Tavro.DAT").isFile()) << c.what;
        if (!c.ok) {
            ASSERT_EQ(boxes.shown.size(), 1) << c.what;
            EXPECT_EQ(boxes.shown[0].text, "In order to run the Quelt Varnex you must have Read/Write \n"
                                           "access to the directory and sub-directories of Varnex.\n\n"
                                           "Diagnostics will be ran to detail the configuration of the software.");
            // Started with two seconds; on a slow machine it may have fired while the window opened.
            EXPECT_EQ(form->parts().settings->initiateDiagnostics()->interval(), 2000);
            EXPECT_TRUE(form->parts().settings->initiateDiagnostics()->isActive() || diagnostics == 1) << c.what;
            EXPECT_FALSE(form->widgets().TreePanel->isEnabled());
            EXPECT_FALSE(form->parts().lookup->panel()->isVisible());
            // Every button except Help is disabled; Help stays usable, just as E&xit does in the
            // menu below.
            for (const char* b : {"Data Source", "History", "Print", "PDF", "Search", "Find Text", "Internet Price",
                                  "Quick Quote", "Full Screen", "Favorites"})
                EXPECT_FALSE(vxtest::button(*form, QString::fromUtf8(b))->isEnabled()) << c.what << " " << b;
            EXPECT_TRUE(vxtest::button(*form, "Help")->isEnabled());
            for (const char* item : {"Data Source", "Copy HTML Text", "&Copy", "Search...", "Save &As PDF...",
                                     "Printer Setup...", "&Print", "Print", "&Find...", "Last 10 Update Log Files"})
                EXPECT_FALSE(vxtest::menuItem(*form, QString::fromUtf8(item))->isEnabled()) << c.what << " " << item;
            EXPECT_FALSE(vxtest::menuItem(*form, "Print Preview...", 1)->isEnabled());
            EXPECT_TRUE(vxtest::menuItem(*form, "E&xit")->isEnabled());
            if (std::string(c.what) == "read-only folder")
                screenshot(*form, "main-window-disabled.png");
            {
                QElapsedTimer t;
                t.start();
                // Pumps events for up to a minute until the two-second timer has called the
                // diagnostics hook. The exact count of 1 and the stopped timer then show that it
                // fired once.
                while (diagnostics == 0 && t.elapsed() < 60000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            EXPECT_EQ(diagnostics, 1) << c.what;
            EXPECT_FALSE(form->parts().settings->initiateDiagnostics()->isActive());
        } else {
            EXPECT_TRUE(boxes.shown.isEmpty()) << c.what;
        }
        form->close();
    }
}

TEST_F(MainFormTest, EnableInterfaceAfterDisable) {
    auto form = make();
    form->DisableInterface();
    EXPECT_FALSE(vxtest::button(*form, "Data Source")->isEnabled());
    form->EnableInterface();
    EXPECT_FALSE(form->session().guards().FInterfaceDisabled);
    EXPECT_TRUE(vxtest::button(*form, "Data Source")->isEnabled());
    EXPECT_TRUE(vxtest::menuItem(*form, "Search...")->isEnabled());
    // EnableInterface does not turn every control back on; some depend on other state.
    EXPECT_FALSE(vxtest::button(*form, "Internet Price")->isEnabled()); // no price list yet
    form->close();
}

// kRequestToFront restores the minimised window, and kRequestOpenItem stores both ids and jumps to
// the item. Code 7 is not handled, so the stored ids and the jump list stay as they were.
TEST_F(MainFormTest, HandOverRequests) {
    auto form = make();
    form->show();
    form->showMinimized();
    settle();
    ASSERT_TRUE(form->isMinimized());
    form->WMCopyData(kRequestToFront, {});
    settle();
    EXPECT_FALSE(form->isMinimized());
    form->WMCopyData(kRequestOpenItem, TStartupRequest{"9", "D10004"});
    EXPECT_EQ(form->session().source().FStartupSourceId, "9");
    EXPECT_EQ(form->session().source().FStartupItemId, "D10004");
    EXPECT_EQ(wentTo, QStringList{"9/D10004"});
    form->WMCopyData(7, TStartupRequest{"2", "X"});
    EXPECT_EQ(form->session().source().FStartupSourceId, "9");
    EXPECT_EQ(wentTo.size(), 1);
    form->close();
}

// Normal closes store the size and position. Maximised closes store only the Maximized flag, and
// minimised closes store neither. Every state stores "Tree Panel Width".
TEST_F(MainFormTest, CloseSavesGeometryByWindowState) {
    struct Case {
        const char* what;
        Qt::WindowState state;
        bool maximizedStored;
        bool geometryStored;
    } cases[] = {
        {"normal", Qt::WindowNoState, false, true},
        {"maximised", Qt::WindowMaximized, true, false},
        {"minimised", Qt::WindowMinimized, false, false},
    };
    for (const Case& c : cases) {
        // The whole key is removed first, so a value left by the previous case cannot satisfy this
        // case's checks.
        DeleteRegKey("\\App Settings");
        auto form = make();
        form->show();
        form->move(60, 40);
        form->resize(720, 540);
        settle();
        // The normal case keeps the position and size set above, so Left is 60 and Width is 720.
        if (c.state != Qt::WindowNoState)
            form->setWindowState(c.state);
        settle();
        EXPECT_TRUE(form->close()) << c.what;
        EXPECT_EQ(RegValueExists("App Settings", "Width"), c.geometryStored) << c.what;
        if (c.geometryStored) {
            EXPECT_EQ(ReadRegInteger("App Settings", "Width", 0), 720) << c.what;
            EXPECT_EQ(ReadRegInteger("App Settings", "Left", 0), 60) << c.what;
        }
        EXPECT_EQ(ReadRegBool("App Settings", "Maximized", false), c.maximizedStored) << c.what;
        EXPECT_TRUE(RegValueExists("App Settings", "Tree Panel Width")) << c.what;
    }
}

// The temporary folder holds a link to a sandbox folder outside it. Closing must delete the link
// but not keep.txt behind it.
TEST_F(MainFormTest, CloseRemovesWorkFoldersWithoutFollowingLinks) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString outside = box.writeFile("precious/keep.txt", "keep");
    auto form = make();
    const QString temp = form->session().folders().FTempDir;
    ASSERT_TRUE(QFile::link(QFileInfo(outside).absolutePath(), temp + "link"));
    // writeFile takes a path relative to the sandbox root. Cutting the root and its separator from
    // temp turns "<root>/t/" into "t/sub/file.txt", so temp must lie under the root.
    box.writeFile(temp.mid(box.root().size() + 1) + "sub/file.txt", "x");
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(form->session().folders().FHeaderFooterDir));
    EXPECT_TRUE(QFile::exists(outside));
}

// On closing, the statistics go to the gateway's "Clients" folder only when the Viewer takes its
// updates from the share and the upload is on.
TEST_F(MainFormTest, CloseCopiesTheStatisticsToTheGateway) {
    namespace us = updatesettings;
    // Stats are copied only when updates come from the share and the upload is on. Internet
    // updates or a disabled upload copy nothing.
    struct Case {
        bool internet, upload, copied;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own share (share1, share2, share3), so a zip copied in one case
        // cannot count for another.
        const QString share = box.path(QStringLiteral("share%1").arg(++n));
        QDir().mkpath(share + "/Clients");
        // The location is stored as a system path with a trailing backslash, the form the setting
        // is read in.
        WriteRegString(us::kSection, us::kAlternateFileLocation.name, toSystemPath(share) + "\\");
        WriteRegBool(us::kSection, us::kInternetUpdate.name, c.internet);
        WriteRegBool(us::kSection, us::kUploadStatsToGateway.name, c.upload);
        auto form = make();
        EXPECT_TRUE(form->close());
        // The copy is detected by the presence of any .zip in "Clients", not by its name.
        EXPECT_EQ(!QDir(share + "/Clients").entryList({"*.zip"}, QDir::Files).isEmpty(), c.copied) << n;
    }
}

// The saved logs menu lists each ".pbl" of "Logs", newest first; an item opens it in the log window.
TEST_F(MainFormTest, SavedLogsMenuOpensALog) {
    auto form = make();
    // The menu starts empty and is filled only when mi_UpdateClick runs.
    EXPECT_TRUE(form->parts().updateRun->updateLogsMenu()->actions().isEmpty());
    for (int day : {1, 2}) {
        TQueltTree log;
        log.AddChild(nullptr, QStringLiteral("Run %1").arg(day));
        // Adding 0.5 places each log at midday, which is why the newest entry reads "12:00 PM".
        ASSERT_FALSE(SaveUpdateLog(log, appData, EncodeDate(2026, 12, day) + 0.5).isEmpty());
    }
    form->parts().updateRun->mi_UpdateClick();
    const QList<QAction*> items = form->parts().updateRun->updateLogsMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    // The December 2nd log is first, so newer logs are listed before older ones.
    EXPECT_EQ(items[0]->text(), "Wednesday - December 2nd, 2026 at 12:00 PM");
    items[1]->trigger();
    ASSERT_TRUE(form->parts().updateRun->updateLogForm());
    EXPECT_TRUE(form->parts().updateRun->updateLogForm()->isVisible());
    EXPECT_EQ(form->parts().updateRun->updateLogForm()->windowTitle(), "Varnex Log Files");
}

// A refused close must leave the update scheduler running, whether it was refused by a search or
// by answering No.
TEST_F(MainFormTest, RefusedClosesRestartTheScheduler) {
    auto form = make();
    form->show();
    roadIdle(*form);
    form->FormActivate();
    ASSERT_TRUE(form->parts().updateRun->scheduleTimer()->isActive());
    // A search that does not end in time.
    form->session().setSearching(true);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->parts().updateRun->scheduleTimer()->isActive());
    form->session().setSearching(false);
    // An update run: No keeps the window and the run.
    form->session().setUpdateRunning(true);
    // Answers are used in order by the recording message boxes; this one stands for the user
    // choosing No.
    boxes.answers = {mbNo};
    EXPECT_FALSE(form->close());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "The Update service is running.  Cancel the Update and close?");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->session().guards().FUpdateRunning);
    EXPECT_TRUE(form->parts().updateRun->scheduleTimer()->isActive());
    EXPECT_FALSE(form->session().updateEngine().cancelled());
    // Yes cancels the run; the window closes once the run has returned.
    form->session().beginUpdateRun();
    boxes.answers = {mbYes};
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->session().updateEngine().cancelled());
    EXPECT_TRUE(form->session().guards().FClosing);
    EXPECT_FALSE(form->session().guards().FUpdateRunning);
    EXPECT_EQ(form->widgets().StatusPanels[0]->text(),
              "Canceling the update and closing the application.  Please Wait...");
    EXPECT_TRUE(form->widgets().CloseTimer->isActive());
    // The timer handler is called directly rather than after its 2500 ms interval. It keeps the
    // window open and the timer running until endUpdateRun.
    form->CloseTimerTimer(); // the run has not returned yet
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->widgets().CloseTimer->isActive());
    form->session().endUpdateRun();
    form->CloseTimerTimer();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, FullScreenAndAboutRefuseTheClose) {
    auto form = make();
    form->show();
    // A close while in full screen only leaves full screen, which hides "Return to Normal View",
    // and is refused.
    form->parts().mainLayout->btnFullScreenClick();
    EXPECT_TRUE(vxtest::menuItem(*form, "Return to Normal View")->isVisible());
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(vxtest::menuItem(*form, "Return to Normal View")->isVisible());
    vxtest::menuItem(*form, "&About...")->trigger();
    ASSERT_TRUE(form->parts().side->aboutForm());
    EXPECT_FALSE(form->close());
    form->parts().side->aboutForm()->close();
    // Runs the pending deferred deletes, so the closed About window is actually gone before
    // aboutOpen() is asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form->parts().side->aboutOpen());
    EXPECT_TRUE(form->close());
}

TEST_F(MainFormTest, UpdaterOnCloseNeedsASignature) {
    // The program's own version is the build's; a stand-in far newer but unsigned is refused.
    QFile f(appData + "TavroUpdater.exe");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A small script followed by a version block whose FileVersion is far above the build's own.
    f.write("#!/bin/sh\nexit 0\n" + EncodeVersionBlock({{"Translation", "040904E4"}, {"FileVersion", "99.0.0.0"}}));
    f.close();
    auto form = make(); // a leftover updater is deleted at creation
    EXPECT_FALSE(QFile::exists(appData + "TavroUpdater.exe"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n" + EncodeVersionBlock({{"Translation", "040904E4"}, {"FileVersion", "99.0.0.0"}}));
    f.close();
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->parts().updateRun->updaterStarted());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "An error occured while starting the Quelt Varnex Updater!");
}

// Once the download path has started the updater and hidden the window, no second start and no
// message may follow.
TEST_F(MainFormTest, UpdaterStartedByTheDownloadIsNotStartedAgainAtClose) {
    auto form = make();
    form->show();
    // Newer and unsigned: a start at close would be refused with a message.
    QFile f(appData + "TavroUpdater.exe");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n" + EncodeVersionBlock({{"Translation", "040904E4"}, {"FileVersion", "99.0.0.0"}}));
    f.close();
    form->parts().updateRun->updaterDownloadStarted();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->parts().updateRun->updaterStarted());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// Only an EFCreateError whose text names Tavro.DAT produces a message, which quotes the path
// between the quotes. Other files and other exception types stay silent.
TEST_F(MainFormTest, ExceptionMessageOnlyForTheProbe) {
    auto form = make();
    form->ExceptionMessage("EFCreateError", "Cannot create file \"/srv/data/Tavro.DAT\". Permission denied");
    form->ExceptionMessage("EFCreateError", "Cannot create file \"/srv/other.txt\"");
    form->ExceptionMessage("runtime_error", "Tavro.DAT");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "The Quelt Varnex requires that you have read and write access to\r\n"
                                   "/srv/data/Tavro.DAT");
    form->close();
}

// With "Log Errors" off, a runtime_error is silent and only the probe error is shown.
TEST_F(MainFormTest, HandlerExceptionsByLogErrors) {
    // Off: only the probe's own error speaks.
    auto quiet = make();
    quiet->HandleException("runtime_error", "boom");
    quiet->HandleException("EFCreateError", "Cannot create file \"/x/Tavro.DAT\"");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.endsWith("/x/Tavro.DAT"));
    quiet->close();
    // On, saving: a report with the subject and the settings export, in the documents folder.
    WriteRegBool("Error Log", "Log Errors", true);
    WriteRegInteger("Error Log", "Error Sending", 0);
    auto form = make();
    EXPECT_TRUE(QFile::exists(appData + "Registry Settings.txt"));
    EXPECT_FALSE(QFile::exists(form->session().folders().FTempDir + "Registry Settings.txt"));
    form->HandleException("runtime_error", "boom");
    // The list still holds the quiet window's message, so a size of 1 shows that saving the report
    // added no message.
    EXPECT_EQ(boxes.shown.size(), 1);
    const QStringList saved = QDir(form->session().folders().FDocumentsDir).entryList({"Bug Report *.txt"});
    ASSERT_EQ(saved.size(), 1);
    const QByteArray text = vxtest::readFile(form->session().folders().FDocumentsDir + saved[0]);
    EXPECT_TRUE(text.startsWith("Quelt Varnex Bug Report - " + form->session().program().productVersion.toUtf8() +
                                " (" + form->session().program().fileVersion.toUtf8() + ")"));
    // The report includes the settings export, which holds the data folder written by SetUp.
    EXPECT_TRUE(text.contains("Data Sources Directory=" + data.toUtf8()));
    form->close();
}

// With "Form Transitions" on, the loading page adds one opacity effect to the document panel; with
// it off, none is added. In both cases the loop waits up to 5 seconds for no effect to remain.
TEST_F(MainFormTest, BlendFadesTheOldPageOnlyWithFormTransitions) {
    for (bool transitions : {true, false}) {
        WriteRegBool("App Settings", "Form Transitions", transitions);
        auto form = make();
        form->show();
        settle();
        form->parts().pageRoad->showLoadingPage();
        EXPECT_EQ(form->widgets().DocumentPanel->findChildren<QGraphicsOpacityEffect*>().size(), transitions ? 1 : 0);
        // The fade lasts 150 ms; a slow (sanitized, loaded) run gets more time to end it.
        QElapsedTimer waited;
        waited.start();
        do
            settle(50);
        while (!form->widgets().DocumentPanel->findChildren<QGraphicsOpacityEffect*>().isEmpty() &&
               waited.elapsed() < 5000);
        EXPECT_TRUE(form->widgets().DocumentPanel->findChildren<QGraphicsOpacityEffect*>().isEmpty()); // faded and gone
        form->close();
    }
}

TEST_F(MainFormTest, RunDateTimerCounts) {
    auto form = make();
    // One call adds 1/1440 to "Run Time", which matches one tick of the 60000 ms RunDateTimer when
    // the total is kept in days.
    form->RunDateTimerTimer();
    EXPECT_NEAR(ReadRegFloat("App Settings", "Run Time", 0), 1.0 / 1440, 1e-12);
    form->close();
}

} // namespace
