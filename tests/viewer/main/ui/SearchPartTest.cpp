// The search part alone, over a real session with a generated catalogue loaded, with a plain page
// container, status and notice panels and recording services: the Search button opening the
// search page and giving the panel back, the index runs it starts and stops, the rebuild that
// cancels a run, and a search refused while the index is built.
#include "PartSession.h"
#include "UserInput.h"

#include "common/RegUtils.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/main/ui/Pages.h"
#include "viewer/pages/PageHost.h"
#include "viewer/search/IndexerThread.h"
#include "viewer/search/SearchController.h"
#include "viewer/search/SearchIndex.h"
#include "viewer/search/ui/SearchDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

using namespace vx;
using namespace vx::viewer;

namespace {

// The container's node page, which the search page covers; no document page.
class NodePageShown : public ShownPages {
public:
    QWidget* page = nullptr;
    QWidget* currentPage() const override { return page; }
    QWidget* nodePage() const override { return page; }
    QWidget* containedNodePage() const override { return page; }
    DocumentPage* documentPage() const override { return nullptr; }
    bool documentPageShown() const override { return false; }
    HtmlView* activeDocumentView() const override { return nullptr; }
};

class SearchPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vxtest::prepareCatalogue(16, 1, appData, data));
        WriteRegBool("App Settings", "Form Transitions", false);
        ViewerEnvironment env;
        env.messages = &boxes;
        env.waiter = [](int, const std::function<bool()>&) {};
        session = vxtest::startedSession(env);
        ASSERT_TRUE(vxtest::loadStartupSource(*session));
        source = session->source().FSourceName;
        indexPath = appData + "Search Indexes/" + source + ".idx";
    }

    void TearDown() override {
        if (part) {
            held = false;
            part->destroySearch();
        }
    }

    // The part with its stubs; the button connected as the window connects it.
    void make(bool updateEnabled = true) {
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        auto* layout = new QHBoxLayout(window.get());
        searchButton = new QToolButton(window.get());
        searchButton->setText(QStringLiteral("Search"));
        searchButton->setCheckable(true);
        layout->addWidget(searchButton, 0, Qt::AlignTop);
        pages = new QStackedWidget(window.get());
        layout->addWidget(pages, 1);
        nodePage = new QWidget(pages);
        pages->addWidget(nodePage);
        status = new QLabel(window.get());
        layout->addWidget(status, 0, Qt::AlignBottom);
        notice = new QFrame(window.get());
        noticeText = new QLabel(notice);
        noticeProgress = new QProgressBar(notice);
        notice->hide();
        MainSearch::Services services;
        services.caption = QStringLiteral("Quelt Varnex");
        services.pages = pages;
        services.status = status;
        services.notice = notice;
        services.noticeText = noticeText;
        services.noticeProgress = noticeProgress;
        services.updateEnabled = [updateEnabled] { return updateEnabled; };
        shownPages.page = nodePage;
        part = std::make_unique<MainSearch>(*session, factory, host, shownPages, std::move(services));
        QObject::connect(part.get(), &MainSearch::pageShowRequested, [this](QWidget* page) {
            // The toolbar's gate as the page shows: closed while the part works.
            toolbar << (session->guards().toolbarClosed == 0);
            shown << page;
            pages->setCurrentWidget(page);
        });
        QObject::connect(part.get(), &MainSearch::pagesCloseRequested, [this] {
            ++pagesClosed;
            noticeWhileClosing = notice->isVisible() ? noticeText->text() : QString();
        });
        QObject::connect(searchButton, &QToolButton::clicked, part.get(), &MainSearch::btnSearchClick);
        QObject::connect(part.get(), &MainSearch::searchPageShownChanged, [this](bool on) { pageShown << on; });
        QObject::connect(part.get(), &MainSearch::rebuildIndexAllowedChanged, [this](bool on) { rebuild << on; });
        pages->setCurrentWidget(nodePage);
        window->show();
        vxtest::settle(10);
    }

    // The index run holds until it is asked to stop (an unreadable index makes it rebuild, and
    // the rebuild sleeps).
    void holdIndexRun() {
        QDir().mkpath(appData + "Search Indexes");
        QFile f(indexPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an index");
        f.close();
        TIndexerThread& thread = part->indexer().Thread();
        thread.Sleep = [this, &thread](int) {
            paused = true;
            while (held && !thread.StopRequested())
                QThread::msleep(1);
        };
        part->startIndexer();
        ASSERT_TRUE(vxtest::until([&] { return paused.load(); }));
        ASSERT_TRUE(part->indexerRunning());
    }

    // A click on the Search button; then whether the toolbar takes clicks again.
    void clickSearch() {
        ASSERT_TRUE(vxtest::userClick(searchButton, searchButton->rect().center()));
        toolbar << (session->guards().toolbarClosed == 0);
    }

    QString appData, data, source, indexPath;
    RecordingMessageBoxes boxes;
    std::unique_ptr<ViewerSession> session;
    PageFactory factory;
    PageHost host;
    NodePageShown shownPages;
    std::unique_ptr<QWidget> window;
    QToolButton* searchButton = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* nodePage = nullptr;
    QLabel* status = nullptr;
    QFrame* notice = nullptr;
    QLabel* noticeText = nullptr;
    QProgressBar* noticeProgress = nullptr;
    std::unique_ptr<MainSearch> part;
    QList<QWidget*> shown;
    QList<bool> toolbar, pageShown, rebuild;
    int pagesClosed = 0;
    QString noticeWhileClosing;
    std::atomic<bool> paused{false};
    std::atomic<bool> held{true};
};

TEST_F(SearchPartTest, SearchButtonOpensThePageAndGivesThePanelBack) {
    make();
    createSearchIndexIfMissing(session->Tree, indexPath, session->source().FSourceDir + "Catalog.man");
    int opened = 0;
    QObject::connect(part.get(), &MainSearch::searchPageOpened, [&opened] { ++opened; });

    clickSearch();
    TSearch* page = part->searchPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(pages->currentWidget(), page);
    EXPECT_EQ(pages->indexOf(page), 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(pageShown.last(), true);
    // The toolbar is held while the page is made and given back after.
    EXPECT_EQ(toolbar, (QList<bool>{false, true}));
    EXPECT_EQ(part->pageBesideSearch(), nodePage);
    EXPECT_TRUE(page->cbSearchString->hasFocus() || page->isAncestorOf(QApplication::focusWidget()));
    vxtest::screenshot(*window, QStringLiteral("search-part-open.png"));

    // The second press shows the page the search covered; the search page is kept.
    toolbar.clear();
    clickSearch();
    EXPECT_EQ(pages->currentWidget(), nodePage);
    EXPECT_EQ(shown.last(), nodePage);
    EXPECT_EQ(pageShown.last(), false);
    EXPECT_EQ(toolbar, (QList<bool>{false, true}));
    EXPECT_EQ(part->searchPage(), page);

    // The third opens the same page again.
    clickSearch();
    EXPECT_EQ(pages->currentWidget(), page);
    EXPECT_EQ(pages->count(), 2);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(pageShown.last(), true);
    EXPECT_EQ(pagesClosed, 0);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A data-source switch drops the search page; the next one is built with its groups into the
// controller's groups tree, which the dropped page must no longer answer for.
TEST_F(SearchPartTest, ANewPageAfterADroppedOneBuildsItsGroups) {
    make();
    createSearchIndexIfMissing(session->Tree, indexPath, session->source().FSourceDir + "Catalog.man");
    clickSearch();
    ASSERT_TRUE(part->searchPage());
    part->dropSearchPage();
    vxtest::settle(50); // the dropped page's deleteLater
    ASSERT_FALSE(part->searchPage());
    clickSearch();
    TSearch* page = part->searchPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(pages->currentWidget(), page);
    EXPECT_FALSE(page->SearchGroupsBtn->text().isEmpty());
}

TEST_F(SearchPartTest, IndexRunOfTheLoadedSource) {
    struct Case {
        const char* name;
        bool updateEnabled;
    };
    for (const Case& c : {Case{"update on", true}, Case{"update off", false}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(indexPath);
        make(c.updateEnabled);
        // The switch asks for the index of a source that has none.
        part->createSearchIndex(source);
        ASSERT_TRUE(QFile::exists(indexPath));
        int runs = 0;
        QObject::connect(&part->indexer(), &SearchIndexController::runEnded, [&runs] { ++runs; });
        part->startIndexer();
        EXPECT_EQ(rebuild, QList<bool>{c.updateEnabled});
        ASSERT_TRUE(vxtest::until([&] { return !part->indexerRunning(); }));
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(notice->isVisible());
        EXPECT_EQ(pagesClosed, 0);
        // Started again with nothing running, it runs again over the tree as it is now.
        part->startIndexer();
        ASSERT_TRUE(vxtest::until([&] { return !part->indexerRunning(); }));
        EXPECT_EQ(runs, 2);
        EXPECT_TRUE(boxes.shown.isEmpty());
        part->destroySearch();
        part.reset();
        rebuild.clear();
    }
}

TEST_F(SearchPartTest, StoppingARunShowsTheClosingNoticeUntilItEnds) {
    make();
    holdIndexRun();
    part->startIndexer(); // a second start while one runs does nothing
    EXPECT_EQ(rebuild.size(), 1);
    part->stopIndexer();
    EXPECT_FALSE(part->indexerRunning());
    // The notice showed while the pages closed for the stop, and is gone now.
    EXPECT_EQ(pagesClosed, 1);
    EXPECT_EQ(noticeWhileClosing, IndexTexts::ClosingNotice);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(noticeProgress->maximum(), part->indexer().StopSteps);
    EXPECT_EQ(noticeProgress->value(), 0);
    EXPECT_NE(status->text(), IndexTexts::ClosingFailed);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(SearchPartTest, RebuildDuringARunAsksAndCancelsItOnlyWhenTold) {
    struct Case {
        const char* name;
        int answer;
    };
    for (const Case& c : {Case{"declined", mbNo}, Case{"confirmed", mbYes}}) {
        SCOPED_TRACE(c.name);
        paused = false;
        held = true;
        boxes.shown.clear();
        boxes.answers = {c.answer};
        make();
        holdIndexRun();
        held = c.answer == mbNo; // a confirmed rebuild's new run goes through
        part->RebuildSearchIndex1Click();
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, rebuildWhileRunningQuestion(source));
        EXPECT_EQ(boxes.shown[0].type, MsgType::Confirmation);
        if (c.answer == mbNo) {
            EXPECT_TRUE(part->indexerRunning());
            EXPECT_FALSE(part->indexer().FIndexVerified);
        } else {
            // The held run was cancelled and a new one builds the rebuilt index.
            ASSERT_TRUE(vxtest::until([&] { return !part->indexerRunning(); }));
            EXPECT_TRUE(part->indexer().FIndexVerified);
            QFile idx(indexPath);
            ASSERT_TRUE(idx.open(QIODevice::ReadOnly));
            EXPECT_NE(idx.readAll(), "not an index");
        }
        held = false;
        part->destroySearch();
        part.reset();
    }
}

TEST_F(SearchPartTest, SearchIsRefusedWhileTheIndexIsBuilt) {
    make();
    holdIndexRun();
    clickSearch();
    TSearch* page = part->searchPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(pages->currentWidget(), page);
    // The page shows the run's status instead of a query summary.
    EXPECT_TRUE(page->SearchHint->text().contains("Search Index")) << page->SearchHint->text().toStdString();
    page->cbSearchString->setEditText(QStringLiteral("tessel"));
    page->cbSearchStringChange();
    // The refusal comes in a box of the page: read and closed as the user would.
    QString refusal;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refusal = box->text();
            box->accept();
        }
    });
    closer.start(20);
    ASSERT_TRUE(vxtest::userClick(page->SearchBtn, page->SearchBtn->rect().center()));
    closer.stop();
    EXPECT_EQ(refusal, searchWhileIndexingMessage(source));
    EXPECT_EQ(part->searchController().Searched(), 0);
    EXPECT_FALSE(session->guards().FSearching);
    EXPECT_TRUE(part->indexerRunning());
}

} // namespace
