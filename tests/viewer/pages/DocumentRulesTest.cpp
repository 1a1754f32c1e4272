// The document page's rules without windows: links, pictures, sections, the print rule, selections,
// part numbers, copied addresses and the package's own PDF.
#include "viewer/pages/DocumentRules.h"
#include "Sandbox.h"
#include "catalog/KVSections.h"
#include "platform/ZipArchive.h"
#include "viewer/pages/DocumentLinks.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

using namespace vx;
using namespace vx::viewer;

namespace {

// Tests the document page's rules as free functions with no window. ClassifyDocumentLink turns a
// LinkContext into one LinkAction per click. FitPictureToDocument and WantedPictureWidth size a
// picture from the width written near its name. The section helpers build the jump list and size
// its panel, and the command helpers cover printing, selections, part numbers, web addresses and
// the package's embedded PDF. Each row of this struct is one link case: the link, the Ctrl and Alt
// keys, the current source id, and the expected kind, target and message. An empty message is not
// checked.
struct LinkCase {
    const char* name;
    const char* link;
    bool ctrl, alt;
    const char* currentSource;
    LinkActionKind kind;
    const char* target; // file name, anchor, address, or source:item
    const char* message;
};

} // namespace

// All rows share one source folder and one set of checked sources, so rows differ only in link,
// keys and current source. The PDF is written as "Manual.PDF" while the rows link "Manual.pdf",
// and the OpenFile target is expected to carry the upper-case name.
TEST(DocumentLinks, OneActionPerClick) {
    auto* sb = vxtest::Sandbox::current();
    const QString folder = sb->root() + "/data/WW";
    sb->writeFile("data/WW/Manual.PDF", "%PDF-1.4");
    const LinkCase cases[] = {
        {"catalogue link, entry 1 checked", "../page_div.html", false, false, "2", LinkActionKind::GoToItem, "2:page",
         ""},
        {"web catalogue link", "http://host/x/Page_Div.html", false, false, "3", LinkActionKind::GoToItem, "2:page",
         ""},
        {"cross link to a folder", "../7_div/7_div.html", false, false, "2", LinkActionKind::GoToItem, "2:7", ""},
        {"piece before names the source", "../north_america/item_ca.html", false, false, "2", LinkActionKind::GoToItem,
         "3:item_ca", ""},
        {"with Ctrl a pop-out", "../page_div.html", true, false, "2", LinkActionKind::OpenPopout, "2:page", ""},
        {"Ctrl in the photo source", "../page_div.html", true, false, "7", LinkActionKind::Refuse, "",
         "Only Tessels can be viewed in a popout window."},
        {"with Alt the browser", "http://host/x/page_div.html", false, true, "2", LinkActionKind::OpenWeb,
         "http://host/x/page_div.html", ""},
        {"with Alt a local link opens nothing", "../page_div.html", false, true, "2", LinkActionKind::None, "", ""},
        {"unchecked source falls through", "../page_ca.html", false, false, "2", LinkActionKind::None, "", ""},
        {"unchecked source, web link to the browser", "https://host/page_ca.html", false, false, "2",
         LinkActionKind::OpenWeb, "https://host/page_ca.html", ""},
        {"no source selected", "../page_div.html", false, false, "", LinkActionKind::None, "", ""},
        {"anchor scrolls", "#specs", false, false, "2", LinkActionKind::Anchor, "specs", ""},
        {"anchor after trailing blanks", "other.html#specs%20%20", false, false, "2", LinkActionKind::Anchor, "specs",
         ""},
        {"local pdf opens", "Manual.pdf", false, false, "2", LinkActionKind::OpenFile, "Manual.PDF",
         "An error occurred when trying to open the link in Adobe Acrobat!"},
        {"local pdf with file:", "file:///Manual.pdf", false, false, "2", LinkActionKind::OpenFile, "Manual.PDF", ""},
        {"pdf outside the folder", "../x.pdf", false, false, "2", LinkActionKind::None, "", ""},
        {"pdf in a sub-folder", "docs/x.pdf", false, false, "2", LinkActionKind::None, "", ""},
        {"program link refused", "setup.exe /s", false, false, "2", LinkActionKind::Refuse, "",
         "This link would start a program. The Quelt Varnex does not run programs from documents."},
        {"media opens with the default application", "tune.mid", false, false, "2", LinkActionKind::OpenFile,
         "tune.mid", ""},
        {"javascript", "javascript:alert(1)", false, false, "2", LinkActionKind::None, "", ""},
        {"other schemes", "ftp://host/x", false, false, "2", LinkActionKind::None, "", ""},
        {"mailto", "mailto:sales@example.com", false, false, "2", LinkActionKind::OpenWeb, "mailto:sales@example.com",
         ""},
        {"embedded pdf", "EmbeddedPDF", false, false, "2", LinkActionKind::EmbeddedPdf, "", ""},
        {"empty", "  ", false, false, "2", LinkActionKind::None, "", ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinkContext ctx;
        ctx.link = QString::fromUtf8(c.link);
        ctx.ctrl = c.ctrl;
        ctx.alt = c.alt;
        ctx.sourceFolder = folder;
        ctx.currentSourceId = QString::fromUtf8(c.currentSource);
        ctx.documentSelected = true;
        // Only the first two entries are checked. A catalogue link whose source is unchecked falls
        // through to None, or to OpenWeb when it is a web address, as the two "unchecked source"
        // rows expect.
        ctx.sourceChecked = {true, true, false, false};
        const LinkAction a = ClassifyDocumentLink(ctx);
        EXPECT_EQ(int(a.kind), int(c.kind));
        const QString target = QString::fromUtf8(c.target);
        // The target column is read by kind: "source:item" for GoToItem and OpenPopout, a name
        // joined to the source folder for OpenFile (for example "Manual.PDF" becomes folder +
        // "/Manual.PDF"), and the raw target otherwise. An empty column skips the check for the
        // other kinds.
        if (a.kind == LinkActionKind::GoToItem || a.kind == LinkActionKind::OpenPopout) {
            EXPECT_EQ(a.sourceId + ":" + a.itemId, target);
        } else if (a.kind == LinkActionKind::OpenFile) {
            EXPECT_EQ(a.target, folder + "/" + target);
        } else if (!target.isEmpty()) {
            EXPECT_EQ(a.target, target);
        }
        // Rows with an empty message assert nothing about the message, so an action may carry one
        // that the row does not list.
        if (*c.message) {
            EXPECT_EQ(a.message, QString::fromUtf8(c.message));
        }
    }
}

// The same link and source give None while a folder is selected, and GoToItem once a document is
// selected.
TEST(DocumentLinks, CatalogueLinksNeedADocumentSelected) {
    LinkContext ctx;
    ctx.link = "../page_div.html";
    ctx.currentSourceId = "2";
    ctx.sourceChecked = {true, false, false, false};
    ctx.documentSelected = false; // a folder is selected: the link goes on to step 3
    EXPECT_EQ(int(ClassifyDocumentLink(ctx).kind), int(LinkActionKind::None));
    ctx.documentSelected = true;
    EXPECT_EQ(int(ClassifyDocumentLink(ctx).kind), int(LinkActionKind::GoToItem));
}

namespace {
// Builds a solid image 90 pixels tall at the given width, encoded in the named format, so that a
// test can decode the fitted result and measure its width.
QByteArray picture(int width, const char* format) {
    QImage image(width, 90, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return out;
}
int widthOf(const QByteArray& data) {
    return QImage::fromData(data).width();
}
} // namespace

// The originals are 900 wide. A width attribute of 710 resamples them to 710, while 1000 returns
// the JPG bytes unchanged.
TEST(DocumentPictures, WidthRuleAndResample) {
    const QByteArray jpg = picture(900, "JPG");
    const QByteArray png = picture(900, "PNG");
    EXPECT_EQ(widthOf(FitPictureToDocument(jpg, "pics/a.jpg", "<p><img src=\"pics/a.jpg\" width=\"710\">")), 710);
    EXPECT_EQ(widthOf(FitPictureToDocument(png, "b.png", "<img src=b.png WIDTH=710 height=3>")), 710);
    EXPECT_EQ(FitPictureToDocument(jpg, "a.jpg", "<img src=\"a.jpg\" width=\"1000\">"), jpg);
    // No width near the name: 100.
    EXPECT_EQ(widthOf(FitPictureToDocument(png, "b.png", "<img src=\"b.png\">")), 100);
    // Other formats keep their data; data that does not decode too.
    EXPECT_EQ(FitPictureToDocument(png, "b.bmp", "<img src=\"b.bmp\" width=10>"), png);
    // Bytes that do not decode as an image come back unchanged rather than empty.
    EXPECT_EQ(FitPictureToDocument("junk", "c.png", "<img src=\"c.png\" width=10>"), QByteArray("junk"));

    EXPECT_EQ(WantedPictureWidth("<img src=\"a.jpg\" width=\"710\">", "a.jpg"), 710);
    // When the name is not found, the width in the text is still used: 64 here.
    EXPECT_EQ(WantedPictureWidth("<img width=\"64\"><img src=\"a.jpg\">", "missing.jpg"), 64);
    // An empty width attribute, or one more than 300 blanks past the name, falls back to 100.
    EXPECT_EQ(WantedPictureWidth("<img src=\"a.jpg\" width=\"\">", "a.jpg"), 100);
    EXPECT_EQ(WantedPictureWidth("<img src=\"a.jpg\"" + QString(300, ' ') + "width=5>", "a.jpg"), 100);
    // A share of the page is no pixel width: the picture stays as it is.
    EXPECT_EQ(WantedPictureWidth("<img src=\"a.jpg\" width=\"100%\">", "a.jpg"), 0);
    // A percentage width, quoted or not, gives 0, and a wanted width of 0 leaves the data as it
    // is.
    EXPECT_EQ(WantedPictureWidth("<img src=a.jpg width=50% height=9>", "a.jpg"), 0);
    EXPECT_EQ(FitPictureToDocument(jpg, "a.jpg", "<img src=\"a.jpg\" width=\"100%\">"), jpg);
}

// Only titled top-level sections are listed: 2 of the 4 added. A bookmark number is read from the
// anchor's suffix, and the non-numeric "KVBookmark_x" gives 1000000.
TEST(DocumentSections, EntriesAndPanel) {
    TKVInfo info;
    info.Root()->AddChild("Intro")->Anchor = "KVBookmark_1000001";
    info.Root()->AddChild("")->Anchor = "KVBookmark_1000002"; // no title: not listed
    TKVSection* specs = info.Root()->AddChild("Specs");
    specs->Anchor = "KVBookmark_x";
    specs->AddChild("Detail")->Anchor = "KVBookmark_1000004"; // not top level
    const auto entries = BuildSectionEntries(info);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title, "Intro");
    EXPECT_EQ(entries[0].anchorNumber, 1000001);
    EXPECT_EQ(entries[1].anchorNumber, 1000000);
    EXPECT_TRUE(SectionListOffered(2));
    EXPECT_FALSE(SectionListOffered(1));
    EXPECT_EQ(SectionJumpAnchor(1000001), "KVBookmark_1000001");
    EXPECT_EQ(SectionJumpAnchor(0), "");
    EXPECT_EQ(SectionJumpDelay(false), 50);
    EXPECT_EQ(SectionJumpDelay(true), 500);

    // Narrower than the title button: widest + 25; otherwise the button's width.
    EXPECT_EQ(SectionPanelSize(100, 300, 200, 500, 17), QSize(125, 220));
    // The height is the list height plus 20 (200 gives 220). A widest entry of 400 against a 300
    // button still gives the button's 300.
    EXPECT_EQ(SectionPanelSize(400, 300, 200, 500, 17), QSize(300, 220));
    // Too tall for the form: cut to fit, widened by the scroll bar.
    EXPECT_EQ(SectionPanelSize(100, 300, 900, 500, 17), QSize(142, 480));
}

// Printing is allowed for source "2" with an ordinary title. It is refused for source "9", for a
// title containing "data sheet", and whenever the third argument is true.
TEST(DocumentCommands, PrintRuleSelectionAndPartNumbers) {
    EXPECT_TRUE(PrintAllowed("2", "Needle 5000", false));
    EXPECT_FALSE(PrintAllowed("9", "Needle 5000", false));
    EXPECT_FALSE(PrintAllowed("2", "Needle data sheet", false));
    EXPECT_FALSE(PrintAllowed("2", "Home", true));

    // Leading and trailing blanks, tabs and line breaks are trimmed. The result is cut to 150
    // characters, and lone carriage returns are dropped ("\r\rab" gives "ab").
    EXPECT_EQ(CleanSelection("  \t\t\r\n\r\nNeedle 5000  \r\n  \r\n"), "Needle 5000");
    EXPECT_EQ(CleanSelection("\r\n \tNeedle"), " \tNeedle"); // blanks and tabs go before the line breaks
    EXPECT_EQ(CleanSelection(QString(200, 'a')).size(), 150);
    EXPECT_EQ(CleanSelection("\r\rab"), "ab");

    struct {
        const char* selection;
        const char* withDash;
        const char* lookup;
    } parts[] = {
        {"PQ 2100-XXX", "PQ2100", "PQ2100-"}, {"PQ2100-xx1", "PQ2100", "PQ2100-"}, {"PQ21A#ABA", "PQ21", "PQ21"},
        {"PQ2100", "PQ2100", "PQ2100"},       {"ABXX-xxx", "ABXX", "ABXX-"},
    };
    // With true, the part number stops before the dash and drops blanks ("PQ 2100-XXX" gives
    // "PQ2100"). With false, the dash is kept when there is one. "PQ21A#ABA" gives "PQ21" either
    // way.
    for (const auto& p : parts) {
        SCOPED_TRACE(p.selection);
        EXPECT_EQ(PriceLookupPartNumber(QString::fromUtf8(p.selection), true), QString::fromUtf8(p.withDash));
        EXPECT_EQ(PriceLookupPartNumber(QString::fromUtf8(p.selection), false), QString::fromUtf8(p.lookup));
    }
    // A part number is offered an internet price when it starts a grid entry, ignoring case
    // ("pq210"). It needs at least 5 characters, and "QQ2100" matches no entry.
    const QStringList grid{"PQ2100-001", "ZZ9"};
    EXPECT_TRUE(OffersInternetPrice("PQ2100", grid));
    EXPECT_TRUE(OffersInternetPrice("pq210", grid));
    EXPECT_FALSE(OffersInternetPrice("PQ21", grid)); // shorter than 5
    EXPECT_FALSE(OffersInternetPrice("QQ2100", grid));
}

// The documents base drops the last folder of the catalogue base. The address appends the stem as
// a folder, then the stem with an upper-case HTML, PDF or JPG extension. With the last argument
// true, the whole address, host included, is lower-cased.
TEST(DocumentCommands, CopiedAddresses) {
    const QString base = DocumentsBaseFromCatalogBase("http://Host/products/tessels/tavro_catalogs/");
    EXPECT_EQ(base, "http://Host/products/tessels/");
    EXPECT_EQ(DocumentWebAddress(base, "Needle_Div.KV", WebAddressKind::Html, false),
              "http://Host/products/tessels/Needle_Div/Needle_Div.HTML");
    EXPECT_EQ(DocumentWebAddress(base, "Needle_Div.KV", WebAddressKind::Pdf, false),
              "http://Host/products/tessels/Needle_Div/Needle_Div.PDF");
    // The main status bar's menu copies the same address lower-cased.
    EXPECT_EQ(DocumentWebAddress(base, "Needle_Div.KV", WebAddressKind::Html, true),
              "http://host/products/tessels/needle_div/needle_div.html");
    EXPECT_EQ(DocumentWebAddress(base, "P1.KV", WebAddressKind::Photo, true), "http://host/products/tessels/p1/p1.jpg");
}

// Only the member named after the item's stem is written ("P1.KV" gives "P1.pdf"). The folder
// listing shows that the other members were not extracted and that nothing was written above the
// work folder.
TEST(DocumentCommands, EmbeddedPdfExtractsOnlyTheWantedMember) {
    auto* sb = vxtest::Sandbox::current();
    const QString work = sb->path("work");
    QDir().mkpath(work);
    const QByteArray zip = writeZipData({{"../evil.pdf", "evil"}, {"P1.pdf", "%PDF-P1"}, {"P2.pdf", "%PDF-P2"}}, "");
    ZipReader reader;
    ASSERT_TRUE(reader.openData(zip));
    const auto path = ExtractEmbeddedPdf(reader, "P1.KV", work);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, work + "/P1.pdf");
    EXPECT_EQ(vxtest::readFile(*path), "%PDF-P1");
    EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{"P1.pdf"});
    EXPECT_FALSE(QFile::exists(sb->root() + "/evil.pdf"));
    // A member named by a path with ".." lands in the work folder under its base name only.
    ZipReader other;
    // The ".." member is written to the work folder under its base name, and an item with no
    // matching member returns no path.
    ASSERT_TRUE(other.openData(writeZipData({{"../evil.pdf", "evil"}}, "")));
    EXPECT_EQ(ExtractEmbeddedPdf(other, "evil.KV", work).value_or(""), work + "/evil.pdf");
    EXPECT_FALSE(ExtractEmbeddedPdf(other, "missing.KV", work).has_value());
}
