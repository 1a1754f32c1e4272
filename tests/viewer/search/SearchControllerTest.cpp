// The search page's logic on a generated catalogue: the group question, the refusal while the
// index thread runs, settings and history, opening the chosen result, the restart of an
// unverified index.
#include "SearchFixture.h"

#include "common/RegUtils.h"
#include "update/UpdateEngine.h"
#include "viewer/search/IndexerThread.h"
#include "viewer/search/SearchController.h"
#include "viewer/search/SearchGroups.h"
#include "viewer/search/SearchSettings.h"

#include <QElapsedTimer>

#include <stdexcept>

using namespace vx;
using namespace vx::viewer;
using vxtest::SearchCatalogue;

namespace {

// Stands in for the page: questions and messages are recorded instead of shown, AskYesNo returns
// whatever `answer` holds, and group-panel openings and requested waits are counted so the tests
// can check what the controller asked of the page.
struct FakePage : SearchPageHost {
    QStringList asked, messages;
    bool answer = true;
    int groupPanelOpened = 0;
    int waitedMs = 0;
    // When false, Wait only adds to waitedMs and returns at once, so nothing (including the
    // indexer's end) can happen during the controller's wait.
    bool realWaits = true;
    // The three panel texts joined with '|', kept to show that SetPanels finished.
    QString panels;
    bool AskYesNo(const QString& text) override {
        asked << text;
        return answer;
    }
    void ShowMessage(const QString& text) override { messages << text; }
    void OpenGroupPanel() override { ++groupPanelOpened; }
    TQueltTree* failInsideUpdateOf = nullptr; // the panels throw while this tree is in its update
    void SetPanels(const QString& a, const QString& b, const QString& c) override {
        // The throw happens only while the named tree's items report an update in progress, so the
        // failure lands inside the controller's update step and tests whether the update is ended
        // anyway.
        if (failInsideUpdateOf && failInsideUpdateOf->Items().IsUpdating())
            throw std::runtime_error("the panels are gone");
        panels = a + "|" + b + "|" + c;
    }
    void Wait(int ms, const std::function<bool()>& stop) override {
        waitedMs += ms;
        if (realWaits && ms != 1500) // the status line's pause needs no real time
            SearchPageHost::Wait(ms, stop);
    }
};

// Members are built in declaration order, so indexHost and page exist before indexer and ctl take
// their addresses, and destroyed in reverse, so ctl and indexer go before the tree they were
// given.
struct PageSetup {
    SearchCatalogue cat;
    FakePage page;
    IndexerHost indexHost;
    std::unique_ptr<TQueltTree> tree;
    SearchIndexController indexer{&indexHost};
    SearchController ctl{&page};

    // Order matters: the tree is loaded before either side is given it, and the indexer prepares
    // its index before the controller is set up with that indexer.
    explicit PageSetup(const QString& folder = vxtest::kWorldwide, const QString& id = "2") {
        tree = cat.loadTree(folder);
        indexer.SetTree(tree.get());
        indexer.SetSource({cat.appData, cat.sourceDir(folder), folder, id});
        indexer.PrepareIndexForSource();
        ctl.SetTree(tree.get());
        ctl.SetSource({id, folder, cat.sourceDir(folder)});
        ctl.SetIndexer(&indexer);
        ctl.Setup();
    }
    // Pumps events until the run ends or 20 s pass; a run still going after that fails the
    // verified check rather than hanging the test.
    void index() {
        ASSERT_TRUE(indexer.StartIndexer());
        QElapsedTimer t;
        t.start();
        while (indexer.Running() && t.elapsed() < 20000)
            pumpingWait(10, {});
        ASSERT_TRUE(indexer.FIndexVerified);
    }
    // Every search uses the single day 29 June 2012 as both ends of the date range and returns
    // SearchBtnClick's answer.
    bool search(const QString& query) {
        SearchController::Request r;
        r.query = query;
        r.from = r.to = QDate(2012, 6, 29);
        return ctl.SearchBtnClick(r);
    }
};

} // namespace

// With no group checked, a "no" refuses the search after one question and opens the group panel; a
// "yes" checks every group and searches.
TEST(SearchController, NoGroupCheckedAsksFirst) {
    PageSetup s;
    s.index();
    applyQuickGroups(s.ctl.SearchTree(), QuickGroups::None);
    s.page.answer = false;
    EXPECT_FALSE(s.search("tessels"));
    ASSERT_EQ(s.page.asked.size(), 1);
    EXPECT_EQ(s.page.asked[0], "You must choose some groups to search.\r\n\r\nDo you wish to search all the files?");
    EXPECT_EQ(s.page.groupPanelOpened, 1);
    s.page.answer = true;
    EXPECT_TRUE(s.search("tessels"));
    EXPECT_EQ(groupButtonCaption(s.ctl.SearchTree()), GroupCaptions::All);
    EXPECT_GT(s.ctl.Matches(), 0);
    // The default "x" is not returned, so the do-not-search value was written, and it is empty
    // because every group is searched.
    EXPECT_EQ(ReadRegString(SearchSettings::Section, SearchSettings::DoNotSearch, "x"), "");
}

TEST(SearchController, SearchWhileIndexingIsRefusedAfter500Ms) {
    PageSetup s;
    ASSERT_TRUE(s.indexer.StartIndexer());
    // The wait does not run the event loop here, so the run's end cannot arrive within it.
    s.page.realWaits = false;
    EXPECT_FALSE(s.search("tessels"));
    // Only the 500 ms wait was asked for; the run was still going when it ended, so the search was
    // refused.
    EXPECT_EQ(s.page.waitedMs, 500);
    EXPECT_EQ(s.page.messages.value(0), "The search is in the process of indexing the Worldwide Tessels.\nA search "
                                        "cannot be initiated until after the indexing process completes.");
    EXPECT_TRUE(s.ctl.Results().empty());
    // The run must end before PageSetup is destroyed, since the indexer and its thread are torn
    // down with it.
    while (s.indexer.Running())
        pumpingWait(10, {});
}

// Eleven searches fill the history past ten, so query1, the oldest, drops out; searching query5
// again moves it to the top, leaving query11 second.
TEST(SearchController, StoresSettingsAndKeepsTenQueries) {
    PageSetup s;
    s.index();
    for (int i = 1; i <= 11; ++i)
        ASSERT_TRUE(s.search(QString("query%1").arg(i)));
    ASSERT_TRUE(s.search("query5")); // moves to the top
    SearchHistory stored = SearchHistory::Load();
    ASSERT_EQ(stored.Entries().size(), 10);
    EXPECT_EQ(stored.First(), "query5");
    EXPECT_FALSE(stored.Entries().contains("query1"));
    EXPECT_EQ(stored.Entries()[1], "query11");
    // The text stored under the user data section matches the one under the search section.
    EXPECT_EQ(ReadRegString(SearchSettings::UserDataSection, SearchSettings::SearchData, ""),
              ReadRegString(SearchSettings::Section, SearchSettings::SearchText, "x"));
    // The request's from date, 29 June 2012, stored as a day count: 41089 days after 30 December
    // 1899, the day the stamp test shows as value zero.
    EXPECT_EQ(ReadRegInteger(SearchSettings::Section, SearchSettings::FromDate, 0), 41089);
    // The default 9 is not returned, so a search type of 0 was written.
    EXPECT_EQ(ReadRegInteger(SearchSettings::Section, SearchSettings::SearchType, 9), 0);
    QStringList stats;
    ReadRegValueNames(SearchSettings::StatsSection, stats);
    EXPECT_FALSE(stats.isEmpty());
}

// Two leaves with the same caption and text both match the quoted phrase; the test finds the
// second one's row and checks the decisions OpenResult makes for it.
TEST(SearchController, TheChosenOfTwoDocumentsWithOneCaptionOpens) {
    PageSetup s;
    s.index();
    TQueltTreeNode* first = vxtest::firstDocument(*s.tree);
    TQueltTreeNode* second = nullptr;
    // Takes the next node after the first document that has a parent and no children.
    for (TDCTreeNode* n = first->GetNext(); n && !second; n = n->GetNext())
        if (n->GetCount() == 0 && n->Parent())
            second = AsQuelt(n);
    ASSERT_TRUE(second);
    // Copying both caption and Action gives the two nodes identical search text, so only the
    // record id tells them apart.
    second->SetText(first->Text());
    second->Action = first->Action;
    ASSERT_TRUE(s.search('"' + first->Text() + '"'));
    ASSERT_GE(s.ctl.Results().size(), 2u);
    int chosen = -1;
    for (size_t i = 0; i < s.ctl.Results().size(); ++i)
        if (s.ctl.Results()[i].recordId == second->Record_ID)
            chosen = int(i);
    ASSERT_GE(chosen, 0);
    OpenResultRequest r;
    r.initiateFind = true;
    // The find text comes back as the caption without the surrounding spaces given here.
    r.firstDoContain = " " + first->Text() + " ";
    OpenResultDecision d = s.ctl.OpenResult(chosen, r);
    EXPECT_EQ(d.node, second);
    EXPECT_EQ(d.action, OpenResultAction::SelectNode);
    EXPECT_TRUE(d.findAfterOpen);
    EXPECT_EQ(d.findText, first->Text());
    // With the node already selected, opening it closes the search page instead of selecting it
    // again.
    r.selected = second;
    EXPECT_EQ(s.ctl.OpenResult(chosen, r).action, OpenResultAction::CloseSearchPage);
    r.newWindow = true;
    // A new window turns the same result into a pop-out.
    EXPECT_EQ(s.ctl.OpenResult(chosen, r).action, OpenResultAction::OpenInPopout);
    EXPECT_TRUE(s.ctl.CopyResultsText().contains(first->Text()));
}

// On the photo source, a result asked for in a new window still only selects its node.
TEST(SearchController, PhotoAndDataSheetResultsOnlySelectTheirNode) {
    PageSetup s(vxtest::kPhotos, "7");
    s.index();
    ASSERT_TRUE(s.search("front"));
    ASSERT_FALSE(s.ctl.Results().empty());
    OpenResultRequest r;
    r.newWindow = true;
    EXPECT_EQ(s.ctl.OpenResult(0, r).action, OpenResultAction::SelectNode);
}

TEST(SearchController, AStepThatThrowsLeavesTheTreeOutOfItsUpdateAndThePageFreeToSearch) {
    PageSetup s;
    s.index();
    bool searchingShown = false;
    // Records the last state reported, which must end as not searching after the throw.
    s.ctl.OnSearchingChanged = [&](bool on) { searchingShown = on; };
    s.page.failInsideUpdateOf = s.tree.get();
    EXPECT_THROW(s.search("tessels"), std::runtime_error);
    EXPECT_FALSE(s.tree->Items().IsUpdating());
    EXPECT_FALSE(s.ctl.Searching());
    EXPECT_FALSE(searchingShown);
    s.page.failInsideUpdateOf = nullptr;
    // With the failure removed, the same controller searches normally, so no state from the failed
    // step remains.
    EXPECT_TRUE(s.search("tessels"));
    EXPECT_GT(s.ctl.Matches(), 0);
}

// A stop asked for during the copy pass leaves the index unverified, so the next page opening
// starts a run; an opening during that run starts none, and neither does one after the run
// verified the index.
TEST(SearchController, AStopInTheCopyPassMakesOpeningThePageStartARun) {
    PageSetup s;
    // Asked on the worker itself, so the request lands inside the copy pass.
    QObject::connect(
        &s.indexer.Thread(), &TIndexerThread::statusChanged, &s.indexer,
        [&](const QString& format, int) {
            if (format == IndexTexts::Verifying)
                s.indexer.Thread().RequestStop();
        },
        Qt::DirectConnection);
    ASSERT_TRUE(s.indexer.StartIndexer());
    while (s.indexer.Running())
        pumpingWait(10, {});
    ASSERT_TRUE(s.indexer.Thread().LastResult().stopped);
    EXPECT_FALSE(s.indexer.FIndexVerified);
    // Without this, the run started by PageOpened would also be stopped at its copy pass.
    QObject::disconnect(&s.indexer.Thread(), &TIndexerThread::statusChanged, &s.indexer, nullptr);
    EXPECT_TRUE(s.ctl.PageOpened());
    EXPECT_FALSE(s.ctl.PageOpened()); // running
    while (s.indexer.Running())
        pumpingWait(10, {});
    EXPECT_TRUE(s.indexer.FIndexVerified);
    EXPECT_FALSE(s.ctl.PageOpened());
}

// A start that finds the index current leaves the texts in the index file; the page opened while
// it ran finds none in the tree, so the search brings them first and then finds the matches.
TEST(SearchController, ASearchAfterARunThatLeftTheTextsInTheIndexBringsThemFirst) {
    PageSetup s;
    s.index();
    // The match count from the first tree, whose texts came straight from the run.
    const int matches = [&] {
        EXPECT_TRUE(s.search("tessels"));
        return s.ctl.Matches();
    }();
    ASSERT_GT(matches, 0);
    // A fresh tree has every Action cleared; the indexer and controller are both moved to it, and
    // the indexer is told it was replaced.
    s.tree = s.cat.loadTree(vxtest::kWorldwide);
    s.indexer.SetTree(s.tree.get());
    s.indexer.TreeReplaced();
    s.ctl.SetTree(s.tree.get());
    // With false, this run ends with textsDeferred set and the index unverified, as checked below,
    // so the fresh tree has no texts yet.
    ASSERT_TRUE(s.indexer.StartIndexer(false));
    EXPECT_FALSE(s.ctl.PageOpened()); // the page opens while it runs
    while (s.indexer.Running())
        pumpingWait(10, {});
    ASSERT_TRUE(s.indexer.Thread().LastResult().textsDeferred);
    EXPECT_FALSE(s.indexer.FIndexVerified);
    // The search starts the run that brings them and waits for it; on a busy machine the wait may
    // end first, and the search is refused as during any run.
    const bool searched = s.search("tessels");
    while (s.indexer.Running())
        pumpingWait(10, {});
    EXPECT_TRUE(s.indexer.FIndexVerified);
    // Either the first search ran, or a second one after the run completes.
    EXPECT_TRUE(searched || s.search("tessels"));
    // The texts brought in later give the same number of matches as the first tree did.
    EXPECT_EQ(s.ctl.Matches(), matches);
}
