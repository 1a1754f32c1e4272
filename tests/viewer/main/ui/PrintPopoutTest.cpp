// The real main window offscreen over a generated catalogue: print, preview and PDF of the
// document and photo pages through a test printer that prints into a PDF file, and documents in
// pop-out windows with their Window-menu items.
#include "MainFormWaits.h"
#include "PdfInfo.h"
#include "Sandbox.h"
#include "update/UsageStats.h"

#include "CatalogGenerator.h"

#include "common/RegUtils.h"
#include "common/ui/ProgressForm.h"
#include "platform/PageSetup.h"
#include "platform/ZipArchive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PrinterSetup.h"
#include "viewer/main/PrintPreparation.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainPopouts.h"
#include "viewer/main/ui/MainPrint.h"
#include "viewer/main/ui/MainSources.h"
#include "viewer/main/ui/ViewerFormPage.h"
#include "viewer/pages/ui/PrintPreview.h"
#include "viewer/pages/ui/TFM_Navigation.h"
#include "viewer/pages/ui/TImageForm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;
using vxtest::roadIdle;
using vxtest::settle;

namespace {

using vxtest::pdfInfoField;
using vxtest::runProgram;

// Returns the (skip + 1)-th leaf with a primary file, in tree order, or nullptr when there are
// fewer. A leaf is a node with no children. Item 0 is never looked at. The post-decrement is what
// makes this count: with skip = 1, the first match sees 1 (no match) and leaves 0, so the second
// match returns.
TQueltTreeNode* firstDocument(TQueltTree& t, int skip = 0) {
    for (int i = 1; i < t.GetCount(); ++i)
        if (TQueltTreeNode* n = t.GetItem(i); n && n->GetCount() == 0 && !n->Primary_Filename.isEmpty() && skip-- == 0)
            return n;
    return nullptr;
}

// Returns the first node after item 0 that has children, or nullptr when the tree has none. Tests
// open it to reach a folder page, where nothing can be printed.
TQueltTreeNode* firstFolder(TQueltTree& t) {
    for (int i = 1; i < t.GetCount(); ++i)
        if (TQueltTreeNode* n = t.GetItem(i); n && n->GetCount() > 0)
            return n;
    return nullptr;
}

// A copy under the build folder, to look at.
void keep(const QString& file, const QString& name) {
    QDir().mkpath(VX_SCREENSHOT_DIR);
    const QString copy = QStringLiteral(VX_SCREENSHOT_DIR "/") + name;
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is removed
    // first; otherwise the EXPECT below would fail.
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(file, copy)) << qPrintable(file);
}

// Counts the usage-statistics entries of one kind. It flushes the usage log first so the entries
// just recorded are in the registry. An entry counts when its value ends in " [kind]"; for kind
// "Print" that is a value ending in " [Print]".
int statistics(const QString& kind) {
    QStringList names;
    FlushUsageLog();
    ReadRegValueNames("Stats\\Views-Prints-Exports", names);
    int n = 0;
    for (const QString& name : names)
        if (ReadRegString("Stats\\Views-Prints-Exports", name, "").endsWith(" [" + kind + "]"))
            ++n;
    return n;
}

// Each test drives a real TMainForm inside the current sandbox. SetUp prepares folders and a
// generated catalogue, make() builds the window with test hooks, and TearDown undoes the global
// settings the tests change.
class PrintPopoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All paths come from the sandbox, so nothing is written outside it. out receives printed
        // and saved PDFs, and docs is the session's documents folder.
        vxtest::Sandbox& box = *vxtest::Sandbox::current();
        out = box.path("out/");
        docs = box.path("docs/");
        QDir().mkpath(out);
        QDir().mkpath(docs);
        QDir().mkpath(box.path("appdata"));
        catgen::Options o;
        // 60 documents of about 12 KB of text each. Tests take the first, second and third leaves,
        // so there must be at least three.
        o.documents = 60;
        o.textKb = 12;
        QString error;
        ASSERT_TRUE(catgen::generateDataFolder(box.path("data/"), o, nullptr, &error)) << qPrintable(error);
        // These registry values point the application's data and data sources at the sandbox. They
        // must be written before make() creates the form.
        WriteRegString("", "Application Data Directory", box.path("appdata/"));
        WriteRegString("", "Data Sources Directory", box.path("data/"));
        // Form transitions are turned off, so page changes take effect without an animation
        // between them.
        WriteRegBool("App Settings", "Form Transitions", false);
        // Printers of the build machine take no part.
        setIgnorePrinters(true);
        // The configured page layout is kept here so TearDown can put it back after tests that
        // call setConfiguredPageLayout.
        savedLayout = configuredPageLayout();
    }
    // The form is destroyed first. Then the printer flags, default locale, page layouts and
    // preview hook are reset, so no test's paper, locale or preview interception reaches the next
    // one.
    void TearDown() override {
        form.reset();
        setIgnorePrinters(false);
        setIgnorePrintQueues(false);
        QLocale::setDefault(QLocale::system());
        setConfiguredPageLayout(savedLayout);
        clearChosenPageLayout();
        TPPForm::OnShowModal = {};
    }

    // printer = false leaves the test printer out, so the print commands see no printer. idle =
    // false returns before the main window has settled, for checks made before the home page is
    // in.
    void make(bool printer = true, bool idle = true) {
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        // The waiter and URL opener are stubs that do nothing, so no wait blocks the test and no
        // browser is started.
        env.waiter = [](int, const std::function<bool()>&) {};
        env.openUrl = [](const QString&) { return true; };
        if (printer) {
            env.printers.testPrinterName = "Varnex Test Printer";
            env.printers.testPrinterFile = out + "printed.pdf";
        }
        // When toolkitPrintDialog is set, this hook is left out and the toolkit's QPrintDialog
        // runs through runDialog instead.
        if (!toolkitPrintDialog)
            env.printers.printDialog = [this](QPrinter& p) {
                // The hook counts each call and runs the test's onPrintDialog while the print is
                // in progress. It narrows the range to fromPage..toPage only when fromPage > 0. It
                // always accepts.
                ++printDialogs;
                if (onPrintDialog)
                    onPrintDialog();
                if (fromPage > 0) {
                    p.setPrintRange(QPrinter::PageRange);
                    p.setFromTo(fromPage, toPage);
                }
                return true;
            };
        // Records each save question for later checks and always picks filter 1. It returns
        // whatever saveAnswer holds, so tests set it before each save they expect to write a file.
        env.printers.saveDialog = [this](const PageHost::SaveFileQuestion& q, int* filter) {
            asked << q;
            *filter = 1;
            return saveAnswer;
        };
        form = std::make_unique<TMainForm>(env);
        // Tests set held to Qt::ControlModifier around a selection to stand in for a Ctrl-click,
        // which opens a pop-out.
        form->session().env().keyboardModifiers = [this] { return held; };
        // Every dialog run through the session is recorded by title and rejected, unless a test
        // puts its own runDialog in place.
        form->session().env().runDialog = [this](QDialog& d) {
            dialogs << d.windowTitle();
            return int(QDialog::Rejected);
        };
        form->session().setDocumentsFolder(docs);
        form->resize(1100, 760);
        form->show();
        if (idle)
            roadIdle(*form);
    }

    // Whether the print, preview, PDF, find and full-screen commands (menu items and buttons) are
    // each on; "mixed" when they disagree.
    QString printCommands() const {
        QList<bool> on;
        for (const char* item : {"&Print", "Print", "Print Preview...", "Save &As PDF...", "Full Screen", "&Find..."})
            on << vxtest::menuItem(*form, QString::fromLatin1(item))->isEnabled();
        for (const char* b : {"Print", "PDF", "Full Screen", "Find Text"})
            on << vxtest::button(*form, QString::fromLatin1(b))->isEnabled();
        // Example: all twelve on gives "on", all off gives "off", and eleven on with one off gives
        // "mixed".
        return QString::fromLatin1(on.contains(true) ? (on.contains(false) ? "mixed" : "on") : "off");
    }

    ViewerSession& session() { return form->session(); }

    // Selects every catalogue whose Record_ID equals id and then waits for idle. An id that no
    // catalogue has leaves the selection as it was.
    void switchTo(const QString& id) {
        ViewerSession& s = session();
        for (int i = 0; i < s.Catalogs.GetCount(); ++i)
            if (s.Catalogs.GetItem(i)->Record_ID == id)
                s.Catalogs.SetSelected(s.Catalogs.GetItem(i));
        roadIdle(*form);
    }

    // ASSERT_TRUE inside a void helper only returns from the helper; the test goes on.
    // TreeMouseDown comes before the selection change, as a mouse click on the tree would.
    void open(TQueltTreeNode* node) {
        ASSERT_TRUE(node);
        form->parts().trees->TreeMouseDown();
        session().Tree.SetSelected(node);
        roadIdle(*form);
    }

    // The dynamic_cast yields null while the document page is not a TViewerFormPage. Tests ASSERT
    // on it before using it.
    TViewerFormPage* page() { return dynamic_cast<TViewerFormPage*>(form->parts().pageRoad->documentPage()); }

    QStringList texts() const {
        QStringList t;
        for (const auto& b : boxes.shown)
            t << b.text;
        return t;
    }

    // Rewrites a package with the given primary member (and a changes member when not empty).
    void rewritePackage(TQueltTreeNode* node, const QByteArray& html, const QByteArray& changes = {}) {
        // Rebuilds the package on disk. Every member except the primary file (matched without
        // regard to case) is read back, then the new primary is appended, and the archive comment
        // is kept. Example: primary "a.html" with changes gives the members "a.html" and
        // "a_changes.HTML".
        const QString path = session().source().FSourceDir + node->Filename;
        ZipReader zip;
        ASSERT_TRUE(zip.open(path));
        const QString comment = zip.comment();
        QList<ZipMember> members;
        for (const QString& n : zip.names())
            if (n.compare(node->Primary_Filename, Qt::CaseInsensitive) != 0)
                members.append({n, *zip.read(n)});
        zip.close();
        members.append({node->Primary_Filename, html});
        if (!changes.isEmpty())
            members.append({QString(node->Primary_Filename).replace(".html", "_changes.HTML"), changes});
        ASSERT_TRUE(writeZipFile(path, members, comment));
    }

    // form is owned here. TearDown resets it, and one test resets it early to delete the main
    // window.
    std::unique_ptr<TMainForm> form;
    RecordingMessageBoxes boxes;
    QString out, docs, saveAnswer;
    QList<PageHost::SaveFileQuestion> asked;
    QStringList dialogs;
    // fromPage = 0 leaves the print range as the dialog found it. printDialogs counts only calls
    // of the hook installed in make().
    int printDialogs = 0, fromPage = 0, toPage = 0;
    bool toolkitPrintDialog = false; // the toolkit's print dialog, through runDialog
    std::function<void()> onPrintDialog;
    Qt::KeyboardModifiers held = Qt::NoModifier;
    QPageLayout savedLayout;
};

// Two style rules of fixed size, 16 px and 13 px, let a test see whether enlarged fonts reached
// the printed text. The 400 numbered lines fill several pages, and each ends with the word
// "pages.", which later tests search for.
QByteArray longDocument() {
    QByteArray html = "<html><head><style>.big {font-size: 16px;} .small {font-size: 13px;}</style></head><body>"
                      "<p class=\"big\">Sixteen pixel rule</p><p class=\"small\">Thirteen pixel rule</p>";
    for (int i = 0; i < 400; ++i)
        html += "<p>Line " + QByteArray::number(i) + " of the Kestrin 8110 data, long enough to fill pages.</p>";
    return html + "</body></html>";
}

} // namespace

// Without a printer, each of print, printer setup and PDF shows its message, no save question is
// asked, and the toolbar is left enabled.
TEST_F(PrintPopoutTest, NoPrinterAndNothingViewed) {
    make(false);
    form->parts().print->PrintClick(1);
    form->parts().print->PrinterSetup1Click();
    form->parts().print->SaveAsPDFClick();
    EXPECT_EQ(texts(), (QStringList{kNoPrinterText, kNoPrinterText, kPdfNeedsPrinterText}));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(form->widgets().ToolBar->isEnabled());
}

// With a folder page showing, print and photo print name the current source in their message:
// first the default one, then "Product Photos" after switching to catalogue 7. No print dialog
// opens.
TEST_F(PrintPopoutTest, NothingViewedNamesTheSource) {
    make();
    open(firstFolder(session().Tree));
    form->parts().print->PrintClick(0);
    switchTo("7");
    ASSERT_EQ(form->parts().sources->currentDS()->text(), "Product Photos");
    open(firstFolder(session().Tree));
    form->parts().print->PrintClick(1);
    form->parts().print->PrintImageClick(1);
    EXPECT_EQ(texts(), (QStringList{"There are no Tessels currently being viewed?",
                                    "There are no Product Photos currently being viewed?",
                                    "There are no Product Photos currently being viewed?"}));
    EXPECT_EQ(printDialogs, 0);
}

// The document is printed with larger fonts on screen and margins set in inches, while the print
// dialog asks for pages 2 to 3.
TEST_F(PrintPopoutTest, PrintsTheChosenPagesWithTheMarginsAndNormalFonts) {
    make();
    ViewerSession& s = session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    rewritePackage(doc, longDocument(), "<html><body>Changed: new prices</body></html>");
    s.setLargerFonts(true);
    // Top, right and bottom are given in inches. The viewer keeps print margins in centimetres, so
    // a top of 0.5 inch is expected as 0.5 * 2.54 = 1.27.
    s.setMargins(s.display().FMarginLeft, 0.5, 0.25, 0.15);
    open(doc);
    ASSERT_TRUE(page());
    settle(100);
    const QString shown = page()->Viewer->DocumentText();
    ASSERT_FALSE(shown.contains("font-size: 13px;")); // enlarged on screen
    // The view is scrolled before printing so the test can check afterwards that the position
    // comes back unchanged.
    page()->Viewer->setVerticalPosition(300);
    const int position = page()->Viewer->verticalPosition();
    ASSERT_GT(position, 0);

    QString printed;
    // The document text is captured from inside the print dialog hook, which is the moment the
    // printable text is in the viewer.
    onPrintDialog = [&] { printed = page()->Viewer->DocumentText(); };
    fromPage = 2;
    toPage = 3;
    // This is the baseline count; each print and preview below adds one to it.
    const int prints = statistics("Print");
    form->parts().print->PrintClick(1);
    EXPECT_EQ(printDialogs, 1);
    // Printed from the text before the enlargement: a 16-pixel rule stays 16.
    EXPECT_TRUE(printed.contains(".big {font-size: 16px;}")) << qPrintable(printed.left(400));
    EXPECT_TRUE(printed.contains(".small {font-size: 13px;}"));
    EXPECT_EQ(page()->Viewer->PrintMarginLeft, 0);
    EXPECT_DOUBLE_EQ(page()->Viewer->PrintMarginTop, 0.5 * 2.54);
    EXPECT_DOUBLE_EQ(page()->Viewer->PrintMarginRight, 0.25 * 2.54);
    EXPECT_DOUBLE_EQ(page()->Viewer->PrintMarginBottom, 0.15 * 2.54);
    // A range of 2 to 3 gives 2 pages in the printed PDF. The first line of the document is on
    // page 1, so it is absent.
    EXPECT_EQ(pdfInfoField(out + "printed.pdf", "Pages"), "2");
    const QString text = runProgram("pdftotext", {out + "printed.pdf", "-"});
    EXPECT_FALSE(text.contains("Sixteen pixel rule")); // page 1 stays out
    keep(out + "printed.pdf", "printed-pages-2-3.pdf");
    // The view shows its larger sizes again, where it was.
    settle(100);
    EXPECT_EQ(page()->Viewer->DocumentText(), shown);
    EXPECT_EQ(page()->Viewer->verticalPosition(), position);
    EXPECT_TRUE(form->widgets().ToolBar->isEnabled());
    EXPECT_EQ(statistics("Print"), prints + 1);

    // The changes tab prints its own view; the document view's margins stay as they were.
    page()->Viewer->PrintMarginTop = 9;
    page()->PageControl->setCurrentWidget(page()->ChangesPage);
    QFile::remove(out + "printed.pdf");
    // fromPage = 0 prints every page of the changes view.
    fromPage = 0;
    form->parts().print->PrintClick(1);
    EXPECT_EQ(page()->Viewer->PrintMarginTop, 9);
    EXPECT_TRUE(runProgram("pdftotext", {out + "printed.pdf", "-"}).contains("new prices"));

    // A preview counts as a print.
    page()->PageControl->setCurrentWidget(page()->DocPage);
    int previews = 0;
    // The hook counts the preview instead of showing it modally, which would block the test.
    TPPForm::OnShowModal = [&](TPPForm&) { ++previews; };
    settle(5);
    form->parts().print->PrintClick(0);
    EXPECT_EQ(previews, 1);
    // The count rises by three in all: the document print, the changes print and this preview.
    EXPECT_EQ(statistics("Print"), prints + 3);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
}

TEST_F(PrintPopoutTest, SavesTheDocumentAsPdf) {
    make();
    ViewerSession& s = session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    doc->SetText("Kestrin 8110/Rack: 2U");
    open(doc);
    ASSERT_TRUE(page());
    DeleteRegValue("App Settings", "PDF File Path");
    // saveAnswer is still empty here, and the test treats this call as cancelled. No PDF folder is
    // stored after it.
    form->parts().print->SaveAsPDFClick(); // cancelled
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Save Tessel as PDF");
    // The title "Kestrin 8110/Rack: 2U" becomes "Kestrin 8110-Rack- 2U.pdf": the '/' and the ':'
    // each turn into '-'.
    EXPECT_EQ(asked[0].fileName, "Kestrin 8110-Rack- 2U.pdf");
    EXPECT_EQ(asked[0].folder, docs);
    EXPECT_FALSE(RegValueExists("App Settings", "PDF File Path"));
    // A stored folder that is gone starts in the documents folder too.
    WriteRegString("App Settings", "PDF File Path", "C:\\Gone\\");
    const int exports = statistics("Export");
    QDir().mkpath(out + "pdfs");
    saveAnswer = out + "pdfs/Kestrin.pdf";
    form->parts().print->SaveAsPDFClick();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].folder, docs);
    ASSERT_TRUE(QFileInfo::exists(saveAnswer));
    EXPECT_EQ(pdfInfoField(saveAnswer, "Title"), "Kestrin 8110/Rack: 2U");
    EXPECT_EQ(pdfInfoField(saveAnswer, "Subject"), "Tessel");
    EXPECT_EQ(pdfInfoField(saveAnswer, "Keywords"), "Quelt Varnex");
    EXPECT_FALSE(pdfInfoField(saveAnswer, "Author").isEmpty());
    EXPECT_EQ(pdfInfoField(saveAnswer, "Author"), form->parts().pageHost->legalCopyright());
    EXPECT_EQ(statistics("Export"), exports + 1);
    keep(saveAnswer, "document-saved-as.pdf");
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
    // The folder is remembered and offered next time.
    EXPECT_TRUE(ReadRegString("App Settings", "PDF File Path", "").endsWith("\\"));
    form->parts().print->SaveAsPDFClick();
    EXPECT_EQ(asked.last().folder, out + "pdfs/");
    // A file that cannot be written: the message, the toolbar back.
    saveAnswer = out + "no/such/folder/x.pdf";
    boxes.shown.clear();
    form->parts().print->SaveAsPDFClick();
    EXPECT_EQ(texts(), QStringList{kPdfErrorText});
    EXPECT_TRUE(form->widgets().ToolBar->isEnabled());
}

// The text of each page of a PDF, line by line, blank lines left out.
struct PageText {
    QStringList lines;
    bool contains(const QString& s) const { return lines.join('\n').contains(s); }
};

// Runs pdftotext in layout mode and splits its output at form feeds, one part per page. Lines are
// trimmed and blank ones dropped. A page with no text at all is dropped too, so list indices count
// only pages with text.
QList<PageText> pdfPages(const QString& pdf) {
    QList<PageText> pages;
    for (const QString& page : runProgram("pdftotext", {"-layout", pdf, "-"}).split(QChar('\f'))) {
        PageText p;
        for (const QString& line : page.split('\n'))
            if (!line.trimmed().isEmpty())
                p.lines << line.trimmed();
        if (!p.lines.isEmpty())
            pages << p;
    }
    return pages;
}

TEST_F(PrintPopoutTest, EveryPageCarriesHeaderAndFooterOnThePdfPrinter) {
    // No print queue: the PDF output is the printer; US paper for a US locale.
    setIgnorePrinters(false);
    setIgnorePrintQueues(true);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    make(false);
    ViewerSession& s = session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    rewritePackage(doc, longDocument());
    open(doc);
    ASSERT_TRUE(page());
    const QString title = doc->Text();

    // The PDF: the title over every page, the footer with the ID, the version and the page.
    saveAnswer = out + "document.pdf";
    form->parts().print->SaveAsPDFClick();
    ASSERT_TRUE(QFileInfo::exists(saveAnswer)) << qPrintable(texts().join('\n'));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
    keep(saveAnswer, "document-header-footer.pdf");
    // 612 x 792 points is 8.5 x 11 inches at 72 points per inch, which is US Letter.
    EXPECT_TRUE(pdfInfoField(saveAnswer, "Page size").startsWith("612 x 792"))
        << qPrintable(pdfInfoField(saveAnswer, "Page size"));
    const QList<PageText> pages = pdfPages(saveAnswer);
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        const PageText& p = pages[i];
        // On every page the first line holds the title. The last line holds "Page n" with the
        // page's own number (counted from 1), the document ID and "Version ".
        EXPECT_TRUE(p.lines.first().contains(title)) << i + 1 << ": " << qPrintable(p.lines.first());
        EXPECT_TRUE(p.lines.last().contains(QStringLiteral("Page %1").arg(i + 1))) << qPrintable(p.lines.last());
        EXPECT_TRUE(p.lines.last().contains("ID " + doc->Record_ID)) << qPrintable(p.lines.last());
        EXPECT_TRUE(p.lines.last().contains("Version ")) << qPrintable(p.lines.last());
    }
    // Every word lies on the page, a quarter inch or more from each edge (nothing is cut off at
    // the right, nothing touches the top).
    {
        // pdftotext -bbox gives one box per word in points. Only the first page tag is read, so
        // every page is assumed to have the first page's size.
        const QString boxes = runProgram("pdftotext", {"-bbox", saveAnswer, "-"});
        static const QRegularExpression pageTag(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
        static const QRegularExpression wordTag(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
        const auto pageMatch = pageTag.match(boxes);
        ASSERT_TRUE(pageMatch.hasMatch());
        const double width = pageMatch.captured(1).toDouble(), height = pageMatch.captured(2).toDouble();
        int words = 0;
        for (auto it = wordTag.globalMatch(boxes); it.hasNext();) {
            const auto m = it.next();
            ++words;
            const QString word = m.captured(5);
            // 18 points is a quarter inch (72 / 4). Each edge of each word's box must keep at
            // least that distance from the edge of the page.
            EXPECT_GE(m.captured(1).toDouble(), 18) << qPrintable(word);
            EXPECT_GE(m.captured(2).toDouble(), 18) << qPrintable(word);
            EXPECT_LE(m.captured(3).toDouble(), width - 18) << qPrintable(word);
            EXPECT_LE(m.captured(4).toDouble(), height - 18) << qPrintable(word);
        }
        // More than 100 words are required, so the margin checks cannot pass just because the
        // pattern matched nothing.
        EXPECT_GT(words, 100);
    }
    // Print goes to the PDF printer through the print dialog; the pages carry the same.
    form->parts().print->PrintClick(1);
    EXPECT_EQ(printDialogs, 1);
    // With no print queue, printing writes a PDF in the documents folder, under the name
    // proposedPdfName gives the title.
    const QString printed = docs + proposedPdfName(title, true);
    ASSERT_TRUE(QFileInfo::exists(printed));
    keep(printed, "document-printed-to-pdf.pdf");
    const QList<PageText> paper = pdfPages(printed);
    ASSERT_GE(paper.size(), 2);
    EXPECT_TRUE(paper[1].contains(title));
    EXPECT_TRUE(paper[1].contains("Page 2"));

    // The preview's pages too.
    int previewPages = 0;
    // The preview hook records the page count and saves a screenshot of the preview form. It hides
    // the form instead of running it modally.
    TPPForm::OnShowModal = [&](TPPForm& f) {
        previewPages = f.PageCount();
        f.setGeometry(0, 0, 900, 1100);
        f.show();
        settle(100);
        QDir().mkpath(VX_SCREENSHOT_DIR);
        f.grab().save(VX_SCREENSHOT_DIR "/preview-header-footer.png");
        f.hide();
    };
    form->parts().print->PrintClick(0);
    EXPECT_GE(previewPages, 2);
    // Header and footer heights above zero show the viewer reserved room for them on the preview
    // pages.
    EXPECT_GT(page()->Viewer->HeaderHeight(), 0);
    EXPECT_GT(page()->Viewer->FooterHeight(), 0);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
}

// The paper chosen in "Printer Setup..." holds for the PDF, print and preview, whatever the
// locale's paper.
TEST_F(PrintPopoutTest, PaperChosenInPrinterSetupHoldsEverywhere) {
    setIgnorePrinters(false);
    setIgnorePrintQueues(true);
    // The German locale's paper differs from A5, so A5 in the PDF, the print and the preview can
    // only come from the setup dialog.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    make(false);
    TQueltTreeNode* doc = firstDocument(session().Tree);
    open(doc);
    ASSERT_TRUE(page());
    bool setupShown = false;
    // Only the page setup dialog is accepted, after its printer is switched to A5. Any other
    // dialog is rejected.
    form->session().env().runDialog = [&](QDialog& d) {
        auto* setup = qobject_cast<QPageSetupDialog*>(&d);
        if (!setup)
            return int(QDialog::Rejected);
        setupShown = true;
        setup->printer()->setPageSize(QPageSize(QPageSize::A5));
        return int(QDialog::Accepted);
    };
    form->parts().print->PrinterSetup1Click();
    ASSERT_TRUE(setupShown);
    // The choice is stored in the page host's setup, which the PDF, print and preview below all
    // read.
    EXPECT_EQ(form->parts().pageHost->pageSetup().layout.pageSize().id(), QPageSize::A5);

    saveAnswer = out + "chosen-paper.pdf";
    form->parts().print->SaveAsPDFClick();
    ASSERT_TRUE(QFileInfo::exists(saveAnswer)) << qPrintable(texts().join('\n'));
    EXPECT_TRUE(pdfInfoField(saveAnswer, "Page size").endsWith("(A5)"))
        << qPrintable(pdfInfoField(saveAnswer, "Page size"));

    form->parts().print->PrintClick(1);
    const QString printed = docs + proposedPdfName(doc->Text(), true);
    ASSERT_TRUE(QFileInfo::exists(printed));
    EXPECT_TRUE(pdfInfoField(printed, "Page size").endsWith("(A5)")) << qPrintable(pdfInfoField(printed, "Page size"));

    QSizeF previewPaper;
    TPPForm::OnShowModal = [&](TPPForm&) {
        previewPaper = form->parts().pageHost->pageSetup().layout.fullRect(QPageLayout::Millimeter).size();
    };
    form->parts().print->PrintClick(0);
    // A5 is 148 x 210 mm. The preview's page setup is read in millimetres while the preview is up.
    EXPECT_EQ(previewPaper.toSize(), QSize(148, 210));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
}

// On landscape paper the page header's rule and the footer reach the right margin as the body
// does, in the PDF and on paper: the header and footer are as wide as the page's content.
TEST_F(PrintPopoutTest, LandscapeHeaderAndFooterSpanThePage) {
    setIgnorePrinters(false);
    setIgnorePrintQueues(true);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    make(false);
    TQueltTreeNode* doc = firstDocument(session().Tree);
    rewritePackage(doc, longDocument());
    open(doc);
    ASSERT_TRUE(page());
    form->session().env().runDialog = [&](QDialog& d) {
        auto* setup = qobject_cast<QPageSetupDialog*>(&d);
        if (!setup)
            return int(QDialog::Rejected);
        // LetterExtra is 9.5 x 12 inches. In landscape that gives 864 x 684 points, the size
        // checked below.
        setup->printer()->setPageSize(QPageSize(QPageSize::LetterExtra));
        setup->printer()->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    };
    form->parts().print->PrinterSetup1Click();
    saveAnswer = out + "landscape.pdf";
    form->parts().print->SaveAsPDFClick();
    ASSERT_TRUE(QFileInfo::exists(saveAnswer)) << qPrintable(texts().join('\n'));
    form->parts().print->PrintClick(1);
    const QString printed = docs + proposedPdfName(doc->Text(), true);
    ASSERT_TRUE(QFileInfo::exists(printed));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));

    struct Case {
        const char* name;
        QString pdf;
    } cases[] = {{"pdf", saveAnswer}, {"printed", printed}};
    for (const Case& c : cases) {
        keep(c.pdf, QStringLiteral("landscape-%1.pdf").arg(QLatin1String(c.name)));
        EXPECT_TRUE(pdfInfoField(c.pdf, "Page size").startsWith("864 x 684")) << c.name;
        // The footer's page number is right-aligned in it.
        const QString words = runProgram("pdftotext", {"-bbox", "-f", "1", "-l", "1", c.pdf, "-"});
        static const QRegularExpression pageTag(R"re(<page width="([\d.]+)")re");
        static const QRegularExpression word(
            R"re(<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)"[^>]*>([^<]*)</word>)re");
        // The page width must exceed 800 points, which shows the page is landscape. Portrait
        // LetterExtra would be 684 wide.
        const double width = pageTag.match(words).captured(1).toDouble();
        ASSERT_GT(width, 800) << c.name;
        double pageNumberRight = 0, bodyRight = 0;
        QString previous;
        for (auto it = word.globalMatch(words); it.hasNext();) {
            const auto m = it.next();
            // The page number is the word "1" right after the word "Page". Every body line ends
            // with "pages.", so the largest right edge of that word marks where the body text
            // ends.
            if (previous == "Page" && m.captured(2) == "1")
                pageNumberRight = m.captured(1).toDouble();
            if (m.captured(2) == "pages.")
                bodyRight = qMax(bodyRight, m.captured(1).toDouble());
            previous = m.captured(2);
        }
        // The page number's right edge must lie beyond 85 % of the width, about 734 of 864 points,
        // which is past the left part of the footer.
        EXPECT_GT(pageNumberRight, width * 0.85) << c.name;
        EXPECT_GT(bodyRight, 0) << c.name;
        // The header's rule, as drawn: it runs from near the left edge to near the right one.
        const QString png = out + QStringLiteral("landscape-%1").arg(QLatin1String(c.name));
        // At 40 dpi the 12 x 9.5 inch page renders as 480 x 380 pixels, so the top quarter
        // searched below is 95 rows.
        runProgram("pdftoppm", {"-png", "-r", "40", "-f", "1", "-l", "1", "-singlefile", c.pdf, png});
        const QImage shot(png + ".png");
        ASSERT_FALSE(shot.isNull()) << c.name;
        shot.save(QStringLiteral(VX_SCREENSHOT_DIR "/landscape-%1.png").arg(QLatin1String(c.name)));
        // The longest unbroken run of ink in the top quarter of the page.
        int ruleLeft = shot.width(), ruleRight = -1;
        // Scans each row for runs of pixels darker than gray 230. x runs one past the last column
        // so a run that reaches the right edge is still closed. Whenever a run ends, it is
        // compared with the widest one so far, and start moves past the light pixel.
        for (int y = 0; y < shot.height() / 4; ++y)
            for (int x = 0, start = 0; x <= shot.width(); ++x) {
                if (x < shot.width() && qGray(shot.pixel(x, y)) < 230)
                    continue;
                if (x - start > ruleRight - ruleLeft) {
                    ruleLeft = start;
                    ruleRight = x - 1;
                }
                start = x + 1;
            }
        // The widest run must start within the left 15 % (72 px) and end beyond 85 % (408 px) of
        // the image width.
        EXPECT_LT(ruleLeft, shot.width() * 0.15) << c.name;
        EXPECT_GT(ruleRight, shot.width() * 0.85) << c.name;
    }
}

TEST_F(PrintPopoutTest, PrintDialogOffersPrintingToAPdfFile) {
    setIgnorePrinters(false);
    setIgnorePrintQueues(true);
    // The print dialog hook is left out, so PrintClick runs a real QPrintDialog through runDialog.
    toolkitPrintDialog = true;
    make(false);
    TQueltTreeNode* doc = firstDocument(session().Tree);
    open(doc);
    ASSERT_TRUE(page());
    bool toFile = false;
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    QString file;
    // The hook reads what the dialog was set up with: the print-to-file option, the output format
    // and the output file name. It saves a screenshot and then rejects the dialog.
    form->session().env().runDialog = [&](QDialog& d) {
        if (auto* print = qobject_cast<QPrintDialog*>(&d)) {
            toFile = print->testOption(QAbstractPrintDialog::PrintToFile);
            format = print->printer()->outputFormat();
            file = print->printer()->outputFileName();
            d.show();
            settle(100);
            QDir().mkpath(VX_SCREENSHOT_DIR);
            d.grab().save(VX_SCREENSHOT_DIR "/print-dialog-pdf-printer.png");
        }
        return int(QDialog::Rejected);
    };
    form->parts().print->PrintClick(1);
    EXPECT_TRUE(toFile);
    EXPECT_EQ(format, QPrinter::PdfFormat);
    // The file offered is the same name that printing without a queue writes into the documents
    // folder.
    EXPECT_EQ(file, docs + proposedPdfName(doc->Text(), true));
    EXPECT_FALSE(QFileInfo::exists(file)); // cancelled: nothing printed
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
}

TEST_F(PrintPopoutTest, FolderPageTurnsThePrintCommandsOff) {
    // The window is not waited for, so the first check runs before the home page is in place.
    make(true, false);
    // Before the home page is in, there is nothing to print.
    EXPECT_EQ(printCommands(), "off");
    roadIdle(*form);
    ViewerSession& s = session();
    ASSERT_TRUE(page());
    EXPECT_EQ(printCommands(), "off"); // the home page prints nothing either
    open(firstDocument(s.Tree));
    EXPECT_EQ(printCommands(), "on");
    open(firstFolder(s.Tree));
    // A folder opens the navigation page, which turns every print command off and hides "Save
    // Image as...".
    ASSERT_TRUE(qobject_cast<TFM_Navigation*>(form->parts().pageRoad->currentPage()));
    EXPECT_EQ(printCommands(), "off");
    EXPECT_FALSE(vxtest::menuItem(*form, "Save Image as...")->isVisible());
    // Back on a document they come back.
    open(firstDocument(s.Tree, 1));
    EXPECT_EQ(printCommands(), "on");
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
}

TEST_F(PrintPopoutTest, PhotoCommands) {
    // A4 with no margins is configured. The PDF below takes the test printer's page, so it comes
    // out A4.
    setConfiguredPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    make();
    switchTo("7");
    ViewerSession& s = session();
    TQueltTreeNode* photo = firstDocument(s.Tree);
    open(photo);
    auto* image = qobject_cast<TImageForm*>(form->parts().pageRoad->currentPage());
    ASSERT_TRUE(image);
    EXPECT_EQ(form->parts().print->photoPage(), image);
    // Opening the Window menu updates its items. On a photo the pop-out command is disabled.
    form->parts().popouts->mi_WindowClick(); // photos do not open in pop-outs
    EXPECT_FALSE(vxtest::menuItem(*form, kPopoutCommandCaption)->isEnabled());
    EXPECT_TRUE(vxtest::menuItem(*form, "Save Image as...")->isVisible());

    // The zoom keys work while the photo page shows.
    for (QAction* a : form->parts().print->zoomMenu()->actions())
        EXPECT_TRUE(a->isEnabled()) << qPrintable(a->text());
    // The first zoom item is bound to Ctrl+F while "&Find..." is disabled, so the shortcut goes to
    // zoom on the photo page.
    EXPECT_EQ(form->parts().print->zoomMenu()->actions().value(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_FALSE(vxtest::menuItem(*form, "&Find...")->isEnabled());
    // Zoom items by tag: 4 is 100 %, 1 fits the height; "Zoom" turns zoom mode on.
    form->parts().print->F1Click(4);
    EXPECT_DOUBLE_EQ(image->ImageEn1->zoom(), 100);
    // The reposition button is enabled by hand before clicking it, and Zoom1Click then turns zoom
    // mode on.
    image->RepositionBtn->setEnabled(true);
    image->RepositionBtn->click();
    form->parts().print->Zoom1Click();
    EXPECT_TRUE(image->ZoomInBtn->isChecked());
    form->parts().print->F1Click(99); // no such item
    EXPECT_DOUBLE_EQ(image->ImageEn1->zoom(), 100);

    // Printing goes to the picture printing: one page on the test printer.
    form->parts().print->PrintClick(1);
    EXPECT_EQ(pdfInfoField(out + "printed.pdf", "Pages"), "1");
    EXPECT_EQ(printDialogs, 0);
    keep(out + "printed.pdf", "photo-printed.pdf");
    // The preview opens the picture's preview with the caption as its title.
    form->parts().print->PrintClick(0);
    // The photo preview is run as a dialog through runDialog, which records its title, the photo's
    // caption.
    EXPECT_EQ(dialogs.value(0), photo->Text());

    // PDF: the printer's page with a test printer (A4 here), Letter without one.
    saveAnswer = out + "photo.pdf";
    form->parts().print->SaveAsPDFClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Save Image as PDF");
    EXPECT_EQ(asked[0].fileName, photo->Text() + ".pdf");
    // 595 points is the width of A4 (595 x 842), the configured layout.
    EXPECT_TRUE(pdfInfoField(saveAnswer, "Page size").startsWith("595"))
        << qPrintable(pdfInfoField(saveAnswer, "Page size"));
    EXPECT_EQ(pdfInfoField(saveAnswer, "Title"), photo->Text());
    EXPECT_EQ(pdfInfoField(saveAnswer, "Subject"), "Product Image Library Image");
    EXPECT_EQ(pdfInfoField(saveAnswer, "Keywords"), "Quelt Varnex, " + photo->Text());
    EXPECT_EQ(pdfInfoField(saveAnswer, "Creator"), "Quelt Varnex Desktop Application");
    EXPECT_TRUE(pdfInfoField(saveAnswer, "Producer").startsWith("Version "));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));

    // Away from the photo page the zoom keys rest.
    switchTo("2");
    for (QAction* a : form->parts().print->zoomMenu()->actions())
        EXPECT_FALSE(a->isEnabled()) << qPrintable(a->text());
}

// With no printer, the photo PDF is Letter, 612 x 792 points, even though A4 is configured.
TEST_F(PrintPopoutTest, PhotoPdfWithoutAPrinterIsLetter) {
    setConfiguredPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    make(false);
    switchTo("7");
    open(firstDocument(session().Tree));
    ASSERT_TRUE(form->parts().print->photoPage());
    saveAnswer = out + "letter.pdf";
    form->parts().print->SaveImageAsPDFClick();
    keep(saveAnswer, "photo-letter.pdf");
    EXPECT_TRUE(pdfInfoField(saveAnswer, "Page size").startsWith("612 x 792"))
        << qPrintable(pdfInfoField(saveAnswer, "Page size"));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
}

TEST_F(PrintPopoutTest, PopoutsAndTheirWindowMenuItems) {
    make();
    ViewerSession& s = session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    TQueltTreeNode* other = firstDocument(s.Tree, 1);
    // The command follows the selection and the source.
    open(firstFolder(s.Tree));
    form->parts().popouts->mi_WindowClick();
    EXPECT_FALSE(vxtest::menuItem(*form, kPopoutCommandCaption)->isEnabled());
    EXPECT_TRUE(s.guards().FMenuOpen);
    open(doc);
    form->parts().popouts->mi_WindowClick();
    EXPECT_TRUE(vxtest::menuItem(*form, kPopoutCommandCaption)->isEnabled());
    // Arranging with none open does nothing.
    form->parts().popouts->ArrangeallHorizontallyMIClick();
    form->parts().popouts->ArrangeallVerticallyMIClick();
    form->parts().popouts->BringalltothefrontMIClick();

    // Ctrl-click: one window per click, each with its item.
    other->SetImageIndex(2); // retired
    held = Qt::ControlModifier;
    // Selecting the same node twice with Ctrl held opens two separate windows. The tree selection
    // stays on doc.
    s.Tree.SetSelected(other);
    s.Tree.SetSelected(other);
    held = Qt::NoModifier;
    settle(50);
    QList<TViewerForm*> open = form->parts().popouts->windows();
    ASSERT_EQ(open.size(), 2);
    EXPECT_NE(open[0], open[1]);
    for (TViewerForm* w : open) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle(), "Quelt Varnex - " + s.source().FSourceName);
        EXPECT_TRUE(w->Viewer->browser()->toPlainText().contains(other->Text())) << qPrintable(other->Text());
        EXPECT_EQ(w->DocumentId, other->Record_ID);
        ASSERT_TRUE(form->parts().popouts->popoutItem(w));
        EXPECT_EQ(form->parts().popouts->popoutItem(w)->text(), other->Text());
        EXPECT_EQ(form->parts().popouts->popoutBook().entryOf(w)->image, kRetiredPopoutImage);
    }
    // Window tags are numbered in order of opening: the second is the first plus one.
    EXPECT_EQ(open[1]->Tag, open[0]->Tag + 1);
    EXPECT_EQ(s.Tree.GetSelected(), doc); // the selection stays
    // OpenInPopout on a node that is not retired gives the ordinary kPopoutImage.
    TViewerForm* third = form->parts().popouts->OpenInPopout(doc);
    ASSERT_TRUE(third);
    EXPECT_EQ(form->parts().popouts->popoutBook().entryOf(third)->image, kPopoutImage);

    // The active pop-out's item stands out.
    form->parts().popouts->popoutActivated(open[0], true);
    EXPECT_TRUE(form->parts().popouts->popoutItem(open[0])->font().bold());
    form->parts().popouts->popoutActivated(open[0], false);
    EXPECT_FALSE(form->parts().popouts->popoutItem(open[0])->font().bold());
    // The item brings its own window forward; a number no window has brings nothing.
    form->parts().popouts->BringPopuToTheFront(open[0]->Tag);
    // 999 is a tag no window has; the call must pass without effect.
    form->parts().popouts->BringPopuToTheFront(999);

    // Closing a window, maximised or not, takes exactly its item.
    const int items = int(form->parts().popouts->windowMenu()->actions().size());
    open[1]->showMaximized();
    settle(20);
    open[1]->close();
    settle(20);
    EXPECT_EQ(form->parts().popouts->windowMenu()->actions().size(), items - 1);
    EXPECT_EQ(form->parts().popouts->windows(), (QList<TViewerForm*>{open[0], third}));
    EXPECT_TRUE(form->parts().popouts->popoutItem(open[0]));
    open[0]->close();
    settle(20);
    EXPECT_EQ(form->parts().popouts->windows(), QList<TViewerForm*>{third});
    EXPECT_EQ(form->parts().popouts->windowMenu()->actions().size(), items - 2);
    third->close();
    settle(20);
    // After the last window closes, the pop-out book is empty.
    EXPECT_TRUE(form->parts().popouts->popoutBook().isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
}

// A large package's pop-out shows its loading page first and loads in the next turn; closed in
// between, it leaves no entry, no busy cursor and no window.
TEST_F(PrintPopoutTest, LargePopoutLoadsInTheNextTurnAndMayCloseBefore) {
    make();
    ViewerSession& s = session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    // With the Signature set this way, the pop-out takes the deferred path checked next: at first
    // it shows a progress child and a busy cursor, and has no book entry.
    doc->Signature = "102401";
    TViewerForm* w = form->parts().popouts->OpenInPopout(doc);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->findChild<TProgressForm*>());
    EXPECT_TRUE(QApplication::overrideCursor());
    EXPECT_TRUE(form->parts().popouts->popoutBook().isEmpty());
    // After one turn of the event loop the document is loaded, the window is listed and the busy
    // cursor is gone.
    settle(20);
    EXPECT_FALSE(w->findChild<TProgressForm*>());
    EXPECT_TRUE(w->Viewer->browser()->toPlainText().contains(doc->Text())) << qPrintable(doc->Text());
    EXPECT_EQ(form->parts().popouts->windows(), QList<TViewerForm*>{w});
    EXPECT_FALSE(QApplication::overrideCursor());
    w->close();
    settle(20);

    // The number of top-level widgets is counted first, so the test can show that a pop-out
    // deleted before it loads leaves no window behind.
    const int windows = int(QApplication::topLevelWidgets().size());
    QPointer<TViewerForm> gone = form->parts().popouts->OpenInPopout(doc);
    ASSERT_TRUE(gone);
    // The window is deleted before its load turn. The QPointer becomes null, and no entry, cursor
    // or window remains.
    delete gone.data();
    settle(20);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(form->parts().popouts->popoutBook().isEmpty());
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));

    // The main window goes while a pop-out waits: the pop-out goes with it.
    QPointer<TViewerForm> orphan = form->parts().popouts->OpenInPopout(doc);
    ASSERT_TRUE(orphan);
    // Destroying the main form also destroys the waiting pop-out, and the busy cursor is cleared
    // afterwards.
    form.reset();
    EXPECT_FALSE(orphan);
    settle(20);
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(PrintPopoutTest, PopoutsOfMissingUnreadableAndRefusedPackages) {
    make();
    ViewerSession& s = session();
    TQueltTreeNode* missing = firstDocument(s.Tree);
    TQueltTreeNode* broken = firstDocument(s.Tree, 1);
    // The package file is deleted. The pop-out still opens and shows the not-found text.
    ASSERT_TRUE(QFile::remove(s.source().FSourceDir + missing->Filename));
    TViewerForm* w = form->parts().popouts->OpenInPopout(missing);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Viewer->browser()->toPlainText().contains("The file you selected could not be found."));
    w->close();
    settle(20);

    // Unreadable local package: no window, the file deleted, the page opens again.
    const QString path = s.source().FSourceDir + broken->Filename;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts like a zip but is junk. Opening it gives no window, deletes the file and
    // shows no message.
    f.write("PK junk");
    f.close();
    const int windows = int(QApplication::topLevelWidgets().size());
    EXPECT_FALSE(form->parts().popouts->OpenInPopout(broken));
    settle(20);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_TRUE(form->parts().popouts->popoutBook().isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts().join('\n'));
    roadIdle(*form);

    // Data sheets are refused.
    switchTo("9");
    held = Qt::ControlModifier;
    s.Tree.SetSelected(firstDocument(s.Tree));
    held = Qt::NoModifier;
    EXPECT_EQ(texts(), QStringList{"Only Tessels can be viewed in a popout window."});
    EXPECT_TRUE(form->parts().popouts->windows().isEmpty());
}

TEST_F(PrintPopoutTest, ScreenshotOfTwoPopoutsWithTheWindowMenu) {
    make();
    ViewerSession& s = session();
    // The form is moved to (0, 0) so the screen coordinates of the windows and the menu can serve
    // as positions in the composed image.
    form->move(0, 0);
    open(firstDocument(s.Tree));
    TViewerForm* a = form->parts().popouts->OpenInPopout(firstDocument(s.Tree, 1));
    TViewerForm* b = form->parts().popouts->OpenInPopout(firstDocument(s.Tree, 2));
    ASSERT_TRUE(a && b);
    a->setGeometry(1120, 20, 560, 380);
    b->setGeometry(1120, 420, 560, 380);
    settle(100);
    // The Window menu is popped up under its title in the menu bar, mapped from the menu bar to
    // the form and then to the screen.
    const QPoint at = form->menuBar()->mapTo(
        form.get(), form->menuBar()->actionGeometry(form->parts().popouts->windowMenu()->menuAction()).bottomLeft());
    form->parts().popouts->windowMenu()->popup(form->mapToGlobal(at));
    settle(100);
    // The image is built from the grabs of the form, both pop-outs and the open menu, each drawn
    // at its own position over a plain background. Windows drawn later cover earlier ones.
    QImage desk(1700, 820, QImage::Format_RGB32);
    desk.fill(QColor(58, 110, 165));
    QPainter p(&desk);
    for (QWidget* w : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(a), static_cast<QWidget*>(b)})
        p.drawPixmap(w->geometry().topLeft(), w->grab());
    p.drawPixmap(form->parts().popouts->windowMenu()->geometry().topLeft(),
                 form->parts().popouts->windowMenu()->grab());
    p.end();
    form->parts().popouts->windowMenu()->hide();
    QDir().mkpath(VX_SCREENSHOT_DIR);
    EXPECT_TRUE(desk.save(QStringLiteral(VX_SCREENSHOT_DIR "/popouts-window-menu.png")));
}
