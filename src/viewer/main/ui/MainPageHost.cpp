// The main window as the pages see it: each call reads the session or the window's selection, or
// runs the window's command.
#include "MainPageHost.h"

#include "viewer/main/PrintCommands.h"
#include "viewer/main/PrintPreparation.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainPopouts.h"
#include "viewer/main/ui/MainPrint.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/ToolbarIcons.h"

#include "catalog/QueltTree.h"
#include "platform/ImageList.h"
#include "platform/Paths.h"
#include "platform/ui/PrinterSetup.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>

namespace vx::viewer {

MainPageHost::MainPageHost(TMainForm& form) : m_form(form) {}

MainPageHost::~MainPageHost() = default;

MessageBoxes* MainPageHost::messages() {
    return m_form.session().env().messages;
}

void MainPageHost::setStatusText(const QString& text) {
    m_form.StatusPanels[0]->setText(text);
}

QString MainPageHost::sourceFolder() {
    return m_form.session().source().FSourceDir;
}

QString MainPageHost::documentsDir() {
    return m_form.session().folders().FDocumentsDir;
}

bool MainPageHost::largerFonts() {
    return m_form.session().display().FLargerFonts;
}

TQueltTree* MainPageHost::tree() {
    return &m_form.session().Tree;
}

void MainPageHost::selectNodeFromPage(int absoluteIndex) {
    m_form.selectNodeFromPage(absoluteIndex);
}

// --- printers and dialogs ---

bool MainPageHost::hasPrinter() {
    return !m_form.session().env().printers.testPrinterName.isEmpty() || currentPageSetup().hasPrinter();
}

PageSetup MainPageHost::pageSetup() {
    const PrinterEnvironment& p = m_form.session().env().printers;
    if (p.testPrinterName.isEmpty())
        return currentPageSetup();
    PageSetup s = configuredPageSetup();
    s.printerName = p.testPrinterName;
    return s;
}

QPrinter* MainPageHost::printDialog(int& fromPage, int& toPage) {
    QPrinter* printer = m_form.print().preparedPrinter();
    bool ok = false;
    if (const auto& dialog = m_form.session().env().printers.printDialog) {
        ok = dialog(*printer);
    } else {
        QPrintDialog d(printer, &m_form);
        d.setMinMax(1, 9999);
        // Print to file: the PDF printer of a desktop without a print queue, and an offer beside
        // any queue.
        d.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                     QAbstractPrintDialog::PrintToFile);
        ok = (m_form.runDialog ? m_form.runDialog(d) : d.exec()) == QDialog::Accepted;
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
    m_form.print().PrinterSetup1Click();
}

QString MainPageHost::askSaveFileName(const SaveFileQuestion& q, int* filterIndex) {
    if (const auto& dialog = m_form.session().env().printers.saveDialog)
        return dialog(q, filterIndex);
    QFileDialog d(&m_form, q.title, q.folder);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(q.defaultSuffix);
    const QStringList filters = saveDialogFilters(q.filter);
    d.setNameFilters(filters);
    if (q.filterIndex >= 1 && q.filterIndex <= filters.size())
        d.selectNameFilter(filters.at(q.filterIndex - 1));
    d.selectFile(q.fileName);
    if ((m_form.runDialog ? m_form.runDialog(d) : d.exec()) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    if (filterIndex)
        *filterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
    return d.selectedFiles().constFirst();
}

std::array<double, 3> MainPageHost::documentMargins() {
    const auto& d = m_form.session().display();
    return printMarginsCm({d.FMarginLeft, d.FMarginTop, d.FMarginRight, d.FMarginBottom});
}

QRect MainPageHost::mainWindowFrame() {
    return m_form.frameGeometry();
}

QString MainPageHost::legalCopyright() {
    TProjInfo info;
    info.setEXEName(m_form.session().env().programFile);
    info.Refresh();
    return info.LegalCopyright();
}

QString MainPageHost::productVersion() {
    return m_form.session().program().productVersion;
}

// --- the selection, as the pages ask for it ---

QString MainPageHost::selectedNodeCaption() {
    const TQueltTreeNode* n = AsQuelt(m_form.session().Tree.GetSelected());
    return n ? n->Text() : QString();
}

QString MainPageHost::selectedPrimaryFilename() {
    const TQueltTreeNode* n = AsQuelt(m_form.session().Tree.GetSelected());
    return n ? n->Primary_Filename : QString();
}

bool MainPageHost::selectedNodeIsDocument() {
    const TQueltTreeNode* n = AsQuelt(m_form.session().Tree.GetSelected());
    return n && n->Parent() && n->GetCount() == 0;
}

bool MainPageHost::selectedNodeIsFirst() {
    const TQueltTree& tree = m_form.session().Tree;
    const TDCTreeNode* n = tree.GetSelected();
    return !n || n == tree.Items().GetFirstNode();
}

void MainPageHost::goToItem(const QString& sourceId, const QString& itemId) {
    m_form.GoToItem(sourceId, itemId);
}

// --- command state ---

namespace {

void applyPageCommands(ViewerState& st, PageCommands commands) {
    st.print = st.pdf = commands.print;
    st.findButton = st.findItem = commands.find;
}

} // namespace

void MainPageHost::applyPrintRule(bool enabled, bool popout) {
    m_form.changeState([&](ViewerState& st) { applyPageCommands(st, printRuleCommands(enabled, popout)); });
}

void MainPageHost::setPdfCommandEnabled(bool enabled) {
    m_form.changeState([enabled](ViewerState& st) { st.pdf = enabled; });
}

void MainPageHost::photoPageActivated(bool printCommands) {
    m_form.changeState([printCommands](ViewerState& st) {
        applyPageCommands(st, photoPageCommands(printCommands));
        st.saveImageShown = true;
        st.saveImageEnabled = printCommands;
    });
}

QString MainPageHost::headerFooterFolder() {
    const QString& folder = m_form.session().folders().FHeaderFooterDir;
    return folder.isEmpty() ? QString() : toNativeFolder(folder);
}

void MainPageHost::folderPageActivated() {
    // A folder page has nothing to print, find or show full screen.
    applyPrintRule(false, false);
    ViewerSession& s = m_form.session();
    const bool prices = s.priceTable()->hasPrices();
    m_form.changeState([prices](ViewerState& st) {
        st.saveImageShown = false;
        st.saveImageEnabled = false;
        st.hasPrices = prices;
    });
}

// --- find, copy, help, toolbar ---

bool MainPageHost::findRequested() {
    return m_form.FFindAfterOpen;
}

void MainPageHost::clearFindRequest() {
    m_form.FFindAfterOpen = false;
}

void MainPageHost::showFindCommand() {
    m_form.commands().btnFindTextClick();
}

QString MainPageHost::currentSearchText() {
    return m_form.FFindAfterSearchText;
}

void MainPageHost::setCurrentSearchText(const QString& text) {
    m_form.FFindAfterSearchText = text;
}

void MainPageHost::copySelection(bool html) {
    m_form.commands().Copy1Click(html);
}

void MainPageHost::showHelp(int /*context*/) {
    m_form.commands().Contents1Click();
}

void MainPageHost::setToolbarEnabled(bool enabled) {
    m_form.setToolbarEnabled(enabled);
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
    m_form.popouts().openInPopout(sourceId, itemId);
}

void MainPageHost::popoutClosed(QWidget* popout) {
    m_form.popouts().popoutClosed(popout);
}

void MainPageHost::popoutActivated(QWidget* popout, bool active) {
    m_form.popouts().popoutActivated(popout, active);
}

void MainPageHost::bringToFront() {
    m_form.popouts().bringToFront();
}

QStringList MainPageHost::priceGridFirstCells() {
    return m_form.quotes().priceGridFirstCells();
}

void MainPageHost::openInternetPrice(const QString& partNumber) {
    m_form.quotes().openInternetPrice(partNumber);
}

bool MainPageHost::mayTakeHoverFocus() {
    return m_form.quotes().mayTakeHoverFocus();
}

} // namespace vx::viewer
