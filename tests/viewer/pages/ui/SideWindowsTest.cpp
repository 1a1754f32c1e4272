// The Favorites window and the help window offscreen: the stored list, equal captions, pop-out
// requests, docking, reordering; the help archive's contents, topics, links, find and damage.
#include "PagesFixture.h"

#include "catalog/ui/HtmlPDFView.h"
#include "common/RegUtils.h"
#include "viewer/pages/ui/TFavorites.h"
#include "viewer/pages/ui/THelpForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

using namespace vx;
using namespace vx::viewer;

namespace {

// The catalogue has two children with the same caption, ids "a" and "b", plus "c", so favourites
// have to be told apart by id rather than by caption.
struct SideHost : vxtest::RecordingHost {
    TQueltTree catalogue;
    QStringList popouts;
    QStringList opened;
    SideHost() {
        TQueltTreeNode* home = catalogue.AddChild(nullptr, "Home");
        home->Record_ID = "h";
        TQueltTreeNode* folder = catalogue.AddChild(home, "Notebooks");
        folder->Record_ID = "f";
        // Every child gets version 4 and the same last-modified date, which the status panels
        // show.
        for (auto [caption, id] : {std::pair{"Kestrin 14", "a"}, {"Kestrin 14", "b"}, {"Dock", "c"}}) {
            TQueltTreeNode* n = catalogue.AddChild(folder, QString::fromUtf8(caption));
            n->Record_ID = QString::fromUtf8(id);
            n->Version = 4;
            n->Last_Modified = EncodeDate(2026, 11, 2);
        }
    }
    TQueltTree* tree() override { return &catalogue; }
    QString currentSourceId() override { return "3"; }
    void openInPopout(const QString&, const QString& id) override { popouts << id; }
    // Besides recording the index, the node is selected in the catalogue, so later reads of
    // GetSelected see the page's choice.
    void selectNodeFromPage(int index) override {
        selected << index;
        catalogue.SetSelected(catalogue.GetItem(index));
    }
    TQueltTreeNode* byId(const QString& id) {
        // A linear search by Record_ID that returns nullptr when no node carries the id.
        for (int i = 0; i < catalogue.GetCount(); ++i)
            if (catalogue.GetItem(i)->Record_ID == id)
                return catalogue.GetItem(i);
        return nullptr;
    }
};

// "US" is the value name the favourites list is stored under, and (300, 120) is the default
// top-left corner of a new window.
FavoritesHost favoritesHost() {
    FavoritesHost h;
    h.sourceName = [] { return QStringLiteral("US"); };
    h.defaultTopLeft = [] { return QPoint(300, 120); };
    return h;
}

} // namespace

TEST(SideWindowsTest, FavoritesListByIdsWithPopoutAndReorder) {
    SideHost host;
    QMainWindow main;
    main.resize(1000, 700);
    main.setCentralWidget(new QWidget(&main));
    main.show();
    // The stored list is a run of comma-terminated ids; "gone-7" matches no node.
    WriteRegString(kFavoritesSection, "US", "b,gone-7,");
    // QPointer turns null if the window is deleted, so later uses can tell.
    QPointer<TFavorites> fav = new TFavorites(&host, favoritesHost(), &main);
    fav->FormCreate();
    fav->show();
    ASSERT_EQ(fav->FavoritesListBox->count(), 2);
    EXPECT_EQ(fav->FavoritesListBox->item(0)->text(), "Kestrin 14");
    // An id with no node behind it is listed as the raw id.
    EXPECT_EQ(fav->FavoritesListBox->item(1)->text(), "gone-7");
    // The status panels show the selected entry's id, version and last-modified date.
    EXPECT_EQ(fav->StatusPanels[0]->text(), "b");
    EXPECT_EQ(fav->StatusPanels[1]->text(), "4");
    EXPECT_EQ(fav->StatusPanels[2]->text(), "November 2nd, 2026");
    EXPECT_EQ(fav->panelHint(0), "| Varnex's ID Number for \"Kestrin 14\"");

    // The other "Kestrin 14" is a favourite of its own; the raw id is stored again.
    host.catalogue.SetSelected(host.byId("a"));
    // Appends the selected node's id, with its trailing comma.
    fav->AddClick();
    EXPECT_EQ(ReadRegString(kFavoritesSection, "US", ""), "b,gone-7,a,");
    // Opening the first line selects "b", not the first node of that caption.
    fav->OpenEntry(0);
    EXPECT_EQ(host.catalogue.GetSelected(), host.byId("b"));
    EXPECT_TRUE(host.popouts.isEmpty());
    // The shown document opens in a pop-out.
    fav->OpenEntry(0);
    EXPECT_EQ(host.popouts, QStringList{"b"});

    // Moving entry 2 to the top turns "b,gone-7,a," into "a,b,gone-7," and selects row 0.
    fav->MoveEntry(2, 0);
    EXPECT_EQ(ReadRegString(kFavoritesSection, "US", ""), "a,b,gone-7,");
    EXPECT_EQ(fav->FavoritesListBox->currentRow(), 0);
    fav->FavoritesListBox->setCurrentRow(2);
    // Removing row 2 drops "gone-7", and the selection moves to row 1, now the last row.
    fav->RemoveClick();
    EXPECT_EQ(ReadRegString(kFavoritesSection, "US", ""), "a,b,");
    EXPECT_EQ(fav->FavoritesListBox->currentRow(), 1);
    fav->close();
    // Lets the events queued by the close run before main goes away.
    QApplication::processEvents();
}

TEST(SideWindowsTest, FavoritesClosedDockedKeepsFloatingBoundsAndReopensDocked) {
    SideHost host;
    QMainWindow main;
    main.resize(1000, 700);
    main.setCentralWidget(new QWidget(&main));
    main.show();
    // Defaults: 425 x 175 under the Find Text button.
    QPointer<TFavorites> fav = new TFavorites(&host, favoritesHost(), &main);
    fav->FormCreate();
    fav->show();
    vxtest::waitMs(50);
    // With no stored settings the window opens floating.
    EXPECT_TRUE(fav->isFloating());
    EXPECT_EQ(fav->geometry().size(), QSize(425, 175));
    EXPECT_EQ(fav->geometry().topLeft(), QPoint(300, 120));
    // This floating geometry is what must survive the docking and closing below.
    fav->setGeometry(QRect(120, 140, 500, 260));
    vxtest::waitMs(20);
    fav->setFloating(false); // docked along the right side
    vxtest::waitMs(50);
    EXPECT_FALSE(fav->DocumentStatusbar->isVisible());
    // Docked on the right, the window is about a fifth as wide as the main window, within 30
    // pixels.
    EXPECT_NEAR(fav->width(), main.width() / 5, 30);
    fav->close();
    vxtest::waitMs(20);
    EXPECT_TRUE(ReadRegBool(kFavoritesSection, "Docked", false));
    // Width 500 and left 120 are the floating values, not the docked width.
    EXPECT_EQ(ReadRegInteger(kFavoritesSection, "Width", 0), 500);
    EXPECT_EQ(ReadRegInteger(kFavoritesSection, "Left", 0), 120);

    // A new window reads the stored settings: it opens docked and keeps the old floating bounds
    // for undocking.
    fav = new TFavorites(&host, favoritesHost(), &main);
    fav->FormCreate();
    fav->show();
    vxtest::waitMs(50);
    EXPECT_FALSE(fav->isFloating());
    EXPECT_EQ(fav->floatingBounds(), QRect(120, 140, 500, 260));
    vxtest::screenshot(&main, "favorites-docked.png");
    fav->close();
}

namespace {

const QByteArray kDash("\x97");

QByteArray helpHtml() {
    QByteArray body;
    // Four headings give three top-level sections: the title that starts with the extra byte
    // becomes the only child of "Search", as the contents test expects.
    const char* titles[] = {"Getting Started", "Search", "\x97Search - Text", "Favorites"};
    for (const char* t : titles) {
        body += "<TSNav Heading=\"" + QByteArray(t) + "\"></TSNav>\r\n<p>" + QByteArray(t) + "</p>\r\n";
        // Forty filler lines per section push each heading well down the page, so moving to a
        // section changes the scroll position.
        for (int i = 0; i < 40; ++i)
            body += "<p>Line " + QByteArray::number(i) + " of the section.</p>\r\n";
        // Only "Search" gets a program link, an in-help bookmark link, an image and the text the
        // find test looks for.
        if (QByteArray(t) == "Search")
            body += "<p>Unique needle here. <a href=\"Setup.exe /s\">run</a> <a href=\"#KVBookmark_1\">jump</a> "
                    "<img src=\"shot.jpg\"></p>";
    }
    // The stylesheet names Futura fonts, which Force Arial has to remove.
    return "<html><head><style>p { font-family: Futura Md BT, Futura Md, Arial }</style></head><body>\r\n" + body +
           "</body></html>";
}

QByteArray picture() {
    // A 120 x 60 filled JPEG for the help archive's image member.
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 200));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return buf.data();
}

struct HelpFixture {
    SideHost host;
    QString data, hf;
    QList<QUrl> opened;
    HelpFixture() {
        data = vxtest::Sandbox::current()->path("data/");
        hf = vxtest::Sandbox::current()->path("hf/");
        QDir().mkpath(data);
        EXPECT_TRUE(writeZipFile(data + kHelpArchiveName,
                                 {{"Help.HTML", helpHtml(), false}, {"shot.jpg", picture(), true}}, "7.40.2.5"));
    }
    HelpHost helpHost(bool network = false) {
        HelpHost h;
        h.dataSourcesDir = data;
        h.headerFooterDir = hf;
        // Header and footer come from an in-memory zip: the header uses Futura and a [version]
        // placeholder, and the footer a [date] placeholder.
        h.headerFooterZip = writeZipData({{kHelpHeaderName, "<p style=\"font-family: Futura Lt BT, Futura Lt, "
                                                            "Arial\">Help [version]</p>"},
                                          {kHelpFooterName, "<p>[date]</p>"},
                                          {kHelpLogoName, "GIF89a"}},
                                         {});
        // network says whether the data folder counts as a network folder, which decides whether
        // damaged help is deleted.
        h.networkFolder = network;
        // Records each URL and reports success without opening anything.
        h.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        return h;
    }
};

} // namespace

TEST(SideWindowsTest, HelpContentsTopicsAndNavigation) {
    HelpFixture f;
    THelpForm form(&f.host, f.helpHost());
    form.FormCreate();
    // FormCreate has written the header into the header-and-footer folder.
    EXPECT_TRUE(QFile::exists(f.hf + kHelpHeaderName));
    form.show();
    // A topic asked before the load is chosen once the contents exist.
    form.ShowHelpTopic("search - text");
    ASSERT_TRUE(form.LoadHelpFile());
    EXPECT_EQ(form.helpVersion(), "7.40.2.5");
    EXPECT_EQ(ReadRegString("App Settings", "Help Version", ""), "7.40.2.5");
    EXPECT_EQ(form.StatusLabel->text(), "Quelt Varnex Help - Version 7.40.2.5");
    ASSERT_EQ(form.Sections->topLevelItemCount(), 3);
    QTreeWidgetItem* search = form.Sections->topLevelItem(1);
    ASSERT_EQ(search->childCount(), 1);
    EXPECT_EQ(search->child(0)->text(0), "Search - Text");
    // The topic was matched regardless of case and selected once the contents had loaded.
    EXPECT_EQ(form.Sections->currentItem(), search->child(0));
    EXPECT_TRUE(form.DocumentTitle->isEnabled());
    const QString shown = form.Viewer->browser()->toPlainText();
    EXPECT_TRUE(shown.contains("Search - Text")) << qPrintable(shown.left(300));
    EXPECT_FALSE(shown.contains(QChar(0x2014)));

    // A top-level pick only stops the timer; a sub-section waits 50 ms (mouse) or 500 ms (keys).
    form.SectionsChange(search, true);
    EXPECT_FALSE(form.Change.isActive());
    form.SectionsChange(search->child(0), true);
    EXPECT_EQ(form.Change.interval(), 50);
    form.SectionsChange(search->child(0), false);
    EXPECT_EQ(form.Change.interval(), 500);
    // Scrolls to the top, then runs the timer handler directly; it scrolls to the selected
    // sub-section, so the position ends up above 0.
    form.Viewer->setVerticalPosition(0);
    vxtest::waitMs(50);
    form.ChangeTimer();
    vxtest::waitMs(50);
    EXPECT_GT(form.Viewer->verticalPosition(), 0);

    // Clicking the title shows the contents tree.
    form.DocumentTitleClick();
    vxtest::waitMs(50);
    EXPECT_TRUE(form.Sections->isVisible());
    vxtest::screenshot(&form, "help-contents.png");
}

TEST(SideWindowsTest, HelpLinksFindAndForceArial) {
    HelpFixture f;
    // Force Arial is set before the form is built, so the header written by FormCreate already
    // lacks Futura.
    WriteRegBool("App Settings", "Force Arial", true);
    THelpForm form(&f.host, f.helpHost());
    form.FormCreate();
    EXPECT_FALSE(vxtest::readFile(f.hf + kHelpHeaderName).contains("Futura"));
    form.resize(900, 600);
    form.show();
    ASSERT_TRUE(form.LoadHelpFile());
    // The loaded document has its Futura names removed as well.
    EXPECT_FALSE(form.Viewer->documentSource().contains("Futura"));

    // Programs never run; "#" scrolls within the help.
    EXPECT_TRUE(form.LinkClick("Setup.exe /s"));
    // Both program links count as handled, but neither reaches openUrl.
    EXPECT_TRUE(form.LinkClick("C:\\Windows\\MPlayer.exe"));
    EXPECT_TRUE(f.opened.isEmpty());
    form.Viewer->setVerticalPosition(0);
    // Entry 2 of the contents is the sub-section; its bookmark number builds a link whose file
    // part is ignored and which scrolls within the help.
    const int bookmark = form.contents()[2].bookmark;
    form.LinkClick("other.html#KVBookmark_" + QString::number(bookmark));
    vxtest::waitMs(20);
    EXPECT_GT(form.Viewer->verticalPosition(), 0);
    form.LinkClick("https://example.com/help");
    // Only the web link is handed to openUrl.
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl("https://example.com/help")});

    // A second find of a text that occurs once asks to search again from the beginning.
    form.FindBtnClick();
    form.FindText->setEditText("unique needle");
    // The first search finds the single occurrence, and the button becomes Find Next.
    form.btnFindNextClick();
    EXPECT_EQ(form.btnFindNext->text(), "Find Next");
    // The next message box answer is queued as Cancel before the second search asks its question.
    f.host.boxes.answers = {mbCancel};
    form.btnFindNextClick();
    ASSERT_EQ(f.host.boxes.shown.size(), 1);
    EXPECT_EQ(f.host.boxes.shown[0].text,
              "\"unique needle\" was not found again.\r\n\r\nSearch from the beginning of the document?");
    QStringList finds;
    // Searches are recorded under "Stats\Help Finds"; one search text gives one value name.
    ReadRegValueNames("Stats\\Help Finds", finds);
    EXPECT_EQ(finds.size(), 1);
}

TEST(SideWindowsTest, DamagedHelpIsDeletedOnlyFromALocalFolder) {
    // The same damaged archive is tried from a local folder and from a network folder.
    for (const bool network : {false, true}) {
        HelpFixture f;
        QFile::remove(f.data + kHelpArchiveName);
        QByteArray bytes = writeZipData({{"Help.HTML", QByteArray(4000, 'x'), true}}, "7.40");
        bytes[bytes.indexOf("xxxx") + 10] = 'y'; // the CRC no longer fits
        QFile file(f.data + kHelpArchiveName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        THelpForm form(&f.host, f.helpHost(network));
        form.show();
        // Loading fails, and the corrupt-help message is shown exactly once.
        EXPECT_FALSE(form.LoadHelpFile());
        ASSERT_EQ(f.host.boxes.shown.size(), 1);
        EXPECT_EQ(f.host.boxes.shown[0].text, kHelpCorrupt);
        // The file is removed only in the local case, so it still exists exactly when network is
        // true.
        EXPECT_EQ(QFile::exists(f.data + kHelpArchiveName), network) << network;
        // After the failure the form is not shown.
        EXPECT_FALSE(form.isVisible());
    }
}
