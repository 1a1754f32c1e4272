// The log window during, after and after a cancelled run, saved logs, double-click, notices.
#include "RunTestSupport.h"
#include "UserInput.h"

#include "viewer/update/UpdateDriver.h"
#include "viewer/update/ui/NoticePanel.h"
#include "viewer/update/ui/UpdateLogForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSet>

#include <utility>

using namespace vxtest;

namespace {

// Creates the screenshot folder if needed and processes pending events first, so the grab shows
// the widget's latest state; the test fails if the PNG cannot be saved.
void screenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(VARNEX_SCREENSHOTS);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(QString(VARNEX_SCREENSHOTS) + "/" + name + ".png"));
}

// The main window's part of a run, played by the log window alone.
void connectWindow(vx::viewer::UpdateDriver& driver, vx::viewer::TUpdateLogForm* form) {
    using D = vx::viewer::UpdateDriver;
    // Calls beginRun before show, so the form is set up for the new run before it appears; a plain
    // show request (below) skips beginRun.
    QObject::connect(&driver, &D::logWindowOpenRequested, form, [form] {
        form->beginRun();
        form->show();
    });
    // Mirrors the driver's enable states onto the form as they change, so the form's double-click
    // and cancel controls follow the run.
    QObject::connect(&driver, &D::logDoubleClickEnabledChanged, form,
                     [form](bool enabled) { form->setDoubleClickEnabled(enabled); });
    QObject::connect(&driver, &D::cancelEnabledChanged, form,
                     [form](bool enabled) { form->setCancelEnabled(enabled); });
    QObject::connect(&driver, &D::logWindowShowRequested, form, [form] { form->show(); });
}

// Records every host call as one text line in calls, in call order, so a test can compare the
// exact sequence; waitMs only records and never waits, and selectSourceByFolder always succeeds.
class LogSourceHost : public vx::viewer::LogFormHost {
public:
    QString currentSourceFolder() const override { return current; }
    bool selectSourceByFolder(const QString& folder) override {
        calls << "source " + folder;
        // Updating current means a second double-click on an item of the same source finds no
        // switch to make.
        current = folder;
        return true;
    }
    void waitMs(int ms) override { calls << "wait " + QString::number(ms); }
    void selectCatalogueItem(const QString& filename) override { calls << "item " + filename; }
    void setUpdateStatusText(const QString& text) override { calls << "status " + text; }
    // The source treated as already selected at the start; items under it need no switch.
    QString current = "Worldwide Tessels";
    QStringList calls;
};

class UpdateLogFormTest : public RunFixture {
protected:
    // Order matters: logWindowVisible reads m_form, which only exists once the form is created
    // below, so that lambda must not run before then; the no-op waiter makes every engine wait
    // return at once.
    void SetUp() override {
        RunFixture::SetUp();
        m_settings.writeString("App Settings", "Location", "Springfield");
        bumpServer(6, 2);
        vx::viewer::DriverQuestions questions;
        questions.logWindowVisible = [this] { return m_form->isVisible(); };
        questions.askForLocation = [] { return false; };
        m_driver = std::make_unique<vx::viewer::UpdateDriver>(context(), questions, &m_runHost);
        m_driver->run().engine().setWaiter([](int, const std::function<bool()>&) {});
        m_form = std::make_unique<vx::viewer::TUpdateLogForm>(m_driver->run().log(), &m_driver->run(), &m_sourceHost);
        connectWindow(*m_driver, m_form.get());
        m_runHost.setForm(m_form.get());
        // confirm always agrees, and warn collects each text into m_warnings instead of showing
        // it, so tests can check warnings.
        m_form->confirm = [](const QString&) { return true; };
        m_form->warn = [this](const QString& text) { m_warnings << text; };
    }
    // The counter is shared by every copy of the observer, so the action runs exactly once, on the
    // nth staged checkpoint; for n = 2 it runs on the second one, and later checkpoints pass n.
    // Installing it replaces any earlier observer.
    void onStaged(int n, const std::function<void()>& action) {
        auto count = std::make_shared<int>(0);
        m_driver->run().setCheckpointObserver([count, n, action](const QString& point) {
            if (point == vx::viewer::kCheckpointStaged && ++*count == n)
                action();
        });
    }

    LogSourceHost m_sourceHost;
    vx::viewer::LogWindowRunHost m_runHost;
    std::unique_ptr<vx::viewer::UpdateDriver> m_driver;
    std::unique_ptr<vx::viewer::TUpdateLogForm> m_form;
    QStringList m_warnings;
};

TEST_F(UpdateLogFormTest, DuringAndAfterARunAndASavedLogOpenedMeanwhileWarns) {
    // A saved log of an earlier run.
    m_driver->btnUpdateClick(true);
    const QString earlier = m_driver->lastLogPath();
    ASSERT_FALSE(earlier.isEmpty());
    bumpServer(4);
    // Starts true, so the expectation after the run also fails if the checkpoint never fires and
    // the open is never tried.
    bool opened = true;
    onStaged(2, [&] {
        screenshot(m_form.get(), "update-log-during-run");
        EXPECT_EQ(m_form->windowTitle(), "Update Status");
        EXPECT_TRUE(m_form->CancelUpdateBtn->isEnabled());
        // Runs inside the second run, so opening a saved log must be refused with a warning.
        opened = m_form->OpenUpdateLogFile(earlier);
    });
    m_driver->btnUpdateClick(true);
    EXPECT_FALSE(opened);
    // Exactly one warning, and it is the running warning.
    EXPECT_EQ(m_warnings, QStringList{vx::viewer::TUpdateLogForm::kRunningWarning});
    // btnUpdateClick returns only after the run ends, so running() is false here and the cancel
    // button is expected to be disabled.
    m_form->setRunning(m_driver->running());
    EXPECT_FALSE(m_form->CancelUpdateBtn->isEnabled());
    EXPECT_TRUE(m_form->Files->text().endsWith(" Updated or New Files"));
    // The last node is the end of the run, and its status shows.
    m_form->UpdateLogChange(m_driver->run().log().Items().GetLastNode());
    EXPECT_TRUE(m_form->StatusLabel->text().endsWith(" MB of data transferred in this update."));
    screenshot(m_form.get(), "update-log-after-run");

    // After the run the saved log opens.
    EXPECT_TRUE(m_form->OpenUpdateLogFile(earlier));
    EXPECT_EQ(m_form->windowTitle(), "Varnex Log Files");
}

TEST_F(UpdateLogFormTest, ACancelledRun) {
    // The cancel click happens inside the run, at its third staged checkpoint.
    onStaged(3, [this] { m_form->CancelUpdateBtnClick(); });
    m_driver->btnUpdateClick(true);
    // Marks the run as ended before the checks.
    m_form->setRunning(false);
    EXPECT_TRUE(m_driver->run().cancelled());
    EXPECT_EQ(m_driver->run().log().Items().GetLastNode()->Text(), "Update canceled by the user.");
    EXPECT_TRUE(m_sourceHost.calls.contains("status Canceling the update..."));
    m_form->Recount();
    screenshot(m_form.get(), "update-log-cancelled");
}

TEST_F(UpdateLogFormTest, AClickOnCancelWhileAPackageStallsEndsTheRunAtOnce) {
    const int timeout = 5000;
    m_driver->run().engine().http().setTimeout(timeout);
    m_server.addFault({"*.kv", vx::FaultKind::Stall, 0, -1});
    // The user clicks "Cancel the Update" once the server holds a package request and sends nothing.
    auto clicked = std::make_shared<bool>(false);
    QPushButton* button = m_form->CancelUpdateBtn;
    // The sink sees each request the server logs; std::exchange returns the old value and sets it
    // true, so only the first package request queues a click and every later one returns early.
    m_server.setLogSink([clicked, button](const vx::RequestRecord& request) {
        if (!request.path.endsWith(".kv", Qt::CaseInsensitive) || std::exchange(*clicked, true))
            return;
        // A queued call runs the click later from the event loop, not inside the sink while the
        // server handles the request.
        QMetaObject::invokeMethod(
            button, [button] { EXPECT_TRUE(queueUserClick(button)); }, Qt::QueuedConnection);
    });
    QElapsedTimer clock;
    clock.start();
    m_driver->btnUpdateClick(true);
    const qint64 elapsed = clock.elapsed();
    // Clears the sink so later requests no longer queue clicks.
    m_server.setLogSink({});
    m_form->setRunning(false);
    EXPECT_TRUE(*clicked);
    // With a 5000 ms time-out, the run must end within 4000 ms.
    EXPECT_LT(elapsed, timeout - 1000); // taken during the transfer, not after its time-out
    EXPECT_TRUE(m_driver->run().cancelled());
    EXPECT_EQ(m_driver->run().log().Items().GetLastNode()->Text(), "Update canceled by the user.");
    EXPECT_TRUE(m_sourceHost.calls.contains("status Canceling the update..."));
    EXPECT_FALSE(m_form->CancelUpdateBtn->isEnabled());
}

TEST_F(UpdateLogFormTest, DoubleClickingAnItemOfAnotherSourceSwitchesThenSelects) {
    m_driver->btnUpdateClick(true);
    m_form->setRunning(false);
    ASSERT_TRUE(m_form->OpenUpdateLogFile(m_driver->lastLogPath()));
    // The search walks the log tree the form was built on; a matching item is a leaf with a
    // filename below level 1 whose level-1 ancestor is not the host's current source.
    vx::TQueltTree& log = m_driver->run().log();
    vx::TDCTreeNode* item = nullptr;
    for (vx::TDCTreeNode* n = log.Items().GetFirstNode(); n && !item; n = n->GetNext()) {
        const vx::TQueltTreeNode* q = vx::AsQuelt(n);
        if (q && !q->Filename.isEmpty() && !n->GetFirstChild() && n->GetLevel() > 1) {
            vx::TDCTreeNode* source = n;
            while (source->GetLevel() > 1)
                source = source->Parent();
            if (source->Text() != "Worldwide Tessels")
                item = n;
        }
    }
    ASSERT_NE(item, nullptr);
    vx::TDCTreeNode* source = item;
    while (source->GetLevel() > 1)
        source = source->Parent();
    ASSERT_TRUE(log.OnDblClick);
    // Expects the switch to the item's source, then a 500 ms wait, then the item's selection, in
    // that order.
    log.OnDblClick(&log, item);
    EXPECT_EQ(m_sourceHost.calls,
              (QStringList{"source " + source->Text(), "wait 500", "item " + vx::AsQuelt(item)->Filename}));
    // The same source again: no switch.
    m_sourceHost.calls.clear();
    // The first double-click left current at this source, so only the item is selected.
    log.OnDblClick(&log, item);
    EXPECT_EQ(m_sourceHost.calls, QStringList{"item " + vx::AsQuelt(item)->Filename});
}

TEST(NoticePanel, ShowsServerTextsAsPlainTextAndOpensOnlyWebLinks) {
    const QString path = Sandbox::current()->path("Info.Tavro");
    {
        vx::TKVIniFile ini(path);
        ini.WriteString("Application 7.0", "Heading", "Spring <b>catalogue</b>");
        ini.WriteString("Application 7.0", "Message",
                        "The new <i>catalogue</i> is out.#13#10See the price changes.#13#10<img src=x>");
        ini.WriteString("Application 7.0", "Link", "javascript:alert(1)");
        ini.WriteString("Application 7.0", "Message Number", "7");
        ini.UpdateFile();
    }
    vx::viewer::TInfoFile info(path);
    QWidget main;
    main.resize(800, 600);
    vx::viewer::TNoticePanel panel(&main);
    QStringList opened;
    panel.openLink = [&opened](const QString& link) { opened << link; };
    panel.ShowAnnouncement(info);
    panel.PlaceIn(main.size());
    main.show();
    panel.show();
    // The message is shown as plain text, so its markup is displayed literally.
    EXPECT_EQ(panel.MsgContent->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.msgHeading->text(), " Spring <b>catalogue</b>");
    // QRect's right() and bottom() are inclusive, hence the +1: a right() of 784 gives 785, 15
    // pixels inside the 800-wide window; the bottom sits 35 inside its 600 height.
    EXPECT_EQ(panel.geometry().right() + 1, 800 - 15);
    EXPECT_EQ(panel.geometry().bottom() + 1, 600 - 35);
    panel.MoreInformationBtnClick();
    // The link set in the file is not a web link, so nothing is opened.
    EXPECT_TRUE(opened.isEmpty());
    screenshot(&panel, "notice-announcement");

    panel.MoreInformation = "https://catalog.example.com/news";
    panel.MoreInformationBtnClick();
    EXPECT_EQ(opened, QStringList{"https://catalog.example.com/news"});

    // The same panel then switches to a run notice and is shown again.
    panel.ShowRunNotice(vx::viewer::RunNotice::NewUpdater);
    panel.show();
    EXPECT_FALSE(panel.btnRunUpdater->isHidden());
    screenshot(&panel, "notice-new-updater");
}

} // namespace

// "Larger Fonts": the window 125 % larger and the log's nodes in 10 points, a saved log opened
// then included; off again, back by 80 % and to 8 points.
TEST_F(UpdateLogFormTest, LargerFontsScaleTheWindowAndTheLog) {
    m_driver->btnUpdateClick(true);
    m_form->setRunning(false);
    m_form->resize(400, 300);
    const qreal points = m_form->font().pointSizeF();
    // 400 x 300 scaled by 1.25 gives 500 x 375.
    m_form->setLargerFonts(true);
    EXPECT_EQ(m_form->size(), QSize(500, 375));
    EXPECT_DOUBLE_EQ(m_form->font().pointSizeF(), points * 1.25);
    // The log opened after the change must already use the larger size.
    ASSERT_TRUE(m_form->OpenUpdateLogFile(m_driver->lastLogPath()));
    vx::TQueltTree& log = m_driver->run().log();
    // Collects the distinct heights of the tree's font and of every node with its own font, so a
    // one-element set means they all match.
    const auto heights = [&log] {
        QSet<qint32> seen{log.Font().Height};
        for (vx::TDCTreeNode* n = log.Items().GetFirstNode(); n; n = n->GetNext())
            if (n->HasOwnFont())
                seen << n->GetFont().Height;
        return seen;
    };
    EXPECT_EQ(heights(), QSet<qint32>{-13});
    m_form->setLargerFonts(true); // no change: no second scaling
    EXPECT_EQ(m_form->size(), QSize(500, 375));
    m_form->setLargerFonts(false);
    // Scaling back by 0.8 restores 400 x 300 exactly: 500 x 0.8 = 400 and 375 x 0.8 = 300.
    EXPECT_EQ(m_form->size(), QSize(400, 300));
    EXPECT_EQ(heights(), QSet<qint32>{-11});
}
