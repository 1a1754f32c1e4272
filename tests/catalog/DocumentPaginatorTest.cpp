// The paginator: placeholders, the outline by page, header and footer files, print, preview.
#include "catalog/DocumentPaginator.h"
#include "DocumentTestSupport.h"
#include "Sandbox.h"
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <stdexcept>

using namespace vx;
using namespace vxtest;

namespace {

class Paginator : public ::testing::Test {
protected:
    void SetUp() override { ResetBookmarkCounter(); }
};

} // namespace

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
    once.ReplaceFlags = 0;
    QString text = "A a a";
    ReplacePlaceHolders({once}, text, atoBody, -1, {});
    EXPECT_EQ(text, "A b a");
}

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
    o.NoteAnchor(a2, h + h / 2, 2, h);
    o.EndOfPage(2 * h);
    titles << o.SectionTitleForPage(2);
    o.NoteAnchor(a21, 2 * h + 10, 3, 2 * h);
    o.EndOfPage(3 * h);
    titles << o.SectionTitleForPage(3);
    o.NoteAnchor(a3, 3 * h, 4, 3 * h);
    o.NoteAnchor("", 3 * h, 4, 3 * h);
    o.NoteAnchor(a1, 10, 4, 3 * h); // above the page top: ignored
    o.EndOfPage(4 * h);
    titles << o.SectionTitleForPage(4);
    titles << o.SectionTitleForPage(9);
    EXPECT_EQ(titles, QStringList({"Intro", "Intro", "Specs", "Prices", "Prices"}));
    EXPECT_EQ(o.Children[1]->StartPage, 3);
    EXPECT_EQ(o.Children[1]->EndPage, 3);
    EXPECT_EQ(o.Children[0]->StartPage, 1);
    EXPECT_EQ(o.SectionTitleForPage(-1), "");
}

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

    v.OnPage = [&](int, bool&) { throw std::runtime_error("stop"); };
    EXPECT_THROW(v.PrintPreview(&pages, false), std::runtime_error);
    EXPECT_FALSE(v.Running());

    // Any paged device prints, here a PDF file; pages 2 and 3 only.
    v.OnPage = {};
    const QString pdf = vxtest::Sandbox::current()->path("out.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        v.PrintTo(2, 3, writer);
    }
    EXPECT_TRUE(vxtest::readFile(pdf).startsWith("%PDF"));
    EXPECT_FALSE(v.Running());
    QProcess text;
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
    v.LoadTaggedText("<kvFooter src='Foot.htm'><p>[co] body <kvPageNumber/>", info, sb->root() + "/d/Doc.htm");
    EXPECT_EQ(v.FooterSource, "Foot.htm");
    // Page numbers only in headers and footers.
    EXPECT_TRUE(v.DocumentText().contains("Quelt body <kvPageNumber/>"));
    HtmlDocument footer;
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
    EXPECT_EQ(v.PrintPreview(nullptr, true), 1);
    EXPECT_EQ(v.HeaderHeight(), 0);
    EXPECT_GT(v.FooterHeight(), 0);
    v.FooterSource = "..\\Foot.htm"; // refused, so empty as well
    v.PrintPreview(nullptr, true);
    EXPECT_EQ(v.FooterHeight(), 0);
}

// A picture wider than the page is scaled down to the page width, not cut at the right margin:
// its blue right end shows on the printed page, inside the paint rectangle.
TEST_F(Paginator, ContentWiderThanThePageIsScaledToFit) {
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
        EXPECT_GT(blueRight, paint.right() - 20) << html;
        EXPECT_LE(blueRight, paint.right() + 1) << html;
        EXPECT_GE(redLeft, paint.left() - 1) << html;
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
    v.HiddenIds << "NotInPDF7"; // listed, but no block of the document carries it
    v.BuildHiddenBlocks();
    EXPECT_EQ(v.HiddenBlocks, QStringList({"NotInPDF0", "NotInPDF1"}));
    EXPECT_TRUE(v.IsBlockHiddenOnPrint("NotInPDF1"));
    EXPECT_FALSE(v.IsBlockHiddenOnPrint("NotInPDF7"));
    EXPECT_FALSE(v.PrintSource().contains("gone"));
    EXPECT_FALSE(v.PrintSource().contains("also"));

    v.HideIDBlockOnPrint = false;
    EXPECT_FALSE(v.IsBlockHiddenOnPrint("NotInPDF1"));
    v.BuildHiddenBlocks();
    EXPECT_TRUE(v.HiddenBlocks.isEmpty());
    EXPECT_TRUE(v.PrintSource().contains("gone"));

    HtmlDocument header, footer;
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
    EXPECT_EQ(progress.positions, (std::vector<qint64>{0, 1, 2, 3}));

    // A cancel ends the run after the page being drawn; the export keeps the pages drawn.
    progress = PageProgress();
    progress.cancelAt = 2;
    EXPECT_EQ(v.PrintPreview(&pages, false), 3);
    EXPECT_EQ(pages.Pages.size(), 2u);
    const QString pdf = vxtest::Sandbox::current()->path("cancelled.pdf");
    progress = PageProgress();
    progress.cancelAt = 1;
    EXPECT_EQ(v.ExportToPDF(pdf, "T", "", "", ""), 1);
    EXPECT_EQ(progress.positions, (std::vector<qint64>{0, 1}));
}

TEST_F(Paginator, PlainPageFooterGetsABandAtTheFootOfEveryPage) {
    TDocumentPaginator v;
    TKVInfo info;
    QByteArray text;
    for (int i = 1; i <= 120; ++i)
        text += "<p>Line " + QByteArray::number(i) + "</p>";
    v.LoadTaggedText(text, info, {});
    const int without = v.PrintPreview(nullptr, true);

    std::vector<std::pair<int, QRectF>> calls;
    v.OnPageFooter = [&](QPainter& painter, const QRectF& band, int page) {
        calls.emplace_back(page, band);
        painter.drawText(band, QStringLiteral("footer"));
    };
    TPreviewPages pages;
    const int with = v.PrintPreview(&pages, false);
    EXPECT_GE(with, without);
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
