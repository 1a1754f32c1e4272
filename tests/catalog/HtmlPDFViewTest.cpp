/*
 * Tests placeholder replacement, section titles worked out per page by the document outline, and
 * THtmlPDFViewer end to end. The viewer tests cover how header and footer files are resolved,
 * printing with and without a printer, the screen view (find, scrolling, links) and the preview
 * pages. Preview pages are checked by replaying them through TextCapture. Each DocumentView test
 * gets a sandbox folder for its files, a fresh bookmark counter, and a state where installed
 * printers are ignored.
 */
#include "catalog/HtmlPDFView.h"
#include "Sandbox.h"
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QTextBrowser>

using namespace vx;

namespace {

// Plays a recorded page back and keeps the text drawn on it, line by line from top to bottom.
class TextCapture : public QPaintDevice {
public:
    // Records each text item with its position mapped through the painter's transform; begin, end,
    // state changes and pixmaps are accepted and dropped.
    struct Engine : QPaintEngine {
        QList<QPair<QPointF, QString>> items;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& ti) override {
            items.append({painter()->transform().map(p), ti.text()});
        }
        Type type() const override { return QPaintEngine::User; }
    };
    // A device of 816 by 1056 pixels at 96 dpi; any other metric is 1.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return 816;
        case PdmHeight:
            return 1056;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        default:
            return 1;
        }
    }
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable Engine engine;

    // Returns the concatenated texts drawn with y in [fromY, toY), in drawing order, without
    // separators.
    static QString textOf(const QPicture& pic, qreal fromY = -1e9, qreal toY = 1e9) {
        TextCapture dev;
        QPainter p(&dev);
        p.drawPicture(0, 0, pic);
        p.end();
        QString s;
        for (const auto& [pos, text] : dev.engine.items)
            if (pos.y() >= fromY && pos.y() < toY)
                s += text;
        return s;
    }
};

// An 8 by 8 image filled with one colour, encoded as PNG, to serve as a resource the viewer can
// load.
QByteArray pngBytes(QColor color) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

QByteArray filler(int lines) {
    QByteArray s;
    for (int i = 0; i < lines; ++i)
        s += "<p>Filler line " + QByteArray::number(i) + "</p>\r\n";
    return s;
}

// The method type is set first, and the replacement string and applied-to segments are set after
// it. RulesOfTheProperties shows that a current-page holder keeps header|footer and "<not
// applicable>" whatever those setters are given.
TPlaceHolder placeHolder(TPlaceHolderMethodType method, const QString& text, const QString& by = {},
                         TAppliedTo to = atoAll) {
    TPlaceHolder p;
    p.SetMethodType(method);
    p.PlaceHolderString = text;
    p.SetAppliedTo(to);
    p.SetReplacementString(by);
    return p;
}

// Restarts the bookmark counter before each test and turns on ignoring of printers. That makes
// Print without a given printer fail with "Printer not available"; TearDown turns it back off.
class DocumentView : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBookmarkCounter();
        setIgnorePrinters(true);
    }
    void TearDown() override { setIgnorePrinters(false); }
};

} // namespace

// Defaults are: applied to every segment, replace-all plus ignore-case, and a display name built
// from the index while PlaceHolderString is unset. Once the placeholder is current-page, later
// SetReplacementString and SetAppliedTo calls leave "<not applicable>" and header|footer as they
// were.
TEST(PlaceHolders, RulesOfTheProperties) {
    TPlaceHolder p;
    EXPECT_EQ(p.AppliedTo(), atoAll);
    EXPECT_EQ(p.ReplaceFlags, rfReplaceAll | rfIgnoreCase);
    EXPECT_EQ(p.GetDisplayName(3), "[placeholder-3]");
    p.SetReplacementString("x");
    p.SetMethodType(TPlaceHolderMethodType::mtCurrentPage);
    EXPECT_EQ(p.ReplacementString(), "<not applicable>");
    EXPECT_EQ(p.AppliedTo(), atoHeader | atoFooter);
    p.SetReplacementString("y");
    p.SetAppliedTo(atoAll);
    EXPECT_EQ(p.ReplacementString(), "<not applicable>");
    EXPECT_EQ(p.AppliedTo(), atoHeader | atoFooter);
    p.PlaceHolderString = "[page]";
    EXPECT_EQ(p.GetDisplayName(0), "[page]");
}

// Each segment and page pair runs through ReplacePlaceHolders. The header-only "[hdr]" is replaced
// only in the header. Page and section holders are replaced only outside the body. The blank and
// empty placeholder strings leave the "  x" tail unchanged.
TEST(PlaceHolders, MethodBySegmentByPage) {
    const QString dash = QString(QChar(0x2014));
    TPlaceHolders list{
        placeHolder(TPlaceHolderMethodType::mtStaticString, "[co]", "Quelt"),
        placeHolder(TPlaceHolderMethodType::mtStaticString, "[hdr]", "H", atoHeader),
        placeHolder(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>"),
        placeHolder(TPlaceHolderMethodType::mtSection, "[section]"),
        placeHolder(TPlaceHolderMethodType::mtStaticString, "  ", "blank"),
        placeHolder(TPlaceHolderMethodType::mtStaticString, "", "empty"),
    };
    // The title callback gets the page number and returns an empty string for a negative page. So
    // the footer row with page -1 keeps no section text but still prints "-1" for the page.
    auto title = [&](int page) { return page < 0 ? QString() : dash + "Sec" + QString::number(page); };
    struct Case {
        TAppliedDocSegment segment;
        int page;
        QString out;
    } cases[] = {
        {atoBody, -1, "Quelt quelt [hdr] <kvPageNumber/> [section]  x"},
        {atoHeader, 2, "Quelt Quelt H 2 Sec2  x"},
        {atoFooter, 3, "Quelt Quelt [hdr] 3 " + dash + "Sec3  x"},
        {atoFooter, -1, "Quelt Quelt [hdr] -1   x"},
    };
    for (const auto& c : cases) {
        QString text = "[co] [CO] [hdr] <kvPageNumber/> [section]  x";
        ReplacePlaceHolders(list, text, c.segment, c.page, title);
        // A body row is checked against this fixed string rather than its table entry. Only the
        // static all-segment holder changes there, and "[CO]" is replaced too because of
        // ignore-case.
        if (c.segment == atoBody)
            EXPECT_EQ(text, "Quelt Quelt [hdr] <kvPageNumber/> [section]  x");
        else
            EXPECT_EQ(text, c.out) << c.segment << " " << c.page;
    }

    // Case and count follow the flags.
    TPlaceHolder once = placeHolder(TPlaceHolderMethodType::mtStaticString, "a", "b");
    // With no flags the match is case-sensitive and only the first match is replaced: in "A a a"
    // the capital A is skipped and only the second word becomes "b".
    once.ReplaceFlags = 0;
    QString text = "A a a";
    ReplacePlaceHolders({once}, text, atoBody, -1, {});
    EXPECT_EQ(text, "A b a");
}

// Assign copies the section tree and links each child to its parent. NoteAnchor records an
// anchor's y position together with the page and that page's top. EndOfPage closes a page at the
// given y.
TEST(DocumentOutline, SectionTitleForPage) {
    TKVSection root;
    root.AddChild("Intro");
    root.AddChild("Specs")->AddChild("Detail");
    root.AddChild("Prices");
    TDocumentOutline o;
    o.Assign(root);
    ASSERT_EQ(o.Children.size(), 3u);
    EXPECT_EQ(o.Children[1]->Children[0]->Parent, o.Children[1].get());

    // Before anything is placed the last section names every page.
    EXPECT_EQ(o.SectionTitleForPage(1), "Prices");
    // A negative page always has an empty title, before and after placement.
    EXPECT_EQ(o.SectionTitleForPage(-1), "");

    const int h = 1000;
    const QString a1 = o.Children[0]->Anchor, a2 = o.Children[1]->Anchor, a21 = o.Children[1]->Children[0]->Anchor,
                  a3 = o.Children[2]->Anchor;
    QStringList titles;
    // Page 1: Intro a little below the top. Page 2: Specs half-way down. Page 3: its Detail.
    // Page 4: Prices exactly at the top.
    o.NoteAnchor(a1, 20, 1, 0);
    o.EndOfPage(h);
    titles << o.SectionTitleForPage(1);
    // Specs half-way down page 2 leaves page 2 titled Intro, the section going on at its top.
    o.NoteAnchor(a2, h + h / 2, 2, h);
    o.EndOfPage(2 * h);
    titles << o.SectionTitleForPage(2);
    // Detail sits just below the top of page 3, and the page takes its top-level section Specs as
    // title.
    o.NoteAnchor(a21, 2 * h + 10, 3, 2 * h);
    o.EndOfPage(3 * h);
    titles << o.SectionTitleForPage(3);
    // Prices exactly at the page top names page 4. The empty anchor and the anchor above the page
    // top change nothing. Pages past the last one keep Prices.
    o.NoteAnchor(a3, 3 * h, 4, 3 * h);
    o.NoteAnchor("", 3 * h, 4, 3 * h);
    o.NoteAnchor(a1, 10, 4, 3 * h); // above the page top: ignored
    o.EndOfPage(4 * h);
    titles << o.SectionTitleForPage(4);
    titles << o.SectionTitleForPage(9);
    EXPECT_EQ(titles, QStringList({"Intro", "Intro", "Specs", "Prices", "Prices"}));
    // Specs starts and ends on page 3 by these checks, although its anchor was noted on page 2.
    EXPECT_EQ(o.Children[1]->StartPage, 3);
    EXPECT_EQ(o.Children[1]->EndPage, 3);
    EXPECT_EQ(o.Children[0]->StartPage, 1);
    EXPECT_EQ(o.SectionTitleForPage(-1), "");
}

// H is never placed, so no page gets its title. Page 2 has no anchor and keeps A; page 4 and later
// keep C.
TEST(DocumentOutline, PagesWithoutAnAnchorBelongToTheSectionGoingOn) {
    // Sections A (top of page 1), H (never drawn: inside a hidden block), C (half-way down page 3).
    TKVSection root;
    root.AddChild("A");
    root.AddChild("H");
    root.AddChild("C");
    TDocumentOutline o;
    o.Assign(root);
    const int h = 1000;
    QStringList titles;
    o.NoteAnchor(o.Children[0]->Anchor, 0, 1, 0);
    o.EndOfPage(h);
    titles << o.SectionTitleForPage(1);
    o.EndOfPage(2 * h); // page 2: no anchor, still in A although the later sections are not placed yet
    titles << o.SectionTitleForPage(2);
    o.NoteAnchor(o.Children[2]->Anchor, 2 * h + h / 2, 3, 2 * h);
    o.EndOfPage(3 * h);
    titles << o.SectionTitleForPage(3);
    o.EndOfPage(4 * h);
    titles << o.SectionTitleForPage(4) << o.SectionTitleForPage(7);
    EXPECT_EQ(titles, QStringList({"A", "A", "A", "C", "C"}));
}

// The document sits in doc, and HeaderFooterFolder points at hf. Relative names resolve against
// the document's folder, after trimming and with case ignored, and the file's real name is
// returned. Backslashes are accepted. Absolute paths count only inside either folder. Parent
// references, other folders, subfolders, missing files and the empty name all give an empty
// string.
TEST_F(DocumentView, HeaderAndFooterFilesComeOnlyFromAllowedFolders) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("doc/Header.htm", "h");
    sb->writeFile("doc/sub/Deep.htm", "d");
    sb->writeFile("hf/Footer.htm", "f");
    sb->writeFile("other/Evil.htm", "e");
    const QString root = sb->root();
    THtmlPDFViewer v;
    TKVInfo info;
    v.LoadTaggedText("<p>x", info, root + "/doc/Page.htm");
    v.HeaderFooterFolder = root + "/hf/";
    struct Case {
        QString src;
        QString path; // empty: refused
    } cases[] = {
        {"Header.htm", root + "/doc/Header.htm"},
        {" header.HTM ", root + "/doc/Header.htm"},
        {root + "\\doc\\Header.htm", root + "/doc/Header.htm"},
        {root + "/hf/Footer.htm", root + "/hf/Footer.htm"},
        {"..\\other\\Evil.htm", ""},
        {root + "/other/Evil.htm", ""},
        {"sub\\Deep.htm", ""},
        {"Missing.htm", ""},
        {"", ""},
    };
    // The failing source is streamed so a mismatch names the case.
    for (const auto& c : cases)
        EXPECT_EQ(v.ResolveHeaderFooterFile(c.src), c.path) << c.src.toStdString();
}

// The document has three pages split by <page> tags. Print without a given printer throws once
// printers are ignored, and the current viewer is cleared afterwards anyway.
TEST_F(DocumentView, PrintNeedsAPrinterAndAlwaysClearsTheCurrentViewer) {
    THtmlPDFViewer v;
    TKVInfo info;
    v.LoadTaggedText("<p>one<page><p>two<page><p>three", info, {});
    try {
        v.Print(1, 0);
        FAIL() << "printed without a printer";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Printer not available");
    }
    EXPECT_EQ(CurrentViewer(), nullptr);

    // A page callback sees the viewer as current and may stop the run.
    std::vector<int> seen;
    // The callback stops the run after page 2. PrintPreview still returns 3, the page count, while
    // only two pages are recorded.
    v.OnPage = [&](int page, bool& stop) {
        EXPECT_EQ(CurrentViewer(), &v);
        seen.push_back(page);
        stop = page == 2;
    };
    TPreviewPages pages;
    EXPECT_EQ(v.PrintPreview(&pages, false), 3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(pages.Pages.size(), 2u);
    EXPECT_EQ(CurrentViewer(), nullptr);

    // An exception from the callback reaches the caller, and the current viewer is still cleared.
    v.OnPage = [&](int, bool&) { throw std::runtime_error("stop"); };
    EXPECT_THROW(v.PrintPreview(&pages, false), std::runtime_error);
    EXPECT_EQ(CurrentViewer(), nullptr);

    // A given printer (here a PDF file) needs no installed one.
    v.OnPage = {};
    const QString pdf = vxtest::Sandbox::current()->path("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // With a printer passed in, no installed printer is needed; the PDF output begins with "%PDF".
    v.Print(2, 3, &printer);
    EXPECT_TRUE(vxtest::readFile(pdf).startsWith("%PDF"));
    EXPECT_EQ(CurrentViewer(), nullptr);
}

// The header names the section of each page and the footer shows the page number and a quoted
// placeholder. The document has three top-level sections, two NotInPDF blocks and two images whose
// names differ in case from the archive keys.
TEST_F(DocumentView, GeneratedDocumentOnScreenAndInPreview) {
    auto* sb = vxtest::Sandbox::current();
    const QString folder = sb->root() + "/Tavro";
    sb->writeFile("Tavro/Header.htm", "<p>Head [section]</p>");
    sb->writeFile("Tavro/Footer.htm", "<p>Page <kvPageNumber/> of \x93[co]\x94</p>");

    // The \x93/\x94 bytes and the \x97 byte in the section name are Cp1252. The test expects
    // U+201C in the printed footer and U+2014 in the title. The Wingdings \xfc is expected to show
    // as U+2714.
    QByteArray doc = "<html><body><kvHeader src=\"Header.htm\"/><kvFooter src=\"Footer.htm\"/>\r\n"
                     "<kvSection name=\"Intro\"><p>Welcome to [co]. <img src=\"pics/logo.png\"></p>"
                     "<p ID=\"NotInPDF\">Screen only: click to open</p></kvSection>\r\n<page>" +
                     filler(10) +
                     "<kvSection name=\"Specs\"><p>The Needle data.</p><kvSection name=\"Detail\"><p>detail</p>"
                     "</kvSection><div id=NotInPDF><p>Hidden detail</p></div></kvSection><page>" +
                     filler(5) + "<page>" + filler(10) +
                     "<kvSection name=\"\x97Prices\"><p>Price list <font face=\"Wingdings\">\xfc</font>"
                     "<img src=\"PICS/price.png\"></p></kvSection></body></html>";

    // The resource callback records each name as written in the src attribute and looks it up
    // lowercased, so "PICS/price.png" finds the blue image.
    QMap<QString, QByteArray> zip{{"pics/logo.png", pngBytes(Qt::red)}, {"pics/price.png", pngBytes(Qt::blue)}};
    QStringList requested;
    THtmlPDFViewer v;
    v.resize(500, 300);
    v.setResourceRequest([&](const QString& name) -> std::optional<QByteArray> {
        requested << name;
        const auto it = zip.find(name.toLower());
        if (it == zip.end())
            return std::nullopt;
        return *it;
    });
    v.SetStringPlaceHolders({placeHolder(TPlaceHolderMethodType::mtStaticString, "[co]", "Quelt"),
                             placeHolder(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>"),
                             placeHolder(TPlaceHolderMethodType::mtSection, "[section]")});
    std::vector<int> progress;
    QObject::connect(&v, &HtmlView::loadProgress, [&](int p) { progress.push_back(p); });
    TKVInfo info;
    v.LoadTaggedText(doc, info, folder + "/Doc.htm");
    v.show();
    QApplication::processEvents();

    // Loading reports progress 0 and 100 only. The two NotInPDF blocks get numbered ids NotInPDF0
    // and NotInPDF1, and the header and footer sources keep their file names as written.
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    EXPECT_EQ(v.HeaderSource, "Header.htm");
    EXPECT_EQ(v.FooterSource, "Footer.htm");
    EXPECT_EQ(v.HiddenIds, QStringList({"NotInPDF0", "NotInPDF1"}));
    ASSERT_EQ(v.Outline.Children.size(), 3u);
    EXPECT_EQ(v.Outline.Children[2]->Title, QString(QChar(0x2014)) + "Prices");
    EXPECT_TRUE(requested.contains("pics/logo.png"));
    EXPECT_TRUE(requested.contains("PICS/price.png"));

    const QString screen = v.document()->toPlainText();
    EXPECT_TRUE(screen.contains("Welcome to Quelt."));
    EXPECT_TRUE(screen.contains("Screen only"));
    EXPECT_TRUE(screen.contains("Hidden detail"));
    EXPECT_TRUE(screen.contains(QChar(0x2714)));
    EXPECT_FALSE(v.PrintSource().contains("Screen only"));
    EXPECT_FALSE(v.PrintSource().contains("Hidden detail"));

    // Find, forward and backward, ignoring case; copy carries text and HTML.
    EXPECT_TRUE(v.find("needle"));
    EXPECT_EQ(v.selectedText(), "Needle");
    EXPECT_TRUE(v.selectedHtml().contains("Needle"));
    EXPECT_FALSE(v.find("needle"));
    EXPECT_TRUE(v.find("FILLER LINE 3", true));
    EXPECT_EQ(v.selectedText(), "Filler line 3");
    EXPECT_FALSE(v.find("not in the document"));

    // Scroll to a section's anchor.
    v.setVerticalPosition(0);
    // The section's anchor lies below page 1's filler, so scrolling there moves well past 100; an
    // unknown anchor returns false.
    EXPECT_TRUE(v.scrollToAnchor(v.Outline.Children[1]->Anchor));
    EXPECT_GT(v.verticalPosition(), 100);
    EXPECT_FALSE(v.scrollToAnchor("nowhere"));

    // Link clicks go to the owner first.
    QStringList clicked;
    v.OnLinkClick = [&](const QString& url) {
        clicked << url;
        return true;
    };
    // OnLinkClick returns true, and the clicked URL reaches it unchanged.
    emit v.browser()->anchorClicked(QUrl("kvp://doc2.htm"));
    EXPECT_EQ(clicked, QStringList({"kvp://doc2.htm"}));

    const QString shot = QCoreApplication::applicationDirPath() + "/HtmlPDFViewer.png";
    EXPECT_TRUE(v.grab().save(shot, "PNG"));

    // Preview: four pages, each headed by the section that covers it and footed by its number.
    TPreviewPages pages;
    // Four pages come out. Page 4 holds "Price list" yet is headed Specs, the section going on at
    // its top. Every footer reads "Page n of " followed by an opening quote and Quelt, and the
    // NotInPDF blocks never print.
    const int count = v.PrintPreview(&pages, false);
    ASSERT_EQ(count, 4);
    ASSERT_EQ(pages.Pages.size(), 4u);
    const char* expected[] = {"Intro", "Intro", "Specs", "Specs"};
    for (int i = 0; i < count; ++i) {
        const QString all = TextCapture::textOf(pages.Pages[size_t(i)]);
        EXPECT_TRUE(all.contains(QStringLiteral("Head %1").arg(expected[i]))) << i << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("Page %1 of ").arg(i + 1) + QChar(0x201C) + "Quelt"))
            << i << all.toStdString();
        EXPECT_FALSE(all.contains("Screen only"));
        EXPECT_FALSE(all.contains("Hidden detail"));
    }
    // Pages 1 and 3 are rendered onto white images of PageSize and saved next to the test
    // executable for viewing.
    for (int i : {0, 2}) {
        QImage img(pages.PageSize.toSize(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.drawPicture(0, 0, pages.Pages[size_t(i)]);
        p.end();
        EXPECT_TRUE(
            img.save(QCoreApplication::applicationDirPath() + QStringLiteral("/HtmlPDFViewer-page%1.png").arg(i + 1)));
    }
    EXPECT_TRUE(TextCapture::textOf(pages.Pages[0]).contains("Welcome"));
    EXPECT_TRUE(TextCapture::textOf(pages.Pages[1]).contains("Needle"));
    EXPECT_TRUE(TextCapture::textOf(pages.Pages[3]).contains("Price list"));
    EXPECT_EQ(v.SectionTitleForPage(-1), "");
    EXPECT_GT(v.HeaderHeight(), 0);
    EXPECT_GT(v.FooterHeight(), 0);

    // With hiding off the marked blocks print.
    v.HideIDBlockOnPrint = false;
    v.PrintPreview(&pages, false);
    EXPECT_TRUE(TextCapture::textOf(pages.Pages[0]).contains("Screen only"));

    // Counting only draws nothing.
    EXPECT_EQ(v.PrintPreview(&pages, true), 4);
    EXPECT_TRUE(pages.Pages.empty());
}

// The footer file uses both placeholders. The body keeps <kvPageNumber/> in its source, and the
// plain text has "Quelt body" with no number after it.
TEST_F(DocumentView, HeaderAndFooterPagesGetTheirPlaceholders) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("d/Foot.htm", "<p>[co] page <kvPageNumber/></p>");
    THtmlPDFViewer v;
    v.SetStringPlaceHolders({placeHolder(TPlaceHolderMethodType::mtStaticString, "[co]", "Quelt"),
                             placeHolder(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>")});
    TKVInfo info;
    v.LoadTaggedText("<kvFooter src='Foot.htm'><p>[co] body <kvPageNumber/>", info, sb->root() + "/d/Doc.htm");
    EXPECT_EQ(v.FooterSource, "Foot.htm");
    EXPECT_TRUE(v.document()->toPlainText().contains("Quelt body")); // page numbers only in headers and footers
    EXPECT_TRUE(v.documentSource().contains("Quelt body <kvPageNumber/>"));
    HtmlDocument footer;
    // Each page number, -1 included, appears as written in the footer text.
    for (int page : {-1, 1, 2, 3}) {
        v.LoadHeaderFooter(footer, atoFooter, page);
        EXPECT_EQ(footer.toPlainText(), QStringLiteral("Quelt page %1").arg(page));
    }
    // No header named, or a missing file: an empty page part.
    v.LoadHeaderFooter(footer, atoHeader, 1);
    EXPECT_EQ(footer.toPlainText(), "");
    v.FooterSource = "Gone.htm";
    v.LoadHeaderFooter(footer, atoFooter, 1);
    EXPECT_EQ(footer.toPlainText(), "");
}

// A header file that is missing adds no height. The footer keeps its height until its source
// becomes a path outside the allowed folders.
TEST_F(DocumentView, MissingHeaderFileTakesNoRoomOnThePage) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("d/Foot.htm", "<p>footer line</p>");
    THtmlPDFViewer v;
    TKVInfo info;
    v.LoadTaggedText("<kvHeader src=\"Gone.htm\"><kvFooter src=\"Foot.htm\"><p>body", info, sb->root() + "/d/Doc.htm");
    // Counting with no page list gives one page and still measures the header and footer heights.
    EXPECT_EQ(v.PrintPreview(nullptr, true), 1);
    EXPECT_EQ(v.HeaderHeight(), 0);
    EXPECT_GT(v.FooterHeight(), 0);
    // The parent path is refused, just as ResolveHeaderFooterFile refuses "..\\other\\Evil.htm".
    v.FooterSource = "..\\Foot.htm"; // refused, so empty as well
    v.PrintPreview(nullptr, true);
    EXPECT_EQ(v.FooterHeight(), 0);
}
