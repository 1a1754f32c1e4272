// The paginator: placeholders, the outline by page, header and footer files, print, preview.
#include "catalog/DocumentPaginator.h"
#include "DocumentTestSupport.h"
#include "Sandbox.h"
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <stdexcept>

using namespace vx;
using namespace vxtest;

namespace {

// Resets the bookmark counter before each TEST_F(Paginator, ...), so every paginator test starts
// from the same counter state.
class Paginator : public ::testing::Test {
protected:
    void SetUp() override { ResetBookmarkCounter(); }
};

} // namespace

TEST(PlaceHolders, RulesOfTheProperties) {
    // Defaults: the placeholder applies to every segment, replaces all matches and ignores case,
    // and its display name falls back to "[placeholder-N]".
    TPlaceHolder p;
    EXPECT_EQ(p.AppliedTo(), atoAll);
    EXPECT_EQ(p.ReplaceFlags, rfReplaceAll | rfIgnoreCase);
    EXPECT_EQ(p.GetDisplayName(3), "[placeholder-3]");
    p.SetReplacementString("x");
    p.SetMethodType(TPlaceHolderMethodType::mtCurrentPage);
    // Once the method is current page, the replacement reads "<not applicable>" and the segment is
    // locked to header and footer, even after both are set again.
    EXPECT_EQ(p.ReplacementString(), "<not applicable>");
    EXPECT_EQ(p.AppliedTo(), atoHeader | atoFooter);
    p.SetReplacementString("y");
    p.SetAppliedTo(atoAll);
    EXPECT_EQ(p.ReplacementString(), "<not applicable>");
    EXPECT_EQ(p.AppliedTo(), atoHeader | atoFooter);
    p.PlaceHolderString = "[page]";
    EXPECT_EQ(p.GetDisplayName(0), "[page]");
}

TEST(PlaceHolders, MethodBySegmentByPage) {
    // The em dash starts every section title that the title callback returns. A negative page
    // gives an empty title.
    const QString dash = QString(QChar(0x2014));
    TPlaceHolders list{
        placeHolder(TPlaceHolderMethodType::mtStaticString, "[co]", "Quelt"),
        placeHolder(TPlaceHolderMethodType::mtStaticString, "[hdr]", "H", atoHeader),
        placeHolder(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>"),
        placeHolder(TPlaceHolderMethodType::mtSection, "[section]"),
        placeHolder(TPlaceHolderMethodType::mtStaticString, "  ", "blank"),
        placeHolder(TPlaceHolderMethodType::mtStaticString, "", "empty"),
    };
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
        if (c.segment == atoBody)
            EXPECT_EQ(text, "Quelt Quelt [hdr] <kvPageNumber/> [section]  x");
        else
            EXPECT_EQ(text, c.out) << c.segment << " " << c.page;
    }

    // Case and count follow the flags.
    TPlaceHolder once = placeHolder(TPlaceHolderMethodType::mtStaticString, "a", "b");
    // Flags 0 make the match case-sensitive and single, so "A a a" becomes "A b a": the capital
    // stays, and only the first lowercase "a" is replaced.
    once.ReplaceFlags = 0;
    QString text = "A a a";
    ReplacePlaceHolders({once}, text, atoBody, -1, {});
    EXPECT_EQ(text, "A b a");
}

TEST_F(Paginator, HeaderAndFooterFilesComeOnlyFromAllowedFolders) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("doc/Header.htm", "h");
    sb->writeFile("doc/sub/Deep.htm", "d");
    sb->writeFile("hf/Footer.htm", "f");
    sb->writeFile("other/Evil.htm", "e");
    const QString root = sb->root();
    TDocumentPaginator v;
    TKVInfo info;
    v.LoadTaggedText("<p>x", info, root + "/doc/Page.htm");
    v.HeaderFooterFolder = root + "/hf/";
    struct Case {
        QString src;
        // Allowed: a name in the document's folder, trimmed and matched case-insensitively,
        // written with either slash, or a file in HeaderFooterFolder. Refused: escaping upward,
        // other folders, subfolders of the document's folder, missing files and an empty name.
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
    for (const auto& c : cases)
        EXPECT_EQ(v.ResolveHeaderFooterFile(c.src), c.path) << c.src.toStdString();
}

TEST_F(Paginator, PrintAndPreviewMarkTheRunWhileItLasts) {
    TDocumentPaginator v;
    TKVInfo info;
    v.LoadTaggedText("<p>one<page><p>two<page><p>three", info, {});

    // A page callback sees the run going on and may stop it.
    std::vector<int> seen;
    // Called once per page while Running() is true. Setting stop on page 2 ends the drawing after
    // two pages, yet the call still returns the document's 3 pages.
    v.OnPage = [&](int page, bool& stop) {
        EXPECT_TRUE(v.Running());
        seen.push_back(page);
        stop = page == 2;
    };
    TPreviewPages pages;
    EXPECT_EQ(v.PrintPreview(&pages, false), 3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(pages.Pages.size(), 2u);
    EXPECT_FALSE(v.Running());

    // An exception from the callback propagates out of PrintPreview and still clears Running().
    v.OnPage = [&](int, bool&) { throw std::runtime_error("stop"); };
    EXPECT_THROW(v.PrintPreview(&pages, false), std::runtime_error);
    EXPECT_FALSE(v.Running());

    // Any paged device prints, here a PDF file; pages 2 and 3 only.
    v.OnPage = {};
    const QString pdf = vxtest::Sandbox::current()->path("out.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        // Prints pages 2 to 3 only, so "one" from page 1 must be absent from the text.
        v.PrintTo(2, 3, writer);
    }
    EXPECT_TRUE(vxtest::readFile(pdf).startsWith("%PDF"));
    EXPECT_FALSE(v.Running());
    QProcess text;
    // Uses the external pdftotext tool, waiting up to 30 seconds, to pull the printed text out of
    // the PDF.
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_FALSE(printed.contains("one"));
    EXPECT_TRUE(printed.contains("two"));
    EXPECT_TRUE(printed.contains("three"));
}

TEST_F(Paginator, HeaderAndFooterPagesGetTheirPlaceholders) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("d/Foot.htm", "<p>[co] page <kvPageNumber/></p>");
    TDocumentPaginator v;
    v.SetStringPlaceHolders({placeHolder(TPlaceHolderMethodType::mtStaticString, "[co]", "Quelt"),
                             placeHolder(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>")});
    TKVInfo info;
    // The static [co] is applied to the body. The page number stays untouched there, because it is
    // applied only to the footer.
    v.LoadTaggedText("<kvFooter src='Foot.htm'><p>[co] body <kvPageNumber/>", info, sb->root() + "/d/Doc.htm");
    EXPECT_EQ(v.FooterSource, "Foot.htm");
    // Page numbers only in headers and footers.
    EXPECT_TRUE(v.DocumentText().contains("Quelt body <kvPageNumber/>"));
    HtmlDocument footer;
    // The footer is reloaded for each page with that page's number, including -1.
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

TEST_F(Paginator, MissingHeaderFileTakesNoRoomOnThePage) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("d/Foot.htm", "<p>footer line</p>");
    TDocumentPaginator v;
    TKVInfo info;
    v.LoadTaggedText("<kvHeader src=\"Gone.htm\"><kvFooter src=\"Foot.htm\"><p>body", info, sb->root() + "/d/Doc.htm");
    // A missing header file gives a header height of 0, while the found footer takes room.
    EXPECT_EQ(v.PrintPreview(nullptr, true), 1);
    EXPECT_EQ(v.HeaderHeight(), 0);
    EXPECT_GT(v.FooterHeight(), 0);
    // The "..\\" name is refused by the folder rules, so the footer height drops to 0 as well.
    v.FooterSource = "..\\Foot.htm"; // refused, so empty as well
    v.PrintPreview(nullptr, true);
    EXPECT_EQ(v.FooterHeight(), 0);
}

// A picture wider than the page is scaled down to the page width, not cut at the right margin:
// its blue right end shows on the printed page, inside the paint rectangle.
TEST_F(Paginator, ContentWiderThanThePageIsScaledToFit) {
    // A 1400 x 60 red picture whose last 100 columns are blue, so its right end can be found on
    // the rendered page.
    QImage wide(1400, 60, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 60; ++y)
        for (int x = 1300; x < 1400; ++x)
            wide.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    wide.save(&buf, "PNG");
    const char* docs[] = {
        "<p>text</p><img src=\"wide.png\"><p>after</p>",
        "<table width=\"1400\" cellpadding=0 cellspacing=0><tr><td><img src=\"wide.png\"></td></tr></table>",
    };
    for (const char* html : docs) {
        TDocumentPaginator v;
        // Serves the PNG only under the name "wide.png" and nothing for any other name.
        v.SetDocumentResources([&](const QString& name) -> std::optional<QByteArray> {
            return name == "wide.png" ? std::optional<QByteArray>(png) : std::nullopt;
        });
        TKVInfo info;
        v.LoadTaggedText(html, info, {});
        TPreviewPages pages;
        ASSERT_GE(v.PrintPreview(&pages, false), 1) << html;
        ASSERT_FALSE(pages.Pages.empty());
        QImage page(pages.PageSize.toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        pages.Pages[0].play(&p);
        p.end();
        const QRect paint = v.PageSetupProvider().layout.paintRectPixels(TDocumentPaginator::RenderDpi);
        int blueRight = -1, redLeft = page.width();
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb c = page.pixel(x, y);
                if (qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60)
                    blueRight = qMax(blueRight, x);
                if (qRed(c) > 200 && qBlue(c) < 60 && qGreen(c) < 60)
                    redLeft = qMin(redLeft, x);
            }
        // The blue end must reach within 20 pixels of the paint rectangle's right edge without
        // passing it by more than 1. The red start must not lie left of its left edge by more than
        // 1.
        EXPECT_GT(blueRight, paint.right() - 20) << html;
        EXPECT_LE(blueRight, paint.right() + 1) << html;
        EXPECT_GE(redLeft, paint.left() - 1) << html;
    }
}

// The print copy of tagged documents, whatever the number of blocks kept out of print.
TEST_F(Paginator, PrintSourceOfNumberedBlocks) {
    auto times = [](const QByteArray& piece, int n) { return piece.repeated(n); };
    // Expected output for the case with unclosed blocks: ids numbered NotInPDF0 to NotInPDF2999,
    // in the form ID="...".
    QByteArray numbered; // the pre-processor's numbering of 3,000 open blocks
    for (int i = 0; i < 3000; ++i)
        numbered += "<div ID=\"NotInPDF" + QByteArray::number(i) + "\">x";
    struct Case {
        QByteArray doc;
        QByteArray printed;
        bool hide = true;
    } cases[] = {
        {"<p>a</p><div id=NotInPDF>b</div><p>c</p>", "<p>a</p><p>c</p>"},
        {"<p>a</p><div id=NotInPDF>b</div><p>c</p>", "<p>a</p><div ID=\"NotInPDF0\">b</div><p>c</p>", false},
        {"<p ID=\"NotInPDF\">hidden<p>shown<table id=notinpdf><tr><td>t</td></tr></table>!", "<p>shown!"},
        {"<div id=NotInPDF>x<div id=NotInPDF>y</div>z</div>w", "w"},
        {times("<div id=NotInPDF>x</div><p>k", 3000), times("<p>k", 3000)},
        {times("<div id=NotInPDF>x", 3000), numbered}, // never closed: kept
        {times("<ul id=NotInPDF><li>i</ul><div id=Other>o</div>", 2000), times("<div id=Other>o</div>", 2000)},
    };
    for (const Case& c : cases) {
        TDocumentPaginator v;
        v.HideIDBlockOnPrint = c.hide;
        TKVInfo info;
        v.LoadTaggedText(c.doc, info, {});
        v.BuildHiddenBlocks();
        EXPECT_EQ(v.PrintSource(), QString::fromLatin1(c.printed)) << c.doc.left(80).constData();
    }
}

TEST_F(Paginator, HiddenBlocksAndHeaderFooterHandlersByName) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("d/Head.htm", "<p>head <kvPageNumber/></p>");
    TDocumentPaginator v;
    v.SetStringPlaceHolders({placeHolder(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>")});
    TKVInfo info;
    v.LoadTaggedText("<kvHeader src=Head.htm><p>shown</p><div ID=\"NotInPDF\">gone</div><p id=NotInPDF>also</p>", info,
                     sb->root() + "/d/Doc.htm");
    // Listed, but no block carries it, so it joins neither HiddenBlocks nor the hidden check.
    v.HiddenIds << "NotInPDF7"; // listed, but no block of the document carries it
    v.BuildHiddenBlocks();
    EXPECT_EQ(v.HiddenBlocks, QStringList({"NotInPDF0", "NotInPDF1"}));
    EXPECT_TRUE(v.IsBlockHiddenOnPrint("NotInPDF1"));
    EXPECT_FALSE(v.IsBlockHiddenOnPrint("NotInPDF7"));
    EXPECT_FALSE(v.PrintSource().contains("gone"));
    EXPECT_FALSE(v.PrintSource().contains("also"));

    v.HideIDBlockOnPrint = false;
    // Turning hiding off makes the check false at once, before the list is rebuilt. After
    // BuildHiddenBlocks the list is empty and the text returns.
    EXPECT_FALSE(v.IsBlockHiddenOnPrint("NotInPDF1"));
    v.BuildHiddenBlocks();
    EXPECT_TRUE(v.HiddenBlocks.isEmpty());
    EXPECT_TRUE(v.PrintSource().contains("gone"));

    HtmlDocument header, footer;
    // The header gets page 4 substituted. The footer is empty because the document names none.
    v.DoPrintHTMLHeader(header, 4);
    v.DoPrintHTMLFooter(footer, 4);
    EXPECT_EQ(header.toPlainText(), "head 4");
    EXPECT_EQ(footer.toPlainText(), "");
}

namespace {

// Records what the paginator reports and cancels once a page is reached.
class PageProgress : public ProgressSink {
public:
    void setTotal(qint64 total) override { totals.push_back(total); }
    void setPosition(qint64 position) override { positions.push_back(position); }
    // Cancelled as soon as the last reported position reaches cancelAt. A cancelAt of 0 never
    // cancels.
    bool cancelled() const override { return cancelAt > 0 && !positions.empty() && positions.back() >= cancelAt; }
    std::vector<qint64> totals;
    std::vector<qint64> positions;
    qint64 cancelAt = 0;
};

} // namespace

TEST_F(Paginator, ReportsPagesToTheProgressAndStopsOnItsCancel) {
    TDocumentPaginator v;
    TKVInfo info;
    v.LoadTaggedText("<p>one<page><p>two<page><p>three", info, {});
    PageProgress progress;
    v.Progress = &progress;
    TPreviewPages pages;
    EXPECT_EQ(v.PrintPreview(&pages, false), 3);
    EXPECT_EQ(progress.totals, (std::vector<qint64>{3}));
    // Position 0 is reported before the first page, and then one position after each page.
    EXPECT_EQ(progress.positions, (std::vector<qint64>{0, 1, 2, 3}));

    // A cancel ends the run after the page being drawn; the export keeps the pages drawn.
    progress = PageProgress();
    progress.cancelAt = 2;
    // Cancelling at position 2 keeps two drawn pages, while the return value stays 3.
    EXPECT_EQ(v.PrintPreview(&pages, false), 3);
    EXPECT_EQ(pages.Pages.size(), 2u);
    const QString pdf = vxtest::Sandbox::current()->path("cancelled.pdf");
    progress = PageProgress();
    progress.cancelAt = 1;
    // The export stops after page 1 and returns 1, with positions 0 and 1 reported.
    EXPECT_EQ(v.ExportToPDF(pdf, "T", "", "", ""), 1);
    EXPECT_EQ(progress.positions, (std::vector<qint64>{0, 1}));
}

namespace {

// Plays one recorded preview page onto a white image of the page size.
QImage playPage(TPreviewPages& pages, size_t index) {
    QImage page(pages.PageSize.toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    pages.Pages[index].play(&p);
    p.end();
    return page;
}

// Rows of the image holding a pixel close to the colour.
std::vector<int> rowsWith(const QImage& img, QRgb colour, int tolerance = 40) {
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAbs(qRed(c) - qRed(colour)) < tolerance && qAbs(qGreen(c) - qGreen(colour)) < tolerance &&
                qAbs(qBlue(c) - qBlue(colour)) < tolerance) {
                // A row is counted once, at its first pixel within the tolerance on all three
                // channels.
                rows.push_back(y);
                break;
            }
        }
    return rows;
}

} // namespace

// A table running over a page break: the last row on the first page keeps its own height instead
// of reaching down to the end of the page, and the row that did not fit starts the next page.
TEST_F(Paginator, TableRowBeforeAPageBreakKeepsItsHeight) {
    // Thirty short rows, then one holding a picture too tall for what is left of the first page.
    const QByteArray png = pngBytes(Qt::blue, QSize(8, 400));
    QByteArray html = "<table border=1 cellspacing=0 cellpadding=2>";
    for (int i = 0; i < 40; ++i) {
        html += "<tr><td bgcolor=\"#ffff00\">";
        // Row 30 carries an 8 x 400 blue picture, which is too tall for what is left of the first
        // page.
        html += i == 30 ? QByteArray("<img src=\"tall.png\"><br>Row 30") : "Row " + QByteArray::number(i);
        html += "</td></tr>";
    }
    html += "</table>";
    TDocumentPaginator v;
    v.SetDocumentResources([&](const QString& name) -> std::optional<QByteArray> {
        return name == "tall.png" ? std::optional<QByteArray>(png) : std::nullopt;
    });
    TKVInfo info;
    v.LoadTaggedText(html, info, {});
    TPreviewPages pages;
    ASSERT_EQ(v.PrintPreview(&pages, false), 2);
    const QImage first = playPage(pages, 0);
    // The saved page images and the PDF go next to the test binary for inspection. They are not
    // compared.
    first.save(QCoreApplication::applicationDirPath() + QStringLiteral("/table_break_page1.png"));
    playPage(pages, 1).save(QCoreApplication::applicationDirPath() + QStringLiteral("/table_break_page2.png"));
    // The yellow of the cells ends just below the last line of text on the page.
    const std::vector<int> yellow = rowsWith(first, qRgb(255, 255, 0));
    const std::vector<int> text = rowsWith(first, qRgb(0, 0, 0), 60);
    ASSERT_FALSE(yellow.empty());
    ASSERT_FALSE(text.empty());
    // Yellow ending within 12 pixels of the last dark text row shows the last row was not
    // stretched to the page's end.
    EXPECT_LT(yellow.back() - text.back(), 12);
    EXPECT_TRUE(TextCapture::textOf(pages.Pages[0]).endsWith(QStringLiteral("Row 29")));
    EXPECT_TRUE(TextCapture::textOf(pages.Pages[1]).startsWith(QStringLiteral("Row 30")));
    EXPECT_FALSE(rowsWith(playPage(pages, 1), qRgb(0, 0, 255)).empty());
    // The PDF export pages the same way.
    EXPECT_EQ(
        v.ExportToPDF(QCoreApplication::applicationDirPath() + QStringLiteral("/table_break.pdf"), "T", "", "", ""), 2);
}

// A row whose cells wrap over several lines goes to the next page whole, in a table of its own and
// in one nested in another's cell; a row taller than a page is still cut where the page ends.
TEST_F(Paginator, TableRowsMoveToTheNextPageWhole) {
    // Builds a table of the given rows, each with a second cell of the given line count, written
    // as "L<row>x<line>;". The ';' stops "x1;" from matching inside "x11;".
    auto table = [](int rows, int lines) {
        QByteArray html = "<table border=1 cellspacing=0 cellpadding=2>";
        for (int i = 0; i < rows; ++i) {
            html += "<tr><td>R" + QByteArray::number(i) + "</td><td>";
            for (int l = 0; l < lines; ++l)
                html += (l ? "<br>" : "") + QByteArray("L") + QByteArray::number(i) + "x" + QByteArray::number(l) + ";";
            html += "</td></tr>";
        }
        return html + "</table>";
    };
    const struct {
        const char* name;
        QByteArray html;
        int lines;
    } cases[] = {
        {"plain", table(40, 7), 7},
        {"nested", "<table width=\"100%\"><tr><td>" + table(40, 7) + "</td></tr></table>", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentPaginator v;
        TKVInfo info;
        v.LoadTaggedText(c.html, info, {});
        TPreviewPages pages;
        ASSERT_GT(v.PrintPreview(&pages, false), 1);
        for (size_t p = 0; p < pages.Pages.size(); ++p) {
            const QString text = TextCapture::textOf(pages.Pages[p]);
            for (int i = 0; i < 40; ++i) {
                int shown = 0;
                for (int l = 0; l < c.lines; ++l)
                    shown += text.contains(QStringLiteral("L%1x%2;").arg(i).arg(l)) ? 1 : 0;
                // On every page, each row shows either none of its lines or all of them.
                EXPECT_TRUE(shown == 0 || shown == c.lines) << "page " << p + 1 << " row " << i << ": " << shown;
            }
        }
    }

    // One row of 400 lines: it starts on the first page and runs on over the next ones.
    TDocumentPaginator v;
    TKVInfo info;
    // A single row of 400 lines is taller than a page, so it is cut. The first page already holds
    // its first line after "before".
    v.LoadTaggedText("<p>before</p>" + table(1, 400), info, {});
    TPreviewPages pages;
    ASSERT_GT(v.PrintPreview(&pages, false), 2);
    const QString first = TextCapture::textOf(pages.Pages[0]);
    EXPECT_TRUE(first.contains(QStringLiteral("before")));
    EXPECT_TRUE(first.contains(QStringLiteral("L0x0;")));
}

// A horizontal rule right after a table whose last cell is empty is drawn on its own line, below
// the table and above what follows, as wide as the page.
TEST_F(Paginator, RuleAfterATableWithAnEmptyCellIsDrawn) {
    // Each document has a last empty cell: in a plain table, in a wider table with two rows, and
    // in a nested table.
    const char* docs[] = {
        "<table border=0><tr><td>a</td><td></td></tr></table><hr><p>after</p>",
        "<table border=0 width=\"100%\"><tr><td>x</td></tr><tr><td>a</td><td></td></tr></table><hr><p>after</p>",
        ("<table width=\"100%\"><tr><td><table "
         "width=\"100%\"><tr><td>a</td><td></td></tr></table><hr><p>after</p></td></tr></table>"),
    };
    for (const char* html : docs) {
        TDocumentPaginator v;
        TKVInfo info;
        v.LoadTaggedText(html, info, {});
        TPreviewPages pages;
        ASSERT_EQ(v.PrintPreview(&pages, false), 1);
        const QImage page = playPage(pages, 0);
        // Baselines of "a" and "after".
        TextCapture dev;
        QPainter p(&dev);
        p.drawPicture(0, 0, pages.Pages[0]);
        p.end();
        qreal aY = -1, afterY = -1;
        for (const auto& [pos, text] : dev.engine.items) {
            if (text == QLatin1String("a"))
                aY = pos.y();
            if (text == QLatin1String("after"))
                afterY = pos.y();
        }
        ASSERT_GT(aY, 0) << html;
        ASSERT_GT(afterY, aY) << html;
        const QRect paint = v.PageSetupProvider().layout.paintRectPixels(TDocumentPaginator::RenderDpi);
        std::vector<int> rules;
        for (int y = 0; y < page.height(); ++y) {
            int n = 0;
            for (int x = 0; x < page.width(); ++x)
                n += qGray(page.pixel(x, y)) < 230 ? 1 : 0;
            // A rule row is one with more than three quarters of the paint width darker than gray
            // 230. It must lie below "a" and more than 8 pixels above "after".
            if (n > paint.width() * 3 / 4)
                rules.push_back(y);
        }
        ASSERT_FALSE(rules.empty()) << html;
        EXPECT_GT(rules.front(), aY) << html;
        EXPECT_LT(rules.back(), afterY - 8) << html;
    }
}

TEST_F(Paginator, PlainPageFooterGetsABandAtTheFootOfEveryPage) {
    TDocumentPaginator v;
    TKVInfo info;
    QByteArray text;
    for (int i = 1; i <= 120; ++i)
        text += "<p>Line " + QByteArray::number(i) + "</p>";
    v.LoadTaggedText(text, info, {});
    // Page count with no footer band, used as the baseline for the checks below.
    const int without = v.PrintPreview(nullptr, true);

    std::vector<std::pair<int, QRectF>> calls;
    v.OnPageFooter = [&](QPainter& painter, const QRectF& band, int page) {
        calls.emplace_back(page, band);
        painter.drawText(band, QStringLiteral("footer"));
    };
    TPreviewPages pages;
    const int with = v.PrintPreview(&pages, false);
    EXPECT_GE(with, without);
    // The callback runs once per page, with pages numbered from 1. Each band is the bottom 90
    // pixels of the paint rectangle.
    ASSERT_EQ(calls.size(), size_t(with));
    const QRectF paint = v.PageSetupProvider().layout.paintRectPixels(TDocumentPaginator::RenderDpi);
    for (int i = 0; i < with; ++i) {
        EXPECT_EQ(calls[size_t(i)].first, i + 1);
        EXPECT_EQ(calls[size_t(i)].second, QRectF(paint.left(), paint.bottom() - 90, paint.width(), 90));
    }
    // The band is kept free of content: more pages for the same text once it is taller.
    v.PageFooterHeight = 400;
    calls.clear();
    EXPECT_GT(v.PrintPreview(nullptr, true), with);
}
