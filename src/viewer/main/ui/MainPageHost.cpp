// The main window as the pages see it: each call reads the session or the window's selection, or
// runs the window's command through the calls it was given.
#include "MainPageHost.h"

#include "viewer/main/CommandStates.h"
#include "viewer/main/PrintCommands.h"
#include "viewer/main/PrintPreparation.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/ToolbarIcons.h"

#include "catalog/QueltTree.h"
#include "platform/ImageList.h"
#include "platform/Paths.h"
#include "platform/ui/PrinterSetup.h"

#include <QDialog>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace vx::viewer {

// Holds references only: the session must outlive the host, and window is the parent of its
// dialogs.
MainPageHost::MainPageHost(ViewerSession& session, QWidget* window) : m_session(session), m_window(window) {}

MainPageHost::~MainPageHost() = default;

MessageBoxes* MainPageHost::messages() {
    return m_session.env().messages;
}

void MainPageHost::setStatusText(const QString& text) {
    emit statusTextRequested(text);
}

QString MainPageHost::sourceFolder() {
    return m_session.source().FSourceDir;
}

QString MainPageHost::documentsDir() {
    return m_session.folders().FDocumentsDir;
}

bool MainPageHost::largerFonts() {
    return m_session.display().FLargerFonts;
}

TQueltTree* MainPageHost::tree() {
    return &m_session.Tree;
}

void MainPageHost::selectNodeFromPage(int absoluteIndex) {
    emit selectNodeRequested(absoluteIndex);
}

// --- printers and dialogs ---

bool MainPageHost::hasPrinter() {
    // A configured test printer name counts as a printer even when the current page setup has
    // none.
    return !m_session.env().printers.testPrinterName.isEmpty() || currentPageSetup().hasPrinter();
}

// Without a test printer this is the current page setup; with a test printer named X it is the
// configured setup with X as its printer name.
PageSetup MainPageHost::pageSetup() {
    const PrinterEnvironment& p = m_session.env().printers;
    if (p.testPrinterName.isEmpty())
        return currentPageSetup();
    PageSetup s = configuredPageSetup();
    s.printerName = p.testPrinterName;
    return s;
}

// Builds a fresh printer and asks through the session's dialog hook when one is set, otherwise
// through a QPrintDialog. On acceptance, fromPage and toPage come from the chosen range. On cancel
// it returns null and leaves both untouched. The printer stays owned by the host.
QPrinter* MainPageHost::printDialog(int& fromPage, int& toPage) {
    QPrinter* printer = preparedPrinter();
    bool ok = false;
    if (const auto& dialog = m_session.env().printers.printDialog) {
        ok = dialog(*printer);
    } else {
        QPrintDialog d(printer, m_window);
        // Page numbers 1 to 9999 may be entered.
        d.setMinMax(1, 9999);
        // Print to file: the PDF printer of a desktop without a print queue, and an offer beside
        // any queue.
        d.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                     QAbstractPrintDialog::PrintToFile);
        ok = runModal(m_session, d) == QDialog::Accepted;
    }
    if (!ok)
        return nullptr;
    // printedPages turns the dialog's range choice and its from/to values into the pages passed
    // back.
    const PrintedPages pages =
        printedPages(printer->printRange() == QPrinter::PageRange, printer->fromPage(), printer->toPage());
    fromPage = pages.from;
    toPage = pages.to;
    return printer;
}

QPrinter* MainPageHost::preparedPrinter() {
    const PrinterEnvironment& env = m_session.env().printers;
    // Each call replaces m_printer, so a pointer from an earlier call is deleted by this one.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const PageSetup setup = pageSetup();
    // A test printer writes a PDF to testPrinterFile with the setup's page layout; the page
    // setup's printer is not used.
    if (!env.testPrinterName.isEmpty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(env.testPrinterFile);
        m_printer->setPageLayout(setup.layout);
    } else {
        usePrinter(*m_printer, setup);
        // The PDF printer's file: the print dialog shows it for the user to change.
        if (setup.pdfOutput)
            m_printer->setOutputFileName(toNativeFolder(m_session.folders().FDocumentsDir) +
                                         proposedPdfName(selectedNodeCaption(), true));
    }
    // Clears any page range left from before, so the dialog opens on the whole document.
    m_printer->setFromTo(0, 0);
    return m_printer.get();
}

void MainPageHost::printerSetup() {
    emit printerSetupRequested();
}

QString MainPageHost::askSaveFileName(const SaveFileQuestion& q, int* filterIndex) {
    if (const auto& dialog = m_session.env().printers.saveDialog)
        return dialog(q, filterIndex);
    QFileDialog d(m_window, q.title, q.folder);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(q.defaultSuffix);
    const QStringList filters = saveDialogFilters(q.filter);
    d.setNameFilters(filters);
    // filterIndex is 1-based: 2 with three filters selects filters[1], and an out-of-range index
    // keeps the dialog's default filter.
    if (q.filterIndex >= 1 && q.filterIndex <= filters.size())
        d.selectNameFilter(filters.at(q.filterIndex - 1));
    d.selectFile(q.fileName);
    // On cancel or no chosen file, the result is empty and *filterIndex is left unchanged.
    if (runModal(m_session, d) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    if (filterIndex)
        *filterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
    return d.selectedFiles().constFirst();
}

std::array<double, 3> MainPageHost::documentMargins() {
    const auto& d = m_session.display();
    // Four display margins go in left, top, right, bottom; printMarginsCm returns the three values
    // the pages use.
    return printMarginsCm({d.FMarginLeft, d.FMarginTop, d.FMarginRight, d.FMarginBottom});
}

QRect MainPageHost::mainWindowFrame() {
    return m_window->frameGeometry();
}

QString MainPageHost::legalCopyright() {
    // Reads the program file's version block anew on each call.
    TProjInfo info;
    info.setEXEName(m_session.env().programFile);
    info.Refresh();
    return info.LegalCopyright();
}

QString MainPageHost::productVersion() {
    return m_session.program().productVersion;
}

// --- the selection, as the pages ask for it ---

QString MainPageHost::selectedNodeCaption() {
    const TQueltTreeNode* n = AsQuelt(m_session.Tree.GetSelected());
    return n ? n->Text() : QString();
}

QString MainPageHost::selectedPrimaryFilename() {
    const TQueltTreeNode* n = AsQuelt(m_session.Tree.GetSelected());
    return n ? n->Primary_Filename : QString();
}

bool MainPageHost::selectedNodeIsDocument() {
    const TQueltTreeNode* n = AsQuelt(m_session.Tree.GetSelected());
    // A document is a selected node with a parent and no children, so the root, a node with
    // children and no selection all give false.
    return n && n->Parent() && n->GetCount() == 0;
}

bool MainPageHost::selectedNodeIsFirst() {
    const TQueltTree& tree = m_session.Tree;
    const TDCTreeNode* n = tree.GetSelected();
    // No selection counts as the first node.
    return !n || n == tree.Items().GetFirstNode();
}

void MainPageHost::goToItem(const QString& sourceId, const QString& itemId) {
    emit goToItemRequested(sourceId, itemId);
}

// --- command state ---

namespace {

void applyPageCommands(ViewerState& st, PageCommands commands) {
    // Print and PDF switch together, as do the find button and the find item.
    st.print = st.pdf = commands.print;
    st.findButton = st.findItem = commands.find;
}

} // namespace

void MainPageHost::applyPrintRule(bool enabled, bool popout) {
    // All four command flags change in one change() call.
    m_session.viewerState().change([&](ViewerState& st) { applyPageCommands(st, printRuleCommands(enabled, popout)); });
}

void MainPageHost::setPdfCommandEnabled(bool enabled) {
    m_session.viewerState().set(&ViewerState::pdf, enabled);
}

void MainPageHost::photoPageActivated(bool printCommands) {
    m_session.viewerState().change([printCommands](ViewerState& st) {
        applyPageCommands(st, photoPageCommands(printCommands));
        st.saveImageShown = true;
        // Save Image is shown on every photo page but enabled only when its print commands are.
        st.saveImageEnabled = printCommands;
    });
}

QString MainPageHost::headerFooterFolder() {
    const QString& folder = m_session.folders().FHeaderFooterDir;
    // An empty folder stays empty rather than being made native.
    return folder.isEmpty() ? QString() : toNativeFolder(folder);
}

void MainPageHost::folderPageActivated() {
    // A folder page has nothing to print, find or show full screen.
    applyPrintRule(false, false);
    // Read before the change so the lambda only copies a bool.
    const bool prices = m_session.priceTable()->hasPrices();
    m_session.viewerState().change([prices](ViewerState& st) {
        st.saveImageShown = false;
        st.saveImageEnabled = false;
        st.hasPrices = prices;
    });
}

// --- find, copy, help, toolbar ---

bool MainPageHost::findRequested() {
    // True when the page should show find once it has opened; clearFindRequest resets it.
    return m_session.findHandOff().afterOpen;
}

void MainPageHost::clearFindRequest() {
    m_session.findHandOff().afterOpen = false;
}

void MainPageHost::showFindCommand() {
    emit findCommandRequested();
}

QString MainPageHost::currentSearchText() {
    return m_session.findHandOff().text;
}

void MainPageHost::setCurrentSearchText(const QString& text) {
    m_session.findHandOff().text = text;
}

void MainPageHost::copySelection(bool html) {
    emit copyRequested(html);
}

void MainPageHost::showHelp(int /*context*/) {
    emit helpContentsRequested();
}

void MainPageHost::setToolbarEnabled(bool enabled) {
    // Passed to the toolbar switch held for this host.
    m_printToolbar.set(enabled);
}

const TImageList* MainPageHost::buttonIcons() {
    // Built once on first use: a 48 by 48 list holding folder button pictures 0 to
    // kFolderButtonPictures minus one, in index order.
    if (!m_buttonIcons) {
        m_buttonIcons = std::make_unique<TImageList>(48, 48);
        for (int i = 0; i < kFolderButtonPictures; ++i)
            m_buttonIcons->Add(folderButtonPicture(i));
    }
    return m_buttonIcons.get();
}

// --- pop-outs and prices ---

void MainPageHost::openInPopout(const QString& sourceId, const QString& itemId) {
    emit popoutRequested(sourceId, itemId);
}

void MainPageHost::popoutClosed(QWidget* popout) {
    emit popoutClosedReported(popout);
}

void MainPageHost::popoutActivated(QWidget* popout, bool active) {
    emit popoutActivatedReported(popout, active);
}

void MainPageHost::bringToFront() {
    emit bringToFrontRequested();
}

// The first cells of the price grid: the part numbers.
QStringList MainPageHost::priceGridFirstCells() {
    return m_session.priceTable()->partNumbers();
}

void MainPageHost::openInternetPrice(const QString& partNumber) {
    emit internetPriceRequested(partNumber);
}

bool MainPageHost::mayTakeHoverFocus() {
    // With no rule set, a page may always take the focus.
    return !m_hoverFocusRule || m_hoverFocusRule();
}

} // namespace vx::viewer
