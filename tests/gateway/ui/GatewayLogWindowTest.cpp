// The Gateway's log window: saved logs from "&Log Files", the rotation, the recount and status
// line, a run shown in progress and "Cancel the Update" (offscreen, against the update server).
#include "GatewayTrayFixture.h"
#include "LogTestSupport.h"
#include "Screenshot.h"

#include "catalog/ui/dcTreeWidget.h"
#include "platform/Paths.h"
#include "update/LogNodes.h"
#include "update/ui/UpdateLogForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace vxtest;

namespace {

vx::TQueltTreeNode* logNode(vx::TQueltTree& tree, vx::TDCTreeNode* parent, const QString& text, int image,
                            const QString& action = {}, const QString& fileName = {}) {
    vx::TQueltTreeNode* node = addNode(tree, parent, text, QStringLiteral("ID-") + text.left(3), fileName);
    node->Action = action;
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    return node;
}

// A hand-made log of a finished run: two sources, three new or updated files, a failed one and a
// current one, the end node.
struct GoldenLog {
    vx::TQueltTree tree;
    GoldenLog(const QString& started) {
        vx::TDCTreeNode* root = logNode(tree, nullptr, started, 7, "0.42 MB of data transferred in this update.");
        vx::TDCTreeNode* us = logNode(tree, root, "U.S. Tessels", 0);
        vx::TDCTreeNode* folder = logNode(tree, us, "Notebooks", 0);
        logNode(tree, folder, "Model 300", 1, "Downloaded", "A100.kv");
        logNode(tree, folder, "Model 400", 3, "New File", "A101.kv");
        logNode(tree, folder, "Model 500", 4, "Download was unsuccessful  (Error: HTTP 404)", "A102.kv");
        logNode(tree, folder, "Model 600", 2, "Current", "A103.kv");
        vx::TDCTreeNode* photos = logNode(tree, root, "Photos", 0);
        logNode(tree, photos, "Desk set", 3, "New File", "P100.kv");
        logNode(tree, photos, "Folder without file", 1, "");
        logNode(tree, nullptr, " Update completed on Monday", 7, "0.42 MB of data transferred in this update.");
    }
};

class GatewayLogWindowTest : public GatewayTrayTest {
protected:
    // A saved log named by its start.
    QString saveLog(vx::TDateTime start, const QString& firstNode) {
        GoldenLog log(firstNode);
        const QString path = vx::SaveUpdateLog(log.tree, m_appData + "/", start);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    QStringList logFolder() const { return QDir(m_appData + "/Logs").entryList(QDir::Files, QDir::Name); }
    QList<QAction*> logItems() const { return m_form->mi_LogFiles()->menu()->actions(); }
};

TEST_F(GatewayLogWindowTest, RotationMenuAndASavedLogOpenedAndClosed) {
    m_settings.writeInteger("Update", "Max Log Files", 10);
    // Eleven logs of eleven days and a file of another kind; the names sort as numbers and text alike.
    for (int day = 0; day < 11; ++day)
        saveLog(vx::EncodeDateTime(2012, 7, 1 + day, 9, 5, 0), " Update started on day " + QString::number(day));
    const QString notes = Sandbox::current()->writeFile("appdata/Logs/Read me.txt", "kept");
    const QString oldest = vx::UpdateLogFileName(vx::EncodeDateTime(2012, 7, 1, 9, 5, 0));
    ASSERT_TRUE(logFolder().contains(oldest));
    m_dialogs.settings = [] {};
    m_dialogs.help = [] {};
    open();
    m_form->mnuPopup()->adjustSize();
    screenshot(m_form->mnuPopup(), "tray-menu-with-logs");

    EXPECT_FALSE(logFolder().contains(oldest));
    EXPECT_EQ(logFolder().size(), 11); // ten logs and the other file
    EXPECT_TRUE(QFile::exists(notes));
    const QList<QAction*> items = logItems();
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items.first()->text(), "Wednesday - July 11th, 2012 at 9:05 AM");
    EXPECT_EQ(items.last()->text(), "Monday - July 2nd, 2012 at 9:05 AM");
    for (QAction* a : items)
        EXPECT_TRUE(a->isEnabled());

    // The item names its file: a log deleted meanwhile does not shift the others.
    ASSERT_TRUE(QFile::remove(vx::toNativePath(items.first()->data().toString())));
    ASSERT_TRUE(m_form->driver().TimerUpdateSchedule().isActive());
    items[1]->trigger();
    QPointer<vx::TUpdateLogForm> form = m_form->logWindow().form();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Varnex Log Files");
    EXPECT_EQ(form->size(), QSize(564, 395));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form->CancelUpdateBtn->isHidden());
    EXPECT_EQ(m_form->session().runner()->run().log().Items().GetFirstNode()->Text(), " Update started on day 9");
    EXPECT_EQ(form->Files->text(), "3 Updated or New Files");
    EXPECT_EQ(form->StatusLabel->text(), "0.42 MB of data transferred in this update.");
    // The schedule waits while the log is shown and goes on once the window closes.
    EXPECT_FALSE(m_form->driver().TimerUpdateSchedule().isActive());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form, &release);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(m_form->driver().TimerUpdateSchedule().isActive());

    // A second opening makes a new window; a file that does not load leaves the schedule waiting
    // only as long as the window stays.
    Sandbox::current()->writeFile("appdata/Logs/41200.5.pbl", "PK broken");
    m_form->rebuildLogFilesMenu();
    logItems().first()->trigger();
    form = m_form->logWindow().form();
    ASSERT_FALSE(form.isNull());
    form->CloseBtn->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(m_form->driver().TimerUpdateSchedule().isActive());
}

TEST_F(GatewayLogWindowTest, RecountAndStatusLineOfAGoldenLog) {
    open();
    GoldenLog log(" Update started on Monday");
    const QString path = vx::SaveUpdateLog(log.tree, m_appData + "/", vx::EncodeDateTime(2012, 7, 9, 9, 5, 0));
    m_form->logWindow().ViewLogFile(path);
    vx::TUpdateLogForm* form = m_form->logWindow().form();
    ASSERT_NE(form, nullptr);
    vx::TQueltTree& tree = m_form->session().runner()->run().log();
    form->ExpandTheTree();
    form->Recount();
    EXPECT_EQ(form->Files->text(), "3 Updated or New Files");
    // Collapsed, the first node open one level and each of its children one level.
    vx::TDCTreeNode* first = tree.Items().GetFirstNode();
    EXPECT_TRUE(first->Expanded());
    EXPECT_TRUE(first->GetFirstChild()->Expanded());
    EXPECT_FALSE(first->GetFirstChild()->GetFirstChild()->Expanded());

    struct Case {
        const char* node;
        QString status;
    };
    const Case cases[] = {
        {" Update started on Monday", "0.42 MB of data transferred in this update."}, // image 7: the action
        {"U.S. Tessels", ""},                                                         // children: nothing
        {"Model 400", " Update Status: New File"},                                    // no id in front
        {"Model 500", " Update Status: Download was unsuccessful  (Error: HTTP 404)"},
        {"Folder without file", ""}, // no action
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        vx::TDCTreeNode* node = nullptr;
        for (vx::TDCTreeNode* n = tree.Items().GetFirstNode(); n && !node; n = n->GetNext())
            if (n->Text() == QLatin1String(c.node))
                node = n;
        ASSERT_NE(node, nullptr);
        form->StatusLabel->setText("before");
        form->UpdateLogChange(node);
        EXPECT_EQ(form->StatusLabel->text(), c.status);
    }
    // No double-click in the Gateway's window.
    m_boxes.shown.clear();
    ASSERT_TRUE(tree.OnDblClick);
    tree.OnDblClick(&tree, first->GetFirstChild()->GetFirstChild()->GetFirstChild());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(m_boxes.shown.isEmpty());
    screenshot(form, "log-window-saved");
}

TEST_F(GatewayLogWindowTest, ARunShownInProgressThenItsLogAfterwards) {
    emptyMirror();
    open();
    m_form->driver().setStartTime(vx::EncodeDateTime(2012, 7, 9, 10, 30, 0));
    QStringList during;
    bool shown = false;
    m_form->session().runner()->run().setCheckpointObserver([&](const QString& point) {
        if (point != vx::gateway::kGatewayStaged || shown)
            return;
        shown = true;
        // A second start shows the window of the run.
        m_form->mi_StartUpdateClick();
        vx::TUpdateLogForm* form = m_form->logWindow().form();
        during << form->windowTitle() << QString::number(form->isVisible())
               << QString::number(form->CancelUpdateBtn->isVisible())
               << QString::number(form->CancelUpdateBtn->isEnabled());
        screenshot(form, "log-window-during-run");
        // Closing during the run only hides the window.
        form->close();
        during << QString::number(form->isVisible());
        m_form->ShowUpdateProgressClick();
    });
    m_form->mi_StartUpdateClick();
    EXPECT_EQ(during, QStringList({"Varnex Log Files", "1", "1", "1", "0"}));
    QPointer<vx::TUpdateLogForm> form = m_form->logWindow().form();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->CancelUpdateBtn->isEnabled());
    EXPECT_TRUE(form->Files->text().endsWith(" Updated or New Files"));
    EXPECT_NE(form->Files->text(), "0 Updated or New Files");
    vx::TQueltTree& log = m_form->session().runner()->run().log();
    EXPECT_TRUE(log.Items().GetLastNode()->Text().startsWith(" Update completed on "));
    screenshot(form, "log-window-after-run");
    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    // A run nobody looked at leaves no window behind.
    bumpServer(2);
    m_form->mi_StartUpdateClick();
    EXPECT_TRUE(m_form->logWindow().form() == nullptr || !m_form->logWindow().form()->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_form->logWindow().form(), nullptr);
}

TEST_F(GatewayLogWindowTest, CancelTheUpdateEndsTheStalledTransferAndTheLogSaysSo) {
    emptyMirror();
    open();
    m_form->logWindow().confirm = [this](const QString& text) {
        m_boxes.shown.append({"confirm", text, vx::MsgType::Confirmation, vx::mbYes | vx::mbNo});
        return true;
    };
    // A package request the server holds without answering; the transfer's own time-out would
    // mark the item with a time-out error.
    m_form->session().runner()->run().engine().http().setTimeout(3000);
    m_server.addFault({"*.kv", vx::FaultKind::Stall, 0, -1});
    auto clicked = std::make_shared<bool>(false);
    vx::gateway::GatewayLogWindow* window = &m_form->logWindow();
    m_server.setLogSink([clicked, window](const vx::RequestRecord& request) {
        if (!request.path.endsWith(".kv", Qt::CaseInsensitive) || std::exchange(*clicked, true))
            return;
        QMetaObject::invokeMethod(
            window,
            [window] {
                window->ShowUpdateProgress();
                window->form()->CancelUpdateBtn->click();
            },
            Qt::QueuedConnection);
    });
    m_form->mi_StartUpdateClick();
    m_server.setLogSink({});
    ASSERT_TRUE(*clicked);
    ASSERT_FALSE(m_boxes.shown.isEmpty());
    EXPECT_EQ(m_boxes.shown.last().text, "Cancel the Update?");
    vx::TQueltTree& log = m_form->session().runner()->run().log();
    EXPECT_TRUE(m_form->session().runner()->run().cancelled());
    vx::TDCTreeNode* last = log.Items().GetLastNode();
    EXPECT_EQ(last->Text(), "Update canceled by the user.");
    EXPECT_EQ(last->ImageIndex(), 7);
    const QString text = vx::UpdateLogText(log);
    EXPECT_FALSE(text.contains("Timeout")) << text.toStdString();
    // The cancelled run's log opens and recounts like any other; its last node is no failure.
    vx::TUpdateLogForm* form = m_form->logWindow().form();
    ASSERT_NE(form, nullptr);
    form->Recount();
    EXPECT_TRUE(form->Files->text().endsWith(" Updated or New Files"));
    form->UpdateLogChange(last);
    EXPECT_TRUE(form->StatusLabel->text().startsWith("Canceled "));
    screenshot(form, "log-window-cancelled");
}

} // namespace
