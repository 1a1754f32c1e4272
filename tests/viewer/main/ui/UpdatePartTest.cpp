// The update part alone, over a real session with a generated catalogue loaded, against the update
// server on 127.0.0.1, with a plain window for its button, menu item and logs menu and recording
// links: a run started from the Update button, what the part shows during it and after it.
#include "PartSession.h"
#include "ServedCatalogueTest.h"
#include "UpdateServer.h"
#include "UserInput.h"

#include "common/RegUtils.h"
#include "update/UpdateLogText.h"
#include "update/UpdateSettings.h"
#include "viewer/main/ui/MainUpdate.h"
#include "viewer/main/ui/WindowDialogs.h"
#include "viewer/update/UpdateDriver.h"
#include "viewer/update/ViewerUpdateRun.h"
#include "viewer/update/ui/UpdateLogForm.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <utility>

using namespace vx;
using namespace vx::viewer;

namespace {

// A manual run is confirmed, and the question is noted in the test's calls.
struct ConfirmingDialogs : WindowDialogs {
    QStringList* calls = nullptr;
    bool confirmManualUpdate(QWidget*) override {
        *calls << "confirm";
        return true;
    }
};

class UpdatePartTest : public vxtest::ServedCatalogueTest {
protected:
    void SetUp() override { serveCatalogue(20); }

    // The session on the source of sourceId, and the part with its stubs.
    void make(const QString& sourceId) {
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
        env.updateServerHost = host;
        env.statisticsServerHost = host;
        env.signingPublicKey = QString::fromLatin1(vxtest::testKeyFile("varnex-sign.pub"));
        env.waiter = [](int, const std::function<bool()>&) {};
        session = vxtest::startedSession(env);
        ASSERT_TRUE(vxtest::loadStartupSource(*session, sourceId));
        window = std::make_unique<vxtest::PartWindow>(*session);
        updateCommand = new QAction(QStringLiteral("Update"), &window->window);
        updateButton = new QToolButton(&window->window);
        updateButton->setDefaultAction(updateCommand);
        window->treePanel->layout()->addWidget(updateButton);
        checkForUpdates = new QAction(QStringLiteral("Check for Updates"), &window->window);
        logsMenu = new QMenu(QStringLiteral("Last 10 Update Log Files"), &window->window);
        MainUpdate::WindowLinks links;
        links.window = &window->window;
        links.panelParent = window->treePanel;
        links.updateCommand = updateCommand;
        links.updateButton = updateButton;
        links.checkForUpdates = checkForUpdates;
        links.logsMenu = logsMenu;
        links.treeView = window->treeView;
        // The index thread runs as after a switch: the run stops it and starts it again.
        links.indexerRunning = [this] { return indexerRunning; };
        links.sourceSwitchPending = [] { return false; };
        part = std::make_unique<MainUpdate>(*session, window->handlers(), std::move(links));
        QObject::connect(part.get(), &MainUpdate::indexerStopRequested, [this] {
            calls << QStringLiteral("stop indexer");
            indexerRunning = false;
        });
        QObject::connect(part.get(), &MainUpdate::indexerStartRequested, [this] {
            calls << QStringLiteral("start indexer");
            indexerRunning = true;
        });
        dialogs.calls = &calls;
        part->setDialogs(dialogs);
        window->treePanel->layout()->addWidget(part->panel());
        window->finishLayout();
        // The run's fact, as the window's commands read it from the session's state.
        QObject::connect(&session->viewerState(), &ViewerStateModel::changed, [this] {
            const bool on = session->viewerState().state().updateRunning;
            if (std::exchange(running, on) != on)
                calls << QLatin1String(on ? "running" : "not running");
        });
        QObject::connect(part.get(), &MainUpdate::searchHeldChanged,
                         [this](bool on) { calls << QLatin1String(on ? "search held" : "search back"); });
        window->window.show();
        vxtest::settle(10);
        part->updateDriver().run().engine().http().setTimeout(3000);
    }

    QString logText() { return UpdateLogText(part->updateDriver().run().log()); }

    bool running = false;
    RecordingMessageBoxes boxes;
    std::unique_ptr<ViewerSession> session;
    std::unique_ptr<vxtest::PartWindow> window;
    QAction* updateCommand = nullptr;
    QToolButton* updateButton = nullptr;
    QAction* checkForUpdates = nullptr;
    QMenu* logsMenu = nullptr;
    ConfirmingDialogs dialogs;
    std::unique_ptr<MainUpdate> part;
    QStringList calls;
    bool indexerRunning = true;
};

TEST_F(UpdatePartTest, UpdateButtonRunsAnUpdateAndReloadsTheCatalogue) {
    catgen::BumpOptions bump;
    bump.changed = 1;
    catgen::BumpResult bumped;
    QString error;
    ASSERT_TRUE(catgen::bumpCatalogue(serverRoot, bump, &bumped, &error)) << error.toStdString();
    ASSERT_EQ(bumped.changed.size(), 1);
    const QString sourceId = bumped.changed[0].section('/', 0, 0);
    const QString itemId = bumped.changed[0].section('/', 1);
    make(sourceId);
    TQueltTreeNode* item = byId(session->Tree, itemId);
    ASSERT_TRUE(item);
    const qint32 oldVersion = item->Version;
    session->Tree.SetSelected(item);
    EXPECT_FALSE(part->panel()->isVisible());
    EXPECT_EQ(updateButton->toolTip(), "| Check for Updates");

    // What the part shows while the run stages its files.
    struct During {
        bool seen = false;
        bool panelShown = false;
        QString checkText, buttonTip;
        QStringList calls;
    } during;
    part->updateDriver().run().setCheckpointObserver([&](const QString& point) {
        if (point != kCheckpointStaged || during.seen)
            return;
        during.seen = true;
        during.panelShown = part->panel()->isVisible();
        during.checkText = checkForUpdates->text();
        during.buttonTip = updateButton->toolTip();
        during.calls = calls;
        vxtest::screenshot(window->window, QStringLiteral("update-part-running.png"));
    });
    QStringList statusTexts;
    QObject::connect(part.get(), &MainUpdate::statusTextChanged, [&](const QString& text) { statusTexts << text; });
    int catalogueChanges = 0;
    session->Tree.OnChange = [&](TDCCustomTreeView*, TDCTreeNode*) { ++catalogueChanges; };

    ASSERT_TRUE(vxtest::userClick(updateButton, updateButton->rect().center()));

    const QString log = logText();
    EXPECT_TRUE(part->updateDriver().lastResult()) << log.toStdString();
    ASSERT_TRUE(during.seen) << log.toStdString();
    EXPECT_TRUE(during.panelShown);
    EXPECT_EQ(during.checkText, "View Update Status...");
    EXPECT_EQ(during.buttonTip, "| View Update Status");
    // The index thread was stopped before the run touched the files, and started after it.
    EXPECT_EQ(during.calls.filter("indexer"), QStringList{"stop indexer"});
    EXPECT_TRUE(during.calls.contains("running"));
    EXPECT_TRUE(during.calls.contains("search held"));
    EXPECT_EQ(calls,
              (QStringList{"stop indexer", "running", "search held", "not running", "search back", "start indexer"}))
        << calls.join(", ").toStdString();
    // Back at rest.
    EXPECT_FALSE(part->panel()->isVisible());
    EXPECT_EQ(checkForUpdates->text(), "Check for Updates");
    EXPECT_EQ(updateButton->toolTip(), "| Check for Updates");
    EXPECT_EQ(part->fileNumberLabel()->text(), "Update completed!");
    EXPECT_TRUE(part->scheduleTimer()->isActive());
    EXPECT_FALSE(session->guards().FUpdateRunning);
    EXPECT_FALSE(session->guards().updateRunActive);
    EXPECT_FALSE(statusTexts.isEmpty());
    // The catalogue was reloaded: the item is there at its new version, selected again, and the
    // change handler ran to open it again.
    TQueltTreeNode* again = AsQuelt(session->Tree.GetSelected());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Record_ID, itemId);
    EXPECT_EQ(again->Version, oldVersion + 1);
    EXPECT_GE(catalogueChanges, 1);
    // The log window shows the run; its log is saved and listed in the logs menu, newest first.
    ASSERT_TRUE(part->updateLogForm());
    EXPECT_TRUE(part->updateLogForm()->isVisible());
    const QString saved = part->updateDriver().lastLogPath();
    EXPECT_TRUE(QFileInfo::exists(saved));
    part->mi_UpdateClick();
    ASSERT_EQ(logsMenu->actions().size(), 1);
    EXPECT_TRUE(session->guards().FMenuOpen);
    // Picking it, once the run's window is gone, opens the saved log in a log window.
    part->destroyLogWindow();
    ASSERT_FALSE(part->updateLogForm());
    logsMenu->actions()[0]->trigger();
    ASSERT_TRUE(part->updateLogForm());
    EXPECT_TRUE(part->updateLogForm()->isVisible());
    EXPECT_EQ(part->updateLogForm()->windowTitle(), "Varnex Log Files");
    EXPECT_GT(part->updateLogForm()->UpdateLog->Tree().Items().GetCount(), 1);
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(calls.count("confirm"), 0) << "a click on Update asks nothing";
}

} // namespace
