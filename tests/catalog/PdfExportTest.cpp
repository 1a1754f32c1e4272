/*
 * Tests the PDF export of the catalogue paginator in three layers: pure functions for page
 * geometry, outline titles and outline destinations, then whole exports read back with qpdf and
 * the pdftotext and pdftoppm tools. Most end-to-end tests load the same sample document through
 * loadSample and inspect the written file's pages, info, outline, annotations and rendered pixels.
 * Other tests plug a recording sink into PdfSinkFactory, so the exporter's calls to its writer can
 * be checked without a file. The fixture configures Letter with half-inch margins before each test
 * and restores the earlier configured layout afterwards, because exports read that shared layout.
 */
#include "catalog/PdfExport.h"
#include "DocumentTestSupport.h"
#include "Sandbox.h"
#include "catalog/DocumentPaginator.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPageSize>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <set>
#include <stdexcept>

using namespace vx;
using vxtest::filler;
using vxtest::pngBytes;

namespace {

QString pageText(const QString& pdf, int page) {
    QProcess p;
    // -f and -l set to the same number select one page, and "-" sends the text to standard output;
    // a tool that fails to start or finish leaves the result empty.
    p.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Top of the first word starting with word on a page, in points from the page's top; -1 if none.
double wordTop(const QString& pdf, int page, const QString& word) {
    QProcess p;
    // -bbox makes pdftotext emit HTML with one word element per word and its box in points from
    // the page's top; the pattern takes yMin as capture 1 and the word as capture 2, and relies on
    // xMin coming before yMin.
    p.start("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression re(R"re(<word xMin="[^"]*" yMin="([^"]*)"[^>]*>([^<]*)</word>)re");
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2).startsWith(word))
            return m.captured(1).toDouble();
    }
    return -1;
}

struct ReadPdf {
    explicit ReadPdf(const QString& path) {
        pdf.processFile(QFile::encodeName(path).constData());
        // The page list is taken once, in document order; pageIndex and the outline reader index
        // into it.
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    }
    // Destinations refer to page objects, so a page is found by comparing object and generation
    // numbers; -1 means the object is not a page of this file.
    int pageIndex(QPDFObjectHandle page) {
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i].getObjectHandle().getObjGen() == page.getObjGen())
                return int(i);
        return -1;
    }
    QString info(const char* key) {
        // Read from the trailer's /Info dictionary and converted to UTF-8 by qpdf, whatever its
        // encoding in the file.
        return QString::fromStdString(pdf.getTrailer().getKey("/Info").getKey(key).getUTF8Value());
    }
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

struct OutlineEntry {
    QString title;
    // 0 for top-level entries, one more per nesting step.
    int level;
    // Zero-based index into ReadPdf::pages, -1 when the destination page is not found.
    int page;
    double top; // points from the page's top edge
};

void readOutline(ReadPdf& r, QPDFObjectHandle parent, int level, std::vector<OutlineEntry>& out) {
    // Walks siblings through /First and /Next and recurses into each before moving on, so entries
    // come out in pre-order with their depth.
    for (QPDFObjectHandle o = parent.getKey("/First"); o.isDictionary(); o = o.getKey("/Next")) {
        QPDFObjectHandle dest = o.getKey("/Dest");
        // Each destination is taken as an explicit array whose item 0 is the page and item 3 the
        // top in PDF's bottom-up coordinates; subtracting from the MediaBox top gives the distance
        // from the page's top, e.g. 792 − 791.25 = 0.75 on Letter.
        const double height = dest.getArrayItem(0).getKey("/MediaBox").getArrayAsRectangle().ury;
        out.push_back({QString::fromStdString(o.getKey("/Title").getUTF8Value()), level,
                       r.pageIndex(dest.getArrayItem(0)), height - dest.getArrayItem(3).getNumericValue()});
        readOutline(r, o, level + 1, out);
    }
}

class PdfExport : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter reset makes anchor numbers start alike in every export test.
        ResetBookmarkCounter();
        setConfiguredPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                            QMarginsF(36, 36, 36, 36), QPageLayout::Point));
    }
    void TearDown() override { setConfiguredPageLayout(saved); }
    // Initialised when the fixture is constructed, before SetUp changes the layout, so TearDown
    // restores whatever was configured before the test.
    QPageLayout saved = configuredPageLayout();
};

// A catalogue document with header and footer files, an image, links of every kind, blocks kept
// out of PDF and sections, some of them inside those blocks.
void loadSample(TDocumentPaginator& v, TKVInfo& info) {
    auto* sb = vxtest::Sandbox::current();
    // Header, footer and logo are written beside Doc.htm, the path given to LoadTaggedText below,
    // as the relative src names expect.
    sb->writeFile("doc/Header.htm", "<p>Head [section]</p>");
    sb->writeFile("doc/Footer.htm", "<p>Page <kvPageNumber/> foot</p>");
    sb->writeFile("doc/logo.png", pngBytes(Qt::red, QSize(40, 20)));
    const QByteArray doc =
        "<html><body><kvHeader src=\"Header.htm\"/><kvFooter src=\"Footer.htm\"/>\r\n"
        "<kvSection name=\"Overview \xae\"><h1>Overview</h1><p>Welcome to the catalogue. <img src=\"logo.png\"> "
        "<a href=\"http://example.invalid/datasheet\">web link</a> <a href=\"file:///etc/passwd\">file link</a> "
        "<a href=\"kvp://other.htm\">doc link</a> <a href=\"#prices\">price link</a></p>"
        "<p ID=\"NotInPDF\">Screen only text</p>\r\n" +
        filler(40, "Overview") + "<kvSection name=\"D\xe9tails\"><p>Detailtext here</p></kvSection>" +
        filler(30, "More") +
        "</kvSection><kvSection name=\"Specs\"><p>Specs body</p><div id=NotInPDF><kvSection name=\"Lost\">"
        "<p>lost words</p></kvSection></div></kvSection>"
        "<div id=\"NotInPDF\"><kvSection name=\"Gone\"><p>gone words</p><kvSection name=\"GoneChild\"><p>x</p>"
        "</kvSection></kvSection></div>" +
        filler(20, "Data") + "<kvSection name=\"\x97Prices\"><p><a name=\"prices\"></a>Pricelist follows</p>" +
        filler(30, "Price") + "</kvSection></body></html>";
    // "[section]" in the header becomes the current section title and the page-number tag in the
    // footer the page number, as WritesPagesInfoOutlineAndLinks checks with "Head Overview" and
    // "Page n foot".
    v.SetStringPlaceHolders(
        {TPlaceHolder::Make(TPlaceHolderMethodType::mtSection, "[section]", {}, atoHeader),
         TPlaceHolder::Make(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>", {}, atoFooter)});
    v.LoadTaggedText(doc, info, sb->root() + "/doc/Doc.htm");
}

} // namespace

TEST(PdfGeometry, LetterAndA4AtSeveralResolutions) {
    // Margins go from centimetres to printer pixels to layout units: for Letter at 300 dpi, 2 cm
    // is 236 pixels and 236·96/300 rounds to X0 = 76; W = (2550 − 472)·96/300 ≈ 665; T = 76 +
    // header 40 = 116; H = (3300 − 472)·96/300 ≈ 905, less header and footer, is 835. At 96 dpi
    // pixels and units coincide, giving X0 = 75 and W = 666.
    struct Case {
        const char* name;
        int dpi;
        double scale;
        double left, right, top, bottom; // cm
        int header, footer;
        int pageW, pageH, printW, printH; // printer pixels
        TPdfPageGeometry want;            // L, ml, mr, mt, mb, X0, W, MarginTopUnits, T, H, PW, PH
    } cases[] = {
        {"Letter 96",
         96,
         1,
         2,
         2,
         2,
         2,
         40,
         30,
         816,
         1056,
         0,
         0,
         {96, 75, 75, 75, 75, 75, 666, 75, 115, 836, 816, 1056}},
        {"Letter 300",
         300,
         1,
         2,
         2,
         2,
         2,
         40,
         30,
         2550,
         3300,
         0,
         0,
         {96, 236, 236, 236, 236, 76, 665, 76, 116, 835, 816, 1056}},
        {"Letter 600",
         600,
         1,
         2,
         2,
         2,
         2,
         40,
         30,
         5100,
         6600,
         0,
         0,
         {96, 472, 472, 472, 472, 76, 665, 76, 116, 835, 816, 1056}},
        {"Letter 1200",
         1200,
         1,
         2,
         2,
         2,
         2,
         40,
         30,
         10200,
         13200,
         0,
         0,
         {96, 944, 944, 944, 944, 76, 665, 76, 116, 835, 816, 1056}},
        {"A4 96", 96, 1, 2, 2, 2, 2, 40, 30, 794, 1123, 0, 0, {96, 75, 75, 75, 75, 75, 644, 75, 115, 903, 794, 1123}},
        {"A4 300",
         300,
         1,
         2,
         2,
         2,
         2,
         40,
         30,
         2480,
         3508,
         0,
         0,
         {96, 236, 236, 236, 236, 76, 643, 76, 116, 902, 794, 1123}},
        {"A4 600",
         600,
         1,
         2,
         2,
         2,
         2,
         40,
         30,
         4961,
         7016,
         0,
         0,
         {96, 472, 472, 472, 472, 76, 643, 76, 116, 902, 794, 1123}},
        {"A4 1200",
         1200,
         1,
         2,
         2,
         2,
         2,
         40,
         30,
         9921,
         14031,
         0,
         0,
         {96, 944, 944, 944, 944, 76, 643, 76, 116, 901, 794, 1122}},
        // The document page's margins; a scale of 1.5 lays out in 144 units per inch.
        {"Letter 600 scaled",
         600,
         1.5,
         0.6,
         0,
         0,
         0.15,
         0,
         0,
         5100,
         6600,
         0,
         0,
         {144, 141, 0, 0, 35, 34, 1190, 0, 0, 1576, 1224, 1584}},
        {"Letter 300 doc page",
         300,
         1,
         0.75,
         0.75,
         0.5,
         0.5,
         20,
         20,
         2550,
         3300,
         0,
         0,
         {96, 88, 88, 59, 59, 28, 760, 19, 39, 978, 816, 1056}},
        // A printer with an unprintable border: the page is its printable area.
        {"Letter 600 printable",
         600,
         1,
         2,
         2,
         2,
         2,
         40,
         30,
         5100,
         6600,
         4900,
         6400,
         {96, 472, 472, 472, 472, 76, 633, 76, 116, 803, 784, 1024}},
        // Header and footer taller than the page: the content keeps a quarter of it.
        {"Letter 96 tall header",
         96,
         1,
         2,
         2,
         2,
         2,
         600,
         400,
         816,
         1056,
         0,
         0,
         {96, 75, 75, 75, 75, 75, 666, 75, 675, 226, 816, 1056}},
    };
    // In the tall-header case header and footer exceed the 906 units between the margins, so H is
    // a quarter of that, 226, and T = 75 + 600 = 675; in the scaled case 1.5 gives 144 units per
    // inch and a 1224 by 1584 sheet.
    for (const Case& c : cases) {
        TPdfGeometryInput in;
        in.DpiX = in.DpiY = c.dpi;
        in.PrintScale = c.scale;
        in.MarginLeft = c.left;
        in.MarginRight = c.right;
        in.MarginTop = c.top;
        in.MarginBottom = c.bottom;
        in.HeaderHeight = c.header;
        in.FooterHeight = c.footer;
        in.PageWidth = c.pageW;
        in.PageHeight = c.pageH;
        in.PrintableWidth = c.printW;
        in.PrintableHeight = c.printH;
        // A pure function of its input; no printer or paginator is involved.
        const TPdfPageGeometry g = PdfPageGeometry(in);
        const TPdfPageGeometry& w = c.want;
        EXPECT_EQ(g.LayoutPpi, w.LayoutPpi) << c.name;
        EXPECT_EQ(QList<int>({g.ml, g.mr, g.mt, g.mb}), QList<int>({w.ml, w.mr, w.mt, w.mb})) << c.name;
        EXPECT_EQ(QList<int>({g.X0, g.W, g.MarginTopUnits, g.T, g.H}),
                  QList<int>({w.X0, w.W, w.MarginTopUnits, w.T, w.H}))
            << c.name;
        EXPECT_EQ(QList<int>({g.PW, g.PH}), QList<int>({w.PW, w.PH})) << c.name;
        // The content and its margins stay on the page.
        EXPECT_LE(g.X0 + g.W, g.PW) << c.name;
    }
}

TEST(PdfOutline, TitlesKeepLettersAndDropSymbols) {
    // Letters, digits, blanks and ordinary punctuation stay in any script; the symbol code points
    // in these cases are dropped, tabs and line breaks vanish, and a non-breaking space becomes a
    // plain space.
    struct Case {
        QString in, out;
    } cases[] = {
        {"Plain title 1-2 (a/b)", "Plain title 1-2 (a/b)"},
        {QString("Overview ") + QChar(0xAE), "Overview "},
        {QString(QChar(0x2014)) + "Prices", "Prices"},
        {QString("D") + QChar(0xFC) + "sseldorf " + QChar(0x2122), QString("D") + QChar(0xFC) + "sseldorf "},
        {QString("Tab\there\r\n"), "Tabhere"},
        {QString("Model") + QChar(0xA0) + "X", "Model X"},
        {QString::fromUtf8("Ελληνικά 日本"), QString::fromUtf8("Ελληνικά 日本")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdfOutlineTitle(c.in), c.out) << c.in.toStdString();
}

TEST(PdfOutline, PagesTopsAndEntriesNeverDrawn) {
    // Second has a child never placed whose own child is unplaced too; Never drawn is unplaced but
    // its child is placed; unplaced entries are expected to vanish with everything below them.
    TKVSection sections;
    sections.AddChild("First")->AddChild("First child");
    TKVSection* second = sections.AddChild("Second");
    second->AddChild("Placed child");
    second->AddChild("Hidden child")->AddChild("Its child");
    sections.AddChild("Never drawn")->AddChild("Drawn under a hidden parent");
    sections.AddChild("Last page");
    TDocumentOutline o;
    o.Assign(sections);
    // StartPage is 1-based, PageTopY the layout y where that page begins and AnchorY the section's
    // own y.
    auto place = [&](TDocumentOutline* e, int page, int pageTop, int y) {
        e->StartPage = page;
        e->PageTopY = pageTop;
        e->AnchorY = y;
    };
    // First at the very top of page 1; Second half-way down page 2 (moved to 3 for page headers);
    // Last page mid-way down page 4 (moved to 5).
    place(o.Children[0].get(), 1, 0, 0);
    place(o.Children[0]->Children[0].get(), 1, 0, 300);
    place(o.Children[1].get(), 3, 1000, 1500);
    // Moved entries are reported one page before StartPage: Second on page 3 lands at index 1,
    // Last page on 5 at index 3.
    o.Children[1]->Moved = true;
    place(o.Children[1]->Children[0].get(), 3, 2000, 2100);
    place(o.Children[2]->Children[0].get(), 2, 1000, 1200);
    place(o.Children[3].get(), 5, 3000, 3400);
    o.Children[3]->Moved = true;

    // 50 is added to an anchor's offset within its page and the sum scaled by 0.75; 4 is the last
    // page kept. First child gives (50 + 300 − 0)·0.75 and Placed child (50 + 2100 − 2000)·0.75,
    // while top-level entries open at 0.75 whatever their y.
    const auto items = AddOutlineItems(o, 50, 4, 0.75);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "First");
    EXPECT_EQ(items[0].destination.pageIndex, 0);
    EXPECT_DOUBLE_EQ(items[0].destination.top, 0.75);
    ASSERT_EQ(items[0].children.size(), 1u);
    EXPECT_EQ(items[0].children[0].destination.pageIndex, 0);
    EXPECT_DOUBLE_EQ(items[0].children[0].destination.top, (50 + 300) * 0.75);
    EXPECT_EQ(items[1].title, "Second");
    EXPECT_EQ(items[1].destination.pageIndex, 1);
    ASSERT_EQ(items[1].children.size(), 1u);
    EXPECT_EQ(items[1].children[0].title, "Placed child");
    EXPECT_EQ(items[1].children[0].destination.pageIndex, 2);
    EXPECT_DOUBLE_EQ(items[1].children[0].destination.top, (50 + 100) * 0.75);
    EXPECT_EQ(items[2].title, "Last page");
    EXPECT_EQ(items[2].destination.pageIndex, 3);

    // A run stopped after page 2 keeps what was drawn on pages 1 and 2.
    const auto stopped = AddOutlineItems(o, 50, 2, 0.75);
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_TRUE(stopped[1].children.empty());

    // Anchors for "#name" links: first placement wins, pages beyond the file are left out.
    const auto anchors = PdfAnchorDestinations({{"a", 2, 40}, {"a", 3, 0}, {"b", 5, 0}, {"", 1, 0}}, 50, 4, 0.75);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors.at("a").pageIndex, 1);
    EXPECT_DOUBLE_EQ(anchors.at("a").top, 90 * 0.75);
}

TEST_F(PdfExport, WritesPagesInfoOutlineAndLinks) {
    auto* sb = vxtest::Sandbox::current();
    TDocumentPaginator v;
    TKVInfo info;
    loadSample(v, info);
    std::vector<int> events;
    // Two events, 0 and 1, come before the pages, then one per page numbered from 1; each checks
    // that the export is running with an open document.
    v.OnPage = [&](int page, bool&) {
        EXPECT_TRUE(v.Running());
        EXPECT_NE(v.PDFDocument, nullptr);
        events.push_back(page);
    };
    const QString out = sb->path("out/Catalogue.pdf");
    QDir().mkpath(sb->path("out"));
    // The arguments after the path are title, subject, author and keywords; the return value is
    // the page count.
    const int pages = v.ExportToPDF(out, "The Title", "Tessel", QString("Quelt ") + QChar(0xA9), "Quelt Varnex");
    EXPECT_FALSE(v.Running());
    EXPECT_EQ(v.PDFDocument, nullptr);
    ASSERT_GE(pages, 3);
    std::vector<int> expected{0, 1};
    for (int i = 1; i <= pages; ++i)
        expected.push_back(i);
    EXPECT_EQ(events, expected);
    // Hidden files are listed too, so nothing besides the finished file may remain in the folder.
    EXPECT_EQ(QDir(sb->path("out")).entryList(QDir::Files | QDir::Hidden), QStringList({"Catalogue.pdf"}));

    ReadPdf r(out);
    ASSERT_EQ(int(r.pages.size()), pages);
    for (auto& page : r.pages) {
        const auto box = page.getObjectHandle().getKey("/MediaBox").getArrayAsRectangle();
        // 612 by 792 points is Letter, the layout set in SetUp.
        EXPECT_NEAR(box.urx - box.llx, 612, 1);
        EXPECT_NEAR(box.ury - box.lly, 792, 1);
        // Every content stream must be Flate-compressed.
        for (auto s : page.getPageContents())
            EXPECT_TRUE(s.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
    }
    EXPECT_EQ(r.info("/Title"), "The Title");
    EXPECT_EQ(r.info("/Subject"), "Tessel");
    EXPECT_EQ(r.info("/Author"), QString("Quelt ") + QChar(0xA9));
    EXPECT_EQ(r.info("/Keywords"), "Quelt Varnex");
    // A fixed string written by the exporter, not one of the arguments.
    EXPECT_EQ(r.info("/Creator"), "Quelt Varnex Desktop Application");
    EXPECT_FALSE(r.info("/Producer").isEmpty());
    QPDFObjectHandle root = r.pdf.getRoot();
    EXPECT_TRUE(root.getKey("/PageMode").isNameAndEquals("/UseOutlines"));
    EXPECT_TRUE(root.getKey("/PageLayout").isNameAndEquals("/SinglePage"));
    // The logo on page 1 is stored as an XObject.
    EXPECT_TRUE(r.pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").isDictionary()); // the logo

    // Text: header, footer with its page number and body on every page; hidden blocks nowhere.
    QString all;
    // pdftotext pages are 1-based, so p is also the page number the footer must show.
    for (int p = 1; p <= pages; ++p) {
        const QString text = pageText(out, p);
        all += text;
        EXPECT_TRUE(text.contains("Head ")) << p;
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 foot").arg(p))) << p << text.toStdString();
        EXPECT_TRUE(text.contains(" line ")) << p;
    }
    EXPECT_TRUE(pageText(out, 1).contains("Welcome to the catalogue."));
    // The header's placeholder on page 1 shows the first section's title.
    EXPECT_TRUE(pageText(out, 1).contains("Head Overview"));
    for (const char* hidden : {"Screen only", "lost words", "gone words"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(hidden))) << hidden;
    // Each line once: nothing clipped out of sight still sits in the text.
    EXPECT_EQ(all.count("Overview line 39"), 1);
    EXPECT_EQ(all.count("More line 0\n"), 1);

    // Outline: the sections drawn, nested, with letters kept and symbols dropped; the hidden
    // ones and their children left out.
    std::vector<OutlineEntry> outline;
    readOutline(r, root.getKey("/Outlines"), 0, outline);
    // Lost, Gone and GoneChild sit inside NotInPDF blocks and are left out with their children;
    // the titles lose their symbols as in TitlesKeepLettersAndDropSymbols.
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_EQ(outline[0].title, "Overview ");
    EXPECT_EQ(outline[1].title, QString("D") + QChar(0xE9) + "tails");
    EXPECT_EQ(outline[2].title, "Specs");
    EXPECT_EQ(outline[3].title, "Prices");
    EXPECT_EQ(QList<int>({outline[0].level, outline[1].level, outline[2].level, outline[3].level}),
              QList<int>({0, 1, 0, 0}));
    // Top-level entries open their page at the top; a nested one at its heading.
    EXPECT_EQ(outline[0].page, 0);
    EXPECT_NEAR(outline[0].top, 0.75, 0.01);
    // wordTop takes a 1-based page, hence the +1.
    const double detail = wordTop(out, outline[1].page + 1, "Detailtext");
    ASSERT_GE(detail, 0) << "the child's page does not hold its text";
    // Within 8 points of where pdftotext finds the child's first word.
    EXPECT_NEAR(outline[1].top, detail, 8);
    EXPECT_TRUE(pageText(out, outline[2].page + 1).contains("Specs body"));
    EXPECT_NEAR(outline[2].top, 0.75, 0.01);
    const int pricePage = outline[3].page + 1;
    EXPECT_GE(wordTop(out, pricePage, "Pricelist"), 0);

    // Links: the web link on page 1 stays a URI action; file and program links are gone; "#prices"
    // goes to its anchor.
    int uris = 0, gotos = 0;
    // A URI link carries an /A action dictionary; an internal link carries a /Dest array instead.
    for (size_t i = 0; i < r.pages.size(); ++i) {
        QPDFObjectHandle annots = r.pages[i].getObjectHandle().getKey("/Annots");
        for (int k = 0; annots.isArray() && k < annots.getArrayNItems(); ++k) {
            QPDFObjectHandle a = annots.getArrayItem(k);
            if (a.getKey("/A").isDictionary()) {
                EXPECT_EQ(a.getKey("/A").getKey("/URI").getUTF8Value(), "http://example.invalid/datasheet");
                EXPECT_EQ(i, 0u);
                ++uris;
            } else {
                QPDFObjectHandle dest = a.getKey("/Dest");
                ASSERT_TRUE(dest.isArray());
                // The internal link must land on the page with the anchor, at the height of the
                // word right after it.
                EXPECT_EQ(r.pageIndex(dest.getArrayItem(0)), pricePage - 1);
                const double height = dest.getArrayItem(0).getKey("/MediaBox").getArrayAsRectangle().ury;
                EXPECT_NEAR(height - dest.getArrayItem(3).getNumericValue(), wordTop(out, pricePage, "Pricelist"), 8);
                ++gotos;
            }
        }
    }
    // Counting both kinds shows no other link left an annotation.
    EXPECT_EQ(uris, 1);
    EXPECT_EQ(gotos, 1);
}

TEST_F(PdfExport, ConfiguredPageSizeAndMargins) {
    auto* sb = vxtest::Sandbox::current();
    // A4 with zero configured margins; the paginator's own margins, in centimetres and set after
    // loading, are what place the text.
    setConfiguredPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    TDocumentPaginator v;
    TKVInfo info;
    v.LoadTaggedText("<p>Leftmost words</p>" + filler(5, "A4"), info, {});
    v.PrintMarginLeft = 3.0;
    v.PrintMarginTop = 1.0;
    const QString out = sb->path("a4.pdf");
    // The short document fits on one page.
    ASSERT_EQ(v.ExportToPDF(out, "A4", "", "", ""), 1);
    ReadPdf r(out);
    const auto box = r.pages[0].getObjectHandle().getKey("/MediaBox").getArrayAsRectangle();
    // 595.3 by 841.9 points is A4.
    EXPECT_NEAR(box.urx, 595.3, 1);
    EXPECT_NEAR(box.ury, 841.9, 1);
    // The text starts at the left and top margins (3 cm = 85 pt, 1 cm = 28 pt).
    QProcess p;
    p.start("pdftotext", {"-bbox", out, "-"});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Only the first match is needed; xMin is capture 1, yMin capture 2.
    const QRegularExpression re(R"re(<word xMin="([^"]*)" yMin="([^"]*)"[^>]*>Leftmost</word>)re");
    const auto m = re.match(html);
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 85, 3);
    EXPECT_NEAR(m.captured(2).toDouble(), 28, 12);
}

// A picture drawn on many pages goes into the file once, and each picture keeps its own pixels.
TEST_F(PdfExport, PicturesDrawnOnManyPagesAreWrittenOnce) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("pics/Header.htm", "<p><img src=\"red.png\"> Head</p>");
    sb->writeFile("pics/red.png", pngBytes(Qt::red, QSize(40, 20)));
    sb->writeFile("pics/blue.png", pngBytes(Qt::blue, QSize(40, 20)));
    QByteArray doc = "<html><body><kvHeader src=\"Header.htm\"/>";
    // Each of the four blocks shows both pictures and 40 filler lines, so the export spans at
    // least four pages with the pictures on several.
    for (int i = 0; i < 4; ++i)
        doc += "<p><img src=\"red.png\"> and <img src=\"blue.png\"></p>" + filler(40, "Part" + QByteArray::number(i));
    doc += "</body></html>";
    TDocumentPaginator v;
    TKVInfo info;
    v.LoadTaggedText(doc, info, sb->root() + "/pics/Doc.htm");
    const QString out = sb->path("pics/Doc.pdf");
    const int pages = v.ExportToPDF(out, "Pictures", "", "", "");
    ASSERT_GE(pages, 4);

    // The header, the same on every page, is drawn on every page.
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(pageText(out, p).contains("Head")) << p;

    ReadPdf r(out);
    // Images are counted by object and generation number, so one picture drawn on many pages
    // counts once.
    std::set<QPDFObjGen> images;
    for (auto& page : r.pages) {
        int onPage = 0;
        for (auto& [name, x] : page.getObjectHandle().getKey("/Resources").getKey("/XObject").ditems())
            if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
                images.insert(x.getObjGen());
                ++onPage;
            }
        EXPECT_GE(onPage, 1); // the header's at least
    }
    // The body's two and the header's one, however many pages show them.
    EXPECT_GE(images.size(), 2u);
    // At most three, whether the header's red picture shares an object with the body's or not.
    EXPECT_LE(images.size(), 3u);

    QProcess p;
    // Page 2 at 30 dpi; pdftoppm appends the page number to the output name, so the shot is found
    // by pattern.
    p.start("pdftoppm", {"-png", "-r", "30", "-f", "2", "-l", "2", out, sb->path("pics/page")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList shots = QDir(sb->path("pics")).entryList({"page*.png"});
    ASSERT_EQ(shots.size(), 1);
    const QImage shot(sb->path("pics/" + shots[0]));
    ASSERT_FALSE(shot.isNull());
    int red = 0, blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Near-pure red and blue pixels are counted apart; both above 20 show each picture
            // kept its own pixels rather than one being drawn for both.
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);
}

TEST_F(PdfExport, StopAfterPageTwoSavesTwoPages) {
    auto* sb = vxtest::Sandbox::current();
    TDocumentPaginator v;
    TKVInfo info;
    loadSample(v, info);
    std::vector<int> events;
    v.OnPage = [&](int page, bool& stop) {
        events.push_back(page);
        // A stop set at the event for page 2 ends the export after that page.
        stop = page == 2;
    };
    const QString out = sb->path("stopped.pdf");
    EXPECT_EQ(v.ExportToPDF(out, "T", "S", "A", "K"), 2);
    // 0 and 1 first, then the events for pages 1 and 2.
    EXPECT_EQ(events, (std::vector<int>{0, 1, 1, 2}));
    ReadPdf r(out);
    EXPECT_EQ(r.pages.size(), 2u);
    // The second page is complete, its footer included.
    EXPECT_TRUE(pageText(out, 2).contains("Page 2 foot"));
    // Only the sections drawn on the two pages are in the outline.
    std::vector<OutlineEntry> outline;
    readOutline(r, r.pdf.getRoot().getKey("/Outlines"), 0, outline);
    for (const auto& e : outline)
        EXPECT_LT(e.page, 2) << e.title.toStdString();
    EXPECT_FALSE(outline.empty());

    // A stop asked for before the first page still gives that page.
    v.OnPage = [&](int page, bool& stop) { stop = page == 0; };
    EXPECT_EQ(v.ExportToPDF(out, "T", "S", "A", "K"), 1);
    EXPECT_EQ(ReadPdf(out).pages.size(), 1u);
    // The handler is still set after the export.
    EXPECT_EQ(v.OnPage != nullptr, true); // the caller's handler is put back
}

TEST_F(PdfExport, FailuresLeaveNoFile) {
    auto* sb = vxtest::Sandbox::current();
    TDocumentPaginator v;
    TKVInfo info;
    loadSample(v, info);
    const QString folder = sb->path("out");
    QDir().mkpath(folder);
    auto files = [&] { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };

    // A folder that does not exist fails before any page is drawn.
    int events = 0;
    v.OnPage = [&](int, bool&) { ++events; };
    // No page event fires and the missing folder is not created.
    EXPECT_THROW(v.ExportToPDF(sb->root() + "/missing/x.pdf", "T", "", "", ""), std::runtime_error);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(QFileInfo::exists(sb->root() + "/missing"));

    // The name is taken by a folder from the start, or while the pages are drawn: the file
    // cannot be put in place, and nothing is left beside it.
    QDir().mkpath(folder + "/Taken.pdf");
    // A folder already holds the target name.
    EXPECT_THROW(v.ExportToPDF(folder + "/Taken.pdf", "T", "", "", ""), std::runtime_error);
    EXPECT_TRUE(QFileInfo(folder + "/Taken.pdf").isDir());
    // The name turns into a folder during page 2, so the failure comes only when the finished file
    // would be put in place.
    v.OnPage = [&](int page, bool&) {
        if (page == 2)
            QDir().mkpath(folder + "/Late.pdf");
    };
    EXPECT_THROW(v.ExportToPDF(folder + "/Late.pdf", "T", "", "", ""), std::runtime_error);
    EXPECT_TRUE(QFileInfo(folder + "/Late.pdf").isDir());
    // No temporary file is left beside either name.
    EXPECT_EQ(files(), QStringList({"Late.pdf", "Taken.pdf"}));

    // An error while drawing leaves neither the file nor anything beside it; an older file of
    // that name stays as it was; the view's state is put back.
    sb->writeFile("out/Old.pdf", "old");
    // Set so the test can see it restored after the failed run.
    v.PageNumber = 7;
    v.OnPage = [&](int page, bool&) {
        if (page == 2)
            throw std::runtime_error("drawing failed");
    };
    EXPECT_THROW(v.ExportToPDF(folder + "/Old.pdf", "T", "", "", ""), std::runtime_error);
    // The older file keeps its contents.
    EXPECT_EQ(vxtest::readFile(folder + "/Old.pdf"), "old");
    EXPECT_EQ(files(), QStringList({"Late.pdf", "Old.pdf", "Taken.pdf"}));
    EXPECT_FALSE(v.Running());
    EXPECT_EQ(v.PDFDocument, nullptr);
    EXPECT_EQ(v.PageNumber, 7);

    // An empty document writes nothing.
    TDocumentPaginator empty;
    // A paginator with nothing loaded returns 0 pages and creates no file.
    EXPECT_EQ(empty.ExportToPDF(folder + "/Empty.pdf", "T", "", "", ""), 0);
    EXPECT_EQ(files(), QStringList({"Late.pdf", "Old.pdf", "Taken.pdf"}));
}

TEST_F(PdfExport, ContentEndingAtThePageEndAddsNoPage) {
    // 40 lines of exactly 20 units on a page whose content is 800 units high.
    setConfiguredPageLayout(
        QPageLayout(QPageSize(QSizeF(8.5, 800.0 / 96), QPageSize::Inch), QPageLayout::Portrait, QMarginsF()));
    auto* sb = vxtest::Sandbox::current();
    // 40 lines fill exactly one page, 41 spill onto a second and 80 fill two: (lines + 39)/40
    // gives 1, 2 and 2.
    for (int lines : {40, 41, 80}) {
        TDocumentPaginator v;
        // With zero margins here and in the configured layout, the content height is the full 800
        // units checked next.
        v.PrintMarginLeft = v.PrintMarginRight = v.PrintMarginTop = v.PrintMarginBottom = 0;
        ASSERT_EQ(v.PdfGeometry().H, 800);
        QByteArray doc;
        for (int i = 0; i < lines; ++i)
            doc += "<p style=\"margin:0; line-height:20px\">Row " + QByteArray::number(i) + "</p>";
        TKVInfo info;
        v.LoadTaggedText(doc, info, {});
        const int want = (lines + 39) / 40;
        EXPECT_EQ(v.ExportToPDF(sb->path("exact.pdf"), "", "", "", ""), want) << lines;
        // The last row is on the last page, so no page was dropped.
        EXPECT_TRUE(pageText(sb->path("exact.pdf"), want).contains(QStringLiteral("Row %1").arg(lines - 1))) << lines;
    }
}

// Text that runs over a page break is written once: the line before the break on its page only,
// the rest on the next, in a paragraph, in a table cell, in a table drawn smaller than laid out
// and in a paragraph with a background, which still fills its part of the next page.
TEST_F(PdfExport, TextRunningOverAPageBreakIsWrittenOnce) {
    auto* sb = vxtest::Sandbox::current();
    QByteArray words;
    // 1500 distinct four-digit words, W1000x to W2499x, long enough to cross at least one page
    // break in every case.
    for (int i = 0; i < 1500; ++i)
        words += "W" + QByteArray::number(1000 + i) + "x ";
    // Each case nests the words differently; background marks the one whose fill is checked on
    // page 2.
    struct Case {
        const char* name;
        QByteArray doc;
        bool background;
    } cases[] = {
        {"paragraph", "<p>Before</p><p>" + words + "</p><p>After</p>", false},
        {"table cell",
         "<table border=1><tr><td>SKU-1</td><td>" + words +
             "</td><td>$10.00</td></tr>"
             "<tr><td>SKU-2</td><td>After</td><td>$5.00</td></tr></table>",
         false},
        {"table drawn smaller",
         "<table width=900 border=1><tr><td width=100>SKU-1</td><td>" + words + "</td></tr></table><p>After</p>",
         false},
        {"paragraph with a background", "<p style=\"background-color: #00ff00\">" + words + "</p><p>After</p>", true},
    };
    for (const Case& c : cases) {
        TDocumentPaginator v;
        TKVInfo info;
        v.LoadTaggedText(c.doc, info, {});
        const QString out = sb->path("break.pdf");
        const int pages = v.ExportToPDF(out, "", "", "", "");
        ASSERT_GE(pages, 2) << c.name;
        QMap<QString, int> seen;
        // Last word number of the previous page with words, 0 before the first.
        int previousLast = 0;
        for (int page = 1; page <= pages; ++page) {
            static const QRegularExpression word(R"(W(\d{4})x)");
            QList<int> onPage;
            for (auto it = word.globalMatch(pageText(out, page)); it.hasNext();)
                onPage << it.next().captured(1).toInt();
            for (int w : onPage)
                ++seen[QString::number(w)];
            // The words go on where the page before ended.
            if (!onPage.isEmpty()) {
                if (previousLast > 0) {
                    // Consecutive numbers across a break mean no word is repeated or skipped at
                    // the page boundary.
                    EXPECT_EQ(onPage.first(), previousLast + 1) << c.name << " page " << page;
                }
                previousLast = onPage.last();
            }
        }
        // All 1500 words appear, each exactly once in the whole file.
        EXPECT_EQ(seen.size(), 1500) << c.name;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << c.name << ": W" << qPrintable(it.key()) << "x";
        // Content after the words still reaches the last page.
        EXPECT_TRUE(pageText(out, pages).contains("After")) << c.name;
        if (!c.background)
            continue;
        QProcess p;
        p.start("pdftoppm", {"-png", "-r", "30", "-f", "2", "-l", "2", out, sb->path("pics/break")});
        ASSERT_TRUE(p.waitForFinished(30000));
        // pdftoppm names page 2 of the "break" root break-2.png.
        const QImage shot(sb->path("pics/break-2.png"));
        ASSERT_FALSE(shot.isNull());
        int green = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor px = shot.pixelColor(x, y);
                green += px.green() > 200 && px.red() < 60 && px.blue() < 60;
            }
        // More than a quarter of page 2 must be the green background.
        EXPECT_GT(green, shot.width() * shot.height() / 4) << c.name;
    }
}

namespace {

// A writer that records what it is asked into a record that outlives it, and draws into memory.
struct SinkRecord {
    // calls logs begin, finish and abort in order, sizes holds one entry per page begun, and
    // options keeps what finish was given.
    QStringList calls;
    std::vector<QSizeF> sizes;
    PdfFinishOptions options;
};

// The paginator's factory makes the sink, so results go to a record held by the test that outlives
// it.
class RecordingSink : public PdfSink {
public:
    explicit RecordingSink(SinkRecord& record) : r(record) {}
    // Records only the file name and resolution; nothing is written to disk.
    void begin(const QString& fileName, int resolution) override {
        r.calls << "begin " + QFileInfo(fileName).fileName() + " " + QString::number(resolution);
    }
    // Ends painting on the previous page before starting a fresh white image of the requested
    // size, so the returned painter stays valid until the next page, finish or abort.
    QPainter* newPage(const QSizeF& size) override {
        if (painter.isActive())
            painter.end();
        r.sizes.push_back(size);
        image = QImage(size.toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        painter.begin(&image);
        return &painter;
    }
    // The number of pages begun, taken from the record.
    int pageCount() const override { return int(r.sizes.size()); }
    void finish(const PdfFinishOptions& o) override {
        if (painter.isActive())
            painter.end();
        r.options = o;
        r.calls << "finish";
    }
    void abort() override {
        if (painter.isActive())
            painter.end();
        r.calls << "abort";
    }
    SinkRecord& r;
    QImage image;
    QPainter painter;
};

} // namespace

// The export parses its print copy once and lays that out; the whole document is asked whether
// it is empty only when the copy is.
TEST_F(PdfExport, ParsesThePrintCopyOnce) {
    // Counts calls to DocumentEmpty; the counter is mutable because the override is const.
    class Counting : public TDocumentPaginator {
    public:
        bool DocumentEmpty() const override {
            ++asked;
            return TDocumentPaginator::DocumentEmpty();
        }
        mutable int asked = 0;
    };
    // With content left in the print copy the document is never asked; with the copy empty but the
    // document not, it is asked once and one page is written; an empty paragraph or empty text is
    // asked once and gives no page.
    struct Case {
        QByteArray doc;
        int asked;
        int pages;
    } cases[] = {
        {"<p>one</p><div id=NotInPDF>gone</div>", 0, 1},
        {"<div id=NotInPDF>gone</div>", 1, 1}, // the copy is empty, the document is not
        {"<p></p>", 1, 0},
        {"", 1, 0},
    };
    for (const Case& c : cases) {
        Counting v;
        SinkRecord rec;
        // The recording sink keeps the export off the disk, so the relative path is never created.
        v.PdfSinkFactory = [&] { return std::make_unique<RecordingSink>(rec); };
        TKVInfo info;
        v.LoadTaggedText(c.doc, info, {});
        EXPECT_EQ(v.ExportToPDF("x/Doc.pdf", "", "", "", ""), c.pages) << c.doc.constData();
        EXPECT_EQ(v.asked, c.asked) << c.doc.constData();
    }
}

TEST_F(PdfExport, DrivesTheWriterSeam) {
    TDocumentPaginator v;
    SinkRecord rec;
    v.PdfSinkFactory = [&] { return std::make_unique<RecordingSink>(rec); };
    // Scale 1.5 lays out at 144 units per inch, so Letter becomes 8.5·144 = 1224 by 11·144 = 1584.
    v.PrintScale = 1.5;
    TKVInfo info;
    v.LoadTaggedText("<kvSection name=\"One\"><p>one</p></kvSection>", info, {});
    // A second export of the same paginator started from a page event is refused and the
    // running one goes on; another paginator has its own outline and runs.
    TDocumentPaginator other;
    TKVInfo otherInfo;
    other.LoadTaggedText("<p>other</p>", otherInfo, {});
    SinkRecord otherRec;
    other.PdfSinkFactory = [&] { return std::make_unique<RecordingSink>(otherRec); };
    int refused = 0;
    // The event for page 1 fires twice, so the nested export is tried twice.
    v.OnPage = [&](int page, bool&) {
        if (page != 1)
            return;
        try {
            // A nested export of the same paginator throws std::runtime_error and leaves the
            // running export going.
            v.ExportToPDF("y/Again.pdf", "", "", "", "");
        } catch (const std::runtime_error&) {
            ++refused;
        }
        EXPECT_TRUE(v.Running());
        // The other paginator is exported only at the first of the two events, while its record is
        // still empty.
        if (otherRec.calls.isEmpty()) {
            EXPECT_EQ(other.ExportToPDF("y/Other.pdf", "", "", "", ""), 1);
        }
        EXPECT_FALSE(other.Running());
    };
    EXPECT_EQ(v.ExportToPDF("x/Doc.pdf", "T", "S", "A", "K"), 1);
    EXPECT_EQ(refused, 2); // after the layout and after the page
    // The sink begins at 96 whatever the print scale.
    EXPECT_EQ(otherRec.calls, QStringList({"begin Other.pdf 96", "finish"}));
    EXPECT_EQ(rec.calls, QStringList({"begin Doc.pdf 96", "finish"}));
    // Letter at 144 layout units per inch.
    ASSERT_EQ(rec.sizes.size(), 1u);
    EXPECT_EQ(rec.sizes[0], QSizeF(1224, 1584));
    const PdfFinishOptions& o = rec.options;
    EXPECT_EQ(o.info.title, "T");
    EXPECT_EQ(o.info.subject, "S");
    EXPECT_EQ(o.info.author, "A");
    EXPECT_EQ(o.info.keywords, "K");
    EXPECT_TRUE(o.useOutlines && o.singlePage && o.compressContent);
    ASSERT_EQ(o.outline.size(), 1u);
    EXPECT_EQ(o.outline[0].title, "One");
    EXPECT_EQ(o.outline[0].destination.pageIndex, 0);

    // A landscape page turns the sheet.
    setConfiguredPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF()));
    // Handler cleared and record reset before the landscape run.
    v.OnPage = {};
    rec = SinkRecord();
    EXPECT_EQ(v.ExportToPDF("x/Doc.pdf", "T", "S", "A", "K"), 1);
    ASSERT_EQ(rec.sizes.size(), 1u);
    // Landscape swaps width and height.
    EXPECT_EQ(rec.sizes[0], QSizeF(1584, 1224));
}
