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

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace vx::viewer {

MainPageHost::MainPageHost(ViewerSession& session, QWidget* window, Calls calls)
    : m_session(session), m_window(window), m_calls(std::move(calls)) {}

MainPageHost::~MainPageHost() = default;

MessageBoxes* MainPageHost::messages() {
    return m_session.env().messages;
}

void MainPageHost::setStatusText(const QString& text) {
    m_calls.setStatusText(text);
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
    m_calls.selectNodeFromPage(absoluteIndex);
}

// --- printers and dialogs ---

bool MainPageHost::hasPrinter() {
    return !m_session.env().printers.testPrinterName.isEmpty() || currentPageSetup().hasPrinter();
}

PageSetup MainPageHost::pageSetup() {
    const PrinterEnvironment& p = m_session.env().printers;
    if (p.testPrinterName.isEmpty())
        return currentPageSetup();
    PageSetup s = configuredPageSetup();
    s.printerName = p.testPrinterName;
    return s;
}

QPrinter* MainPageHost::printDialog(int& fromPage, int& toPage) {
    QPrinter* printer = m_calls.preparedPrinter();
    bool ok = false;
    if (const auto& dialog = m_session.env().printers.printDialog) {
        ok = dialog(*printer);
    } else {
        QPrintDialog d(printer, m_window);
        d.setMinMax(1, 9999);
        // Print to file: the PDF printer of a desktop without a print queue, and an offer beside
        // any queue.
        d.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                     QAbstractPrintDialog::PrintToFile);
        ok = m_calls.runDialog(d) == QDialog::Accepted;
    }
    if (!ok)
        return nullptr;
    const PrintedPages pages =
        printedPages(printer->printRange() == QPrinter::PageRange, printer->fromPage(), printer->toPage());
    fromPage = pages.from;
    toPage = pages.to;
    return printer;
}

void MainPageHost::printerSetup() {
    m_calls.printerSetup();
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
    if (q.filterIndex >= 1 && q.filterIndex <= filters.size())
        d.selectNameFilter(filters.at(q.filterIndex - 1));
    d.selectFile(q.fileName);
    if (m_calls.runDialog(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    if (filterIndex)
        *filterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
    return d.selectedFiles().constFirst();
}

std::array<double, 3> MainPageHost::documentMargins() {
    const auto& d = m_session.display();
    return printMarginsCm({d.FMarginLeft, d.FMarginTop, d.FMarginRight, d.FMarginBottom});
}

QRect MainPageHost::mainWindowFrame() {
    return m_window->frameGeometry();
}

QString MainPageHost::legalCopyright() {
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
    return n && n->Parent() && n->GetCount() == 0;
}

bool MainPageHost::selectedNodeIsFirst() {
    const TQueltTree& tree = m_session.Tree;
    const TDCTreeNode* n = tree.GetSelected();
    return !n || n == tree.Items().GetFirstNode();
}

void MainPageHost::goToItem(const QString& sourceId, const QString& itemId) {
    m_calls.goToItem(sourceId, itemId);
}

// --- command state ---

namespace {

void applyPageCommands(ViewerState& st, PageCommands commands) {
    st.print = st.pdf = commands.print;
    st.findButton = st.findItem = commands.find;
}

} // namespace

void MainPageHost::applyPrintRule(bool enabled, bool popout) {
    m_calls.changeState([&](ViewerState& st) { applyPageCommands(st, printRuleCommands(enabled, popout)); });
}

void MainPageHost::setPdfCommandEnabled(bool enabled) {
    m_calls.changeState([enabled](ViewerState& st) { st.pdf = enabled; });
}

void MainPageHost::photoPageActivated(bool printCommands) {
    m_calls.changeState([printCommands](ViewerState& st) {
        applyPageCommands(st, photoPageCommands(printCommands));
        st.saveImageShown = true;
        st.saveImageEnabled = printCommands;
    });
}

QString MainPageHost::headerFooterFolder() {
    const QString& folder = m_session.folders().FHeaderFooterDir;
    return folder.isEmpty() ? QString() : toNativeFolder(folder);
}

void MainPageHost::folderPageActivated() {
    // A folder page has nothing to print, find or show full screen.
    applyPrintRule(false, false);
    const bool prices = m_session.priceTable()->hasPrices();
    m_calls.changeState([prices](ViewerState& st) {
        st.saveImageShown = false;
        st.saveImageEnabled = false;
        st.hasPrices = prices;
    });
}

// --- find, copy, help, toolbar ---

bool MainPageHost::findRequested() {
    return m_calls.findRequested();
}

void MainPageHost::clearFindRequest() {
    m_calls.clearFindRequest();
}

void MainPageHost::showFindCommand() {
    m_calls.showFindCommand();
}

QString MainPageHost::currentSearchText() {
    return m_calls.searchText();
}

void MainPageHost::setCurrentSearchText(const QString& text) {
    m_calls.setSearchText(text);
}

void MainPageHost::copySelection(bool html) {
    m_calls.copySelection(html);
}

void MainPageHost::showHelp(int /*context*/) {
    m_calls.showHelpContents();
}

void MainPageHost::setToolbarEnabled(bool enabled) {
    m_printToolbar.set(enabled);
}

const TImageList* MainPageHost::buttonIcons() {
    if (!m_buttonIcons) {
        m_buttonIcons = std::make_unique<TImageList>(48, 48);
        for (int i = 0; i < kFolderButtonPictures; ++i)
            m_buttonIcons->Add(folderButtonPicture(i));
    }
    return m_buttonIcons.get();
}

// --- pop-outs and prices ---

void MainPageHost::openInPopout(const QString& sourceId, const QString& itemId) {
    m_calls.openInPopout(sourceId, itemId);
}

void MainPageHost::popoutClosed(QWidget* popout) {
    m_calls.popoutClosed(popout);
}

void MainPageHost::popoutActivated(QWidget* popout, bool active) {
    m_calls.popoutActivated(popout, active);
}

void MainPageHost::bringToFront() {
    m_calls.bringToFront();
}

QStringList MainPageHost::priceGridFirstCells() {
    return m_calls.priceGridFirstCells();
}

void MainPageHost::openInternetPrice(const QString& partNumber) {
    m_calls.openInternetPrice(partNumber);
}

bool MainPageHost::mayTakeHoverFocus() {
    return m_calls.mayTakeHoverFocus();
}

} // namespace vx::viewer
