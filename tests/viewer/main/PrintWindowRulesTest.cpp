// The rules behind the main window's print, preview and PDF commands and its Window menu: the
// messages, the proposed PDF name and start folder, the margins, the photo page and placement, the
// pop-out book and where a pop-out opens.
#include "Sandbox.h"

#include "viewer/main/PrintPreparation.h"
#include "viewer/main/WindowMenuBook.h"
#include "viewer/pages/ImagePdf.h"

#include <QDir>
#include <QPageLayout>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

TEST(PrintPreparation, MessagesAndProposedNames) {
    EXPECT_EQ(nothingViewedText(true), "There are no Product Photos currently being viewed?");
    EXPECT_EQ(nothingViewedText(false), "There are no Tessels currently being viewed?");
    struct Case {
        const char* caption;
        bool document;
        const char* name;
    } cases[] = {
        {"Kestrin 8110 / Rack: 2U", true, "Kestrin 8110 - Rack- 2U.pdf"},
        {"A\\B;C", true, "A-B-C.pdf"},
        {"Plain", true, "Plain.pdf"},
        {"Kestrin 8110", false, "Quelt Varnex Help.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proposedPdfName(QString::fromUtf8(c.caption), c.document), QString::fromUtf8(c.name)) << c.caption;
}

TEST(PrintPreparation, StartFolderAndTheFolderKept) {
    const QString docs = vxtest::Sandbox::current()->path("docs/");
    const QString kept = vxtest::Sandbox::current()->path("pdfs");
    QDir().mkpath(docs);
    QDir().mkpath(kept);
    EXPECT_EQ(pdfStartFolder("", docs), docs);
    EXPECT_EQ(pdfStartFolder("   ", docs), docs);
    EXPECT_EQ(pdfStartFolder(kept + "/gone/", docs), docs); // no longer there
    // Kept as a system path with its backslash; read back as the local folder.
    const QString stored = pdfFolderToStore(kept + "/Kestrin.pdf");
    EXPECT_TRUE(stored.endsWith('\\')) << stored.toStdString();
    EXPECT_FALSE(stored.endsWith("\\\\"));
    EXPECT_EQ(pdfStartFolder(stored, docs), kept + "/");
}

TEST(PrintPreparation, MarginsAndDocumentInformation) {
    const DocMargins doc; // the "Doc Settings" defaults
    const auto print = printMarginsCm(doc);
    EXPECT_DOUBLE_EQ(print[0], 0);           // top
    EXPECT_DOUBLE_EQ(print[1], 0);           // right
    EXPECT_DOUBLE_EQ(print[2], 0.15 * 2.54); // bottom
    const TDimension d = pdfDimension("/tmp/a.pdf", true, "Kestrin 8110", {0.6, 0.25, 0.5, 0.15});
    EXPECT_EQ(d.title, "Kestrin 8110");
    EXPECT_EQ(d.subject, "Tessel");
    EXPECT_FALSE(d.flag);
    const auto all = pdfMarginsCm(d);
    EXPECT_DOUBLE_EQ(all[0], 0.6 * 2.54);
    EXPECT_DOUBLE_EQ(all[1], 0.25 * 2.54);
    EXPECT_DOUBLE_EQ(all[2], 0.5 * 2.54);
    EXPECT_DOUBLE_EQ(all[3], 0.15 * 2.54);
    const TDimension help = pdfDimension("/tmp/h.pdf", false, "Kestrin 8110", doc);
    EXPECT_EQ(help.title, "Quelt Varnex Help File");
    EXPECT_EQ(help.subject, "Help");
}

TEST(PrintPreparation, PhotoPageAndPlacement) {
    // Without a printer the photo PDF is Letter, even when documents are laid out on A4.
    PageSetup none;
    none.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    EXPECT_EQ(imagePdfPageSize(none), QSizeF(612, 792));
    PageSetup printer = none;
    printer.printerName = "Office";
    const QSizeF a4 = imagePdfPageSize(printer);
    EXPECT_NEAR(a4.width(), 595, 1);
    EXPECT_NEAR(a4.height(), 842, 1);

    const QSizeF letter(8.5, 11);
    // A small picture keeps its natural size, centred both ways.
    const QRectF small = photoPrintPlacement(QSize(192, 96), 96, letter);
    EXPECT_DOUBLE_EQ(small.width(), 2);
    EXPECT_DOUBLE_EQ(small.height(), 1);
    EXPECT_DOUBLE_EQ(small.center().x(), 4.25);
    EXPECT_DOUBLE_EQ(small.center().y(), 5.5);
    // A picture's own resolution counts; none means 96 dpi.
    EXPECT_DOUBLE_EQ(photoPrintPlacement(QSize(300, 300), 300, letter).width(), 1);
    EXPECT_DOUBLE_EQ(photoPrintPlacement(QSize(96, 96), 0, letter).width(), 1);
    // A large one shrinks to the half-inch margins, keeping its aspect.
    const QRectF big = photoPrintPlacement(QSize(4000, 2000), 96, letter);
    EXPECT_DOUBLE_EQ(big.left(), 0.5);
    EXPECT_DOUBLE_EQ(big.width(), 7.5);
    EXPECT_DOUBLE_EQ(big.height(), 3.75);
    EXPECT_DOUBLE_EQ(big.center().y(), 5.5);
}

TEST(WindowMenuBook, EntriesGoWithTheirPopouts) {
    WindowMenuBook book;
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(book.add(&a, "Quelt Varnex - North America", false).tag, 1);
    EXPECT_EQ(book.add(&b, "Quelt Varnex - North America", true).image, kRetiredPopoutImage);
    EXPECT_EQ(book.entryOf(&a)->image, kPopoutImage);
    EXPECT_EQ(book.popoutOf(2), &b);
    // A closed pop-out takes exactly its own entry; numbers are never given twice.
    EXPECT_TRUE(book.remove(&a));
    EXPECT_FALSE(book.remove(&a));
    EXPECT_EQ(book.popoutOf(1), nullptr);
    EXPECT_EQ(book.add(&c, "x", false).tag, 3);
    ASSERT_EQ(book.entries().size(), 2);
    EXPECT_EQ(book.entries()[0].popout, &b);
    // A pop-out never booked (number 0) frees nothing.
    int stranger = 0;
    EXPECT_FALSE(book.remove(&stranger));
    EXPECT_EQ(book.popoutOf(0), nullptr);
    EXPECT_EQ(book.entries().size(), 2);
}

TEST(WindowMenuBook, CommandAndFrame) {
    for (const char* id : {"2", "3", "4", "5"})
        EXPECT_TRUE(popoutCommandEnabled(true, QString::fromUtf8(id))) << id;
    for (const char* id : {"1", "6", "7", "9", ""})
        EXPECT_FALSE(popoutCommandEnabled(true, QString::fromUtf8(id))) << id;
    EXPECT_FALSE(popoutCommandEnabled(false, "3"));

    const QRect desktop(0, 0, 1920, 1080);
    EXPECT_EQ(popoutFrame(QRect(100, 100, 1000, 800), QSize(600, 400), desktop), QRect(300, 300, 600, 400));
    // Off the desktop to the left and top, or beyond it: 100.
    EXPECT_EQ(popoutFrame(QRect(-900, -700, 1000, 800), QSize(600, 400), desktop).topLeft(), QPoint(100, 100));
    EXPECT_EQ(popoutFrame(QRect(2500, 1500, 1000, 800), QSize(600, 400), desktop).topLeft(), QPoint(100, 100));
}
