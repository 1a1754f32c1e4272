// The document view: shows the document and hands print, preview and PDF to the paginator, which
// works on what the view shows.
#include "catalog/ui/HtmlPDFView.h"
#include "DocumentTestSupport.h"
#include "Sandbox.h"
#include "platform/ui/PrinterSetup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <QTextBrowser>

#include <stdexcept>

using namespace vx;
using namespace vxtest;

namespace {

// Each test starts with the bookmark counter reset and printers ignored; TearDown turns ignoring
// off again so that later tests see the printers as usual.
class DocumentView : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBookmarkCounter();
        setIgnorePrinters(true);
    }
    void TearDown() override { setIgnorePrinters(false); }
};

} // namespace

// With printers ignored and no printer given, Print throws "Printer not available" and leaves the
// view not running; with a QPrinter writing a PDF file it prints without any installed printer.
TEST_F(DocumentView, PrintNeedsAPrinterOrAGivenOne) {
    THtmlPDFViewer v;
    TKVInfo info;
    v.LoadTaggedText("<p>one<page><p>two<page><p>three", info, {});
    try {
        v.Print(1, 0);
        FAIL() << "printed without a printer";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Printer not available");
    }
    EXPECT_FALSE(v.Running());

    // A given printer (here a PDF file) needs no installed one.
    const QString pdf = vxtest::Sandbox::current()->path("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    v.Print(2, 3, &printer);
    // A PDF file starts with the "%PDF" header, so this shows that a document was written.
    EXPECT_TRUE(vxtest::readFile(pdf).startsWith("%PDF"));
    EXPECT_FALSE(v.Running());
}

TEST_F(DocumentView, GeneratedDocumentOnScreenAndInPreview) {
    auto* sb = vxtest::Sandbox::current();
    const QString folder = sb->root() + "/Tavro";
    sb->writeFile("Tavro/Header.htm", "<p>Head [section]</p>");
    sb->writeFile("Tavro/Footer.htm", "<p>Page <kvPageNumber/> of \x93[co]\x94</p>");

    QByteArray doc = "<html><body><kvHeader src=\"Header.htm\"/><kvFooter src=\"Footer.htm\"/>\r\n"
                     "<kvSection name=\"Intro\"><p>Welcome to [co]. <img src=\"pics/logo.png\"></p>"
                     "<p ID=\"NotInPDF\">Screen only: click to open</p></kvSection>\r\n<page>" +
                     filler(10) +
                     "<kvSection name=\"Specs\"><p>The Needle data.</p><kvSection name=\"Detail\"><p>detail</p>"
                     "</kvSection><div id=NotInPDF><p>Hidden detail</p></div></kvSection><page>" +
                     filler(5) + "<page>" + filler(10) +
                     "<kvSection name=\"\x97Prices\"><p>Price list <font face=\"Wingdings\">\xfc</font>"
                     "<img src=\"PICS/price.png\"></p></kvSection></body></html>";

    // The resource callback serves pictures from an in-memory map keyed by lower-case names, so
    // "PICS/price.png" still finds its bytes, while requested records each name as the document
    // wrote it.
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
    // Three placeholders: a fixed string for [co], the current page number for the footer and the
    // covering section's title for the header.
    v.SetStringPlaceHolders({placeHolder(TPlaceHolderMethodType::mtStaticString, "[co]", "Quelt"),
                             placeHolder(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>"),
                             placeHolder(TPlaceHolderMethodType::mtSection, "[section]")});
    std::vector<int> progress;
    QObject::connect(&v, &HtmlView::loadProgress, [&](int p) { progress.push_back(p); });
    TKVInfo info;
    v.LoadTaggedText(doc, info, folder + "/Doc.htm");
    v.show();
    QApplication::processEvents();

    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    EXPECT_EQ(v.HeaderSource, "Header.htm");
    EXPECT_EQ(v.FooterSource, "Footer.htm");
    // Each element with the id NotInPDF gets a numbered id in document order, NotInPDF0 and
    // NotInPDF1.
    EXPECT_EQ(v.HiddenIds, QStringList({"NotInPDF0", "NotInPDF1"}));
    ASSERT_EQ(v.Outline.Children.size(), 3u);
    EXPECT_EQ(v.Outline.Children[2]->Title, QString(QChar(0x2014)) + "Prices");
    EXPECT_TRUE(requested.contains("pics/logo.png"));
    EXPECT_TRUE(requested.contains("PICS/price.png"));

    // The screen shows the marked blocks; only the print source leaves them out, once
    // BuildHiddenBlocks has collected them.
    const QString screen = v.document()->toPlainText();
    EXPECT_TRUE(screen.contains("Welcome to Quelt."));
    EXPECT_TRUE(screen.contains("Screen only"));
    EXPECT_TRUE(screen.contains("Hidden detail"));
    EXPECT_TRUE(screen.contains(QChar(0x2714)));
    v.BuildHiddenBlocks();
    EXPECT_EQ(v.HiddenBlocks, QStringList({"NotInPDF0", "NotInPDF1"}));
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
    // The Specs anchor lies after the first page's filler, so scrolling to it moves the view more
    // than 100 down; an unknown anchor returns false.
    EXPECT_TRUE(v.scrollToAnchor(v.Outline.Children[1]->Anchor));
    EXPECT_GT(v.verticalPosition(), 100);
    EXPECT_FALSE(v.scrollToAnchor("nowhere"));

    // Link clicks go to the owner first.
    QStringList clicked;
    v.OnLinkClick = [&](const QString& url) {
        clicked << url;
        return true;
    };
    emit v.browser()->anchorClicked(QUrl("kvp://doc2.htm"));
    EXPECT_EQ(clicked, QStringList({"kvp://doc2.htm"}));

    const QString shot = QCoreApplication::applicationDirPath() + "/HtmlPDFViewer.png";
    EXPECT_TRUE(v.grab().save(shot, "PNG"));

    // Preview: four pages, each headed by the section that covers it and footed by its number.
    TPreviewPages pages;
    // Three page breaks give four pages; the first two fall under Intro and the last two under
    // Specs, whose header and footer text each page must carry.
    const int count = v.PrintPreview(&pages, false);
    ASSERT_EQ(count, 4);
    ASSERT_EQ(pages.Pages.size(), 4u);
    const char* expected[] = {"Intro", "Intro", "Specs", "Specs"};
    for (int i = 0; i < count; ++i) {
        const QString all = TextCapture::textOf(pages.Pages[size_t(i)]);
        EXPECT_TRUE(all.contains(QStringLiteral("Head %1").arg(QString::fromUtf8(expected[i]))))
            << i << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("Page %1 of ").arg(i + 1) + QChar(0x201C) + "Quelt"))
            << i << all.toStdString();
        EXPECT_FALSE(all.contains("Screen only"));
        EXPECT_FALSE(all.contains("Hidden detail"));
    }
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
    // A page number below zero has no section, so its title is empty.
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
