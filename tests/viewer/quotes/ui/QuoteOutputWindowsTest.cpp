// The quote window's output commands and the quote image window, driven offscreen. Leaves under
// build/screenshots/quotes/ the JPEG export of a sample quote, the image window showing it and the
// first page of its PDF.
#include "../QuoteTestSupport.h"
#include "PdfInfo.h"
#include "Sandbox.h"
#include "Screenshot.h"
#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/UrlLauncher.h"
#include "platform/Paths.h"
#include "platform/ui/ImageView.h"
#include "viewer/pages/ui/PrintStatus.h"
#include "viewer/quotes/QuoteFolders.h"
#include "viewer/quotes/QuoteOutput.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/TQuoteViewerForm.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

using namespace vx;
using namespace vx::viewer;
using namespace vx::viewer::quotes;

namespace {

using vxtest::pdfInfoField;
using vxtest::runProgram;

// A quote window on a sandbox with the folders its creation makes, answering its dialogs from a
// script and keeping what it asked.
struct QuoteWindow {
    // Keeps every message box the window showed, in order.
    RecordingMessageBoxes boxes;
    // Each file dialog the window asked for, in call order.
    QList<TSalesQuoteFrm::FileDialogRequest> requests;
    // Scripted dialog answers, taken front first.
    QStringList answers;
    QList<QUrl> opened;
    // One entry per call of the window's image-window visibility and activity hooks.
    QList<bool> viewerVisible, viewerActive;
    TURL::Opener previousOpener;
    std::unique_ptr<TSalesQuoteFrm> w;

    QuoteWindow() {
        auto* box = vxtest::Sandbox::current();
        // The quote folders are put in place before the window is made.
        QuoteFolders::ensure(box->path("app"), box->path("docs"));
        previousOpener = TURL::setOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        w = std::make_unique<TSalesQuoteFrm>(setup());
        // The date is fixed at 29 June 2012 so that the PDF text check for "June 29, 2012" holds.
        w->output().Now = [] { return EncodeDate(2012, 6, 29); };
        w->resize(900, 620);
    }
    ~QuoteWindow() {
        w.reset();
        TURL::setOpener(previousOpener);
    }

    // What the window is made with: the sandbox's folders, the recorded boxes and dialogs.
    TSalesQuoteFrm::Setup setup() {
        auto* box = vxtest::Sandbox::current();
        TSalesQuoteFrm::Setup s;
        s.appDataDir = box->path("app");
        s.quotesFolder = box->path("docs/Quotes");
        s.documentsDir = box->path("docs");
        s.messages = &boxes;
        s.fileDialog = [this](const TSalesQuoteFrm::FileDialogRequest& r) {
            requests << r;
            // Once the scripted answers run out, the dialog answers with an empty string.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        s.quoteViewerVisible = [this](bool on) { viewerVisible << on; };
        s.quoteViewerActive = [this](bool on) { viewerActive << on; };
        return s;
    }

    // Two header rows and three items, then extraItems cable rows numbered from 1. Large counts
    // (120, 200) are used below to spread the quote over several pages.
    void setSample(int extraItems = 0) {
        SalesQuote q = w->editor().quote();
        q.preparedBy = "Pat Seller";
        q.validFor = "For 14 Days";
        q.description = "Workstations for the design office\r\nDelivery in two batches";
        q.salesTaxPercentage = "8.000";
        q.freight = "10.00";
        q.rows = {QuoteRow::headerRow("Workstations"),
                  QuoteRow::item("3", "VT4410-A2", "Varnex Tower 4410 workstation", "$1,299.00", "10.0 %"),
                  QuoteRow::item("2", "KS200", "Keyboard & mouse <wireless>", "$25.50", "12.50 %"),
                  QuoteRow::headerRow("Services"),
                  QuoteRow::item("1", "SVC-INSTALL", "On-site installation", "$150.00", "0 %")};
        // Each extra row has quantity 1, a $5.00 price and no discount.
        for (int i = 1; i <= extraItems; ++i)
            q.rows << QuoteRow::item("1", QString("CBL-%1").arg(i), QString("Cable number %1").arg(i), "$5.00", "");
        w->editor().setQuote(q);
    }
};

} // namespace

TEST(QuoteOutputCommands, JpegPdfAndHtmlOfASampleQuote) {
    QuoteWindow f;
    f.setSample();
    // The screenshot folder may not exist yet.
    QDir().mkpath(VX_SCREENSHOTS);
    const QString jpg = QStringLiteral(VX_SCREENSHOTS "/quote-export.JPG");
    // The old image is removed so that the width checks read the file written in this run.
    QFile::remove(jpg);

    // JPG: the image written, then shown in the image window.
    f.answers << jpg;
    // Takes the JPG path as its answer to the save dialog.
    f.w->btnSaveJPGClick();
    ASSERT_EQ(f.requests.size(), 1);
    EXPECT_EQ(f.requests[0].title, "Save JPG Image Of Quote As");
    EXPECT_EQ(f.requests[0].filter, "JPEG files (*.JPG)");
    EXPECT_EQ(f.requests[0].defaultSuffix, "JPG");
    // Proposed name: "Quote From " plus the prepared-by name plus the .JPG suffix.
    EXPECT_EQ(f.requests[0].proposedName, "Quote From Pat Seller.JPG");
    EXPECT_TRUE(f.boxes.shown.isEmpty());
    // The exported image is 710 pixels wide.
    EXPECT_EQ(QImage(jpg).width(), 710);
    // The file as read back, for a viewer that shows PNG only.
    EXPECT_TRUE(QImage(jpg).save(QStringLiteral(VX_SCREENSHOTS "/quote-export-read-back.png")));
    TQuoteViewerForm* viewer = f.w->quoteViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "quote-export.JPG");
    EXPECT_EQ(viewer->FileName(), jpg);
    EXPECT_EQ(viewer->PhotoViewer->image().width(), 710);
    // The image window is sized to fit the work area of its screen.
    const QRect work = viewer->screen()->availableGeometry();
    EXPECT_LE(viewer->width(), work.width());
    EXPECT_LE(viewer->height(), work.height());
    vxtest::shoot(viewer, "quote-image-window");

    // PDF: the properties dialog's texts kept with the quote, the author and folder remembered.
    f.w->editor().editQuote().fileName = "/quotes/Acme Offer.QTE";
    const QString pdf = vxtest::Sandbox::current()->path("out/Acme Offer.PDF");
    f.answers << pdf;
    // The properties dialog proposes the quote's texts; its title is edited, then it is closed.
    QStringList proposed;
    // The zero-delay timer fires inside the modal loop that the save starts. If no properties
    // dialog is up at that moment, the lambda does nothing and the proposed list stays empty.
    QTimer::singleShot(0, [&proposed]() {
        TPDFProperties* d = TPDFProperties::Instance();
        if (!d)
            return;
        proposed << d->PDFTitle->text() << d->Author->text() << d->Subject->text();
        d->PDFTitle->setText("Acme offer");
        d->CloseBtn->click();
    });
    f.w->btnSavetoPDFClick();
    // The title, author and subject proposed. The author joins "[Company Name]" and the
    // prepared-by name, and the subject starts empty.
    EXPECT_EQ(proposed, QStringList({"Quick Quote", "[Company Name] - Prepared By: Pat Seller", ""}));
    ASSERT_EQ(f.requests.size(), 2);
    EXPECT_EQ(f.requests[1].title, "Save Quote to PDF File");
    EXPECT_EQ(f.requests[1].filter, "PDF Quote Files (*.PDF)");
    EXPECT_EQ(f.requests[1].proposedName, "Acme Offer");
    // Nothing is remembered yet, so the dialog starts in the quotes folder.
    EXPECT_EQ(f.requests[1].folder, vxtest::Sandbox::current()->path("docs/Quotes"));
    EXPECT_TRUE(f.boxes.shown.isEmpty());
    EXPECT_EQ(pdfInfoField(pdf, "Title"), "Acme offer");
    EXPECT_EQ(pdfInfoField(pdf, "Author"), "[Company Name] - Prepared By: Pat Seller");
    // The author is kept in the quote settings, and the edited title is kept on the quote.
    EXPECT_EQ(ReadRegString(kQuoteSection, kAuthor, ""), "[Company Name] - Prepared By: Pat Seller");
    EXPECT_EQ(f.w->editor().quote().pdfTitle, "Acme offer");
    // The PDF's folder is stored with a trailing slash, compared here in native form.
    EXPECT_EQ(toNativePath(ReadRegString(kAppSettingsSection, kSaveQuotesDirectory, "")),
              vxtest::Sandbox::current()->path("out") + "/");
    const QString text = runProgram("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("June 29, 2012"));
    EXPECT_TRUE(text.contains("Keyboard & mouse <wireless>"));
    // Worked total: 3 × $1,299.00 less 10 % is $3,507.30, 2 × $25.50 less 12.5 % is $44.625, plus
    // $150.00 gives $3,701.925. Adding 8 % tax gives $3,998.079, and $10.00 freight makes
    // $4,008.08, so freight is not taxed.
    EXPECT_TRUE(text.contains("$4,008.08"));
    QFile::remove(QStringLiteral(VX_SCREENSHOTS "/quote-pdf-1.png"));
    // pdftoppm renders page 1 only, at 60 dpi, adding "-1" to the output prefix. The old image was
    // removed first so the check below sees this run's file.
    runProgram("pdftoppm",
               {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, QStringLiteral(VX_SCREENSHOTS "/quote-pdf")});
    EXPECT_TRUE(QFile::exists(QStringLiteral(VX_SCREENSHOTS "/quote-pdf-1.png")));
    // The next dialog starts in the folder remembered.
    f.answers << QString();
    f.w->btnSavetoPDFClick();
    // The cancelled dialog still opened in the folder of the last PDF.
    EXPECT_EQ(f.requests[2].folder, vxtest::Sandbox::current()->path("out"));
    // After the cancel the stored folder is present but empty, since the default "x" does not come
    // back.
    EXPECT_EQ(ReadRegString(kAppSettingsSection, kSaveQuotesDirectory, "x"), "");

    // HTML: written with the logo beside it and opened.
    f.w->editor().editQuote().fileName.clear();
    const QString html = vxtest::Sandbox::current()->path("out/html/quote.HTML");
    f.answers << html;
    f.w->btnSaveQuoteToHTMLClick();
    EXPECT_EQ(f.requests.last().title, "Save HTML Version Of Quote As");
    EXPECT_EQ(f.requests.last().proposedName, "Quote From Pat Seller.HTML");
    // The logo is referenced by a relative name, and the item text is HTML-escaped.
    EXPECT_TRUE(vxtest::readFile(html).contains("<img src=\"Quote Logo.JPG\">"));
    EXPECT_TRUE(vxtest::readFile(html).contains("Keyboard &amp; mouse &lt;wireless&gt;"));
    // The logo is copied byte for byte beside the HTML file.
    EXPECT_EQ(vxtest::readFile(vxtest::Sandbox::current()->path("out/html/Quote Logo.JPG")),
              vxtest::readFile(vxtest::Sandbox::current()->path("app/Quotes/Quote Logo.JPG")));
    ASSERT_EQ(f.opened.size(), 1);
    // The HTML file is the only file handed to the desktop in this test.
    EXPECT_EQ(f.opened[0], QUrl::fromLocalFile(html));
}

TEST(QuoteOutputCommands, PrintsThePageRangeChosen) {
    QuoteWindow f;
    // 200 extra rows give enough pages for a 2-to-3 range.
    f.setSample(200);
    const QString pdf = vxtest::Sandbox::current()->path("out/printed.pdf");
    // The PDF printer writes into "out", which has to exist.
    QDir().mkpath(vxtest::Sandbox::current()->path("out"));
    int dialogs = 0;
    TSalesQuoteFrm::Setup setup = f.setup();
    // The print dialog's answer: pages 2 to 3 to a PDF printer.
    auto printTo = [&](QPrinter& printer) {
        ++dialogs;
        // The printer reaches the dialog with 9999 as its last page.
        EXPECT_EQ(printer.toPage(), 9999);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    };
    // The window takes its dialogs at creation; make one with the print dialog set.
    setup.printDialog = printTo;
    TSalesQuoteFrm w(setup);
    w.editor().setQuote(f.w->editor().quote());
    ASSERT_TRUE(w.btnPrintClick());
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(f.boxes.shown.isEmpty());
    // Pages 2 and 3 give a two-page PDF.
    EXPECT_EQ(pdfInfoField(pdf, "Pages"), "2");
    const QString text = runProgram("pdftotext", {pdf, "-"});
    EXPECT_FALSE(text.contains("Workstations for the design office")); // page 1 stays out
    // The 60th cable lies within pages 2 to 3, and the 200th does not.
    EXPECT_TRUE(text.contains("Cable number 60"));
    EXPECT_FALSE(text.contains("Cable number 200")); // the last page stays out

    // Cancelled: nothing printed.
    setup.printDialog = [](QPrinter&) { return false; };
    TSalesQuoteFrm cancelled(setup);
    EXPECT_FALSE(cancelled.btnPrintClick());
}

TEST(QuoteOutputCommands, FailuresAreReportedAndLeaveNothing) {
    QuoteWindow f;
    // 120 extra rows make outputs of several pages.
    f.setSample(120);
    const QString folder = vxtest::Sandbox::current()->path("locked");
    QDir().mkpath(folder);
    // The test is skipped where the helper cannot make the folder unwritable.
    if (!vxtest::makeUnwritable(folder, true))
        GTEST_SKIP() << "no way to make a folder unwritable here";
    // Answers for the JPG dialog, then the HTML dialog.
    f.answers << folder + "/quote.JPG" << folder + "/quote.HTML";
    f.w->btnSaveJPGClick();
    // Queued events run between the two commands.
    QApplication::processEvents();
    f.w->btnSaveQuoteToHTMLClick();
    // Hidden entries are listed too, so leftover temporary files would show. The listing is taken
    // before write access is given back.
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Write access is restored so the sandbox can be cleared afterwards.
    vxtest::makeUnwritable(folder, false);
    EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(", "));
    ASSERT_EQ(f.boxes.shown.size(), 2);
    // Named as the file dialog named them.
    EXPECT_TRUE(f.boxes.shown[0].text.startsWith("The file \"" + folder + "/quote.JPG\" could not be written."))
        << qPrintable(f.boxes.shown[0].text);
    // The HTML command copies the logo before writing the page, so its message is checked only for
    // the failure text.
    EXPECT_TRUE(f.boxes.shown[1].text.contains("could not be written.")); // the logo goes first
    EXPECT_TRUE(f.opened.isEmpty());
    // Deferred deletions are run before checking that the JPG failure left no image window.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.w->quoteViewer(), nullptr);
}

TEST(QuoteOutputCommands, PdfCutShortByCancelSaysSo) {
    QuoteWindow f;
    f.setSample(120);
    TSalesQuoteFrm::Setup setup = f.setup();
    const QString pdf = vxtest::Sandbox::current()->path("out/cut.PDF");
    // Every file dialog answers with the same PDF path.
    setup.fileDialog = [&](const TSalesQuoteFrm::FileDialogRequest&) { return pdf; };
    // This hook takes the place of the properties dialog and edits only the title.
    setup.pdfProperties = [](QString& title, QString&, QString&) { title = "Edited title"; };
    // Cancel pressed in the progress window once the first page is done.
    TPrnStatusBase::OnStatus = [](TPrnStatusBase& w, const QString& text) {
        if (text == "Page Number 1")
            w.CancelButtonClick();
    };
    TSalesQuoteFrm w(setup);
    w.editor().setQuote(f.w->editor().quote());
    w.btnSavetoPDFClick();
    // The static hook is cleared so it does not reach later tests.
    TPrnStatusBase::OnStatus = nullptr;
    // The cancelled export keeps the one finished page and the edited title.
    EXPECT_EQ(pdfInfoField(pdf, "Pages"), "1");
    EXPECT_EQ(pdfInfoField(pdf, "Title"), "Edited title");
    EXPECT_EQ(w.editor().quote().pdfTitle, "Edited title");
    ASSERT_EQ(f.boxes.shown.size(), 1);
    // One message, built by PdfCutShortText from the page count.
    EXPECT_EQ(f.boxes.shown[0].text, PdfCutShortText(1));

    // A file that cannot be made gives the one message.
    f.boxes.shown.clear();
    // The path lies below the PDF written above, which is a file, so the folder cannot be made.
    setup.fileDialog = [&](const TSalesQuoteFrm::FileDialogRequest&) { return pdf + "/not a folder/x.PDF"; };
    TSalesQuoteFrm failing(setup);
    failing.editor().setQuote(f.w->editor().quote());
    failing.btnSavetoPDFClick();
    ASSERT_EQ(f.boxes.shown.size(), 1);
    // A single generic message is expected, word for word.
    EXPECT_EQ(f.boxes.shown[0].text, "An unspecified error occured while generating the PDF File!");
}

TEST(TQuoteViewerForm, SizesToTheWorkArea) {
    // Image size, work area, whether halving applies, and the client size expected. Each case is
    // given 30 as the second argument.
    struct Case {
        QSize image;
        QRect work;
        bool halve;
        QSize client;
    };
    // Worked cases: 700×900 in 1920×1080 fits and gives 700×930. At 3000 wide the width is capped
    // at 1920. With a 3840 work area, 3840 is at least twice 1080, so halving caps it at 1920, and
    // without halving the full 3000 fits.
    const Case cases[] = {
        {{700, 900}, {0, 0, 1920, 1080}, true, {700, 930}},     // fits
        {{3000, 900}, {0, 0, 1920, 1080}, true, {1920, 930}},   // wider than the screen
        {{3000, 2000}, {0, 0, 1280, 1024}, true, {1280, 1024}}, // larger both ways
        {{3000, 900}, {0, 0, 3840, 1080}, true, {1920, 930}},   // twice as wide as high: half
        {{3000, 900}, {0, 0, 3840, 1080}, false, {3000, 930}},  // the export uses the whole width
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQuoteViewerForm::clientSizeFor(c.image, 30, c.work, c.halve), c.client)
            << c.image.width() << "x" << c.image.height();
}

TEST(TQuoteViewerForm, ViewQuoteImageCopiesAndRefusesDamagedFiles) {
    QuoteWindow f;
    auto* box = vxtest::Sandbox::current();
    // An image wider than the screen.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The image is twice the screen's available width.
    QImage wide(work.width() * 2, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const QString wideFile = box->path("images/wide quote.JPG");
    ASSERT_TRUE(wide.save(wideFile, "JPG"));
    f.answers << wideFile;
    f.w->OpenSavedQuoteJPGImage1Click();
    ASSERT_EQ(f.requests.size(), 1);
    // The dialog is an open dialog, not a save dialog.
    EXPECT_FALSE(f.requests[0].save);
    EXPECT_EQ(f.requests[0].title, "Select Saved Quote Image File");
    EXPECT_EQ(f.requests[0].filter, "Saved Quote Image Files (*.JPG)");
    EXPECT_EQ(f.requests[0].proposedName, "*.JPG");
    TQuoteViewerForm* viewer = f.w->quoteViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "wide quote.JPG");
    EXPECT_LE(viewer->width(), work.width());
    // Showing the window reports it visible first.
    EXPECT_EQ(f.viewerVisible.value(0), true);
    // Activation sets the main window's flag and its record of the window; leaving clears the flag.
    f.viewerVisible.clear();
    QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(viewer, &activate);
    EXPECT_EQ(f.viewerActive.value(f.viewerActive.size() - 1), true);
    // Activation also reports the window visible once more.
    EXPECT_EQ(f.viewerVisible, QList<bool>{true});
    QApplication::sendEvent(viewer, &deactivate);
    EXPECT_EQ(f.viewerActive.last(), false);

    // Zoom: in on a left click, out on a right click.
    const double zoom = viewer->PhotoViewer->zoom();
    const QPointF centre = viewer->PhotoViewer->rect().center();
    viewer->PhotoViewer->zoomInAt(centre);
    EXPECT_GT(viewer->PhotoViewer->zoom(), zoom);
    viewer->PhotoViewer->zoomOutAt(centre);
    EXPECT_DOUBLE_EQ(viewer->PhotoViewer->zoom(), zoom);

    // Copy Image places the full-size image on the clipboard, not the scaled view.
    viewer->CopyImageClick();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), wide.size());
    // Copy File places the file as a URL list plus the "x-special/gnome-copied-files" format,
    // which is "copy", a newline and the encoded URL.
    viewer->CopyFileClick();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(wideFile)});
    EXPECT_EQ(mime->data("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(wideFile).toEncoded());

    // An open window keeps its size for the next image; a damaged one closes it with a message.
    const QSize size = viewer->size();
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::white);
    const QString smallFile = box->path("images/small.JPG");
    ASSERT_TRUE(small.save(smallFile, "JPG"));
    f.answers << smallFile;
    f.w->OpenSavedQuoteJPGImage1Click();
    EXPECT_EQ(viewer->size(), size);
    EXPECT_EQ(viewer->windowTitle(), "small.JPG");

    // A file that starts with a few header bytes followed by 500 filler bytes, which does not load
    // as an image.
    const QString damagedFile =
        box->writeFile("images/damaged.JPG", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF") + QByteArray(500, 'x'));
    f.answers << damagedFile;
    f.w->OpenSavedQuoteJPGImage1Click();
    ASSERT_EQ(f.boxes.shown.size(), 1);
    // The message names the file in double quotes.
    EXPECT_TRUE(f.boxes.shown[0].text.startsWith("The quote image \"" + damagedFile + "\" could not be read."));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The damaged file closed the window, which reported itself not visible last.
    EXPECT_EQ(f.w->quoteViewer(), nullptr);
    EXPECT_EQ(f.viewerVisible.last(), false);
}
