// The document page over generated packages: links, pictures, sections, find, printing to a
// PDF-file printer, progress windows, preview and pop-outs.
#include "viewer/pages/ui/ViewerForm.h"
#include "Sandbox.h"
#include "UserInput.h"
#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/UrlLauncher.h"
#include "common/scUtils.h"
#include "platform/DateTime.h"
#include "platform/ZipArchive.h"
#include "update/UsageStats.h"
#include "viewer/pages/ui/PrintPreview.h"
#include "viewer/pages/ui/PrintStatus.h"
#include "viewer/search/SearchHistory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

using namespace vx;
using namespace vx::viewer;

namespace {

// PageHost that records what the page asks of it: each navigation, pop-out, print-rule,
// pop-out-closed and PDF-command call is added as text to calls, so a test can compare the whole
// sequence with a QStringList. The other answers come from the public fields, which tests change
// between steps.
class FakeHost : public PageHost {
public:
    // messages() hands out this recorder; tests read boxes.shown for the texts shown and fill
    // boxes.answers with the buttons the next messages answer with.
    RecordingMessageBoxes boxes;
    // Source id reported as current; the link test changes it per case because the pop-out rule
    // depends on it: source 2 opens a pop-out, source 7 gets a refusal.
    QString source = "2";
    QString folder;
    QString work;
    // Caption returned for the selected node; the image window is expected to show it as its
    // title.
    QString caption = "Needle 5000";
    bool first = false;
    bool larger = false;
    // Answer of hasPrinter; the printing test sets it false to reach the no-printer message.
    bool printer = true;
    // Output path used by printDialog; leaving it empty makes the dialog count as cancelled.
    QString pdfFile;
    QStringList calls;
    // Runs inside printDialog before any printer is made, so a test can inspect the viewer while
    // the dialog is up.
    std::function<void()> onPrintDialog;
    // Owns the printer that printDialog returns, so the pointer stays valid after the call; the
    // next dialog replaces and frees the previous printer.
    std::unique_ptr<QPrinter> device;

    MessageBoxes* messages() override { return &boxes; }
    QString currentSourceId() override { return source; }
    QString sourceFolder() override { return folder; }
    QString selectedNodeCaption() override { return caption; }
    QString selectedPrimaryFilename() override { return "P1.KV"; }
    bool selectedNodeIsDocument() override { return true; }
    bool selectedNodeIsFirst() override { return first; }
    std::array<bool, 4> sourcesChecked() override { return {true, true, true, true}; }
    void goToItem(const QString& s, const QString& i) override { calls << "goto " + s + ":" + i; }
    void openInPopout(const QString& s, const QString& i) override { calls << "popout " + s + ":" + i; }
    QString workFolder() override { return work; }
    void applyPrintRule(bool enabled, bool popout) override {
        calls << QString("print rule %1 %2").arg(enabled).arg(popout);
    }
    bool largerFonts() override { return larger; }
    bool hasPrinter() override { return printer; }
    // Records the call, reports pages 1 to 9999 as the range, then returns a high-resolution PDF
    // printer writing to pdfFile, or null when pdfFile is empty.
    QPrinter* printDialog(int& from, int& to) override {
        calls << "print dialog";
        from = 1;
        to = 9999;
        if (onPrintDialog)
            onPrintDialog();
        if (pdfFile.isEmpty())
            return nullptr; // cancelled
        device = std::make_unique<QPrinter>(QPrinter::HighResolution);
        device->setOutputFormat(QPrinter::PdfFormat);
        device->setOutputFileName(pdfFile);
        return device.get();
    }
    void popoutClosed(QWidget*) override { calls << "popout closed"; }
    void setPdfCommandEnabled(bool on) override { calls << QString("pdf %1").arg(on); }
    QString documentsBaseUrl() override { return "http://docs.example/products/tessels/"; }
};

// JPEG bytes of a solid blue picture, width pixels wide and 60 high; the document names one 900
// wide so each scaled size can be told apart from the stored one.
QByteArray picture(int width) {
    QImage image(width, 60, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPG");
    return out;
}

// n paragraphs long enough to wrap, so the document is taller than the 640-pixel form and scrolls.
QByteArray paragraphs(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += "<p>Line " + QByteArray::number(i) + " of the Needle 5000 data sheet, with enough words to wrap.</p>";
    return out;
}

// A generated document: two sections, a picture, cross links, a 16px rule.
QByteArray document(int pages = 1) {
    // The style rules are matched as literal text by enlarged and by the printing test; changing
    // their spelling breaks both.
    QByteArray html = "<html><head><style>p { font-size: 16px; } td { font-size: 13px; }</style></head><body>"
                      "<kvSection name=\"Overview\"><p>The Needle 5000 is fast. <img src=\"pics/wide.jpg\" "
                      "width=\"710\"></p><p><a href=\"../7_div/7_div.html\">Cable kit</a> "
                      "<a href=\"#specs\">Specs</a></p>" +
                      paragraphs(30) +
                      "</kvSection><kvSection name=\"Specifications\"><p><a name=\"specs\"></a>Specifications: "
                      "needle</p>" +
                      paragraphs(30) + "</kvSection>";
    // Each page after the first adds a forced page break and a short paragraph, so document(12)
    // prints at least 12 pages.
    for (int i = 1; i < pages; ++i)
        html += "<div style=\"page-break-before:always\"></div><p>Page " + QByteArray::number(i + 1) + "</p>";
    return html + "</body></html>";
}

// Plain text replacement raising 16px to 19px and 13px to 16px; the 16px rule is replaced first,
// because doing 13px first would turn it into 16px and then into 19px.
QByteArray enlarged(QByteArray html) {
    return html.replace("font-size: 16px;", "font-size: 19px;").replace("font-size: 13px;", "font-size: 16px;");
}

// While alive, every URL the page hands to the desktop lands in opened and the opener reports
// success; the destructor puts back the opener that was set before, so no test leaks it into the
// next.
struct OpenerLog {
    QList<QUrl> opened;
    TURL::Opener old;
    OpenerLog() {
        old = TURL::setOpener([this](const QUrl& u) {
            opened << u;
            return true;
        });
    }
    ~OpenerLog() { TURL::setOpener(old); }
};

// Each test gets a sandbox holding a zipped package and a loose PDF in the source folder, plus an
// empty work folder.
class DocumentPage : public ::testing::Test {
protected:
    void SetUp() override {
        auto* sb = vxtest::Sandbox::current();
        host.folder = sb->root() + "/data/WW";
        host.work = sb->root() + "/pagework/";
        QDir().mkpath(host.folder);
        QDir().mkpath(host.work);
        package = host.folder + "/Needle_div.KV";
        // The package holds the page, its picture, P1.pdf for the EmbeddedPDF link, and a member
        // whose name starts with ../ that the link test checks is never written out.
        ASSERT_TRUE(writeZipFile(package,
                                 {{"Needle_div.html", document()},
                                  {"pics/wide.jpg", picture(900)},
                                  {"../evil.pdf", "%PDF-evil"},
                                  {"P1.pdf", "%PDF-1.4 P1"}},
                                 "12142026.3"));
        // Placed next to the package so the relative link Manual.pdf resolves to a file in the
        // source folder.
        sb->writeFile("data/WW/Manual.pdf", "%PDF-1.4");
    }
    // Sets the identifiers and opens the package before the HTML is loaded, so the picture named
    // in it is read from that package; print, empty by default, is the separate copy used for
    // printing.
    std::unique_ptr<TViewerForm> load(const QByteArray& html = document(), const QByteArray& print = {}) {
        auto form = std::make_unique<TViewerForm>(&host);
        form->resize(900, 640);
        form->SourceId = host.source;
        form->DocumentId = "NEEDLE";
        form->ArchiveName = "Needle_div.KV";
        form->VersionText = "3";
        form->OpenPackage(package);
        form->SetDocumentTitle("Needle 5000");
        form->show();
        form->LoadDocument(html, print, package + "/Needle_div.html");
        form->FormActivate();
        QApplication::processEvents();
        return form;
    }
    // Saves a picture of w as name.png in the screenshot folder after pending events are handled,
    // so the picture shows the finished layout.
    void shoot(QWidget& w, const QString& name) {
        QApplication::processEvents();
        const QString dir = QStringLiteral(VX_SCREENSHOTS);
        QDir().mkpath(dir);
        w.grab().save(dir + "/" + name + ".png");
    }
    FakeHost host;
    QString package;
};

} // namespace

// Each case clicks one link with the given keys and source, then checks the single host call, the
// number of desktop opens and any message shown.
TEST_F(DocumentPage, LinksOpenWhatTheyName) {
    OpenerLog log;
    auto form = load();
    // One row per link: its text, the keys held, the current source, the expected host call, the
    // number of desktop opens and the expected message, empty when none.
    struct Case {
        const char* link;
        Qt::KeyboardModifiers mods;
        const char* source;
        const char* call; // host call expected, "" for none
        int opened;       // addresses handed to the desktop
        const char* message;
    } cases[] = {
        {"../page_div.html", Qt::NoModifier, "2", "goto 2:page", 0, ""},
        {"../page_div.html", Qt::ControlModifier, "2", "popout 2:page", 0, ""},
        {"../page_div.html", Qt::ControlModifier, "7", "", 0, "Only Tessels can be viewed in a popout window."},
        {"http://www.example.com/x/page_div.html", Qt::AltModifier, "2", "", 1, ""},
        {"Manual.pdf", Qt::NoModifier, "2", "", 1, ""},
        {"setup.exe -s", Qt::NoModifier, "2", "", 0,
         "This link would start a program. The Quelt Varnex does not run programs from documents."},
        {"../x.pdf", Qt::NoModifier, "2", "", 0, ""},
        {"javascript:alert(1)", Qt::NoModifier, "2", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        host.source = QString::fromUtf8(c.source);
        host.calls.clear();
        host.boxes.shown.clear();
        log.opened.clear();
        // Every case here returns true, including refused and ignored links, so the click counts
        // as handled by the page either way.
        EXPECT_TRUE(form->ViewerHotSpotClick(QString::fromUtf8(c.link), c.mods));
        // Print-rule calls are removed before comparing, so only navigation and pop-out calls are
        // checked.
        host.calls.removeIf([](const QString& s) { return s.startsWith("print rule"); });
        // An empty call field means no host call at all, not one call with empty text.
        EXPECT_EQ(host.calls, *c.call ? QStringList{QString::fromUtf8(c.call)} : QStringList{});
        EXPECT_EQ(log.opened.size(), c.opened);
        if (*c.message) {
            ASSERT_EQ(host.boxes.shown.size(), 1);
            EXPECT_EQ(host.boxes.shown.first().text, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(host.boxes.shown.isEmpty());
        }
    }
    // Repeated outside the table to check the address itself: the relative PDF link becomes a
    // local-file URL for the file in the source folder.
    host.source = "2";
    log.opened.clear();
    form->ViewerHotSpotClick("Manual.pdf", Qt::NoModifier);
    ASSERT_EQ(log.opened.size(), 1);
    EXPECT_EQ(log.opened.first(), QUrl::fromLocalFile(host.folder + "/Manual.pdf"));

    // "#name" scrolls to the anchor.
    form->Viewer->setVerticalPosition(0);
    // Starting from 0, the anchor lies after the 30 paragraphs of the first section, so the
    // position must pass 100.
    form->ViewerHotSpotClick("#specs", Qt::NoModifier);
    EXPECT_GT(form->Viewer->verticalPosition(), 100);

    // The package's own PDF: only the member wanted, inside the work folder.
    log.opened.clear();
    // Had the ../ member been extracted under its stored name it would land at the sandbox root;
    // the check there shows it was not.
    form->ViewerHotSpotClick("EmbeddedPDF", Qt::NoModifier);
    EXPECT_EQ(QDir(host.work).entryList(QDir::Files), QStringList{"P1.pdf"});
    EXPECT_FALSE(QFile::exists(vxtest::Sandbox::current()->root() + "/evil.pdf"));
    ASSERT_EQ(log.opened.size(), 1);
    EXPECT_EQ(log.opened.first(), QUrl::fromLocalFile(host.work + "P1.pdf"));
}

// Pictures are served at the width named in the img tag, 710 here, and a width above the picture's
// own 900 pixels comes back at 900.
TEST_F(DocumentPage, PicturesTakeTheDocumentsWidth) {
    auto form = load();
    // The callback is taken once and reused; after LoadTaggedText it answers by the newly loaded
    // tags.
    const auto request = form->Viewer->resourceRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(QImage::fromData(request("pics/wide.jpg").value_or(QByteArray())).width(), 710);
    form->Viewer->LoadTaggedText("<p><img src=\"pics/wide.jpg\" width=\"1000\"></p>", form->DocInfo, {});
    EXPECT_EQ(QImage::fromData(request("pics/wide.jpg").value_or(QByteArray())).width(), 900);
    form->Viewer->LoadTaggedText("<p><img src=\"pics/wide.jpg\"></p>", form->DocInfo, {});
    EXPECT_EQ(QImage::fromData(request("pics/wide.jpg").value_or(QByteArray())).width(), 100);
    // A missing member gives an empty picture.
    EXPECT_TRUE(request("pics/none.jpg").value_or("x").isEmpty());
    // Ctrl+click opens the image window with the member's picture and the node's caption.
    EXPECT_TRUE(form->ImageClickBound());
    QString shownCaption;
    // The picture window is modal, so ViewerImageClick blocks; a zero-delay timer fires inside its
    // event loop, reads the title and closes the window.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shownCaption = w->windowTitle();
            w->close();
        }
    });
    form->ViewerImageClick("pics/wide.jpg", Qt::ControlModifier);
    EXPECT_EQ(shownCaption, "Needle 5000");
    QStringList opened;
    host.openImageWindow = [&](const QString& p, const QString& m, const QString& c) { opened << p << m << c; };
    form->ViewerImageClick("pics/wide.jpg", Qt::NoModifier);
    EXPECT_TRUE(opened.isEmpty());
    form->ViewerImageClick("PICS/WIDE.JPG", Qt::ControlModifier);
    EXPECT_EQ(opened, (QStringList{package, "pics/wide.jpg", "Needle 5000"}));
}

// Checks the sections list and the timer that delays the jump after a pick.
TEST_F(DocumentPage, SectionsAndTheirTimers) {
    auto form = load();
    EXPECT_EQ(form->Sections->count(), 2);
    EXPECT_TRUE(form->DocumentTitlePanel->isEnabled());
    form->DocumentTitleClick();
    EXPECT_TRUE(form->SectionsPanel->isVisible());
    // A mouse pick jumps after 50 ms, keyboard moves after 500 ms.
    form->SectionsMouseDown();
    form->Sections->setCurrentRow(1);
    EXPECT_TRUE(form->SectionChange.isActive());
    EXPECT_EQ(form->SectionChange.interval(), 50);
    form->Sections->setCurrentRow(0);
    EXPECT_EQ(form->SectionChange.interval(), 500);
    form->Sections->setCurrentRow(1);
    // Calling the timer slot directly makes the jump without waiting; it hides the list and
    // scrolls to the second section, which starts after 30 paragraphs.
    form->SectionChangeTimer();
    EXPECT_FALSE(form->SectionsPanel->isVisible());
    EXPECT_GT(form->Viewer->verticalPosition(), 100);

    // One section: the title button offers nothing.
    auto single = load("<kvSection name=\"Only\"><p>one</p></kvSection>");
    EXPECT_EQ(single->Sections->count(), 1);
    EXPECT_FALSE(single->DocumentTitlePanel->isEnabled());
}

// Runs find on the document tab and on the change-list tab, checking the button caption and any
// message after each step.
TEST_F(DocumentPage, FindOnBothTabs) {
    auto form = load();
    form->LoadChanges("<p>Changes: the needle moved.</p>", {});
    form->FindBtnClick();
    ASSERT_TRUE(form->FindPanel->isVisible());
    // The change list has no sections and no PDF.
    host.calls.clear();
    form->PageControl->setCurrentIndex(1);
    EXPECT_FALSE(form->DocumentTitlePanel->isEnabled());
    form->PageControl->setCurrentIndex(0);
    EXPECT_TRUE(form->DocumentTitlePanel->isEnabled());
    EXPECT_EQ(host.calls, (QStringList{"pdf 0", "pdf 1"}));
    // Each step: tab, text typed (empty keeps the previous one), the answer given to any message,
    // the caption expected afterwards, and the message expected, empty for none.
    struct Step {
        int tab;
        const char* text;
        int answer;
        const char* caption;
        const char* message;
    } steps[] = {
        {0, "Specifications:", mbCancel, "Find Next", ""},
        {0, "", mbCancel, "Find Next",
         "\"Specifications:\" was not found again.\r\n\r\nSearch from the beginning of the document?"},
        {0, "zebra", mbCancel, "Find",
         "\"zebra\" was not found from the current postion to the beginning of the document.\r\n\r\n"
         "Search from the beginning of the document?"},
        {1, "needle", mbCancel, "Find Next", ""},
        {1, "", mbCancel, "Find Next", "\"needle\" was not found again.  Search from the beginning of the document?"},
        {1, "zebra", mbOK, "Find", "\"zebra\" was not found"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(QString("%1 %2").arg(s.tab).arg(QString::fromUtf8(s.text)).toStdString());
        form->PageControl->setCurrentIndex(s.tab);
        // An empty text leaves the box as the last step set it, so the click repeats that search
        // as Find Next.
        if (*s.text)
            form->FindText->setEditText(QString::fromUtf8(s.text));
        host.boxes.shown.clear();
        // As the table shows, the caption reads Find Next after a hit or a repeat and Find after a
        // word that was not found.
        host.boxes.answers = {s.answer};
        form->btnFindNext->click();
        EXPECT_EQ(form->btnFindNext->text(), QString::fromUtf8(s.caption));
        if (*s.message) {
            ASSERT_EQ(host.boxes.shown.size(), 1);
            EXPECT_EQ(host.boxes.shown.first().text, QString::fromUtf8(s.message));
        } else {
            EXPECT_TRUE(host.boxes.shown.isEmpty());
        }
    }
    // Typed at the top: not in the document.
    form->PageControl->setCurrentIndex(0);
    // Caret at the start: nothing lies before it, so the message is the plain not-found text with
    // no offer to search again.
    form->ActiveFindTarget().SetSelStart(0);
    form->FindText->setEditText("zebra crossing");
    host.boxes.shown.clear();
    form->btnFindNext->click();
    ASSERT_EQ(host.boxes.shown.size(), 1);
    EXPECT_EQ(host.boxes.shown.first().text, "\"zebra crossing\" was not found in this document.");

    // Typed after scrolling down: the offer to search from the beginning.
    form->PageControl->setCurrentIndex(0);
    // Scrolled to the bottom, past the only "fast", which sits in the first paragraph.
    form->Viewer->setVerticalPosition(form->Viewer->browser()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    form->FindText->setEditText("fast");
    form->StartFromtheBeginningCB->click(); // untick: search from here
    host.boxes.shown.clear();
    // Answering OK to the offer searches again from the top and selects the first match.
    host.boxes.answers = {mbOK};
    form->btnFindNext->click();
    ASSERT_EQ(host.boxes.shown.size(), 1);
    EXPECT_TRUE(host.boxes.shown.first().text.startsWith("\"fast\" was not found from the current postion to the "))
        << host.boxes.shown.first().text.toStdString();
    EXPECT_EQ(form->btnFindNext->text(), "Find Next");
    EXPECT_EQ(form->Viewer->selectedText(), "fast");

    // The history: the bar's own texts, "Specifications:" and the others as the search page keeps them.
    EXPECT_EQ(SearchHistory::Load().First(), "fast");
    QStringList finds;
    ReadRegValueNames("Stats\\Finds", finds);
    EXPECT_GE(finds.size(), 1);
}

// Leaves a screenshot with the find bar and sections list open over a found match; nothing is
// asserted.
TEST_F(DocumentPage, ScreenshotWithSectionsAndFindBar) {
    auto form = load();
    form->FindBtnClick();
    form->FindText->setEditText("Specifications");
    form->btnFindNext->click();
    form->DocumentTitleClick();
    shoot(*form, "document-page");
}

// Prints with larger fonts on: the printed copy must use the print HTML while the screen keeps its
// enlarged text and scroll place.
TEST_F(DocumentPage, PrintingToAPdfPrinter) {
    const QByteArray original = document();
    auto form = load(enlarged(original), original);
    host.larger = true;
    host.pdfFile = vxtest::Sandbox::current()->path("printed.pdf");
    form->Viewer->setVerticalPosition(300);
    const int before = form->Viewer->verticalPosition();
    QString printedSource;
    // Read while the dialog is up, which is when the viewer holds the print copy.
    host.onPrintDialog = [&] { printedSource = form->Viewer->documentSource(); };
    form->Print1Click(false);
    // The printed copy keeps the document's own rules; the screen its enlarged text and place.
    EXPECT_TRUE(printedSource.contains("p { font-size: 16px; } td { font-size: 13px; }"));
    EXPECT_TRUE(form->Viewer->documentSource().contains("p { font-size: 19px; } td { font-size: 16px; }"));
    // After printing the screen copy is back at the same place, with both sections listed again.
    EXPECT_EQ(form->Viewer->verticalPosition(), before);
    EXPECT_EQ(form->Sections->count(), 2);
    EXPECT_TRUE(vxtest::readFile(host.pdfFile).startsWith("%PDF"));
    // Keeps a copy of the output beside the screenshots; the old one is removed first because
    // QFile::copy does not overwrite an existing file.
    QFile::remove(QStringLiteral(VX_SCREENSHOTS) + "/printed.pdf");
    QFile::copy(host.pdfFile, QStringLiteral(VX_SCREENSHOTS) + "/printed.pdf");
    QStringList stats;
    // Flushing writes the buffered usage log, so the registry holds one value for this print.
    FlushUsageLog();
    ReadRegValueNames("Stats\\Views-Prints-Exports", stats);
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(ReadRegString("Stats\\Views-Prints-Exports", stats.first(), {}), "Needle_div [Print]");

    // Cancelled dialog: still counted.
    host.pdfFile.clear();
    // The clock is fixed only around this call; a count of 2 afterwards shows the cancelled print
    // added its own value beside the first.
    setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(11, 0)); });
    form->Print1Click(false);
    setClock({});
    stats.clear();
    FlushUsageLog();
    ReadRegValueNames("Stats\\Views-Prints-Exports", stats);
    EXPECT_EQ(stats.size(), 2);

    // No printer: the message and nothing printed.
    host.printer = false;
    // The printer check comes before the dialog: the message is shown and printDialog is never
    // called.
    host.calls.clear();
    form->Print1Click(false);
    EXPECT_EQ(host.boxes.shown.last().text, "This computer does not have a printer installed!");
    EXPECT_FALSE(host.calls.contains("print dialog"));
}

// Preview of a 12-page document: status texts for formatting and each page, printing from the
// preview, and cancelling while formatting.
TEST_F(DocumentPage, PreviewProgressAndCancel) {
    auto form = load(document(12));
    QStringList texts;
    // Both hooks are static and are reset at the end so later tests do not inherit them; OnStatus
    // receives each text any progress window shows.
    TPrnStatusBase::OnStatus = [&](TPrnStatusBase&, const QString& t) { texts << t; };
    int shown = 0, pages = 0;
    TPPForm::OnShowModal = [&](TPPForm& f) {
        ++shown;
        pages = f.PageCount();
        f.resize(1100, 800);
        f.TwoPageButClick();
        shoot(f, "preview-document");
        f.PrintButClick(); // closes the preview and prints the same copy
    };
    host.pdfFile = vxtest::Sandbox::current()->path("from-preview.pdf");
    form->Print1Click(true);
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(host.calls.count("print dialog"), 1);
    EXPECT_TRUE(vxtest::readFile(host.pdfFile).startsWith("%PDF"));
    QStringList stats;
    FlushUsageLog();
    ReadRegValueNames("Stats\\Views-Prints-Exports", stats);
    EXPECT_EQ(stats.size(), 1);
    // At least the 12 forced pages; longer text can add more.
    ASSERT_GE(pages, 12);
    // Formatting is announced once, then one "Page Number n" for each previewed page in order.
    QStringList expected{"Formating"};
    for (int i = 1; i <= pages; ++i)
        expected << QString("Page Number %1").arg(i);
    // The preview's texts, then those of the print started from it.
    EXPECT_EQ(texts.mid(0, expected.size()), expected);
    ASSERT_GT(texts.size(), expected.size() + 1); // the printer's page size may give other pages
    EXPECT_EQ(texts.at(expected.size()), "Formating");
    EXPECT_EQ(texts.at(expected.size() + 1), "Page Number 1");

    // Cancel while formatting: the preview closes at once.
    texts.clear();
    // Cancelling on the first status text stops before any page is formatted, so the preview is
    // never shown and shown stays at 1.
    TPrnStatusBase::OnStatus = [&](TPrnStatusBase& w, const QString& t) {
        texts << t;
        if (t == "Formating")
            w.CancelButtonClick();
    };
    form->Print1Click(true);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(texts, QStringList{"Formating"});
    TPrnStatusBase::OnStatus = nullptr;
    TPPForm::OnShowModal = nullptr;
}

// Saves the viewer to PDF three ways: silent, shown and cut short after page 3, and to a folder
// that does not exist.
TEST_F(DocumentPage, PdfSavesSilentShownAndCutShort) {
    auto form = load(document(12));
    const QString file = vxtest::Sandbox::current()->path("Needle.pdf");
    bool shownWindow = false;
    // Records whether any progress window became visible; a silent save must leave it false.
    TPrnStatusBase::OnStatus = [&](TPrnStatusBase& w, const QString&) { shownWindow = shownWindow || w.isVisible(); };
    bool cancelled = false, silent = true;
    TPdfSaveResult r =
        TPrnPDFStatusForm::SaveViewerAsPDF(*form->Viewer, cancelled, silent, file, "Needle", "s", "a", "k");
    EXPECT_EQ(r.status, TPdfSaveResult::Complete);
    EXPECT_FALSE(shownWindow);
    const int all = r.pages;
    EXPECT_GE(all, 12);

    TPrnStatusBase::OnStatus = [&](TPrnStatusBase& w, const QString& t) {
        shownWindow = shownWindow || w.isVisible();
        if (t == "Page Number 3")
            w.CancelButtonClick();
    };
    silent = false;
    // With a parent and message boxes given, the cut-short save reports its page count through
    // host.boxes.
    r = TPrnPDFStatusForm::SaveViewerAsPDF(*form->Viewer, cancelled, silent, file, "Needle", "s", "a", "k", form.get(),
                                           &host.boxes);
    TPrnStatusBase::OnStatus = nullptr;
    EXPECT_TRUE(shownWindow);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(r.status, TPdfSaveResult::CutShort);
    EXPECT_EQ(r.pages, 3);
    EXPECT_EQ(host.boxes.shown.last().text, PdfCutShortText(3));
    // pdfinfo must be on the path; its Pages line shows the file holds exactly the three pages
    // done before cancelling.
    QProcess info;
    info.start("pdfinfo", {file});
    ASSERT_TRUE(info.waitForFinished());
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+3\\n")));

    // A failed save is no success.
    r = TPrnPDFStatusForm::SaveViewerAsPDF(*form->Viewer, cancelled, silent, "/nonexistent/dir/x.pdf", "", "", "", "");
    EXPECT_EQ(r.status, TPdfSaveResult::Failed);
}

// Preview window on its own with painted pages: navigation with one page, the two-page view and
// the zoom range.
TEST(PreviewWindow, ButtonsZoomAndTwoPages) {
    // Makes n pages of 816 by 1056 units, each a framed rectangle with its page number in large
    // text.
    auto pages = [](int n) {
        TPreviewPages p;
        p.PageSize = QSizeF(816, 1056);
        for (int i = 0; i < n; ++i) {
            QPicture pic;
            QPainter painter(&pic);
            painter.drawRect(40, 40, 736, 976);
            painter.setFont(QFont("Arial", 40));
            painter.drawText(100, 200, QString("Page %1").arg(i + 1));
            painter.end();
            p.Pages.push_back(pic);
        }
        return p;
    };
    TPPForm one;
    one.resize(1200, 900);
    one.SetPages(pages(1));
    one.show();
    QApplication::processEvents();
    // With one page every navigation button and the two-page button are disabled.
    for (QToolButton* b :
         {one.FirstPageBut, one.PrevPageBut, one.NextPageBut, one.LastPageBut, one.PageNumBut, one.TwoPageBut})
        EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();

    TPPForm f;
    f.resize(1200, 900);
    f.SetPages(pages(5));
    f.show();
    QApplication::processEvents();
    f.LastPageButClick();
    EXPECT_EQ(f.PageIndex(), 4);
    f.TwoPageButClick();
    EXPECT_TRUE(f.TwoPage());
    // The pair shown must end at the last page, so the index moves from 4 to 3, showing pages 4
    // and 5 with Next disabled.
    EXPECT_EQ(f.PageIndex(), 3); // the last two pages
    EXPECT_TRUE(f.PagePanel2->isVisible());
    EXPECT_FALSE(f.NextPageBut->isEnabled());
    EXPECT_EQ(f.StatusPanels[0]->text(), "Page 4 of 5");
    QApplication::processEvents();
    f.grab().save(QStringLiteral(VX_SCREENSHOTS) + "/preview-two-pages.png");

    f.OnePageButClick();
    f.SetZoomEntry(ze100);
    // Only checked at 96 logical dpi, where 100% shows the 816-unit page about 816 pixels wide; 6
    // pixels allow for borders.
    if (f.logicalDpiX() == 96) {
        EXPECT_NEAR(f.PagePanel->width(), 816, 6);
    }
    EXPECT_EQ(f.StatusPanels[1]->text(), "100%");
    // Twenty steps in end between 20 and 30 times and the box reads Custom because no preset
    // matches; forty steps out end between 0.06 and 0.1.
    for (int i = 0; i < 20; ++i)
        f.ZoomAt(QPoint(10, 10), true);
    EXPECT_GE(f.Zoom(), 20);
    EXPECT_LT(f.Zoom(), 30);
    EXPECT_EQ(f.ZoomBox->currentText(), "Custom");
    for (int i = 0; i < 40; ++i)
        f.ZoomAt(QPoint(10, 10), false);
    EXPECT_LE(f.Zoom(), 0.1);
    EXPECT_GT(f.Zoom(), 0.06);
}

// Three pop-outs: window title, tiling, status-bar dates, the link menu, and what closing stores.
TEST_F(DocumentPage, PopoutsArrangeStatusAndClose) {
    QWidget other; // another window of the program comes first
    other.setWindowTitle("Quelt Varnex");
    other.show();
    std::vector<TViewerForm*> popouts;
    for (int i = 0; i < 3; ++i) {
        auto* p = new TViewerForm(&host);
        p->SetPopoutMode("Worldwide");
        p->OpenPackage(package);
        p->SourceId = "2";
        p->DocumentId = "NEEDLE";
        p->VersionText = "3";
        p->ArchiveName = "Needle_div.KV";
        // Today, one day back and seven days back give the three date texts checked below.
        p->DocumentDate = Today() - (i == 0 ? 0 : i == 1 ? 1 : 7);
        p->SetDocumentTitle("Needle 5000");
        p->LoadDocument(document(), {}, package + "/Needle_div.html");
        p->UpdateStatusBar();
        p->resize(600, 400);
        p->show();
        popouts.push_back(p);
    }
    QApplication::processEvents();
    EXPECT_EQ(popouts[0]->windowTitle(), "Quelt Varnex - Worldwide");
    EXPECT_TRUE(popouts[0]->NavPanel->isVisible());
    // Tiling from any pop-out splits the available height into three equal bands, in the order the
    // pop-outs were opened.
    popouts[1]->ArrangeVerticallyMIClick();
    QApplication::processEvents();
    const QRect area = popouts[1]->screen()->availableGeometry();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(popouts[size_t(i)]->geometry().height(), area.height() / 3);
        EXPECT_EQ(popouts[size_t(i)]->geometry().top(), area.top() + i * (area.height() / 3));
    }
    EXPECT_EQ(popouts[0]->StatusPanels[4]->text(), "Today");
    EXPECT_EQ(popouts[1]->StatusPanels[4]->text(), "Yesterday");
    EXPECT_EQ(popouts[2]->StatusPanels[4]->text(),
              FormatDateText("dddd - mmmm d^, yyyy", true, popouts[2]->DocumentDate));
    EXPECT_EQ(popouts[0]->StatusPanels[2]->text(), "NEEDLE");
    shoot(*popouts[0], "popout");

    // A data sheet's link menu offers only the PDF address.
    popouts[0]->SourceId = "9";
    // With source 9 only the PDF address item stays visible in the status bar's menu.
    popouts[0]->StatusBarClick();
    QStringList offered;
    for (QAction* a : popouts[0]->CopyURL->actions())
        if (a->isVisible())
            offered << a->text();
    EXPECT_EQ(offered, QStringList{"Copy the PDF Internet URL"});
    // The menu is hidden and its last action triggered directly; the copied address is built from
    // documentsBaseUrl and the archive name.
    popouts[0]->CopyURL->hide();
    popouts[0]->CopyURL->actions().last()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "http://docs.example/products/tessels/Needle_div/Needle_div.PDF");

    // Closed maximised: the main window is told, no position is kept.
    int closed = 0;
    // Closing a maximised pop-out emits Closed once, tells the host, and stores no position.
    QObject::connect(popouts[2], &TViewerForm::Closed, [&] { ++closed; });
    popouts[2]->showMaximized();
    QApplication::processEvents();
    host.calls.clear();
    popouts[2]->close();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(host.calls.contains("popout closed"));
    EXPECT_FALSE(RegValueExists("Popout", "Left"));
    // Closed in the normal state: the place is kept.
    popouts[1]->close();
    EXPECT_TRUE(RegValueExists("Popout", "Left"));
    popouts[0]->close();
    QApplication::processEvents();
}

// Context-menu items that depend on the selection, pop-out keys, and Enter moving focus in the PDF
// properties dialog.
TEST_F(DocumentPage, PopupMenuKeysAndProperties) {
    // Adds the answers the menu needs: a caption matched without regard to case, one price-grid
    // cell, and recorders for the price, locate and front calls.
    struct MenuHost : FakeHost {
        bool nodeCaptionContains(const QString& t) override {
            return QString("Needle 5000").contains(t, Qt::CaseInsensitive);
        }
        QStringList priceGridFirstCells() override { return {"PQ2100-001"}; }
        void openInternetPrice(const QString& p) override { calls << "price " + p; }
        void locateNode(const QString& c) override { calls << "locate " + c; }
        void bringToFront() override { calls << "front"; }
    } menuHost;
    menuHost.folder = host.folder;
    TViewerForm form(&menuHost);
    form.OpenPackage(package);
    form.LoadDocument("<p>Order PQ2100-XXX for the Needle 5000 today.</p>", {}, {});
    form.show();
    // Selects text by searching from the start; the assertion fails the test if the text is not in
    // the page.
    auto select = [&](const QString& text) {
        form.ActiveFindTarget().SetSelStart(0);
        ASSERT_TRUE(form.ActiveFindTarget().FindNext(text, false));
    };
    select("Needle 5000");
    form.HTMLPopupMenuPopup();
    EXPECT_TRUE(form.LocateTessel->isVisible());
    EXPECT_FALSE(form.InternetPrice2->isVisible());
    form.LocateTesselClick();
    select("PQ2100-XXX");
    form.HTMLPopupMenuPopup();
    EXPECT_FALSE(form.LocateTessel->isVisible());
    EXPECT_TRUE(form.InternetPrice2->isVisible());
    EXPECT_EQ(form.InternetPrice2->shortcut(), QKeySequence("Ctrl+I"));
    form.InternetPrice2Click();
    // The price call receives "PQ2100-" rather than the whole selected "PQ2100-XXX".
    EXPECT_EQ(menuHost.calls.filter(QRegularExpression("^(locate|price)")),
              (QStringList{"locate Needle 5000", "price PQ2100-"}));

    // Pop-out keys: Ctrl+Home brings the main window forward; the view swallows letters.
    form.SetPopoutMode("Worldwide");
    form.show();
    // Keys go to the browser widget inside the viewer, where a pop-out sees them; each press is
    // followed by its own release.
    QKeyEvent ctrlHome(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
    QApplication::sendEvent(form.Viewer->browser(), &ctrlHome);
    vxtest::userKeyRelease(form.Viewer->browser(), Qt::Key_Home);
    EXPECT_TRUE(menuHost.calls.contains("front"));
    form.FindText->setEditText("today");
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    // F3 repeats the find with the bar's text although the find panel was never opened here.
    QApplication::sendEvent(form.Viewer->browser(), &f3);
    vxtest::userKeyRelease(form.Viewer->browser(), Qt::Key_F3);
    EXPECT_EQ(form.Viewer->selectedText(), "today");

    // PDF properties: Enter moves from the title to the author and the subject, and closes there.
    auto* props = new TPDFProperties;
    // Only one properties dialog exists at a time; Instance returns the live one and reads null
    // once it is deleted.
    EXPECT_EQ(TPDFProperties::Instance(), props);
    props->show();
    QApplication::setActiveWindow(props);
    auto enter = [](QWidget* w) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    props->PDFTitle->setFocus();
    enter(props->PDFTitle);
    EXPECT_TRUE(props->Author->hasFocus());
    enter(props->Author);
    EXPECT_TRUE(props->Subject->hasFocus());
    enter(props->Subject);
    EXPECT_EQ(props->result(), QDialog::Accepted);
    QApplication::processEvents();
    // Deferred deletes run here, so a null Instance shows the dialog deleted itself after closing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TPDFProperties::Instance(), nullptr);
}

// A find asked for by the search page: the text is taken on activation, searched by a 500 ms timer
// after loading, and the request cleared.
TEST_F(DocumentPage, FindAskedByTheSearchPageRunsAfterLoading) {
    struct FindHost : FakeHost {
        bool requested = true;
        bool findRequested() override { return requested; }
        void clearFindRequest() override { requested = false; }
        // The search text arrives quoted; the bar shows it unquoted and the unquoted text is
        // written back to the host.
        QString currentSearchText() override { return "\"Specifications:\""; }
        void setCurrentSearchText(const QString& t) override { calls << "search text " + t; }
    } findHost;
    findHost.folder = host.folder;
    TViewerForm form(&findHost);
    form.resize(800, 600);
    form.show();
    form.FormActivate();
    EXPECT_EQ(form.FindText->currentText(), "Specifications:");
    form.LoadDocument(document(), {}, {});
    // Loading starts the timer instead of searching at once; the slot is called directly below.
    ASSERT_TRUE(form.FindTimer.isActive());
    EXPECT_EQ(form.FindTimer.interval(), 500);
    form.FindTimerTimer();
    EXPECT_TRUE(form.FindPanel->isVisible());
    EXPECT_EQ(form.Viewer->selectedText(), "Specifications:");
    EXPECT_FALSE(findHost.requested);
    EXPECT_TRUE(findHost.calls.contains("search text Specifications:"));
}
