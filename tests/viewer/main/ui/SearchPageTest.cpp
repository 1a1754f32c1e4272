// The search page and the index thread through the real main window offscreen, over a generated
// catalogue: the index run after start-up, a search from the toolbar button, opening a hit with
// the text found, the button and menu item toggling the page, the rebuild item, a hit in a new
// window, a close during an index build and a close that comes while a search runs.
#include "MainFormWaits.h"
#include "Sandbox.h"

#include "common/RegUtils.h"
#include "platform/ui/HtmlView.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainPopouts.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/search/IndexerThread.h"
#include "viewer/search/SearchController.h"
#include "viewer/search/SearchIndex.h"
#include "viewer/search/ui/SearchDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

using namespace vx;
using namespace vx::viewer;
using vxtest::roadIdle;
using vxtest::settle;

namespace {

class SearchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vxtest::prepareCatalogue(24, 1, appData, data));
        WriteRegBool("App Settings", "Form Transitions", false);
    }

    std::unique_ptr<TMainForm> make(const std::function<void(TMainForm&)>& beforeShow = {}) {
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        env.waiter = [](int, const std::function<bool()>&) {};
        auto form = std::make_unique<TMainForm>(env);
        if (beforeShow)
            beforeShow(*form);
        form->resize(1100, 760);
        form->show();
        roadIdle(*form);
        return form;
    }

    // Until cond holds, the event loop running; false when it did not within a minute.
    static bool until(const std::function<bool()>& cond) {
        QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired())
            settle(10);
        return cond();
    }

    QString appData, data;
    RecordingMessageBoxes boxes;
};

QString indexText(const TQueltTreeNode* n) {
    return n->Action.size() > 22 ? n->Action.mid(22) : QString();
}

// A word of the document's search text that no other node's text holds.
QString uniqueWord(TQueltTree& tree, const TQueltTreeNode* target) {
    const QStringList words =
        indexText(target).split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts);
    for (const QString& w : words) {
        if (w.size() < 4 || !w.contains(QRegularExpression(QStringLiteral("[a-z]"))))
            continue;
        int holders = 0;
        for (int i = 0; i < tree.GetCount(); ++i)
            if (indexText(tree.GetItem(i)).contains(w))
                ++holders;
        if (holders == 1)
            return w;
    }
    return {};
}

TEST_F(SearchPageTest, SearchFromTheButtonFindsAndOpensADocument) {
    auto form = make();
    // The switch of start-up started the index run; it indexes every package.
    ASSERT_TRUE(until([&] { return !form->parts().search->indexer().Running(); }));
    EXPECT_TRUE(form->parts().search->indexer().FIndexVerified);
    const QString index = appData + "Search Indexes/" + form->session().source().FSourceName + ".idx";
    EXPECT_TRUE(QFile::exists(index)) << index.toStdString();
    TQueltTree& tree = form->session().Tree;
    TQueltTreeNode* target = nullptr;
    QString word;
    for (int skip = 0; skip < 10 && word.isEmpty(); ++skip) {
        target = vxtest::firstDocument(tree, skip);
        if (target && !target->Filename.startsWith("ph_", Qt::CaseInsensitive))
            word = uniqueWord(tree, target);
    }
    ASSERT_FALSE(word.isEmpty()) << "no document with a word of its own";

    QToolButton* searchButton = vxtest::button(*form, "Search");
    searchButton->click();
    TSearch* page = form->parts().search->searchPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(form->parts().pageRoad->currentPage(), page);
    EXPECT_TRUE(searchButton->isChecked());

    // Typed in another letter case: the search ignores it.
    page->cbSearchString->setEditText(word.toUpper());
    page->cbSearchStringChange();
    page->SearchBtnClick();
    EXPECT_FALSE(form->session().guards().FSearching);
    ASSERT_EQ(form->parts().search->searchController().Results().size(), 1u);
    EXPECT_EQ(form->parts().search->searchController().Results()[0].caption, target->Text());
    EXPECT_EQ(page->StatusPanels[0]->text(), "1 matches");
    EXPECT_TRUE(target->Search_Match);
    EXPECT_EQ(form->parts().search->findAfterSearchText(), word.toUpper());
    settle(100);
    vxtest::screenshot(*form, "main_search_results.png");

    // Opening the hit: the document through the page road, the word found in it.
    page->OpenSelectedResult(false);
    roadIdle(*form);
    ASSERT_TRUE(form->parts().pageRoad->documentPage());
    EXPECT_EQ(form->parts().pageRoad->currentPage(), form->parts().pageRoad->documentPage()->widget());
    EXPECT_EQ(AsQuelt(tree.GetSelected()), target);
    EXPECT_FALSE(searchButton->isChecked());
    EXPECT_EQ(form->parts().search->searchPage(), page) << "the search page stays beside the document";
    ASSERT_TRUE(until([&] { return !form->parts().search->findAfterOpen(); }));
    settle(50);
    ASSERT_TRUE(form->parts().pageRoad->activeDocumentView());
    EXPECT_EQ(form->parts().pageRoad->activeDocumentView()->selectedText().toLower(), word);
    vxtest::screenshot(*form, "main_search_opened.png");

    // The menu item brings the page back with its results; a second press shows the document.
    vxtest::menuItem(*form, "Search...")->trigger();
    EXPECT_EQ(form->parts().pageRoad->currentPage(), page);
    EXPECT_TRUE(searchButton->isChecked());
    EXPECT_EQ(form->parts().search->searchController().Results().size(), 1u);
    EXPECT_FALSE(vxtest::button(*form, "Print")->isEnabled()) << "nothing on the search page prints";
    searchButton->click();
    EXPECT_EQ(form->parts().pageRoad->currentPage(), form->parts().pageRoad->documentPage()->widget());
    EXPECT_FALSE(searchButton->isChecked());
    EXPECT_TRUE(vxtest::button(*form, "Print")->isEnabled()) << "the document takes its commands back";

    // Another node opened while the search page is hidden keeps it.
    TQueltTreeNode* other = vxtest::firstDocument(tree, target == vxtest::firstDocument(tree) ? 1 : 0);
    ASSERT_TRUE(other);
    form->parts().trees->selectNodeFromPage(other->GetAbsoluteIndex());
    roadIdle(*form);
    EXPECT_EQ(form->parts().search->searchPage(), page);
    EXPECT_NE(form->parts().pageRoad->currentPage(), page);
    EXPECT_TRUE(boxes.shown.empty());

    // Back on the page, the last term is selected in the focused box: typing replaces it.
    searchButton->click();
    ASSERT_EQ(form->parts().pageRoad->currentPage(), page);
    QLineEdit* query = page->cbSearchString->lineEdit();
    EXPECT_EQ(query->selectedText(), word.toUpper());
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent typed(type, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
        QApplication::sendEvent(query, &typed);
    }
    EXPECT_EQ(page->cbSearchString->currentText(), "w");
}

// The rebuild item follows the index run and takes the page's hint as its tip; a hit opened in a
// new window is a pop-out, and the tree keeps its selection.
TEST_F(SearchPageTest, RebuildItemAndAHitInANewWindow) {
    auto form = make();
    ASSERT_TRUE(until([&] { return !form->parts().search->indexer().Running(); }));
    QAction* rebuild = vxtest::menuItem(*form, "Rebuild Search Index...");
    ASSERT_TRUE(rebuild);
    ASSERT_TRUE(vxtest::button(*form, "Update")->isEnabled());
    EXPECT_TRUE(rebuild->isEnabled());
    EXPECT_TRUE(rebuild->statusTip().isEmpty());

    TQueltTree& tree = form->session().Tree;
    TQueltTreeNode* target = vxtest::firstDocument(tree);
    ASSERT_TRUE(target);
    const QString word = uniqueWord(tree, target);
    ASSERT_FALSE(word.isEmpty());
    form->parts().search->btnSearchClick();
    TSearch* page = form->parts().search->searchPage();
    ASSERT_TRUE(page);
    page->cbSearchString->setEditText(word);
    page->cbSearchStringChange();
    const QString index = appData + "Search Indexes/" + form->session().source().FSourceName + ".idx";
    EXPECT_EQ(rebuild->statusTip(), rebuildMenuHint(index));

    page->SearchBtnClick();
    ASSERT_EQ(form->parts().search->searchController().Results().size(), 1u);
    TDCTreeNode* selected = tree.GetSelected();
    ASSERT_NE(selected, target);
    page->OpenSelectedResult(true);
    roadIdle(*form);
    ASSERT_EQ(form->parts().popouts->windows().size(), 1);
    EXPECT_EQ(tree.GetSelected(), selected);
    EXPECT_EQ(form->parts().pageRoad->currentPage(), page);
    EXPECT_TRUE(boxes.shown.empty());
}

// The settings panel in the main window: its design width at 1100 pixels, narrower with the
// window, back when the window is wide again.
TEST_F(SearchPageTest, SettingsPanelFollowsTheWindow) {
    auto form = make();
    ASSERT_TRUE(until([&] { return !form->parts().search->indexer().Running(); }));
    form->parts().search->btnSearchClick();
    TSearch* page = form->parts().search->searchPage();
    ASSERT_TRUE(page);
    settle(100);
    const int opened = page->SizerPanel->width();
    EXPECT_GT(opened, 200);
    EXPECT_GE(page->cbSearchString->width(), 240);
    for (const QLabel* label : page->SizerPanel->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty() && label != page->SearchHint) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    vxtest::screenshot(*form, "main_search_page_1100.png");
    form->resize(640, 760);
    settle(100);
    EXPECT_LT(page->SizerPanel->width(), opened);
    EXPECT_LT(page->Resizer->geometry().right(), page->TextSearchPage->width());
    form->resize(1100, 760);
    settle(100);
    EXPECT_EQ(page->SizerPanel->width(), opened);
}

TEST_F(SearchPageTest, ExclusionAndUnknownWords) {
    auto form = make();
    ASSERT_TRUE(until([&] { return !form->parts().search->indexer().Running(); }));
    ASSERT_TRUE(form->parts().search->indexer().FIndexVerified);
    TQueltTree& tree = form->session().Tree;
    TQueltTreeNode* target = vxtest::firstDocument(tree);
    ASSERT_TRUE(target);
    const QString word = uniqueWord(tree, target);
    ASSERT_FALSE(word.isEmpty());
    form->parts().search->btnSearchClick();
    TSearch* page = form->parts().search->searchPage();
    ASSERT_TRUE(page);
    // matches: how many, or how many fewer than were searched (negative).
    const struct {
        QString query;
        int matches;
    } cases[] = {
        {word, 1},           {word + " -" + word, 0},
        {"-" + word, -1},    {"-\"" + word + " zzqxnotaword\"", 0 /* every leaf */},
        {"zzqxnotaword", 0},
    };
    for (const auto& c : cases) {
        page->cbSearchString->setEditText(c.query);
        page->cbSearchStringChange();
        page->SearchBtnClick();
        const SearchController& ctl = form->parts().search->searchController();
        const int expected = c.query.startsWith("-\"") ? ctl.Searched()
                             : c.matches < 0           ? ctl.Searched() + c.matches
                                                       : c.matches;
        EXPECT_GT(ctl.Searched(), 1) << c.query.toStdString();
        EXPECT_EQ(ctl.Matches(), expected) << c.query.toStdString();
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SearchPageTest, ClosingDuringAnIndexBuild) {
    // Unreadable indexes: the run replaces the current source's with a copy of its manifest and
    // pauses; this pause lasts until the close asks the run to stop.
    QDir().mkpath(appData + "Search Indexes");
    for (const QString& folder : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(appData + "Search Indexes/" + folder + ".idx");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an index");
    }
    std::atomic<bool> paused{false};
    auto form = make([&](TMainForm& f) {
        TIndexerThread& thread = f.parts().search->indexer().Thread();
        thread.Sleep = [&paused, &thread](int) {
            paused = true;
            while (!thread.StopRequested())
                QThread::msleep(1);
        };
    });
    ASSERT_TRUE(until([&] { return paused.load(); }));
    ASSERT_TRUE(form->parts().search->indexer().Running());
    const QString source = form->session().source().FSourceName;

    // The search page opened meanwhile shows the run's status, not a query summary.
    form->parts().search->btnSearchClick();
    ASSERT_TRUE(form->parts().search->searchPage());
    settle(20);
    EXPECT_TRUE(form->parts().search->searchPage()->SearchHint->text().contains("Search Index"))
        << form->parts().search->searchPage()->SearchHint->text().toStdString();

    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->parts().search->indexer().Running());
    EXPECT_FALSE(form->parts().quotes->noticePanel()->isVisible());
    EXPECT_NE(form->widgets().StatusPanels[0]->text(), "Closing Indexing Services Failed!");
    // The run ended its own way: the unreadable index is now the manifest's copy.
    QFile idx(appData + "Search Indexes/" + source + ".idx");
    QFile man(data + source + "/Catalog.man");
    ASSERT_TRUE(idx.open(QIODevice::ReadOnly));
    ASSERT_TRUE(man.open(QIODevice::ReadOnly));
    EXPECT_EQ(idx.readAll(), man.readAll());
}

TEST_F(SearchPageTest, ACloseDuringASearchWaitsForItsEnd) {
    auto form = make();
    ASSERT_TRUE(until([&] { return !form->parts().search->indexer().Running(); }));
    form->parts().search->btnSearchClick();
    TSearch* page = form->parts().search->searchPage();
    ASSERT_TRUE(page);
    // The close comes while the search runs (as a click would, from inside its event pumping).
    SearchController& search = form->parts().search->searchController();
    const auto plain = search.OnSearchingChanged;
    bool closedInside = true;
    search.OnSearchingChanged = [&](bool searching) {
        plain(searching);
        if (searching)
            closedInside = form->close();
    };
    page->cbSearchString->setEditText("-zzqxnotaword");
    page->cbSearchStringChange();
    page->SearchBtnClick();
    EXPECT_FALSE(closedInside) << "the close must not go ahead under a running search";
    EXPECT_FALSE(form->session().guards().FSearching);
    EXPECT_LE(search.Searched(), 1) << "the search was asked to stop";
    search.OnSearchingChanged = plain;
    // Once the search has ended the window closes.
    EXPECT_TRUE(until([&] { return !form->isVisible(); }));
}

} // namespace
