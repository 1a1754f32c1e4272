// The real main window offscreen over a generated catalogue: the data-source switch, the page road
// with the stand-in document page and with the window's own one, history and lookup.
#include "MainFormWaits.h"
#include "Sandbox.h"
#include "UserInput.h"
#include "update/UsageStats.h"

#include "CatalogGenerator.h"
#include "UpdateServer.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/ui/KVPanel.h"
#include "common/ui/MessageDialog.h"
#include "platform/DateTime.h"
#include "platform/ZipArchive.h"
#include "platform/ui/HtmlView.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainLookup.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/main/ui/MainSources.h"
#include "viewer/main/ui/StandInDocumentPage.h"
#include "viewer/main/ui/ViewerFormPage.h"
#include "viewer/pages/ui/TFM_Navigation.h"
#include "viewer/search/IndexerThread.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;
using vxtest::firstDocument;
using vxtest::roadIdle;
using vxtest::screenshot;
using vxtest::settle;

namespace {

// Sends one left-button mouse event synchronously. pos is in target's coordinates and the global
// point comes from mapToGlobal. A release carries no held buttons, as a real release does.
void mouse(QWidget* target, QEvent::Type type, QPoint pos) {
    QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Sends a key press and release to target, both synchronously, with no modifiers and no text.
void key(QWidget* target, int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// A linear scan by absolute index that returns the first node with this Record_ID, or nullptr.
TQueltTreeNode* byId(TQueltTree& t, const QString& id) {
    for (int i = 0; i < t.GetCount(); ++i)
        if (TQueltTreeNode* n = t.GetItem(i); n && n->Record_ID == id)
            return n;
    return nullptr;
}

// Gives a document's package a change list, unless it has one.
::testing::AssertionResult addChangeList(const QString& sourceDir, const TQueltTreeNode& doc) {
    ZipReader zip;
    // The package name is appended to sourceDir directly, so sourceDir ends with a separator. An
    // unreadable package gives a failure.
    if (!zip.open(sourceDir + doc.Filename))
        return ::testing::AssertionFailure() << "cannot open " << qPrintable(doc.Filename);
    // The change list's name is the primary file's name with .html replaced: Spec.html gives
    // Spec_changes.HTML. The replace is case-sensitive, so only a lowercase .html suffix changes.
    const QString changes = QString(doc.Primary_Filename).replace(".html", "_changes.HTML");
    // The member is looked for case-insensitively, so a second call on the same package leaves it
    // unchanged.
    if (zip.names().contains(changes, Qt::CaseInsensitive))
        return ::testing::AssertionSuccess();
    QList<ZipMember> members;
    // Every member is read into memory first, because the same file is rewritten below.
    for (const QString& n : zip.names())
        members.append({n, *zip.read(n)});
    members.append({changes, "<html><body>Changed: new prices</body></html>"});
    // The archive comment is carried over. The packages test shows the viewer reads a document's
    // date and version from it.
    const QString comment = zip.comment();
    // Closed before writeZipFile replaces the file at the same path.
    zip.close();
    QString error;
    if (!writeZipFile(sourceDir + doc.Filename, members, comment, &error))
        return ::testing::AssertionFailure() << qPrintable(error);
    return ::testing::AssertionSuccess();
}

class SourcesPagesTest : public ::testing::Test {
protected:
    // Each test starts from a freshly prepared catalogue in appData and data, with Form
    // Transitions off.
    void SetUp() override {
        ASSERT_TRUE(vxtest::prepareCatalogue(60, 2, appData, data));
        WriteRegBool("App Settings", "Form Transitions", false);
    }

    // show false leaves the window unsized and hidden and skips the idle wait. Every test here
    // uses the default.
    std::unique_ptr<TMainForm> make(bool show = true) {
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        // host is empty unless a test fills it before make(), as the manifest test does with its
        // own server.
        env.updateServerHost = host;
        env.waiter = [](int, const std::function<bool()>&) {};
        env.openUrl = [this](const QString& url) {
            urls << url;
            return true;
        };
        env.openPopout = [this](const QString& id) { popouts << id; };
        // Each favourites load is recorded by source name, which marks each time a source was
        // loaded.
        env.loadFavorites = [this](const QString& name) { loads << name; };
        auto form = std::make_unique<TMainForm>(env);
        form->session().env().keyboardModifiers = [this] { return held; };
        // Each dialog's title is recorded and the dialog answered Rejected without showing. A test
        // may replace this hook afterwards.
        form->session().env().runDialog = [this](QDialog& d) {
            dialogs << d.windowTitle();
            return int(QDialog::Rejected);
        };
        // Unless defaultPages is set, document pages come from this maker, which counts them in
        // made. It also notes whether the loading page was up when each page was made.
        // madeWithLoading is only ever set here, so a test resets it before the open it checks.
        if (!defaultPages)
            form->parts().pageRoad->pageFactory().document = [this](PageHost&, QWidget* parent) -> DocumentPage* {
                ++made;
                // current is read when the maker runs, after the assignment below, not when the
                // lambda is built.
                madeWithLoading = madeWithLoading || (current && current->parts().pageRoad->loadingPage());
                return new TStandInDocumentPage(parent);
            };
        current = form.get();
        if (show) {
            form->resize(1100, 760);
            form->show();
            roadIdle(*form);
        }
        return form;
    }

    // Returns nullptr when the window's own page makers are in use, or when the document page is
    // of another type.
    TStandInDocumentPage* page(TMainForm& form) {
        return dynamic_cast<TStandInDocumentPage*>(form.parts().pageRoad->documentPage());
    }

    // Selects a source as a click on the list would.
    void switchTo(TMainForm& form, const QString& id) {
        form.session().Catalogs.SetSelected(byId(form.session().Catalogs, id));
        roadIdle(form);
    }

    // Selects node the way a click on the tree does, with TreeMouseDown first, then waits for the
    // road to go idle. Unlike the other fixture, no settle follows.
    void open(TMainForm& form, TQueltTreeNode* node) {
        ASSERT_TRUE(node);
        form.parts().trees->TreeMouseDown();
        form.session().Tree.SetSelected(node);
        roadIdle(form);
    }

    // The text of every message box shown so far, in order.
    QStringList texts() const {
        QStringList out;
        for (const auto& b : boxes.shown)
            out << b.text;
        return out;
    }

    QString appData, data, host;
    // The boxes shown, and a look at the window while each shows.
    struct WatchedBoxes : RecordingMessageBoxes {
        std::function<void()> onShow;
        // onShow runs before the base records the box, so the hook sees the window in the state
        // the box appears over.
        int Show(const QString& caption, const QString& text, MsgType type, int buttons, int defaultButton) override {
            if (onShow)
                onShow();
            return RecordingMessageBoxes::Show(caption, text, type, buttons, defaultButton);
        }
    } boxes;
    QStringList urls, popouts, loads, dialogs;
    Qt::KeyboardModifiers held = Qt::NoModifier;
    int made = 0;
    // Whether any page made so far was made while the loading page was up.
    bool madeWithLoading = false;
    bool defaultPages = false; // the window's own page makers
    // The window last built by make(), read by the page maker for its loading-page check.
    TMainForm* current = nullptr;
};

} // namespace

TEST_F(SourcesPagesTest, StartLoadsTheFirstSourceAndItsHomePage) {
    auto form = make();
    ViewerSession& s = form->session();
    EXPECT_EQ(s.source().FSourceName, "Worldwide Tessels");
    // The first source loaded is the one numbered 2, which is also the id switchTo uses for it
    // later.
    EXPECT_EQ(s.source().FSourceNumber, 2);
    EXPECT_EQ(form->parts().sources->currentDS()->text(), "Worldwide Tessels");
    EXPECT_TRUE(form->parts().sources->currentDS()->isEnabled());
    EXPECT_GT(s.Tree.GetCount(), 3);
    // Starting loads exactly one source's favourites.
    EXPECT_EQ(loads, QStringList{"Worldwide Tessels"});
    ASSERT_TRUE(page(*form));
    EXPECT_EQ(form->parts().pageRoad->currentPage(), page(*form));
    const QString shown = page(*form)->Viewer->browser()->toPlainText();
    EXPECT_TRUE(shown.contains("Worldwide Tessels")) << qPrintable(shown);
    // The home page text carries the program's product version.
    EXPECT_TRUE(shown.contains("Version " + s.program().productVersion + " release ")) << qPrintable(shown);
    EXPECT_FALSE(page(*form)->TitleButton->isEnabled());
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());
    EXPECT_FALSE(s.guards().FPageLoading);
    // The header and footer templates were written out for the document view.
    EXPECT_TRUE(QFileInfo::exists(s.folders().FHeaderFooterDir + "Header.html"));
    EXPECT_TRUE(QFileInfo::exists(s.folders().FHeaderFooterDir + "QueltLogo.gif"));
    EXPECT_FALSE(QImage(s.folders().FHeaderFooterDir + "QueltLogo.gif").isNull());
    screenshot(*form, "home-page.png");
}

TEST_F(SourcesPagesTest, ClickWaitsFiftyAndQuickKeysOpenOnlyTheLast) {
    auto form = make();
    ViewerSession& s = form->session();
    // Expanding everything and scrolling to the first node puts the document's row on screen, so
    // the clicks below hit it.
    s.Tree.FullExpand();
    form->widgets().TreeView->UpdateScrollBars();
    settle();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    TDCCustomTreeView& tree = s.Tree;
    tree.SetTopItem(s.Tree.Items().GetFirstNode());
    settle();
    const QPoint at = tree.RowGeometry(doc, tree.RowTop(doc)).label.center();
    ASSERT_EQ(tree.GetNodeAt(at.x(), at.y()), doc);
    ASSERT_FALSE(s.guards().FPageLoading);
    const int before = made;
    mouse(form->widgets().TreeView->viewport(), QEvent::MouseButtonPress, at);
    mouse(form->widgets().TreeView->viewport(), QEvent::MouseButtonRelease, at);
    EXPECT_EQ(s.Tree.GetSelected(), doc);
    // A click starts the node-change timer at 50 ms instead of opening at once.
    EXPECT_TRUE(form->widgets().TreeNodeChange->isActive());
    EXPECT_EQ(form->widgets().TreeNodeChange->interval(), 50);
    roadIdle(*form);
    // The timer fired inside roadIdle and made exactly one page.
    EXPECT_EQ(made, before + 1);
    ASSERT_TRUE(page(*form));
    EXPECT_EQ(page(*form)->TitleButton->text(), doc->Text());
    EXPECT_EQ(page(*form)->sectionTitles().mid(0, 3),
              (QStringList{"Overview", "Technical Data", "Options and Accessories"}));
    EXPECT_FALSE(page(*form)->Tabs->tabBar()->isVisible()); // no changes member
    EXPECT_EQ(form->widgets().StatusPanels[2]->text(), doc->Record_ID);
    EXPECT_EQ(form->widgets().StatusPanels[3]->text(), QString::number(doc->Version));
    screenshot(*form, "document-sections.png");
    // Three quick Down presses: one page, for the last node, 500 ms (or 1250 for a folder) after.
    form->widgets().TreeView->setFocus();
    // Each Down moves the selection and restarts the timer, so only the last node can open.
    for (int i = 0; i < 3; ++i)
        key(form->widgets().TreeView.get(), Qt::Key_Down);
    TQueltTreeNode* last = AsQuelt(s.Tree.GetSelected());
    ASSERT_NE(last, doc);
    EXPECT_EQ(form->widgets().TreeNodeChange->interval(), last->GetCount() > 0 ? 1250 : 500);
    const int middle = made;
    // 300 ms is under either interval, so nothing has been made yet.
    settle(300);
    EXPECT_EQ(made, middle);
    roadIdle(*form);
    EXPECT_LE(made, middle + 1);
    EXPECT_EQ(s.Tree.GetSelected(), last);
}

TEST_F(SourcesPagesTest, GroupClickKeepsTheLoadedSourceAndReclickReloads) {
    auto form = make();
    ViewerSession& s = form->session();
    TQueltTreeNode* loaded = AsQuelt(s.Catalogs.GetSelected());
    // Choosing the group puts the selection back on the loaded source and loads nothing, so the
    // favourites count stays at one.
    switchTo(*form, "8"); // the data-sheets group
    EXPECT_EQ(s.Catalogs.GetSelected(), loaded);
    EXPECT_EQ(s.source().FSourceName, "Worldwide Tessels");
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());
    EXPECT_EQ(loads.size(), 1);
    // Clicking the loaded source again loads it again.
    TDCCustomTreeView& list = s.Catalogs;
    // The middle of the loaded source's label, in the list viewport's coordinates.
    const QPoint at = list.RowGeometry(loaded, list.RowTop(loaded)).label.center();
    mouse(form->widgets().CatalogsView->viewport(), QEvent::MouseButtonPress, at);
    mouse(form->widgets().CatalogsView->viewport(), QEvent::MouseButtonRelease, at);
    // Even for the source already loaded, the click starts the source-change timer.
    EXPECT_TRUE(form->parts().sources->dsChange()->isActive());
    roadIdle(*form);
    EXPECT_EQ(loads.size(), 2);
}

TEST_F(SourcesPagesTest, SourceRowSitsBetweenTheListAndTheTree) {
    auto form = make();
    MainSources& sources = *form->parts().sources;
    // Tab goes from the list through the source row to the tree.
    const QList<QWidget*> stops{form->widgets().CatalogsView.get(), sources.currentDS(), sources.partialListButton(),
                                form->widgets().TreeView.get()};
    QList<QWidget*> order;
    QWidget* w = form->widgets().CatalogsView.get();
    // Walks the focus chain from the list, keeping each stop the first time it is met. The walk is
    // capped at 1000 steps in case the chain never reaches every stop.
    for (int step = 0; step < 1000 && order.size() < stops.size(); ++step, w = w->nextInFocusChain())
        if (stops.contains(w) && !order.contains(w))
            order << w;
    EXPECT_EQ(order, stops);
    // On screen too, and the File menu opens with the sources.
    const QRect row = sources.currentDS()->parentWidget()->geometry();
    EXPECT_LT(form->widgets().CatalogsView->geometry().bottom(), row.top());
    EXPECT_LT(row.bottom(), form->widgets().TreeView->geometry().top());
    // The menu bar's first action opens the File menu, and its first entry must be the Data Source
    // submenu.
    QMenu* file = form->menuBar()->actions().value(0)->menu();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->actions().value(0), sources.fileDataSourceMenu()->menuAction());
    EXPECT_EQ(sources.fileDataSourceMenu()->title(), "Data Source");
}

TEST_F(SourcesPagesTest, TwoQuickMovesLoadOnlyTheLastSource) {
    auto form = make();
    ViewerSession& s = form->session();
    // Two selections back to back, where the second restarts the 500 ms timer before the first
    // load happens.
    s.Catalogs.SetSelected(byId(s.Catalogs, "3"));
    s.Catalogs.SetSelected(byId(s.Catalogs, "4"));
    EXPECT_EQ(form->parts().sources->dsChange()->interval(), 500);
    // 200 ms is within the interval, so only the start-up load has happened.
    settle(200);
    EXPECT_EQ(loads.size(), 1);
    roadIdle(*form);
    // Source 3 is never loaded; only source 4 follows the start-up one.
    EXPECT_EQ(loads, (QStringList{"Worldwide Tessels", "Canada English Tessels"}));
    EXPECT_EQ(s.source().FSourceName, "Canada English Tessels");
    // The menu lists the sources by folder, the loaded one checked.
    form->parts().sources->DataSourcesMenuPopup(form->parts().sources->dataSourcesMenu());
    QStringList items;
    // Each item is written as its text, with * when it is checked; a separator is written as -.
    for (QAction* a : form->parts().sources->dataSourcesMenu()->actions())
        items << (a->isSeparator() ? "-" : a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
    EXPECT_EQ(items, (QStringList{"Worldwide Tessels", "U.S. Tessels", "Canada English Tessels*",
                                  "Europe, Middle East and Africa Tessels", "-", "Worldwide Product Data Sheets", "-",
                                  "Product Photos"}));
}

TEST_F(SourcesPagesTest, PartialListPrunesAndWarns) {
    // Unsubscribe one document of the U.S. source.
    const QString manifest = data + "U.S. Tessels/Catalog.man";
    TQueltTree t;
    ASSERT_TRUE(t.LoadFromFile(manifest).ok());
    TQueltTreeNode* gone = firstDocument(t);
    // Unsubscribing one document makes the manifest of source 3 a partial list.
    gone->Subscribe_To = false;
    const QString goneId = gone->Record_ID;
    const QString package = data + "U.S. Tessels/" + gone->Filename;
    // Saved back before the window starts, so source 3 is read with the change.
    ASSERT_TRUE(t.SaveToFile(manifest, "1.0"));
    ASSERT_TRUE(QFileInfo::exists(package));
    WriteRegString("App Settings", "Location", "Springfield");
    auto form = make();
    ViewerSession& s = form->session();
    s.setNetworkData(true); // data kept by someone else: nothing deleted
    switchTo(*form, "3");
    // Switching to source 3 reads a partial list, and the unsubscribed document is pruned from the
    // tree.
    EXPECT_TRUE(form->parts().sources->partialList());
    EXPECT_FALSE(byId(s.Tree, goneId));
    EXPECT_TRUE(QFileInfo::exists(package));
    s.setNetworkData(false);
    // Loads the same source again, now with local data, and this time the unsubscribed document's
    // package is deleted.
    form->parts().sources->CatalogsChange(s.Catalogs.GetSelected()); // the loaded source again
    roadIdle(*form);
    EXPECT_FALSE(QFileInfo::exists(package));
    // A partial list gives the tree a different colour from a full one, as the check after the
    // final switch shows.
    EXPECT_EQ(s.Tree.Color(), 0x00EEFFFF);
    EXPECT_TRUE(
        form->parts().sources->partialListButton()->toolTip().startsWith("Displaying a Partial List of Products"));
    // Either the warning timer is still pending, or it already ran its dialog during the idle
    // wait.
    EXPECT_TRUE(form->parts().sources->partialListTimer()->isActive() || !dialogs.isEmpty());
    EXPECT_EQ(form->parts().sources->partialListTimer()->interval(), 1000);
    // The timer's second has passed, so its dialog ran and its title was recorded.
    settle(1100);
    EXPECT_EQ(dialogs.value(0), "Partial List of Available Products...");
    QString title, text;
    // This hook reads the dialog's title and message, ticks the first check box found and accepts
    // the dialog.
    form->session().env().runDialog = [&](QDialog& d) {
        title = d.windowTitle();
        text = static_cast<TMessageDialog&>(d).MessageLabel->text();
        d.findChild<QCheckBox*>()->setChecked(true);
        return int(QDialog::Accepted);
    };
    // Runs the warning directly instead of waiting for the timer.
    form->parts().sources->PartialListTimerTimer();
    EXPECT_EQ(title, "Partial List of Available Products...");
    EXPECT_EQ(text,
              "The product tree subscription settings are configured to display a partial list of products.\r\n\r\n"
              "To change the subscription settings, click the menu item \"Update \u2013 Update Settings\" and then "
              "click the \"File Subscriptions...\" button beside the selected data source.");
    // Each of these object names must be found in the window.
    for (const char* name : {"CurrentDS", "PartialListButton", "menuCurrentDS", "LoadingPanel", "TreePopUpMenu"})
        EXPECT_TRUE(form->findChild<QObject*>(QString::fromLatin1(name))) << name;
    // The ticked box turns the partial-list warning off in the settings.
    EXPECT_FALSE(ReadRegBool("App Settings", "Display Partial Product List Warning", true));
    switchTo(*form, "2");
    EXPECT_FALSE(form->parts().sources->partialList());
    // With a full list, the tree colour is the other one.
    EXPECT_EQ(s.Tree.Color(), 0x00FFFFFF);
}

TEST_F(SourcesPagesTest, StartupItemHighlightsAndExpandedFoldersByWholeId) {
    TQueltTree t;
    ASSERT_TRUE(t.LoadFromFile(data + "U.S. Tessels/Catalog.man").ok());
    // The start-up item is a document, and its folder gives an id for the highlight check.
    TQueltTreeNode* doc = firstDocument(t);
    TQueltTreeNode* folder = AsQuelt(doc->Parent());
    // Two top-level folders away from the start-up item: one named whole, one only inside longer ids.
    QList<TQueltTreeNode*> others;
    for (TDCTreeNode* n = t.Items().GetFirstNode(); n; n = n->GetNextSibling())
        if (n->GetCount() > 0 && !doc->HasAsParent(n))
            others.append(AsQuelt(n));
    ASSERT_GE(others.size(), 2);
    WriteRegString("Startup", "U.S. Tessels - Default", doc->Record_ID);
    // Three entries that share or extend ids. With ids 12 and 15 this writes x12,120,15; only 15
    // matches an id whole, so only the second folder expands.
    WriteRegString("Startup", "U.S. Tessels - Expanded",
                   "x" + others[0]->Record_ID + "," + others[0]->Record_ID + "0," + others[1]->Record_ID);
    // Two highlight entries separated by CR LF: the document's id, and 1 followed by the folder's
    // id.
    WriteRegString("Highlighted", "U.S. Tessels", doc->Record_ID + "\r\n1" + folder->Record_ID);
    auto form = make();
    ViewerSession& s = form->session();
    switchTo(*form, "3");
    // The start-up item is selected on loading, and its id is then forgotten.
    EXPECT_EQ(AsQuelt(s.Tree.GetSelected())->Record_ID, doc->Record_ID);
    EXPECT_TRUE(s.source().FStartupItemId.isEmpty());
    EXPECT_TRUE(byId(s.Tree, doc->Record_ID)->Search_Match);
    EXPECT_FALSE(byId(s.Tree, folder->Record_ID)->Search_Match); // "1" + id is another id
    EXPECT_FALSE(byId(s.Tree, others[0]->Record_ID)->Expanded());
    EXPECT_TRUE(byId(s.Tree, others[1]->Record_ID)->Expanded());
    // A start-up item that is gone is looked for once and then forgotten.
    WriteRegString("Startup", "U.S. Tessels - Default", "999999");
    switchTo(*form, "2");
    // On leaving the source, the highlight list is stored again with only the entry that matched.
    EXPECT_EQ(ReadRegString("Highlighted", "U.S. Tessels", ""), doc->Record_ID);
    switchTo(*form, "3");
    EXPECT_TRUE(s.source().FStartupItemId.isEmpty());
    switchTo(*form, "2");
    EXPECT_EQ(s.source().FSourceName, "Worldwide Tessels");
    // Expand Upon Opening: whole ids.
    WriteRegString("Startup", "Worldwide Tessels - Expanded", "112,5");
    TQueltTreeNode* f = nullptr;
    for (int i = 0; i < s.Tree.GetCount() && !f; ++i)
        if (s.Tree.GetItem(i)->GetCount() > 0)
            f = s.Tree.GetItem(i);
    ASSERT_TRUE(f);
    // The popup handler sets the menu item's check from the stored list for the selected folder.
    s.Tree.SetSelected(f);
    roadIdle(*form);
    form->parts().sources->TreePopUpMenuPopup();
    EXPECT_FALSE(form->parts().sources->expandUponOpeningMI()->isChecked());
    form->parts().sources->expandUponOpeningMI()->trigger(); // checks it: adds the id
    // The folder's id is appended after the entries already there.
    EXPECT_EQ(ReadRegString("Startup", "Worldwide Tessels - Expanded", ""), "112,5," + f->Record_ID);
    form->parts().sources->TreePopUpMenuPopup();
    EXPECT_TRUE(form->parts().sources->expandUponOpeningMI()->isChecked());
    form->parts().sources->expandUponOpeningMI()->trigger();
    // Unchecking removes only that id and keeps the entries it did not match.
    EXPECT_EQ(ReadRegString("Startup", "Worldwide Tessels - Expanded", ""), "112,5");
}

TEST_F(SourcesPagesTest, ManifestFetchAgainstTheUpdateServer) {
    // The server tree is generated in the sandbox with the same counts that SetUp passed for the
    // data folder.
    const QString root = vxtest::Sandbox::current()->path("server/");
    catgen::Options o;
    o.documents = 60;
    o.textKb = 2;
    QString error;
    ASSERT_TRUE(catgen::generateServerTree(root, o, nullptr, &error)) << qPrintable(error);
    UpdateServer server;
    server.setRoot(root);
    ASSERT_TRUE(server.start(0, &error)) << qPrintable(error);
    // host must be set before make(), which copies it into the window's environment.
    host = QString("127.0.0.1:%1").arg(server.port());
    // With the manifests of sources 3 and 4 removed, both switches have to fetch from the server.
    QFile::remove(data + "U.S. Tessels/Catalog.man");
    QFile::remove(data + "Canada English Tessels/Catalog.man");
    auto form = make();
    ViewerSession& s = form->session();
    // A missing manifest is fetched.
    switchTo(*form, "3");
    EXPECT_EQ(s.source().FSourceName, "U.S. Tessels");
    EXPECT_TRUE(QFileInfo::exists(data + "U.S. Tessels/Catalog.man"));
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_TRUE(boxes.shown.last().text.startsWith("The catalog file for \"U.S. Tessels\" was currupt and a new file "
                                                   "has been downloaded."));
    // A 404 page and a cut reply are refused; the loaded source stays.
    for (FaultKind kind : {FaultKind::NotFoundHtml, FaultKind::Truncate}) {
        server.clearFaults();
        // A rule for the manifest name, so that each pass gets one kind of bad reply from the
        // server.
        server.addFault(Fault{"*catalog.man", kind, 10, -1});
        boxes.shown.clear();
        switchTo(*form, "4");
        // Both replies give the not-available message, and source 3 stays loaded and selected.
        EXPECT_EQ(texts(), QStringList{"A valid catalog file is not available for \"Canada English Tessels\"?"});
        EXPECT_EQ(s.source().FSourceName, "U.S. Tessels");
        EXPECT_EQ(AsQuelt(s.Catalogs.GetSelected())->Record_ID, "3");
        // No refused reply is kept as the manifest.
        EXPECT_FALSE(QFileInfo::exists(data + "Canada English Tessels/Catalog.man"));
    }
    server.clearFaults();
    // A damaged manifest of the source being loaded goes, with its index, and is fetched again.
    vxtest::Sandbox::current()->writeFile("appdata/Search Indexes/U.S. Tessels.idx", "old");
    // An index holding old is written first. The manifest is then overwritten with bytes that do
    // not form a valid one.
    QFile damaged(data + "U.S. Tessels/Catalog.man");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("PK broken");
    damaged.close();
    boxes.shown.clear();
    // Selecting the loaded source again makes it read the damaged manifest.
    form->parts().sources->CatalogsChange(s.Catalogs.GetSelected());
    roadIdle(*form);
    // The old index went; the index run after the switch makes a new one from the manifest.
    for (QDeadlineTimer deadline(60000); form->parts().search->indexer().Running() && !deadline.hasExpired();)
        settle(10);
    // After waiting up to 60 seconds for the indexer to stop, the check passes when the index is
    // gone or no longer holds old.
    QFile index(appData + "Search Indexes/U.S. Tessels.idx");
    EXPECT_FALSE(index.open(QIODevice::ReadOnly) && index.readAll() == "old");
    // Exactly one message, for the manifest fetched again.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains("was currupt and a new file has be downloaded"));
    EXPECT_GT(s.Tree.GetCount(), 3);
    // Network data fetches nothing and deletes nothing.
    s.setNetworkData(true);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("PK broken");
    damaged.close();
    boxes.shown.clear();
    // The request count taken before the reload, to show that no request follows it.
    const int requests = server.requestCount();
    form->parts().sources->CatalogsChange(s.Catalogs.GetSelected());
    roadIdle(*form);
    EXPECT_EQ(server.requestCount(), requests);
    // The damaged manifest stays as written.
    EXPECT_EQ(vxtest::readFile(data + "U.S. Tessels/Catalog.man"), "PK broken");
    EXPECT_EQ(texts(), QStringList{"A valid catalog file is not available for \"U.S. Tessels\"?"});
    server.stop();
}

TEST_F(SourcesPagesTest, PackagesOfThePageRoad) {
    auto form = make();
    ViewerSession& s = form->session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    TQueltTreeNode* other = firstDocument(s.Tree, 1);
    // Threshold 10: 102400 bytes open without the loading page, 102401 with it.
    doc->Signature = "102400";
    madeWithLoading = false;
    open(*form, doc);
    EXPECT_FALSE(madeWithLoading);
    other->Signature = "102401";
    open(*form, other);
    EXPECT_TRUE(madeWithLoading);
    // The loading page is gone once the open finishes.
    EXPECT_FALSE(form->parts().pageRoad->loadingPage());
    const QStringList views = [] {
        QStringList names;
        // Flushes the usage log, then lists the value names under the views, prints and exports
        // key. The two documents opened give two names.
        FlushUsageLog();
        ReadRegValueNames("Stats\\Views-Prints-Exports", names);
        return names;
    }();
    EXPECT_EQ(views.size(), 2);
    // The archive comment wins over the catalogue: that record on disk, nothing else.
    const QString manifest = s.source().FSourceDir + "Catalog.man";
    TQueltTree before;
    ASSERT_TRUE(before.LoadFromFile(manifest).ok());
    const int count = before.GetCount();
    // The checks below read 01022013.9 as 2 January 2013, version 9.
    ASSERT_TRUE(setZipComment(s.source().FSourceDir + doc->Filename, "01022013.9"));
    // Catalogue values that differ from the comment, so the change is visible.
    doc->Last_Modified = fromQDate(QDate(2012, 12, 30));
    doc->Version = 8;
    open(*form, doc);
    EXPECT_EQ(toQDate(doc->Last_Modified), QDate(2013, 1, 2));
    EXPECT_EQ(doc->Version, 9);
    TQueltTree after;
    ASSERT_TRUE(after.LoadFromFile(manifest).ok());
    // The manifest keeps its node count, and only this record's version changes.
    EXPECT_EQ(after.GetCount(), count);
    EXPECT_EQ(byId(after, doc->Record_ID)->Version, 9);
    // With network data the node changes in memory only.
    s.setNetworkData(true);
    ASSERT_TRUE(setZipComment(s.source().FSourceDir + other->Filename, "01022013.7"));
    open(*form, other);
    EXPECT_EQ(other->Version, 7);
    TQueltTree shared;
    ASSERT_TRUE(shared.LoadFromFile(manifest).ok());
    // The manifest on disk does not take version 7.
    EXPECT_NE(byId(shared, other->Record_ID)->Version, 7);
    // A damaged package on shared data: the message, the file kept.
    const QString otherPath = s.source().FSourceDir + other->Filename;
    // writeFile takes a path under the sandbox root, so the root and one separator are cut off the
    // front.
    vxtest::Sandbox::current()->writeFile(otherPath.mid(vxtest::Sandbox::current()->root().size() + 1), "PK junk");
    boxes.shown.clear();
    // doc opens first, so the next line is a change of document and the damaged package gets read.
    open(*form, doc);
    open(*form, other);
    EXPECT_EQ(texts(), QStringList{"This file is corrupt and cannot be read."});
    EXPECT_TRUE(QFileInfo::exists(otherPath));
    // Local data: deleted and opened again, which then shows the missing-file page.
    s.setNetworkData(false);
    open(*form, doc);
    boxes.shown.clear();
    open(*form, other);
    roadIdle(*form);
    // With local data the damaged package is deleted and read again as missing, and no message is
    // shown.
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(otherPath));
    ASSERT_TRUE(page(*form));
    EXPECT_TRUE(page(*form)->Viewer->browser()->toPlainText().contains("The file you selected could not be found."));
    EXPECT_FALSE(page(*form)->TitleButton->isVisible());
    screenshot(*form, "missing-file.png");
}

// A document opens one turn of the event loop after its loading page: what comes in that turn
// starts no second open, a newer open wins, and a window closed meanwhile opens nothing.
TEST_F(SourcesPagesTest, WhatComesWhileAnOpenWaitsForItsTurn) {
    auto form = make();
    ViewerSession& s = form->session();
    s.Tree.FullExpand();
    form->widgets().TreeView->UpdateScrollBars();
    TDCCustomTreeView& tree = s.Tree;
    tree.SetTopItem(s.Tree.Items().GetFirstNode());
    settle();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    TQueltTreeNode* other = firstDocument(s.Tree, 1);
    doc->Signature = "102401"; // large: the loading page shows first
    // other opens first and is shown; the large doc then waits for its turn.
    open(*form, other);
    const int pagesMade = made;

    // A click on another row while the open waits: refused, no second open.
    s.Tree.SetSelected(doc);
    // Fires the debounce directly, so the loading page comes up and the open waits for a turn of
    // the event loop.
    form->parts().trees->TreeNodeChangeTimer();
    EXPECT_TRUE(s.guards().FPageLoading);
    EXPECT_FALSE(form->parts().mainLayout->toolbarEnabled());
    ASSERT_TRUE(form->parts().pageRoad->loadingPage());
    EXPECT_EQ(form->parts().pageRoad->currentPage(), form->parts().pageRoad->loadingPage());
    EXPECT_EQ(page(*form)->TitleButton->text(), other->Text()); // not yet read
    // A real click on other's row while the open still waits.
    const QPoint at = tree.RowGeometry(other, tree.RowTop(other)).label.center();
    ASSERT_EQ(tree.GetNodeAt(at.x(), at.y()), other);
    mouse(form->widgets().TreeView->viewport(), QEvent::MouseButtonPress, at);
    mouse(form->widgets().TreeView->viewport(), QEvent::MouseButtonRelease, at);
    EXPECT_EQ(s.Tree.GetSelected(), doc);
    roadIdle(*form);
    // After the turn, the page holds doc.
    EXPECT_EQ(page(*form)->TitleButton->text(), doc->Text());
    EXPECT_EQ(form->parts().pageRoad->currentPage(), page(*form));
    EXPECT_FALSE(form->parts().pageRoad->loadingPage());
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());
    EXPECT_LE(made, pagesMade + 1); // one open, one page at most

    // The debounce ending twice in a row: the newer open wins, the first leaves nothing behind.
    s.Tree.SetSelected(other);
    roadIdle(*form);
    s.Tree.SetSelected(doc);
    // Two firings in a row while the first open is still waiting.
    form->parts().trees->TreeNodeChangeTimer();
    form->parts().trees->TreeNodeChangeTimer();
    EXPECT_TRUE(form->parts().pageRoad->openPending());
    roadIdle(*form);
    EXPECT_EQ(page(*form)->TitleButton->text(), doc->Text());
    EXPECT_FALSE(s.guards().FPageLoading);
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());
    EXPECT_FALSE(form->parts().pageRoad->loadingPage());

    // The window closed while the open waits: no page, nothing left loading.
    s.Tree.SetSelected(other);
    roadIdle(*form);
    s.Tree.SetSelected(doc);
    form->parts().trees->TreeNodeChangeTimer();
    ASSERT_TRUE(form->parts().pageRoad->openPending());
    // Closing succeeds and cancels the waiting open.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->parts().pageRoad->openPending());
    settle();
    // The page still holds other, because the cancelled open read nothing.
    EXPECT_EQ(page(*form)->TitleButton->text(), other->Text());
    EXPECT_FALSE(s.guards().FPageLoading);
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
}

// The catalogue emptied and loaded again while an open waits (an update run's reload): the node
// asked for is gone, and the open gives way instead of reading it.
TEST_F(SourcesPagesTest, AnOpenWaitingWhileTheTreeIsLoadedAgainGivesWay) {
    auto form = make();
    ViewerSession& s = form->session();
    s.Tree.FullExpand();
    settle();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    doc->Signature = "102401"; // large: the loading page shows first
    const int pagesMade = made;
    s.Tree.SetSelected(doc);
    form->parts().trees->TreeNodeChangeTimer();
    ASSERT_TRUE(form->parts().pageRoad->openPending());
    // Emptying the items drops the node that the pending open asked for.
    s.Tree.Items().Clear();
    roadIdle(*form);
    // Nothing is made, and both the loading guard and the tool bar are released.
    EXPECT_EQ(made, pagesMade);
    EXPECT_FALSE(s.guards().FPageLoading);
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());
}

TEST_F(SourcesPagesTest, ChangesTabPopoutRefusalAndWebAddress) {
    auto form = make();
    ViewerSession& s = form->session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    // Gives the package a change list before it is opened, so the changes tab shows.
    ASSERT_TRUE(addChangeList(s.source().FSourceDir, *doc));
    open(*form, doc);
    ASSERT_TRUE(page(*form));
    EXPECT_FALSE(page(*form)->Tabs->tabBar()->isHidden());
    EXPECT_TRUE(page(*form)->ChangesViewer->browser()->toPlainText().contains("new prices"));
    // Ctrl on a document of a Tessels source opens a pop-out; in the photo source it is refused.
    held = Qt::ControlModifier;
    // Ctrl is held during the selection, so one pop-out id is recorded.
    s.Tree.SetSelected(firstDocument(s.Tree, 1));
    EXPECT_EQ(popouts.size(), 1);
    held = Qt::NoModifier;
    // Source 7 is the photo source.
    switchTo(*form, "7");
    held = Qt::ControlModifier;
    boxes.shown.clear();
    s.Tree.SetSelected(firstDocument(s.Tree));
    EXPECT_EQ(texts(), QStringList{"Only Tessels can be viewed in a popout window."});
    held = Qt::NoModifier;
    // Alt on a folder of the U.S. source: its page of the catalogue web site.
    switchTo(*form, "3");
    TQueltTreeNode* folder = nullptr;
    // The first folder after item 0.
    for (int i = 1; i < s.Tree.GetCount() && !folder; ++i)
        if (s.Tree.GetItem(i)->GetCount() > 0)
            folder = s.Tree.GetItem(i);
    ASSERT_TRUE(folder);
    held = Qt::AltModifier;
    // With Alt held, one URL is recorded: the folder's anchor, in lowercase, on the source's web
    // page.
    s.Tree.SetSelected(folder);
    held = Qt::NoModifier;
    ASSERT_EQ(urls.size(), 1);
    EXPECT_TRUE(urls[0].endsWith("north_america/north_america.html#" + folder->Record_ID.toLower()))
        << qPrintable(urls[0]);
    // The Alt selection does not leave the folder selected.
    EXPECT_NE(s.Tree.GetSelected(), folder);
}

TEST_F(SourcesPagesTest, HistoryReturnsToThePosition) {
    auto form = make();
    // A small window, so the page can scroll far enough for the positions below.
    form->resize(700, 400);
    ViewerSession& s = form->session();
    TQueltTreeNode* a = firstDocument(s.Tree);
    TQueltTreeNode* b = firstDocument(s.Tree, 1);
    TQueltTreeNode* c = firstDocument(s.Tree, 2);
    open(*form, a);
    settle(50);
    page(*form)->setVerticalPosition(300);
    // The position actually reached, which may be less than 300.
    const int kept = page(*form)->verticalPosition();
    // Positions of 25 or less are not kept, so the kept one must be above 25.
    ASSERT_GT(kept, 25);
    open(*form, b);
    page(*form)->setVerticalPosition(20);
    open(*form, c);
    EXPECT_EQ(form->parts().history->list().entries().size(), 3);
    EXPECT_TRUE(vxtest::button(*form, "History")->isEnabled());
    // One menu entry per history entry, with the current one checked.
    EXPECT_EQ(form->parts().history->historyMenu()->actions().size(), 3);
    EXPECT_TRUE(form->parts().history->historyMenu()->actions().last()->isChecked());
    form->parts().history->MoveBackwardsThroughViewedClick(); // the last entry: nothing
    roadIdle(*form);
    EXPECT_EQ(s.Tree.GetSelected(), c);
    form->parts().history->MoveForwardsThroughViewedClick();
    roadIdle(*form);
    EXPECT_EQ(s.Tree.GetSelected(), b);
    EXPECT_EQ(page(*form)->verticalPosition(), 0); // 20 is not above 25
    // Entry 0 is the oldest, a, and it comes back at its kept position.
    form->parts().history->HistoryItemClick(0);
    roadIdle(*form);
    EXPECT_EQ(s.Tree.GetSelected(), a);
    EXPECT_EQ(page(*form)->verticalPosition(), kept);
    form->parts().history->MoveForwardsThroughViewedClick(); // the first entry: nothing
    roadIdle(*form);
    EXPECT_EQ(s.Tree.GetSelected(), a);
    // The switch empties the history.
    switchTo(*form, "3");
    EXPECT_TRUE(form->parts().history->list().entries().isEmpty());
    EXPECT_FALSE(vxtest::button(*form, "History")->isEnabled());
}

TEST_F(SourcesPagesTest, LookupByName) {
    auto form = make();
    ViewerSession& s = form->session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    const QStringList words = doc->Text().split(' ');
    ASSERT_GE(words.size(), 2);
    form->parts().lookup->edit()->setFocus();
    // Three letters of the first word, followed by the whole second word.
    form->parts().lookup->edit()->setText(words[0].left(3) + " " + words[1]);
    form->parts().lookup->LBNChange();
    EXPECT_TRUE(form->parts().lookup->listPanel()->isVisible());
    ASSERT_GE(form->parts().lookup->list()->count(), 1);
    EXPECT_TRUE(form->parts().lookup->listStatusbar()->text().endsWith(" matches found."));
    bool listed = false;
    // doc's absolute index must be among the lookup lines.
    for (const LookupLine& l : form->parts().lookup->lookupLines())
        listed = listed || l.nodeIndex == doc->GetAbsoluteIndex();
    EXPECT_TRUE(listed);
    screenshot(*form, "lookup-panel.png");
    // Blanks only: nothing, panel hidden.
    form->parts().lookup->edit()->setText("   ");
    form->parts().lookup->LBNChange();
    EXPECT_EQ(form->parts().lookup->list()->count(), 0);
    EXPECT_FALSE(form->parts().lookup->listPanel()->isVisible());
    // The id alone, Enter with one match opens it.
    form->parts().lookup->edit()->setText(doc->Record_ID);
    form->parts().lookup->LBNChange();
    // The id gives exactly one match, so Return opens it.
    ASSERT_EQ(form->parts().lookup->list()->count(), 1);
    key(form->parts().lookup->edit(), Qt::Key_Return);
    EXPECT_FALSE(form->parts().lookup->listPanel()->isVisible());
    EXPECT_EQ(s.Tree.GetSelected(), doc);
    roadIdle(*form);
    // After a switch the lookup runs again in the new catalogue, its panel hidden.
    form->parts().lookup->edit()->setText("server");
    // A lookup for server, run before the switch.
    form->parts().lookup->LBNChange();
    switchTo(*form, "3");
    EXPECT_FALSE(form->parts().lookup->listPanel()->isVisible());
    // Each line's caption matches the node at its index in the new tree, so the lines were built
    // again there.
    for (const LookupLine& l : form->parts().lookup->lookupLines())
        EXPECT_EQ(s.Tree.GetItem(l.nodeIndex)->Text(), l.caption);
}

TEST_F(SourcesPagesTest, MissingDataSourcesFolderDisablesUpdate) {
    // The data sources folder points at a path that does not exist.
    WriteRegString("", "Data Sources Directory", data + "gone/");
    auto form = make();
    EXPECT_FALSE(vxtest::button(*form, "Update")->isEnabled());
    EXPECT_FALSE(vxtest::menuItem(*form, "Check for Updates")->isEnabled());
}

TEST_F(SourcesPagesTest, GoToItemInAnotherSource) {
    TQueltTree t;
    ASSERT_TRUE(t.LoadFromFile(data + "Europe, Middle East and Africa Tessels/Catalog.man").ok());
    // The id is read from source 5's manifest before the window starts, so it exists there.
    const QString id = firstDocument(t, 1)->Record_ID;
    auto form = make();
    ViewerSession& s = form->session();
    // As a second instance asks: the source first, then the item there.
    form->WMCopyData(kRequestOpenItem, TStartupRequest{"5", id});
    roadIdle(*form);
    EXPECT_EQ(s.source().FSourceName, "Europe, Middle East and Africa Tessels");
    ASSERT_TRUE(AsQuelt(s.Tree.GetSelected()));
    EXPECT_EQ(AsQuelt(s.Tree.GetSelected())->Record_ID, id);
    // The start-up id used to reach the item is cleared afterwards.
    EXPECT_TRUE(s.source().FStartupItemId.isEmpty());
    ASSERT_TRUE(page(*form));
    EXPECT_EQ(page(*form)->TitleButton->text(), s.Tree.GetSelected()->Text());
}

TEST_F(SourcesPagesTest, DefaultFactoryShowsTheFullDocumentPage) {
    // Keeps the window's own page makers, so the pages are the full document pages.
    defaultPages = true;
    auto form = make();
    ViewerSession& s = form->session();
    // The home page: no title button, no scroll bars.
    auto* home = dynamic_cast<TViewerFormPage*>(form->parts().pageRoad->documentPage());
    ASSERT_TRUE(home);
    EXPECT_EQ(form->parts().pageRoad->currentPage(), home);
    EXPECT_FALSE(home->DocumentTitle->isEnabled());
    // The home page has no vertical scroll bar, while a document page always shows one.
    EXPECT_EQ(home->Viewer->browser()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(home->Viewer->browser()->toPlainText().contains("Worldwide Tessels"));

    TQueltTreeNode* doc = firstDocument(s.Tree);
    ASSERT_TRUE(doc);
    open(*form, doc);
    auto* page = dynamic_cast<TViewerFormPage*>(form->parts().pageRoad->documentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(form->parts().pageRoad->currentPage(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->laidOut());
    EXPECT_EQ(page->DocumentTitle->text(), doc->Text());
    EXPECT_TRUE(page->DocumentTitle->isEnabled());
    EXPECT_EQ(page->Viewer->browser()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The page's archive name is the package's file name without its folder.
    EXPECT_EQ(page->ArchiveName, QFileInfo(doc->Filename).fileName());
    EXPECT_FALSE(page->PackagePath().isEmpty());
    // The page reads its pictures from the package the window opened: one open per document.
    EXPECT_TRUE(page->Package());
    EXPECT_EQ(page->Package(), form->parts().pageRoad->openPackage().shared().get());
    EXPECT_FALSE(page->Viewer->browser()->toPlainText().trimmed().isEmpty());
    EXPECT_FALSE(page->sectionTitles().isEmpty());
    EXPECT_EQ(page->sectionTitles().size(), page->Sections->count());
    screenshot(*form, "main-window-document-page.png");
    // Printing takes the document without the larger fonts.
    s.setLargerFonts(false);
    // Each call passes the fourth argument as true. The larger-fonts setting changes the output,
    // and setting the fifth argument brings it back to the plain output.
    const QByteArray plain = DocumentLoad::html(s, form->parts().pageRoad->openPackage(), doc->Primary_Filename, true);
    s.setLargerFonts(true);
    EXPECT_NE(DocumentLoad::html(s, form->parts().pageRoad->openPackage(), doc->Primary_Filename, true), plain);
    EXPECT_EQ(DocumentLoad::html(s, form->parts().pageRoad->openPackage(), doc->Primary_Filename, true, true), plain);
    // Larger fonts are turned back off for the steps below.
    s.setLargerFonts(false);

    // Back through the history: where the user left the document, once the page shows.
    settle(50);
    page->Viewer->setVerticalPosition(200);
    const int kept = page->verticalPosition();
    ASSERT_GT(kept, 25);
    TQueltTreeNode* other = firstDocument(s.Tree, 1);
    open(*form, other);
    form->parts().history->HistoryItemClick(0);
    roadIdle(*form);
    // 200 ms more, so the position is restored once the page shows.
    settle(200);
    ASSERT_EQ(s.Tree.GetSelected(), doc);
    EXPECT_EQ(form->parts().pageRoad->documentPage()->verticalPosition(), kept);

    // A folder opens the folder page.
    TQueltTreeNode* folder = nullptr;
    for (int i = 1; i < s.Tree.GetCount() && !folder; ++i)
        if (TQueltTreeNode* n = s.Tree.GetItem(i); n && n->GetCount() > 0)
            folder = n;
    open(*form, folder);
    auto* nav = dynamic_cast<TFM_Navigation*>(form->parts().pageRoad->currentPage());
    ASSERT_TRUE(nav);
    screenshot(*form, "main-window-folder-page.png");
    // A button selects its node in the tree, which opens that node's page.
    ASSERT_FALSE(nav->buttons().isEmpty());
    // A button's tag is the absolute index of its node.
    const int target = nav->buttons().first()->model().tag;
    nav->buttons().first()->click();
    roadIdle(*form);
    EXPECT_EQ(s.Tree.GetSelected(), s.Tree.GetItem(target));
    // The target may be a folder, whose page has one button per child, or a document.
    if (auto* next = dynamic_cast<TFM_Navigation*>(form->parts().pageRoad->currentPage()))
        EXPECT_EQ(next->buttons().size(), s.Tree.GetItem(target)->GetCount());
    else
        EXPECT_EQ(form->parts().pageRoad->currentPage(), form->parts().pageRoad->documentPage()->widget());

    // A missing package: the missing-file page without title or tabs.
    ASSERT_TRUE(QFile::remove(s.source().FSourceDir + doc->Filename));
    open(*form, other);
    // other opens first, so doc is opened anew with its package gone.
    open(*form, doc);
    auto* missing = dynamic_cast<TViewerFormPage*>(form->parts().pageRoad->documentPage());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->DocumentTitlePanel->isVisible());
    EXPECT_FALSE(missing->PageControl->tabBar()->isVisible());
    EXPECT_FALSE(missing->Viewer->browser()->toPlainText().trimmed().isEmpty());
}

// A folder-page button selects its node and shows it in the tree, a folder as a document.
TEST_F(SourcesPagesTest, FolderButtonShowsItsNodeInTheTree) {
    defaultPages = true;
    auto form = make();
    ViewerSession& s = form->session();
    TDCCustomTreeView& tree = s.Tree;
    // Probes the viewport every 4 pixels down, and across every 10 pixels from 10 to 140, for a
    // point on node's row.
    const auto shown = [&](TDCTreeNode* node) {
        for (int y = 0; y < form->widgets().TreeView->viewport()->height(); y += 4)
            for (int x = 10; x < 150; x += 10)
                if (tree.GetNodeAt(x, y) == node)
                    return true;
        return false;
    };
    for (bool folderButton : {true, false}) {
        SCOPED_TRACE(folderButton ? "folder" : "document");
        // A folder whose children include a folder (or a document).
        TQueltTreeNode* top = nullptr;
        // Searches from the last node backwards, so the node found sits low in the tree and is out
        // of view after the scroll to the top.
        for (TDCTreeNode* n = tree.Items().GetLastNode(); n && !top; n = n->GetPrev())
            for (TDCTreeNode* c = n->GetFirstChild(); c && !top; c = c->GetNextSibling())
                if ((c->GetCount() > 0) == folderButton)
                    top = AsQuelt(n);
        ASSERT_TRUE(top);
        open(*form, top);
        auto* nav = dynamic_cast<TFM_Navigation*>(form->parts().pageRoad->currentPage());
        ASSERT_TRUE(nav);
        TFolderButton* button = nullptr;
        // Takes the first button whose node has children when a folder is wanted, or the first
        // without children otherwise.
        for (TFolderButton* b : nav->buttons())
            if (!button && (tree.Items().GetItem(b->model().tag)->GetCount() > 0) == folderButton)
                button = b;
        ASSERT_TRUE(button);
        TDCTreeNode* target = tree.Items().GetItem(button->model().tag);
        // The tree scrolled away from it meanwhile.
        tree.FullExpand();
        // After expanding and scrolling to the top, the target must be out of view before the
        // click.
        tree.SetTopItem(tree.Items().GetFirstNode());
        settle();
        ASSERT_FALSE(shown(target));
        button->click();
        roadIdle(*form);
        settle(100);
        EXPECT_EQ(tree.GetSelected(), target);
        // The click expands the target's parent and scrolls its row into view.
        EXPECT_TRUE(target->Parent()->Expanded());
        EXPECT_TRUE(shown(target));
    }
}

// A node chosen with a folder button, while the page keeps the focus, is drawn selected in the
// tree's colour for a selection without focus.
TEST_F(SourcesPagesTest, NodeChosenFromAFolderPageIsDrawnSelected) {
    defaultPages = true;
    auto form = make();
    ViewerSession& s = form->session();
    TDCCustomTreeView& tree = s.Tree;
    TQueltTreeNode* top = nullptr;
    // The first node that has a folder among its children.
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n && !top; n = n->GetNext())
        for (TDCTreeNode* c = n->GetFirstChild(); c && !top; c = c->GetNextSibling())
            if (c->GetCount() > 0)
                top = AsQuelt(n);
    ASSERT_TRUE(top);
    open(*form, top);
    auto* nav = dynamic_cast<TFM_Navigation*>(form->parts().pageRoad->currentPage());
    ASSERT_TRUE(nav);
    ASSERT_FALSE(nav->buttons().isEmpty());
    TFolderButton* button = nav->buttons().first();
    TDCTreeNode* target = tree.Items().GetItem(button->model().tag);
    // The click must be delivered; a false return stops the test.
    ASSERT_TRUE(vxtest::userClick(button, button->rect().center()));
    roadIdle(*form);
    settle(100);
    ASSERT_EQ(tree.GetSelected(), target);
    // The page holds the focus, as it takes it when the mouse enters it.
    form->activateWindow();
    // Focus moves to the shown page, so the tree draws its selection without focus.
    if (auto* shownPage = form->parts().pageRoad->currentPage())
        shownPage->setFocus();
    settle(50);
    ASSERT_FALSE(form->widgets().TreeView->HasFocus());
    QDir().mkpath(VX_SCREENSHOT_DIR);
    form->grab().save(VX_SCREENSHOT_DIR "/folder-page-node-selected.png");
    const QImage shot = form->widgets().TreeView->viewport()->grab().toImage();
    // The colour for a selection without focus, resolved against the tree's palette.
    const QColor inactive = ToQColor(tree.InactiveSelectedColor, form->widgets().TreeView->palette());
    int marked = 0;
    // Counts pixels of that colour on every row of the grab where x 40 maps to target. More than
    // 100 means the row is drawn selected.
    for (int y = 0; y < shot.height(); ++y)
        if (tree.GetNodeAt(40, y) == target)
            for (int x = 0; x < shot.width(); ++x)
                marked += shot.pixelColor(x, y) == inactive;
    EXPECT_GT(marked, 100);
}

// The home page's banner: the rewrite widens its width="720" to "100%", a share of the page that
// asks for no smaller picture.
TEST_F(SourcesPagesTest, HomePageBannerShowsAtFullWidth) {
    defaultPages = true;
    auto form = make();
    auto* home = dynamic_cast<TViewerFormPage*>(form->parts().pageRoad->documentPage());
    ASSERT_TRUE(home);
    settle(100);
    QTextDocument* doc = home->Viewer->document();
    QString banner;
    // Takes the name of the first image in the document, stopping after the first block that has
    // one.
    for (QTextBlock b = doc->begin(); b.isValid() && banner.isEmpty(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isImageFormat())
                banner = f.toImageFormat().name();
    ASSERT_TRUE(banner.contains("banner")) << banner.toStdString();
    const QVariant picture = doc->resource(QTextDocument::ImageResource, QUrl(banner));
    // The resource may be held as a QImage or as a QPixmap, and both give an image.
    const QImage image = picture.canConvert<QImage>() ? picture.value<QImage>() : picture.value<QPixmap>().toImage();
    // The picture held under the banner's name is 720 pixels wide.
    EXPECT_EQ(image.width(), 720);
    screenshot(*form, "main-window-home-page.png");
}

// What a user can tell of a document page, and what printing and the commands read from it.
std::string pageState(TViewerFormPage& p) {
    QStringList out;
    // Each entry is a name=value line, and booleans print as true or false.
    auto add = [&out](const char* name, const QVariant& v) { out << QString::fromLatin1(name) + "=" + v.toString(); };
    add("title", p.DocumentTitle->text());
    add("title enabled", p.DocumentTitle->isEnabled());
    add("title panel", p.DocumentTitlePanel->isVisible());
    add("retired", p.RetiredPanel->isVisible());
    add("find bar", p.FindPanel->isVisible());
    add("find text", p.FindText->currentText());
    add("sections shown", p.SectionsPanel->isVisible());
    add("sections", p.sectionTitles().join('|'));
    add("tab bar", p.PageControl->tabBar()->isVisible());
    add("changes tab", p.PageControl->isTabVisible(1));
    add("tab", p.PageControl->currentIndex());
    add("changes", p.ChangesViewer->browser()->toPlainText());
    add("package", p.ArchiveName);
    add("text", p.Viewer->browser()->toPlainText());
    add("text width", p.Viewer->document()->textWidth());
    add("bars", QString("%1 %2")
                    .arg(p.Viewer->browser()->verticalScrollBarPolicy())
                    .arg(p.Viewer->browser()->horizontalScrollBarPolicy()));
    // The view's horizontal position and the page's vertical one.
    add("position", QString("%1 %2").arg(p.Viewer->horizontalPosition()).arg(p.verticalPosition()));
    add("margins", QString("%1 %2 %3 %4")
                       .arg(p.Viewer->PrintMarginLeft)
                       .arg(p.Viewer->PrintMarginTop)
                       .arg(p.Viewer->PrintMarginRight)
                       .arg(p.Viewer->PrintMarginBottom));
    // The replacement string of each placeholder, joined with bars.
    QStringList values;
    for (const TPlaceHolder& h : p.Viewer->StringPlaceHolders())
        values << h.ReplacementString();
    add("placeholders", values.join('|'));
    add("image clicks", p.ImageClickBound());
    // One text for the whole state, so a single comparison shows every field that differs.
    return out.join('\n').toStdString();
}

TEST_F(SourcesPagesTest, DocumentPageTakesTheNextDocumentAsNew) {
    defaultPages = true;
    auto form = make();
    ViewerSession& s = form->session();
    // Four documents by position: the next one, one that will lose its package, one to retire, and
    // a plain one.
    TQueltTreeNode* next = firstDocument(s.Tree, 0);
    TQueltTreeNode* missing = firstDocument(s.Tree, 1);
    TQueltTreeNode* retired = firstDocument(s.Tree, 2);
    TQueltTreeNode* plain = firstDocument(s.Tree, 3);
    TQueltTreeNode* folder = nullptr;
    for (int i = 1; i < s.Tree.GetCount() && !folder; ++i)
        if (s.Tree.GetItem(i)->GetCount() > 0)
            folder = s.Tree.GetItem(i);
    ASSERT_TRUE(next && missing && retired && plain && folder);
    ASSERT_TRUE(QFile::remove(s.source().FSourceDir + missing->Filename));
    // A retired document with a change list.
    retired->SetImageIndex(2);
    // Image index 2 and a discontinued date make the node retired, and the case below checks that
    // the retired panel shows.
    retired->Discontinued_Date = EncodeDate(2012, 5, 4);
    ASSERT_TRUE(addChangeList(s.source().FSourceDir, *retired));
    // The current document page, or nullptr when a page of another kind is there.
    auto shown = [&] { return dynamic_cast<TViewerFormPage*>(form->parts().pageRoad->documentPage()); };

    // The next document on a page made for it (a folder page came between).
    open(*form, folder);
    open(*form, next);
    ASSERT_TRUE(shown());
    settle(50);
    // The state of a page made fresh for next, used as the baseline for each case.
    const std::string fresh = pageState(*shown());
    screenshot(*form, "main-window-document-new-page.png");
    // What the window shows of the page: the pixels painted into it, not a fresh rendering, so a
    // part left unpainted from the last document shows.
    const auto onScreen = [&](QWidget& page) {
        // Grabs the window from the screen and cuts the page's rectangle out of the grab.
        const QPixmap all = form->screen()->grabWindow(form->winId());
        return all.copy(QRect(page.mapTo(form.get(), QPoint(0, 0)), page.size())).toImage();
    };
    // The page as painted once nothing more changes on it (a loaded machine paints late).
    const auto settled = [&](QWidget& page) {
        QImage last = onScreen(page);
        // Up to 100 grabs, 20 ms apart. It returns the first grab that equals the one before it,
        // or else the last grab after about two seconds.
        for (int turns = 0; turns < 100; ++turns) {
            settle(20);
            QImage now = onScreen(page);
            if (now == last)
                return now;
            last = std::move(now);
        }
        return last;
    };
    const QImage freshPixels = settled(*shown());
    ASSERT_FALSE(freshPixels.isNull());

    // Whatever the last document left on the page, the next one finds it as new.
    struct Case {
        const char* left;
        TQueltTreeNode* node;
        std::function<void(TViewerFormPage&)> use;
    };
    const Case cases[] = {
        {"the missing-file page", missing, {}},
        {"the home page", s.Tree.GetItem(0), {}},
        {"a retired document on its changes tab", retired,
         [](TViewerFormPage& p) {
             ASSERT_TRUE(p.RetiredPanel->isVisible());
             ASSERT_TRUE(p.PageControl->isTabVisible(1));
             p.PageControl->setCurrentIndex(1);
             // The change list goes into its view when its tab is chosen.
             EXPECT_FALSE(p.ChangesViewer->browser()->toPlainText().trimmed().isEmpty());
         }},
        {"find bar and section list open, scrolled", plain,
         [](TViewerFormPage& p) {
             // Opens the find bar with text and opens the section list. It then scrolls both ways
             // and changes the left print margin, none of which the next document may inherit.
             p.FindBtnClick();
             p.FindText->setEditText("zzz");
             p.DocumentTitleClick();
             p.Viewer->setVerticalPosition(300);
             p.Viewer->setHorizontalPosition(20);
             p.Viewer->PrintMarginLeft = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        // Each case's document is opened from a folder page, as the baseline was.
        open(*form, folder);
        open(*form, c.node);
        TViewerFormPage* before = shown();
        ASSERT_TRUE(before);
        if (c.use)
            c.use(*before);
        open(*form, next);
        EXPECT_EQ(shown(), before); // the page was kept
        ASSERT_EQ(form->parts().pageRoad->currentPage(), before);
        settle(50);
        // Both the text state and the painted pixels must equal the fresh ones.
        EXPECT_EQ(pageState(*before), fresh);
        EXPECT_TRUE(settled(*before) == freshPixels);
    }
    screenshot(*form, "main-window-document-reused-page.png");

    // A damaged package after a document (shared data: the message, no second try): the kept
    // page shows nothing of the document before it, under the message or after it.
    TQueltTreeNode* damaged = firstDocument(s.Tree, 4);
    ASSERT_TRUE(damaged);
    const QString damagedPath = s.source().FSourceDir + damaged->Filename;
    vxtest::Sandbox::current()->writeFile(damagedPath.mid(vxtest::Sandbox::current()->root().size() + 1), "PK junk");
    // With shared data, the damaged package is neither deleted nor read a second time.
    s.setNetworkData(true);
    open(*form, plain);
    TViewerFormPage* before = shown();
    ASSERT_TRUE(before);
    ASSERT_FALSE(before->Viewer->browser()->toPlainText().trimmed().isEmpty());
    QString textUnderMessage = "(no message)";
    // The hook copies the page's text at the moment the message shows.
    boxes.onShow = [&] { textUnderMessage = before->Viewer->browser()->toPlainText().trimmed(); };
    open(*form, damaged);
    boxes.onShow = {};
    EXPECT_EQ(shown(), before);
    // Nothing of plain's text was left under the message, nor after it.
    EXPECT_EQ(textUnderMessage, QString());
    EXPECT_EQ(before->Viewer->browser()->toPlainText().trimmed(), QString());
    EXPECT_TRUE(before->sectionTitles().isEmpty());
}

namespace {

// A member of a zip file damaged as a disk or a copy damages it: bytes of its compressed data
// overwritten, or its stored CRC-32 changed (in the local and the central header).
enum class MemberDamage { Data, Crc };

::testing::AssertionResult damageMember(const QString& zipPath, const QString& member, MemberDamage how) {
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadWrite))
        return ::testing::AssertionFailure() << "cannot open " << qPrintable(zipPath);
    QByteArray bytes = f.readAll();
    // Little-endian reads, since zip headers store their numbers that way.
    const auto u16 = [&bytes](qsizetype at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    const auto named = [&](qsizetype at, int length) {
        return QString::fromLatin1(bytes.mid(at, length)).compare(member, Qt::CaseInsensitive) == 0;
    };
    bool done = false;
    // Visits every local file header, and damages only those whose name matches member.
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
        // In a local header, the name length sits at offset 26, the extra length at 28 and the
        // name at 30.
        const int nameLength = u16(at + 26);
        if (!named(at + 30, nameLength))
            continue;
        if (how == MemberDamage::Data) {
            // The compressed data starts after the 30-byte header, the name and the extra field.
            const qsizetype data = at + 30 + nameLength + u16(at + 28);
            // The compressed size, read from offset 18.
            const qsizetype size = qsizetype(u32(at + 18));
            // At most 32 bytes from the middle of the data. Size 100 gives 32 bytes from offset
            // 34; size 10 gives all 10 bytes from the start.
            const qsizetype span = std::min<qsizetype>(32, size);
            const qsizetype from = data + (size - span) / 2;
            // XOR with the position gives each overwritten byte a different value.
            for (qsizetype i = from; i < from + span; ++i)
                bytes[i] = char(0x5A ^ i);
        } else {
            // Flips the first byte of the CRC-32, which sits at offset 14.
            bytes[at + 14] = char(bytes[at + 14] ^ 0xFF);
        }
        done = true;
    }
    // In the central directory headers, the CRC sits at 16, the name length at 28 and the name at
    // 46. The same byte is flipped there, so both headers hold the same wrong CRC.
    if (how == MemberDamage::Crc)
        for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4))
            if (named(at + 46, u16(at + 28)))
                bytes[at + 16] = char(bytes[at + 16] ^ 0xFF);
    // Fails only when no local header matched, and the file is then left unwritten.
    if (!done)
        return ::testing::AssertionFailure() << "no member " << qPrintable(member);
    // readAll left the position at the end. The same number of bytes is written back over the
    // file.
    f.seek(0);
    f.write(bytes);
    return ::testing::AssertionSuccess();
}

} // namespace

// A document whose member is damaged, opened after a good one (the page is kept): under the
// message the page shows nothing of the last document, on screen as in its view, and the
// commands that act on a document are off until the next one shows.
TEST_F(SourcesPagesTest, DamagedMemberShowsNoEarlierDocument) {
    defaultPages = true;
    auto form = make();
    ViewerSession& s = form->session();
    auto shown = [&] { return dynamic_cast<TViewerFormPage*>(form->parts().pageRoad->documentPage()); };
    // Four button names. commandsOn checks six captions, these four plus two menu items, hence the
    // +2 below.
    const QStringList documentCommands{"Print", "PDF", "Find Text", "Full Screen"};
    const auto commandsOn = [&] {
        // The buttons' commands, then the items' ("Save &As PDF..." is the PDF button's).
        const std::pair<const char*, CommandId> commands[] = {
            {"Print", CommandId::PrintButton},         {"PDF", CommandId::SaveAsPdf},
            {"Find Text", CommandId::FindTextButton},  {"Full Screen", CommandId::FullScreen},
            {"Save &As PDF...", CommandId::SaveAsPdf}, {"&Find...", CommandId::Find},
        };
        QStringList on;
        // A command with no state is read as a default CommandState.
        for (const auto& [caption, id] : commands)
            if (form->commandStates()[id].value_or(CommandState{}).enabled)
                on << QString::fromLatin1(caption);
        return on;
    };
    struct Case {
        const char* name;
        MemberDamage how;
        int good, damaged;
    };
    // Each case takes its own pair of documents, so the second case does not open a package the
    // first one damaged.
    for (const Case& c : {Case{"compressed bytes overwritten", MemberDamage::Data, 3, 4},
                          Case{"stored CRC-32 changed", MemberDamage::Crc, 5, 6}}) {
        SCOPED_TRACE(c.name);
        TQueltTreeNode* good = firstDocument(s.Tree, c.good);
        TQueltTreeNode* damaged = firstDocument(s.Tree, c.damaged);
        ASSERT_TRUE(good && damaged);
        ASSERT_TRUE(damageMember(s.source().FSourceDir + damaged->Filename, damaged->Primary_Filename, c.how));
        open(*form, good);
        TViewerFormPage* page = shown();
        ASSERT_TRUE(page);
        const QString earlier = page->Viewer->browser()->toPlainText().trimmed();
        ASSERT_FALSE(earlier.isEmpty());
        // All six commands are on for the good document.
        ASSERT_EQ(commandsOn().size(), documentCommands.size() + 2);
        settle(50);
        // What the window shows of the document's view: its pixels as painted, not a rendering.
        const auto painted = [&] {
            QWidget* view = page->Viewer->browser()->viewport();
            const QPixmap all = form->screen()->grabWindow(form->winId());
            return all.copy(QRect(view->mapTo(form.get(), QPoint(0, 0)), view->size())).toImage();
        };
        // Blank means every pixel equals the top-left one.
        const auto blank = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != image.pixel(0, 0))
                        return false;
            return true;
        };
        ASSERT_FALSE(blank(painted())); // the good document's text shows
        boxes.shown.clear();
        QString textUnderMessage = "(no message)";
        QImage pixelsUnderMessage;
        QStringList commandsUnderMessage;
        // Captures, while the message shows, the view's text, its pixels and the commands that are
        // on.
        boxes.onShow = [&] {
            QApplication::processEvents(); // a message box runs events while it shows
            textUnderMessage = page->Viewer->browser()->toPlainText().trimmed();
            pixelsUnderMessage = painted();
            commandsUnderMessage = commandsOn();
        };
        open(*form, damaged);
        boxes.onShow = {};
        EXPECT_EQ(texts(), QStringList{"Unable to load the file. An unexpected error occured."});
        EXPECT_EQ(shown(), page);
        EXPECT_EQ(textUnderMessage, QString());
        ASSERT_FALSE(pixelsUnderMessage.isNull());
        EXPECT_TRUE(blank(pixelsUnderMessage)) << "the last document's text is painted under the message";
        EXPECT_EQ(commandsUnderMessage, QStringList());
        settle(50);
        // After the message, the view stays empty and the commands stay off.
        EXPECT_EQ(page->Viewer->browser()->toPlainText().trimmed(), QString());
        EXPECT_TRUE(blank(painted()));
        EXPECT_EQ(commandsOn(), QStringList());
        screenshot(*form, QString("main-window-damaged-member-%1.png").arg(int(c.how)));
        // The next document brings them back.
        open(*form, good);
        EXPECT_EQ(commandsOn().size(), documentCommands.size() + 2);
    }
}
