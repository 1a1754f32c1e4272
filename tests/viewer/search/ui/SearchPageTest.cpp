// The search page under the offscreen platform: a search with results and hint, the group panel,
// the advanced panel's outside-click rule, the quick dates. Screenshots go to build/screenshots.
#include "SearchFixture.h"
#include "UserInput.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "update/UpdateEngine.h"
#include "viewer/search/IndexerThread.h"
#include "viewer/search/SearchSettings.h"
#include "viewer/search/ui/SearchDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>

using namespace vx;
using namespace vx::viewer;

namespace {

// A search page over the generated worldwide catalogue. The index is built first, and the page is
// shown only once the controller has that indexer.
struct Page {
    vxtest::SearchCatalogue cat;
    std::unique_ptr<TQueltTree> tree;
    SearchIndexController indexer;
    SearchController ctl;
    std::unique_ptr<TSearch> page;

    explicit Page(const QString& sourceId = "2") {
        const QString ww = vxtest::kWorldwide;
        tree = cat.loadTree(ww);
        indexer.SetTree(tree.get());
        // The indexer always works on source "2", while the controller below takes the source
        // under test.
        indexer.SetSource({cat.appData, cat.sourceDir(ww), ww, "2"});
        indexer.PrepareIndexForSource();
        EXPECT_TRUE(indexer.StartIndexer());
        QElapsedTimer t;
        t.start();
        // Waits up to 20 seconds for indexing to end, pumping events. If indexing has not ended by
        // then, the searches later on have an unfinished index.
        while (indexer.Running() && t.elapsed() < 20000)
            pumpingWait(10, {});
        ctl.SetTree(tree.get());
        ctl.SetSource({sourceId, ww, cat.sourceDir(ww)});
        ctl.SetIndexer(&indexer);
        // Setup runs after the tree, source and indexer are set, before the page is built on the
        // controller.
        ctl.Setup();
        page = std::make_unique<TSearch>(&ctl);
        page->resize(900, 620);
        page->SetupFromSettings(QString());
        page->show();
        pumpingWait(50, {});
    }
    // Pumps events before grabbing so that pending layout and painting show in the saved image.
    void shot(const QString& name) {
        QDir().mkpath(VX_SCREENSHOT_DIR);
        pumpingWait(50, {});
        EXPECT_TRUE(page->grab().save(QString(VX_SCREENSHOT_DIR) + "/" + name));
    }
};

} // namespace

TEST(SearchPage, ResultsAndHint) {
    Page p;
    // Typing alone, with no search, updates the hint, the exclusion label and both grids.
    p.page->cbSearchString->setEditText("notebook \"docking station\" -kestrin");
    EXPECT_EQ(p.page->SearchHint->text(),
              "<B><FONT color=\"#800000\">notebook</FONT></B> and <B><FONT color=\"#800000\">docking "
              "station</FONT></B><BR><B><FONT color=\"#800000\">kestrin</FONT></B>");
    EXPECT_TRUE(p.page->sLabel3->isVisibleTo(p.page.get()));
    EXPECT_EQ(p.page->DoContain->item(1, 0)->text(), "docking station");
    EXPECT_EQ(p.page->DoNotContain->item(0, 0)->text(), "kestrin");
    p.page->cbSearchString->setEditText("docking -8110");
    // The search runs synchronously: matches and status text are checked straight after the click.
    p.page->SearchBtnClick();
    EXPECT_GT(p.ctl.Matches(), 0);
    EXPECT_TRUE(p.page->ToolBar->isVisibleTo(p.page.get()));
    EXPECT_EQ(p.page->StatusPanels[0]->text(), QString::number(p.ctl.Matches()) + " matches");
    EXPECT_TRUE(p.page->StatusPanels[2]->text().startsWith("The search took "));
    EXPECT_EQ(p.page->SearchGroupsBtn->text(), "Se&arch All Files For:");
    // The query that ran is put first in the history list.
    EXPECT_EQ(p.page->cbSearchString->itemText(0), "docking -8110");
    p.shot("search-page.png");

    // Editing a grid writes the query back.
    p.page->DoNotContain->item(1, 0)->setText("port replicator");
    // The new cell becomes a quoted exclusion added to the end of the query.
    EXPECT_EQ(p.page->cbSearchString->currentText(), "docking -8110 -\"port replicator\"");
}

namespace {

// The results tool bar of a source: the find-after-opening box and the separator before it show
// only for documents.
void checkFindAfterOpening(const char* id, const char* shot = nullptr) {
    Page p(QString::fromLatin1(id));
    p.page->cbSearchString->setEditText("docking -8110");
    p.page->SearchBtnClick();
    ASSERT_GT(p.ctl.Matches(), 0);
    ASSERT_TRUE(p.page->ToolBar->isVisibleTo(p.page.get()));
    // Only source "2" has documents. The test names tie source "9" to data sheets and source "7"
    // to photos.
    const bool documents = QString::fromLatin1(id) == "2";
    EXPECT_EQ(p.page->InitiateFindCB->isVisibleTo(p.page.get()), documents);
    int separators = 0;
    // Only visible separators are counted, so a hidden one before the find box does not count.
    for (QAction* a : p.page->ToolBar->actions())
        separators += a->isSeparator() && a->isVisible();
    EXPECT_EQ(separators, documents ? 1 : 0);
    if (shot)
        p.shot(QString::fromLatin1(shot));
}

} // namespace

TEST(SearchPage, DataSheetResultsShowNoFindAfterOpening) {
    checkFindAfterOpening("9", "search-page-data-sheets.png");
}

TEST(SearchPage, PhotoResultsShowNoFindAfterOpening) {
    checkFindAfterOpening("7");
}

TEST(SearchPage, DocumentResultsOfferFindAfterOpening) {
    checkFindAfterOpening("2");
}

TEST(SearchPage, GroupPanelAndAdvancedPanel) {
    Page p;
    p.page->SearchGroupsBtnClick();
    EXPECT_TRUE(p.page->SearchGroupsPanel->isVisible());
    p.page->btnSelectNone->click();
    // Selecting no group changes the button label rather than disabling the search.
    EXPECT_EQ(p.page->SearchGroupsBtn->text(), "No Products Files Selected For Se&arching:");
    // The generated catalogue's folders are all active: one family makes a custom selection.
    for (TDCTreeNode* n = p.ctl.SearchTree().Items().GetFirstNode(); n; n = n->GetNextSibling())
        if (n->Text() == "Notebooks" || n->Text() == "Accessories")
            n->SetState(cbChecked);
    EXPECT_EQ(p.page->SearchGroupsBtn->text(), "Se&arch Only Custom Selection Of File Groups For:");
    // Expands the Notebooks family for the screenshot only.
    for (TDCTreeNode* n = p.ctl.SearchTree().Items().GetFirstNode(); n; n = n->GetNextSibling())
        if (n->Text() == "Notebooks")
            n->Expand(false);
    p.shot("search-groups.png");
    // Selects every group again and closes the panel, so the advanced-panel checks start from the
    // default selection.
    p.page->btnSelectAll->click();
    p.page->CloseGroupPanel();

    p.page->AdvSearchPanelBtnClick();
    EXPECT_TRUE(p.page->AdvSearchPanel->isVisible());
    // A press inside the grids or on the search button returns false and leaves the panel open. A
    // press on the results returns true and closes it.
    EXPECT_FALSE(p.page->HandleOutsidePress(p.page->DoContain->viewport()));
    EXPECT_FALSE(p.page->HandleOutsidePress(p.page->SearchBtn));
    EXPECT_TRUE(p.page->AdvSearchPanel->isVisible());
    p.shot("search-advanced.png");
    EXPECT_TRUE(p.page->HandleOutsidePress(p.page->SearchResults->viewport()));
    EXPECT_FALSE(p.page->AdvSearchPanel->isVisible());

    // Clicks through the window: one on the panel's caption stays inside it.
    p.page->AdvSearchPanelBtnClick();
    ASSERT_TRUE(p.page->AdvSearchPanel->isVisible());
    // The first label found in the panel is treated as its caption.
    QLabel* caption = p.page->AdvSearchPanel->findChild<QLabel*>();
    ASSERT_TRUE(caption);
    // userClick sends the click through the window, as a user's click would, rather than calling
    // the handler directly.
    ASSERT_TRUE(vxtest::userClick(caption, QPoint(5, 5)));
    EXPECT_TRUE(p.page->AdvSearchPanel->isVisible());
    ASSERT_TRUE(vxtest::userClick(p.page->SearchResults->viewport(), QPoint(5, 5)));
    EXPECT_FALSE(p.page->AdvSearchPanel->isVisible());
}

TEST(SearchPage, DatesFollowTheirRules) {
    Page p;
    p.page->SearchType->setCurrentWidget(p.page->DateSearchPage);
    // The Today quick setting sets the From date to the current date.
    p.page->QuickSettingsClick(QuickDate::Today, 0);
    EXPECT_EQ(p.page->FromDate->date(), QDate::currentDate());
    // Moving From past To pulls To along with it, and moving To before From pulls From back.
    p.page->FromDate->setDate(QDate::currentDate().addDays(3));
    EXPECT_EQ(p.page->ToDate->date(), QDate::currentDate().addDays(3));
    p.page->ToDate->setDate(QDate(2012, 6, 1));
    EXPECT_EQ(p.page->FromDate->date(), QDate(2012, 6, 1));
    EXPECT_EQ(searchDateFormat(QLocale(QLocale::English, QLocale::UnitedStates)), "MM/dd/yyyy");
    // The German format keeps slashes and only moves the day first.
    EXPECT_EQ(searchDateFormat(QLocale(QLocale::German, QLocale::Germany)), "dd/MM/yyyy");
    // The day of the first document gives the from-equals-to search at least one match.
    const QDate day = toQDate(vxtest::firstDocument(*p.tree)->Last_Modified);
    p.page->FromDate->setDate(day);
    p.page->ToDate->setDate(day);
    p.page->SearchBtnClick();
    EXPECT_GT(p.ctl.Matches(), 0);
    p.shot("search-dates.png");
}

// The settings panel takes its stored width, else the design width (800 on a page wide enough),
// never more than the page has room for, and follows the page both ways.
TEST(SearchPage, SettingsPanelWidthFollowsThePage) {
    Page p;
    struct Case {
        const char* name;
        int stored;
        int pageWidth;
        int expected; // 0: narrower, as the room beside the grip allows
    };
    // -1 means no stored width. On a 900 wide page the default panel is limited to 480, and on a
    // 1300 wide page it gets its design width of 800.
    const Case cases[] = {
        {"no stored width", -1, 900, 480},
        {"no stored width, wide page", -1, 1300, 800},
        {"stored width", 650, 900, 650},
        {"stored width, narrow page", 650, 500, 0},
        {"stored width, page wide again", 650, 900, 650},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the setting and sets the page up again so the new value is read. The
        // cases run in order, so the last one checks recovery after the narrow page.
        WriteRegInteger(SearchSettings::Section, SearchSettings::PanelWidth, c.stored);
        p.page->SetupFromSettings(QString());
        p.page->resize(c.pageWidth, 620);
        pumpingWait(20, {});
        const QWidget* text = p.page->TextSearchPage;
        // When expected is 0, the exact width depends on the room beside the grip, so only
        // "narrower than stored" is checked.
        if (c.expected) {
            EXPECT_EQ(p.page->SizerPanel->width(), c.expected);
        } else {
            EXPECT_LT(p.page->SizerPanel->width(), c.stored);
        }
        // The grip stays on the page, right of the panel.
        EXPECT_LE(p.page->Resizer->geometry().right(), text->width() - 1);
        EXPECT_GT(p.page->Resizer->geometry().left(), p.page->SizerPanel->geometry().right());
    }
    // At the design width the query box and the labels have their room.
    WriteRegInteger(SearchSettings::Section, SearchSettings::PanelWidth, -1);
    p.page->SetupFromSettings(QString());
    p.page->resize(900, 620);
    pumpingWait(20, {});
    // 240 is the smallest width the query box is checked for at the default width on a 900 wide
    // page.
    EXPECT_GE(p.page->cbSearchString->width(), 240);
    for (const QLabel* label : p.page->SizerPanel->findChildren<QLabel*>()) {
        if (label->text().startsWith("Search for documents")) {
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
    }
    // Closing stores the width it showed with.
    p.page->FormClose();
    // The last setup had no stored width on a 900 wide page, so the width shown and stored is 480.
    EXPECT_EQ(ReadRegInteger(SearchSettings::Section, SearchSettings::PanelWidth, 0), 480);
}

TEST(SearchPage, EndsWithTheResultsFocused) {
    Page p;
    p.page->activateWindow();
    p.page->cbSearchString->setEditText("docking");
    p.page->SearchBtnClick();
    ASSERT_GT(p.ctl.Matches(), 0);
    p.page->SearchResults->setFocus();
    pumpingWait(20, {});
    EXPECT_TRUE(p.page->SearchResults->hasFocus());
    // Destroys the page inside the test body while the results list still has focus.
    p.page.reset();
}
