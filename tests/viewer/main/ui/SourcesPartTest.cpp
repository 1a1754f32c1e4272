// The data-source part alone, over a real session and a generated data folder, with a plain
// window for its widgets: the list read from "Catalogs.dat", a switch to another source started
// by a click in the list, and the switches it refuses.
#include "PartSession.h"
#include "UserInput.h"

#include "catalog/QueltTree.h"
#include "catalog/stored/StoredFiles.h"
#include "common/RegUtils.h"
#include "viewer/main/ui/MainSources.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

class SourcesPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills appData and data with a generated catalogue and its data folder; every test starts
        // from this fresh copy.
        ASSERT_TRUE(vxtest::prepareCatalogue(12, 1, appData, data));
        // A manifest fetch for a source without one is refused at once.
        QTcpServer closed;
        // Port 0 lets the system pick a free port. The server stops listening when SetUp returns,
        // so the recorded host:port then refuses connections.
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        refusedHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    }

    // The part as the window makes it, its list events attached as the window attaches them.
    void make(std::function<bool()> indexerRunning = [] { return false; }) {
        // The environment routes message boxes into the recorder. Its waiter returns at once
        // without polling, and its update host is the refused port.
        ViewerEnvironment env;
        env.messages = &boxes;
        env.waiter = [](int, const std::function<bool()>&) {};
        env.updateServerHost = refusedHost;
        session = vxtest::startedSession(env);
        window = std::make_unique<vxtest::PartWindow>(*session);
        dataSourceButton = new QToolButton(&window->window);
        dataSourceButton->setText(QStringLiteral("Data Source"));
        // Puts the button above the tree, in the spot the window gives it. The cast assumes the
        // tree panel's layout is a QVBoxLayout.
        static_cast<QVBoxLayout*>(window->treePanel->layout())->insertWidget(0, dataSourceButton);
        fileMenu = new QMenu(&window->window);
        // The File menu already holds an item, so the list test can check that the part's "Data
        // Source" menu is placed in front of it.
        fileMenu->addAction(QStringLiteral("Exit"));
        MainSources::Placement place;
        place.window = &window->window;
        place.treePanel = window->treePanel;
        place.catalogsView = window->catalogsView;
        place.treeView = window->treeView;
        place.dataSourceButton = dataSourceButton;
        place.fileMenu = fileMenu;
        MainSources::Services services;
        // The toolbar's gate as the switch asks about the indexer: closed while the switch runs.
        services.indexerRunning = [this, running = std::move(indexerRunning)] {
            toolbar << (session->guards().toolbarClosed == 0);
            return running();
        };
        // Any dialog the session runs returns Rejected at once, so no modal loop blocks the test.
        session->env().runDialog = [](QDialog&) { return int(QDialog::Rejected); };
        part = std::make_unique<MainSources>(*session, window->handlers(), place, std::move(services));
        // The layout is finished only after the part is built, so the widgets the part adds to the
        // window are included.
        window->finishLayout();
        // The list's handlers capture the raw window and part pointers rather than the fixture.
        // They reach the part only while the window's catalogsEvents flag is set.
        vxtest::PartWindow* w = window.get();
        MainSources* p = part.get();
        session->Catalogs.OnChanging = [w, p](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
            if (w->catalogsEvents)
                p->CatalogsChanging(node, allow);
        };
        session->Catalogs.OnChange = [w, p](TDCCustomTreeView*, TDCTreeNode* node) {
            if (w->catalogsEvents)
                p->CatalogsChange(node);
        };
        // Only the text of each part message is kept; its type is dropped, so assertions compare
        // plain strings.
        QObject::connect(part.get(), &MainSources::messageRequested,
                         [this](const QString& text, MsgType) { messages << text; });
        window->window.show();
    }

    // A source of the list that is not the selected one.
    TQueltTreeNode* otherSource() {
        // A candidate must be a leaf row (no children) with a non-empty Filename that is not the
        // selected row. Its folder, which is Filename without its last character, must also hold a
        // Catalog.man. The first row in list order that passes is returned.
        for (int i = 0; i < session->Catalogs.GetCount(); ++i)
            if (TQueltTreeNode* n = session->Catalogs.GetItem(i);
                n && n->GetCount() == 0 && !n->Filename.isEmpty() && n != session->Catalogs.GetSelected() &&
                QFileInfo::exists(data + n->Filename.chopped(1) + "/Catalog.man"))
                return n;
        return nullptr;
    }

    // A left click on a row of the data-source list, as the pointer sends it.
    void clickRow(TQueltTreeNode* row) {
        TDCCustomTreeView& list = session->Catalogs;
        // The row is scrolled into view and the scroll bars are updated. After a short settle the
        // row geometry matches the screen, so the click lands on the row's label centre.
        row->MakeVisible();
        window->catalogsView->UpdateScrollBars();
        vxtest::settle(10);
        const QPoint at = list.RowGeometry(row, list.RowTop(row)).label.center();
        ASSERT_TRUE(vxtest::userClick(window->catalogsView->viewport(), at));
    }

    // Loads the list, selects the session's startup source and waits until the part has no switch
    // pending. A source name must then be set. Later switches are measured against this loaded
    // source.
    void loadStartup() {
        part->LoadDataSourceList();
        TQueltTreeNode* first = session->startupSource();
        ASSERT_TRUE(first);
        session->Catalogs.SetSelected(first);
        ASSERT_TRUE(vxtest::until([&] { return !part->switchPending(); }));
        ASSERT_FALSE(session->source().FSourceName.isEmpty());
    }

    QString appData, data, refusedHost;
    RecordingMessageBoxes boxes;
    std::unique_ptr<ViewerSession> session;
    std::unique_ptr<vxtest::PartWindow> window;
    QToolButton* dataSourceButton = nullptr;
    QMenu* fileMenu = nullptr;
    std::unique_ptr<MainSources> part;
    QStringList messages;
    QList<bool> toolbar;
};

// The captions of the list's leaves and groups, in order.
QStringList captions(TQueltTree& tree) {
    // GetCount and GetItem index groups and leaves in one flat order, so the captions of both
    // appear together.
    QStringList out;
    for (int i = 0; i < tree.GetCount(); ++i)
        out << tree.GetItem(i)->Text();
    return out;
}

TEST_F(SourcesPartTest, ListComesFromCatalogsDatAndFillsBothSourceMenus) {
    // The generated folder must hold exactly one list file. It is loaded independently so its
    // captions can be compared with the part's list.
    const QStringList files = QDir(data).entryList({"Catalogs.dat"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    TQueltTree onDisk;
    ASSERT_TRUE(onDisk.LoadFromFile(data + files[0]).ok());
    make();
    QList<bool> missing;
    QObject::connect(part.get(), &MainSources::dataSourcesDirMissingChanged, [&](bool m) { missing << m; });
    part->LoadDataSourceList();
    // A present folder is reported exactly once, as false.
    EXPECT_EQ(missing, QList<bool>{false});
    EXPECT_EQ(captions(session->Catalogs), captions(onDisk));
    // Groups stay open.
    for (int i = 0; i < session->Catalogs.GetCount(); ++i) {
        if (TQueltTreeNode* n = session->Catalogs.GetItem(i); n->GetCount() > 0) {
            EXPECT_TRUE(n->Expanded()) << n->Text().toStdString();
        }
    }
    // The File menu's first item is the part's "Data Source" menu.
    ASSERT_FALSE(fileMenu->actions().isEmpty());
    EXPECT_EQ(fileMenu->actions().first()->menu(), part->fileDataSourceMenu());
    EXPECT_EQ(part->fileDataSourceMenu()->title(), "Data Source");
    // Each menu lists every source of the list, each item switching to its own row.
    for (QMenu* menu : {part->dataSourcesMenu(), part->fileDataSourceMenu()}) {
        // Rebuilds the menu from the current list. Each non-separator action stores its row's
        // absolute index in data(), and the loop resolves that index back to a row.
        part->DataSourcesMenuPopup(menu);
        QStringList items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) {
                items << a->text();
                TQueltTreeNode* row = session->Catalogs.GetItem(a->data().toInt());
                ASSERT_TRUE(row);
                // The item text begins with the row caption but may carry more after it, so only
                // the prefix is compared.
                EXPECT_TRUE(a->text().startsWith(row->Text())) << a->text().toStdString();
            }
        EXPECT_TRUE(items.contains("Worldwide Tessels")) << items.join(", ").toStdString();
    }
}

TEST_F(SourcesPartTest, MissingDataSourcesFolderIsToldBySignal) {
    // With the data folder gone, loading the list must report it missing exactly once, as true.
    ASSERT_TRUE(QDir(data).removeRecursively());
    make();
    QList<bool> missing;
    QObject::connect(part.get(), &MainSources::dataSourcesDirMissingChanged, [&](bool m) { missing << m; });
    part->LoadDataSourceList();
    EXPECT_EQ(missing, QList<bool>{true});
}

TEST_F(SourcesPartTest, ClickOnAnotherSourceLoadsItsTreeAndTellsTheOthers) {
    make();
    loadStartup();
    const QString first = session->source().FSourceName;
    TQueltTreeNode* next = otherSource();
    ASSERT_TRUE(next);
    const QString name = next->Filename.chopped(1);
    QList<QString> order;
    // Builds a slot that appends a fixed label. The label pointer is captured by value and the
    // order list by reference, so every signal writes into the same sequence.
    const auto record = [&](const char* what) { return [&order, what] { order << QLatin1String(what); }; };
    QObject::connect(part.get(), &MainSources::switchingChanged,
                     [&](bool on) { order << QLatin1String(on ? "switching" : "switched"); });
    QObject::connect(part.get(), &MainSources::pagesCloseRequested, record("pages closed"));
    QObject::connect(part.get(), &MainSources::catalogueShown, record("catalogue shown"));
    QObject::connect(part.get(), &MainSources::catalogueReady, record("catalogue ready"));
    QObject::connect(part.get(), &MainSources::historyWithdrawn, record("history withdrawn"));
    QObject::connect(part.get(), &MainSources::sourceShown, record("source shown"));
    QObject::connect(part.get(), &MainSources::indexerStartRequested, record("indexer start"));
    QMap<QString, QString> tips;
    // Tooltips are keyed by button name. A command not in the map lands under "?", so it cannot
    // overwrite the three checked keys.
    QObject::connect(part.get(), &MainSources::toolTipChanged, [&](CommandId command, const QString& tip) {
        const QMap<CommandId, QString> buttons{{CommandId::SearchButton, "Search"},
                                               {CommandId::FavoritesButton, "Favorites"},
                                               {CommandId::HistoryButton, "History"}};
        tips[buttons.value(command, "?")] = tip;
    });
    bool loadingShown = false;
    // The loading panel is hidden again by the end, so it is sampled on every tooltip change and
    // any visible sample is kept.
    QObject::connect(part.get(), &MainSources::toolTipChanged,
                     [&] { loadingShown = loadingShown || part->loadingPanel()->isVisible(); });

    clickRow(next);
    EXPECT_EQ(session->Catalogs.GetSelected(), next);
    // The switch waits for the list to settle.
    ASSERT_TRUE(part->dsChange()->isActive());
    EXPECT_EQ(session->source().FSourceName, first);
    // The wait also needs "indexer start", which is emitted after the switch is no longer pending.
    ASSERT_TRUE(vxtest::until([&] { return !part->switchPending() && order.contains("indexer start"); }));

    EXPECT_EQ(session->source().FSourceName, name);
    EXPECT_GT(session->Tree.GetCount(), 3);
    EXPECT_EQ(part->currentDS()->text(), name);
    EXPECT_TRUE(loadingShown);
    EXPECT_FALSE(part->loadingPanel()->isVisible());
    // The expected sequence: pages close before the new catalogue shows, history is withdrawn
    // before switching ends, and the indexer starts last.
    EXPECT_EQ(order, (QList<QString>{"switching", "pages closed", "catalogue shown", "catalogue ready",
                                     "history withdrawn", "switched", "source shown", "indexer start"}));
    // Only the part before "|" of each tooltip is fixed here; what follows it is not checked.
    EXPECT_TRUE(tips.value("Search").startsWith("Search " + name + " Files|")) << tips.value("Search").toStdString();
    EXPECT_TRUE(tips.value("Favorites").startsWith(name + " Favorites|"));
    EXPECT_TRUE(tips.value("History").contains("Previously Viewed"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    vxtest::screenshot(window->window, QStringLiteral("sources-part-switched.png"));
}

// The picked source loads one turn of the event loop after its loading panel shows: a pick in that
// turn wins and the earlier one loads nothing; a window closing in that turn loads nothing.
TEST_F(SourcesPartTest, WhatComesWhileAPickedSourceWaitsForItsTurn) {
    make();
    loadStartup();
    const QString first = session->source().FSourceName;
    // Uses the same filter as otherSource, but collects every match because two distinct targets
    // are needed.
    QList<TQueltTreeNode*> others;
    for (int i = 0; i < session->Catalogs.GetCount(); ++i)
        if (TQueltTreeNode* n = session->Catalogs.GetItem(i);
            n && n->GetCount() == 0 && !n->Filename.isEmpty() && n != session->Catalogs.GetSelected() &&
            QFileInfo::exists(data + n->Filename.chopped(1) + "/Catalog.man"))
            others << n;
    ASSERT_GE(others.size(), 2);
    int shown = 0, switched = 0;
    QObject::connect(part.get(), &MainSources::catalogueShown, [&] { ++shown; });
    QObject::connect(part.get(), &MainSources::switchingChanged, [&](bool on) { switched += on ? 0 : 1; });

    session->Catalogs.SetSelected(others[0]);
    // Calling the timer slot directly ends the debounce at once. The load itself is still queued
    // for the next turn, so the old source stays loaded while the panel shows the picked name.
    part->DSChangeTimer(); // its debounce ends
    EXPECT_TRUE(part->switchPending());
    EXPECT_TRUE(part->loadingPanel()->isVisible());
    EXPECT_EQ(part->loadingPanel()->text(), others[0]->Filename.chopped(1) + "\n\nLoading, Please Wait...");
    EXPECT_EQ(session->source().FSourceName, first);
    // A new pick arrives before the queued load runs. Only the second source loads, so the
    // catalogue is shown once and switching ends once.
    session->Catalogs.SetSelected(others[1]);
    ASSERT_TRUE(vxtest::until([&] { return !part->switchPending(); }));
    EXPECT_EQ(session->source().FSourceName, others[1]->Filename.chopped(1));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(switched, 1);
    EXPECT_FALSE(part->loadingPanel()->isVisible());

    session->Catalogs.SetSelected(others[0]);
    part->DSChangeTimer();
    ASSERT_TRUE(part->switchPending());
    // Closing in the waiting turn cancels the load. Switching still ends (the count reaches 2),
    // nothing new is shown, and no toolbar guard stays held.
    session->beginClose();
    ASSERT_TRUE(vxtest::until([&] { return !part->switchPending(); }));
    EXPECT_EQ(session->source().FSourceName, others[1]->Filename.chopped(1));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(switched, 2);
    EXPECT_FALSE(part->loadingPanel()->isVisible());
    EXPECT_EQ(session->guards().toolbarClosed, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(SourcesPartTest, RefusedSwitchesKeepTheLoadedSource) {
    struct Case {
        const char* name;
        bool indexerRunning;  // the index thread does not stop
        bool manifestMissing; // the picked source has no catalogue and none can be fetched
        bool fromMenu;        // picked in the "Data Source" menu instead of the list
    };
    // Each case runs on a fresh session and data folder. The first refuses because the indexer
    // never stops; the other two refuse because the picked source has no catalogue, picked once
    // from the list and once from the menu.
    for (const Case& c : {Case{"indexer running", true, false, false}, Case{"missing source", false, true, false},
                          Case{"missing source from the menu", false, true, true}}) {
        SCOPED_TRACE(c.name);
        bool running = false;
        int stops = 0;
        // The indexer query reads the local flag by reference. It stays false through loadStartup,
        // so the startup switch proceeds, and is set for the case only afterwards.
        make([&running] { return running; });
        loadStartup();
        QObject::connect(part.get(), &MainSources::indexerStopRequested, [&stops] { ++stops; });
        int switching = 0;
        QObject::connect(part.get(), &MainSources::switchingChanged, [&switching] { ++switching; });
        TQueltTreeNode* loaded = AsQuelt(session->Catalogs.GetSelected());
        const QString first = session->source().FSourceName;
        const int rows = session->Tree.GetCount();
        TQueltTreeNode* next = otherSource();
        ASSERT_TRUE(next);
        const QString name = next->Filename.chopped(1);
        if (c.manifestMissing) {
            // With the manifest removed and the update host refusing connections, the source can
            // neither be opened nor fetched.
            ASSERT_TRUE(QFile::remove(data + name + "/Catalog.man"));
        }
        running = c.indexerRunning;
        messages.clear();
        toolbar.clear();

        if (c.fromMenu) {
            part->DataSourcesMenuPopup(part->dataSourcesMenu());
            QAction* item = nullptr;
            for (QAction* a : part->dataSourcesMenu()->actions())
                if (a->data().toInt() == next->GetAbsoluteIndex() && !a->isSeparator())
                    item = a;
            ASSERT_TRUE(item);
            item->trigger();
            // The toolbar went off for the pick and comes back: nothing else would give it back.
            EXPECT_TRUE(toolbar.contains(false));
            EXPECT_EQ(session->guards().toolbarClosed, 0);
        } else {
            // Not a double click with the last case's click at the same point.
            vxtest::settle(QApplication::doubleClickInterval() + 50);
            clickRow(next);
        }
        // Long enough for a debounce timer that had started to fire, so a refused switch shows
        // nothing afterwards.
        vxtest::settle(120);

        // A refusal puts the selection back on the loaded row and stops the timer. Switching is
        // never announced, and the tree keeps its row count.
        EXPECT_EQ(session->Catalogs.GetSelected(), loaded);
        EXPECT_FALSE(part->dsChange()->isActive());
        EXPECT_EQ(switching, 0);
        EXPECT_EQ(session->source().FSourceName, first);
        EXPECT_EQ(session->Tree.GetCount(), rows);
        // Only the running-indexer case asks the indexer to stop, exactly once.
        EXPECT_EQ(stops, c.indexerRunning ? 1 : 0);
        if (c.manifestMissing)
            EXPECT_EQ(messages, QStringList{SourceSwitch::unavailableText(name)});
        else
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        // Objects are destroyed part first, then window, then session, since the part and the
        // window refer to the session. The data is rebuilt because SetUp runs once per test and a
        // case may have deleted a manifest.
        part.reset();
        window.reset();
        session.reset();
        ASSERT_TRUE(QDir(data).removeRecursively());
        ASSERT_TRUE(vxtest::prepareCatalogue(12, 1, appData, data));
    }
}

} // namespace
