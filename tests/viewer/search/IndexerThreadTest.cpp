// The index thread as the main window drives it: start once, queued status, texts applied on the
// main thread, the stop protocol, closing mid-run, a tree replaced under a run, rebuild.
#include "SearchFixture.h"

#include "common/scUtils.h"
#include "update/UpdateEngine.h"
#include "viewer/search/IndexerThread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <functional>

using namespace vx;
using namespace vx::viewer;
using vxtest::SearchCatalogue;

namespace {

struct FakeHost : IndexerHost {
    QStringList hints, status, asked, errors, notices;
    int terminated = 0;
    int pagesClosed = 0;
    bool answer = true;
    void ShowIndexerStatus(const QString& text) override { hints << text; }
    void IndexerThreadTerminated() override { ++terminated; }
    void SetStatusText(const QString& text) override { status << text; }
    bool Confirm(const QString& text) override {
        asked << text;
        return answer;
    }
    void ShowError(const QString& text) override { errors << text; }
    void ShowIndexNotice(const QString& text) override { notices << text; }
    void SetIndexNoticeText(const QString& text) override { notices << text; }
    void CloseDocumentPages() override { ++pagesClosed; }
    // The stop protocol sets the notice's progress first right after it asks the run to stop.
    std::function<void(int position)> onProgress;
    void SetIndexNoticeProgress(int position, int) override {
        if (onProgress)
            onProgress(position);
    }
};

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        pumpingWait(10, done);
    return done();
}

struct IndexerSetup {
    SearchCatalogue cat;
    FakeHost host;
    std::unique_ptr<TQueltTree> tree;
    SearchIndexController ctl{&host};

    explicit IndexerSetup(const QString& folder = vxtest::kWorldwide, const QString& id = "2") {
        tree = cat.loadTree(folder);
        ctl.SetTree(tree.get());
        ctl.SetSource({cat.appData, cat.sourceDir(folder), folder, id});
        ctl.StopStepMs = 50;
        ctl.Thread().Sleep = [](int) {};
        EXPECT_TRUE(ctl.PrepareIndexForSource().isEmpty());
    }
    int texts() const {
        int n = 0;
        for (TDCTreeNode* node = tree->Items().GetFirstNode(); node; node = node->GetNext())
            n += AsQuelt(node)->Action.isEmpty() ? 0 : 1;
        return n;
    }
};

} // namespace

TEST(IndexerThread, RunOnceAppliesTextsOnTheMainThreadAndVerifies) {
    IndexerSetup s;
    ASSERT_TRUE(s.ctl.StartIndexer());
    EXPECT_FALSE(s.ctl.StartIndexer()); // one run at a time
    EXPECT_FALSE(s.ctl.FIndexVerified);
    EXPECT_EQ(s.texts(), 0); // nothing is written into the tree while the worker runs
    ASSERT_TRUE(waitUntil([&] { return !s.ctl.Running(); }));
    EXPECT_TRUE(s.ctl.FIndexVerified);
    EXPECT_EQ(s.texts(), s.cat.packageCount(vxtest::kWorldwide));
    EXPECT_EQ(s.host.terminated, 1);
    ASSERT_FALSE(s.host.hints.isEmpty());
    EXPECT_EQ(s.host.hints.first(), "Loading the Search Index...");
    EXPECT_TRUE(s.host.hints.filter(QRegularExpression("^Updating the Search Index, \\d+% completed$")).size() > 0);
    EXPECT_TRUE(s.host.hints.contains("Saving the Search Index..."));
    EXPECT_TRUE(s.host.notices.contains("Saving Index File, Please Wait..."));
    const QString idx = s.cat.index(vxtest::kWorldwide);
    ASSERT_EQ(SetFileDate(idx, EncodeDateTime(2012, 1, 30, 14, 5, 9)), 0);
    const QString hint = rebuildMenuHint(idx);
    EXPECT_TRUE(hint.startsWith("| The Index was last updated Jan 30th, 2012 at 2:05 ")) << hint.toStdString();
    EXPECT_TRUE(hint.contains(" and the index size is " + FormatFileSize(GetFileSize64(idx)))) << hint.toStdString();
    // The copy pass reports only changed percentages.
    const QStringList verifying = s.host.hints.filter("Verifing");
    EXPECT_EQ(verifying.size(), QSet<QString>(verifying.begin(), verifying.end()).size());
}

TEST(IndexerThread, StopOpensAtMostOneMorePackageAndLeavesALoadableIndex) {
    IndexerSetup s;
    int atRequest = -1;
    int atStop = -1; // the run keeps going while the stop closes the pages, before it asks
    bool stopped = false;
    s.host.onProgress = [&](int) {
        if (atStop < 0)
            atStop = s.ctl.Thread().PackagesOpened();
    };
    QObject::connect(&s.ctl.Thread(), &TIndexerThread::statusChanged, &s.ctl, [&](const QString& format, int) {
        if (atRequest < 0 && format == IndexTexts::Updating) {
            atRequest = s.ctl.Thread().PackagesOpened();
            stopped = s.ctl.StopIndexer();
        }
    });
    ASSERT_TRUE(s.ctl.StartIndexer());
    ASSERT_TRUE(waitUntil([&] { return !s.ctl.Running(); }));
    ASSERT_GE(atRequest, 0);
    EXPECT_TRUE(stopped);
    const IndexRunResult& r = s.ctl.Thread().LastResult();
    // On a fast machine the queued status can arrive after the run opened its last package: then
    // the stop had nothing left to stop. A stop that is ignored still opens more than one more.
    ASSERT_GE(atStop, atRequest);
    if (!r.stopped && r.packagesOpened <= atStop + 1)
        GTEST_SKIP() << "the run ended before its stop request arrived";
    EXPECT_TRUE(r.stopped);
    EXPECT_LE(r.packagesOpened, atStop + 1);
    EXPECT_FALSE(s.ctl.FIndexVerified);
    EXPECT_EQ(s.host.pagesClosed, 1);
    EXPECT_EQ(s.host.notices.first(), "Closing Indexing Service, Please Wait...");
    TQueltTree index;
    EXPECT_TRUE(index.LoadFromFile(s.cat.index(vxtest::kWorldwide)).ok());
    EXPECT_FALSE(indexIsCurrent(s.cat.index(vxtest::kWorldwide), s.cat.manifest(vxtest::kWorldwide)));
}

TEST(IndexerThread, ClosingMidRunJoinsAndLeavesALoadableIndex) {
    IndexerSetup s;
    {
        auto closing = std::make_unique<SearchIndexController>(&s.host);
        closing->SetTree(s.tree.get());
        closing->SetSource(s.ctl.Source());
        closing->StopStepMs = 1; // the stop protocol gives up before the run has ended
        closing->StopSteps = 1;
        bool closed = false;
        QObject::connect(&closing->Thread(), &TIndexerThread::statusChanged, closing.get(),
                         [&](const QString& format, int) {
                             if (!closed && format == IndexTexts::Updating) {
                                 closed = true;
                                 closing->Close();
                                 EXPECT_FALSE(closing->Running());
                             }
                         });
        ASSERT_TRUE(closing->StartIndexer());
        ASSERT_TRUE(waitUntil([&] { return closed; }));
    }
    TQueltTree index;
    EXPECT_TRUE(index.LoadFromFile(s.cat.index(vxtest::kWorldwide)).ok());
}

TEST(IndexerThread, TextsOfARunAreNotAppliedToAReplacedTree) {
    IndexerSetup s;
    ASSERT_TRUE(s.ctl.StartIndexer());
    // The data-source switch loads another tree while the run goes on (it stops the thread
    // first in the program; here the run ends by itself).
    s.ctl.TreeReplaced();
    ASSERT_TRUE(waitUntil([&] { return !s.ctl.Running(); }));
    EXPECT_EQ(s.texts(), 0);
    EXPECT_FALSE(s.ctl.FIndexVerified);
}

TEST(IndexerThread, RebuildWhileRunningWaitsForTheEndThenRebuildsAndStarts) {
    IndexerSetup s;
    ASSERT_TRUE(s.ctl.StartIndexer());
    s.ctl.RebuildSearchIndex1Click();
    ASSERT_EQ(s.host.asked.size(), 1);
    EXPECT_EQ(s.host.asked[0], "The indexing service is in the process of updating the index.\nWould you cancel and "
                               "rebuild the \"Worldwide Tessels\" Search Index?");
    EXPECT_TRUE(s.host.errors.isEmpty());
    EXPECT_TRUE(s.ctl.Running()); // the new run
    ASSERT_TRUE(waitUntil([&] { return !s.ctl.Running(); }));
    EXPECT_TRUE(s.ctl.FIndexVerified);
    EXPECT_EQ(s.ctl.Thread().LastResult().packagesOpened, s.cat.packageCount(vxtest::kWorldwide));

    s.host.answer = false;
    s.ctl.RebuildSearchIndex1Click();
    EXPECT_EQ(s.host.asked.last(), "Rebuild the Search Index for \"Worldwide Tessels\"?");
    EXPECT_FALSE(s.ctl.Running());
    EXPECT_TRUE(s.ctl.CanRebuild(true));
    EXPECT_FALSE(s.ctl.CanRebuild(false));
}

TEST(IndexerThread, LegacyIndexIsRemovedWithTheNotice) {
    IndexerSetup s;
    const QString legacy = *legacySearchIndexPath(s.cat.appData, vxtest::kWorldwide);
    vxtest::Sandbox::current()->writeFile("appdata/Search Indexes/Worldwide Tessels.dat", "old");
    const QString notice = s.ctl.PrepareIndexForSource();
    EXPECT_TRUE(notice.startsWith("The search engine is converting the Worldwide Tessels search index to a new "
                                  "structure.\n\nThis process may take 1 minute or longer"));
    EXPECT_FALSE(QFile::exists(legacy));
    EXPECT_TRUE(s.ctl.PrepareIndexForSource().isEmpty());
}
