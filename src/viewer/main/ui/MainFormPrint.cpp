// Print, print preview and PDF of the shown page from the main window: the document page hands
// its view to the printer, the preview or the PDF export; the photo page prints and saves its
// picture. Printers and dialogs come through the environment.
#include "MainForm.h"

#include "viewer/main/Log.h"
#include "viewer/main/PrintCommands.h"
#include "viewer/main/PrintPreparation.h"
#include "viewer/pages/PhotoSaving.h"
#include "viewer/pages/PhotoView.h"
#include "viewer/pages/ui/PrintStatus.h"
#include "viewer/pages/ui/TImageForm.h"
#include "viewer/pages/ui/ViewerForm.h"

#include "catalog/QueltTree.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PrinterSetup.h"
#include "update/UsageStats.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace vx::viewer {

namespace {

// The picture at its natural size within half-inch margins, centred on the page.
void paintPhoto(QPrinter& printer, const QImage& picture) {
    // A null picture prints nothing, not even an empty page.
    if (picture.isNull())
        return;
    // Full-page mode puts the coordinate origin at the paper corner, so placement in inches times
    // the printer's dpi gives device pixels.
    printer.setFullPage(true);
    QPainter p(&printer);
    const double dpi = printer.resolution();
    const QRectF page = printer.pageLayout().fullRect(QPageLayout::Inch);
    // Converts dots per metre to dpi: 3780 × 0.0254 is about 96. Pictures without a recorded
    // density use 96.
    const double pictureDpi = picture.dotsPerMeterX() > 0 ? picture.dotsPerMeterX() * 0.0254 : 96;
    const QRectF inches = photoPrintPlacement(picture.size(), pictureDpi, page.size());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Example: a placement of (0.5, 0.5, 4, 3) inches at 1200 dpi becomes the device rectangle
    // (600, 600, 4800, 3600).
    p.drawImage(QRectF(inches.x() * dpi, inches.y() * dpi, inches.width() * dpi, inches.height() * dpi), picture);
}

} // namespace

void TMainForm::buildPrintCommands() {
    PrintMenu = new QMenu(this);
    PrintMenu->setObjectName(QStringLiteral("PrintMenu"));
    // Tag 1 prints and tag 0 previews; the main menu and the toolbar reach the same handlers
    // below.
    connect(addItem(PrintMenu, QStringLiteral("Print")), &QAction::triggered, this, [this] { PrintClick(1); });
    connect(addItem(PrintMenu, QStringLiteral("Print Preview...")), &QAction::triggered, this,
            [this] { PrintClick(0); });
    connect(addItem(PrintMenu, QStringLiteral("Print Setup...")), &QAction::triggered, this,
            &TMainForm::PrinterSetup1Click);
    connect(menuItem(QStringLiteral("&Print")), &QAction::triggered, this, [this] { PrintClick(1); });
    connect(menuItem(QStringLiteral("Print Preview...")), &QAction::triggered, this, [this] { PrintClick(0); });
    connect(menuItem(QStringLiteral("Printer Setup...")), &QAction::triggered, this, &TMainForm::PrinterSetup1Click);
    connect(menuItem(QStringLiteral("Save &As PDF...")), &QAction::triggered, this, &TMainForm::SaveAsPDFClick);
    connect(menuItem(QStringLiteral("Save Image as...")), &QAction::triggered, this, &TMainForm::SavePhotoAsClick);
    connect(button(QStringLiteral("Print")), &QToolButton::clicked, this, &TMainForm::btnPrintClick);
    connect(button(QStringLiteral("PDF")), &QToolButton::clicked, this, &TMainForm::SaveAsPDFClick);

    ZoomMenu = new QMenu(this);
    ZoomMenu->setObjectName(QStringLiteral("ZoomMenu"));
    // Captions and keys are parallel arrays. The index is the tag given to ZoomByTag, so tag 4 is
    // "100%" on Ctrl+1.
    const QStringList zoomCaptions = {QStringLiteral("Fit to Window"), QStringLiteral("Fit Height"),
                                      QStringLiteral("Fit Width"),     QStringLiteral("50%"),
                                      QStringLiteral("100%"),          QStringLiteral("200%"),
                                      QStringLiteral("300%"),          QStringLiteral("400%")};
    const QKeySequence zoomKeys[] = {Qt::CTRL | Qt::Key_F, Qt::CTRL | Qt::Key_H, Qt::CTRL | Qt::Key_W,
                                     Qt::CTRL | Qt::Key_5, Qt::CTRL | Qt::Key_1, Qt::CTRL | Qt::Key_2,
                                     Qt::CTRL | Qt::Key_3, Qt::CTRL | Qt::Key_4};
    for (int tag = 0; tag < zoomCaptions.size(); ++tag) {
        QAction* a = ZoomMenu->addAction(zoomCaptions[tag]);
        a->setData(tag);
        a->setShortcut(zoomKeys[tag]);
        // Each action starts disabled and follows the visibility of the Zoom button's action.
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, tag] { F1Click(tag); });
    }
    // The keys work in the whole window, only while the photo page (and with it the Zoom button)
    // shows; there Ctrl+F fits the picture in place of "&Find...".
    addActions(ZoomMenu->actions());
    // The Zoom tool button exposes its action through the "vxAction" property; without it, the
    // zoom actions stay disabled.
    if (auto* zoom = qvariant_cast<QAction*>(button(QStringLiteral("Zoom"))->property("vxAction")))
        connect(zoom, &QAction::visibleChanged, this, [this, zoom] {
            for (QAction* a : ZoomMenu->actions())
                a->setEnabled(zoom->isVisible());
        });
    connect(button(QStringLiteral("Zoom")), &QToolButton::clicked, this, &TMainForm::btnZoomClick);
    connect(menuItem(QStringLiteral("Zoom")), &QAction::triggered, this, &TMainForm::Zoom1Click);
}

// --- printers and dialogs ---

bool TMainForm::hasPrinter() {
    // A configured test printer name counts as having a printer, even when the real page setup has
    // none.
    return !m_session->env().printers.testPrinterName.isEmpty() || currentPageSetup().hasPrinter();
}

PageSetup TMainForm::pageSetup() {
    const PrinterEnvironment& p = m_session->env().printers;
    // Without a test printer, the current setup is used. With one, the configured setup is used
    // under the test printer's name.
    if (p.testPrinterName.isEmpty())
        return currentPageSetup();
    PageSetup s = configuredPageSetup();
    s.printerName = p.testPrinterName;
    return s;
}

QPrinter* TMainForm::preparedPrinter() {
    const PrinterEnvironment& env = m_session->env().printers;
    // Each call builds a new printer that replaces the previous one, so an earlier returned
    // pointer dangles after the next call.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const PageSetup setup = pageSetup();
    if (!env.testPrinterName.isEmpty()) {
        // A test printer writes PDF to the environment's test file with the setup's page layout.
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(env.testPrinterFile);
        m_printer->setPageLayout(setup.layout);
    } else {
        usePrinter(*m_printer, setup);
        // The PDF printer's file: the print dialog shows it for the user to change.
        if (setup.pdfOutput)
            m_printer->setOutputFileName(toNativeFolder(m_session->folders().FDocumentsDir) +
                                         proposedPdfName(selectedNodeCaption(), true));
    }
    // A range of 0 to 0 means no page range is preset.
    m_printer->setFromTo(0, 0);
    return m_printer.get();
}

QPrinter* TMainForm::printDialog(int& fromPage, int& toPage) {
    QPrinter* printer = preparedPrinter();
    bool ok = false;
    // A dialog supplied by the environment takes the place of QPrintDialog; runDialog likewise
    // replaces exec below.
    if (const auto& dialog = m_session->env().printers.printDialog) {
        ok = dialog(*printer);
    } else {
        QPrintDialog d(printer, this);
        // The user may ask for any page from 1 to 9999.
        d.setMinMax(1, 9999);
        // Print to file: the PDF printer of a desktop without a print queue, and an offer beside
        // any queue.
        d.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                     QAbstractPrintDialog::PrintToFile);
        ok = (runDialog ? runDialog(d) : d.exec()) == QDialog::Accepted;
    }
    if (!ok)
        return nullptr;
    // printedPages turns the range choice and the dialog's pages into the from and to pages
    // reported to the caller.
    const PrintedPages pages =
        printedPages(printer->printRange() == QPrinter::PageRange, printer->fromPage(), printer->toPage());
    fromPage = pages.from;
    toPage = pages.to;
    return printer;
}

void TMainForm::printerSetup() {
    PrinterSetup1Click();
}

void TMainForm::PrinterSetup1Click() {
    if (!hasPrinter()) {
        message(kNoPrinterText, MsgType::Information);
        return;
    }
    // A setup dialog from the environment replaces QPageSetupDialog and stores nothing here.
    if (const auto& dialog = m_session->env().printers.printerSetupDialog) {
        dialog();
        return;
    }
    QPageSetupDialog d(preparedPrinter(), this);
    if ((runDialog ? runDialog(d) : d.exec()) == QDialog::Accepted)
        setConfiguredPageLayout(preparedPrinter()->pageLayout());
}

QString TMainForm::askSaveFileName(const SaveFileQuestion& q, int* filterIndex) {
    // A save dialog from the environment answers the whole question, including the filter index.
    if (const auto& dialog = m_session->env().printers.saveDialog)
        return dialog(q, filterIndex);
    QFileDialog d(this, q.title, q.folder);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(q.defaultSuffix);
    const QStringList filters = saveDialogFilters(q.filter);
    d.setNameFilters(filters);
    // filterIndex is 1-based; a value outside 1 to the filter count leaves the dialog's default
    // filter selected.
    if (q.filterIndex >= 1 && q.filterIndex <= filters.size())
        d.selectNameFilter(filters.at(q.filterIndex - 1));
    d.selectFile(q.fileName);
    // Cancelling, or accepting with no file, gives an empty name.
    if ((runDialog ? runDialog(d) : d.exec()) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    if (filterIndex)
        *filterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
    return d.selectedFiles().constFirst();
}

std::array<double, 3> TMainForm::documentMargins() {
    const ViewerSession& s = *m_session;
    // Margins go in left, top, right, bottom order and come back as three values.
    return printMarginsCm(
        {s.display().FMarginLeft, s.display().FMarginTop, s.display().FMarginRight, s.display().FMarginBottom});
}

QRect TMainForm::mainWindowFrame() {
    return frameGeometry();
}

QString TMainForm::legalCopyright() {
    TProjInfo info;
    info.setEXEName(m_session->env().programFile);
    info.Refresh();
    return info.LegalCopyright();
}

// --- the selection, as the pages ask for it ---

QString TMainForm::selectedNodeCaption() {
    const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected());
    return n ? n->Text() : QString();
}

QString TMainForm::selectedPrimaryFilename() {
    const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected());
    return n ? n->Primary_Filename : QString();
}

bool TMainForm::selectedNodeIsDocument() {
    const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected());
    // This is the same leaf-with-parent test that OpenInPopout applies.
    return n && n->Parent() && n->GetCount() == 0;
}

bool TMainForm::selectedNodeIsFirst() {
    const TDCTreeNode* n = m_session->Tree.GetSelected();
    // No selection also counts as the first node.
    return !n || n == m_session->Tree.Items().GetFirstNode();
}

void TMainForm::goToItem(const QString& sourceId, const QString& itemId) {
    GoToItem(sourceId, itemId);
}

// --- command state ---

void TMainForm::applyPrintRule(bool enabled, bool popout) {
    // Each switch sets both the menu items and the toolbar buttons it names.
    for (const CommandSwitch& c : printRuleCommands(enabled, popout)) {
        setItemsEnabled(c.items, c.enabled);
        setButtonsEnabled(c.buttons, c.enabled);
    }
}

void TMainForm::setPdfCommandEnabled(bool enabled) {
    setItemsEnabled({QStringLiteral("Save &As PDF...")}, enabled);
    setButtonsEnabled({QStringLiteral("PDF")}, enabled);
}

void TMainForm::photoPageActivated(bool printCommands) {
    const QList<CommandSwitch> commands = photoPageCommands(printCommands);
    // photoPageCommands must return at least two switches; Save Image is shown and set between the
    // first and the second.
    setItemsEnabled(commands[0].items, commands[0].enabled);
    setButtonsEnabled(commands[0].buttons, commands[0].enabled);
    if (QAction* a = menuItem(QStringLiteral("Save Image as..."))) {
        a->setVisible(true);
        a->setEnabled(printCommands);
    }
    setItemsEnabled(commands[1].items, commands[1].enabled);
    setButtonsEnabled(commands[1].buttons, commands[1].enabled);
}

QString TMainForm::headerFooterFolder() {
    // An empty folder setting stays empty instead of being converted.
    return m_session->folders().FHeaderFooterDir.isEmpty() ? QString()
                                                           : toNativeFolder(m_session->folders().FHeaderFooterDir);
}

void TMainForm::folderPageActivated() {
    // A folder page has nothing to print, find or show full screen.
    applyPrintRule(false, false);
    if (QAction* a = menuItem(QStringLiteral("Save Image as..."))) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    // The price command needs a price table with prices and an interface that is not disabled.
    const bool prices = m_session->priceTable()->hasPrices() && !m_session->guards().FInterfaceDisabled;
    setButtonsEnabled({QStringLiteral("Internet Price")}, prices);
    setItemsEnabled({QStringLiteral("Internet Price")}, prices);
}

TImageForm* TMainForm::photoPage() const {
    // Null unless the current page is a TImageForm.
    return qobject_cast<TImageForm*>(currentPage());
}

// --- print and preview ---

void TMainForm::btnPrintClick() {
    QToolButton* b = button(QStringLiteral("Print"));
    // The print menu drops down below the button's bottom-left corner.
    PrintMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void TMainForm::PrintClick(int tag) {
    // The printer check comes first, so the photo page is refused without a printer as well.
    if (!hasPrinter()) {
        message(kNoPrinterText, MsgType::Information);
        return;
    }
    // The photo page binds the print commands to its picture.
    if (photoPage()) {
        PrintImageClick(tag);
        return;
    }
    auto* form = m_documentPage ? dynamic_cast<TViewerForm*>(m_documentPage->widget()) : nullptr;
    // The document page prints only while it is the page shown.
    if (!form || currentPage() != form) {
        // The wording depends on whether the current data source caption is "Product Photos".
        message(nothingViewedText(CurrentDS->text() == QLatin1String("Product Photos")), MsgType::Information);
        return;
    }
    // The page prints from the text without the larger fonts, puts the shown text and its
    // scroll position back, and counts the print, a preview as well.
    form->Print1Click(tag == 0);
}

void TMainForm::PrintImageClick(int tag) {
    TImageForm* page = photoPage();
    if (!page) {
        message(nothingViewedText(true), MsgType::Information);
        return;
    }
    const QImage picture = page->ImageEn1->image();
    // Printing to the PDF printer asks for its file; a print queue prints at once.
    int from = 1, to = 9999;
    // Only printing (tag other than 0) to a PDF-output setup shows the print dialog. A preview, or
    // a real queue, uses the prepared printer directly.
    QPrinter* printer = tag != 0 && pageSetup().pdfOutput ? printDialog(from, to) : preparedPrinter();
    if (!printer)
        return;
    printer->setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
    // The toolbar stays disabled for the whole print or preview, which both block.
    setToolbarEnabled(false);
    if (tag != 0) {
        paintPhoto(*printer, picture);
    } else {
        QPrintPreviewDialog preview(printer, this);
        preview.setWindowTitle(selectedNodeCaption());
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [&picture](QPrinter* p) { paintPhoto(*p, picture); });
        if (runDialog)
            runDialog(preview);
        else
            preview.exec();
    }
    setToolbarEnabled(true);
    // The usage count uses 1 for print and preview; the PDF export counts 2.
    if (const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected()))
        LogUsage(usageName(n->Filename), 1);
}

// --- PDF ---

void TMainForm::SaveAsPDFClick() {
    ViewerSession& s = *m_session;
    if (photoPage()) {
        SaveImageAsPDFClick();
        return;
    }
    // Except for source id "7", saving a document as PDF requires a printer.
    if (selectedSourceId() != QLatin1String("7") && !hasPrinter()) {
        message(kPdfNeedsPrinterText, MsgType::Information);
        return;
    }
    setToolbarEnabled(false);
    // Processing events here lets the disabled toolbar repaint before the save dialog opens.
    QCoreApplication::processEvents();
    const TQueltTreeNode* node = AsQuelt(s.Tree.GetSelected());
    // The export is counted before the file is chosen, so a cancelled save is counted too.
    attempt(lcViewer(), "counting the export", [&] { LogUsage(usageName(node ? node->Filename : QString()), 2); });
    const bool documentPage = m_documentPage && currentPage() == m_documentPage->widget();
    SaveFileQuestion q;
    q.title = QStringLiteral("Save Tessel as PDF");
    q.filter = QStringLiteral("PDF Files|*.PDF");
    q.defaultSuffix = QStringLiteral("PDF");
    q.folder = pdfSaveFolder(s.folders().FDocumentsDir);
    q.fileName = proposedPdfName(selectedNodeCaption(), documentPage);
    int filter = 1;
    const QString chosen = askSaveFileName(q, &filter);
    if (!chosen.isEmpty()) {
        const Result saved = attempt(lcViewer(), "saving the document as PDF", [&] {
            // The folder is remembered only after a PDF was written. Both a false return and a
            // failed attempt show kPdfErrorText.
            if (!ExportDocumentToPDF(chosen, false))
                return Result::failure(QStringLiteral("no PDF written"));
            keepPdfFolder(chosen);
            return Result::success();
        });
        if (!saved.ok())
            message(kPdfErrorText, MsgType::Information);
    }
    // Reached after both a save and a cancel; the early returns above happen before the toolbar
    // was disabled.
    setToolbarEnabled(true);
}

bool TMainForm::ExportDocumentToPDF(const QString& fileName, bool silent) {
    ViewerSession& s = *m_session;
    const bool documentPage = m_documentPage && currentPage() == m_documentPage->widget();
    TDocumentPaginator* view = nullptr;
    // The view is the document page's Viewer when that page shows, and otherwise the environment's
    // help document view. With neither, it returns false before the cursor or status bar change.
    if (documentPage) {
        if (auto* form = dynamic_cast<TViewerForm*>(m_documentPage->widget()))
            view = form->Viewer;
    } else if (s.env().printers.helpDocumentView) {
        view = s.env().printers.helpDocumentView();
    }
    if (!view)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StatusPanels[0]->setText(QStringLiteral("Creating PDF Document..."));
    // pdfDimension derives the output file, title, subject and margins from the native path, the
    // page kind, the caption and the display margins.
    const TDimension d = pdfDimension(
        toNativePath(fileName), documentPage, selectedNodeCaption(),
        {s.display().FMarginLeft, s.display().FMarginTop, s.display().FMarginRight, s.display().FMarginBottom});
    // The four margins are applied in left, top, right, bottom order.
    const auto margins = pdfMarginsCm(d);
    view->PrintMarginLeft = margins[0];
    view->PrintMarginTop = margins[1];
    view->PrintMarginRight = margins[2];
    view->PrintMarginBottom = margins[3];
    bool cancelled = false;
    bool quiet = silent;
    TPdfSaveResult result;
    const Result ran = attempt(lcViewer(), "exporting the PDF", [&] {
        // cancelled and quiet are passed by reference to the status form, which may change them.
        result = TPrnPDFStatusForm::SaveViewerAsPDF(*view, cancelled, quiet, d.fileName, d.title, d.subject,
                                                    legalCopyright(), kPdfKeywords, this, messages());
    });
    // A failed attempt counts as a failed export, so the cursor and status bar are still restored
    // below.
    if (!ran.ok())
        result.status = TPdfSaveResult::Failed;
    StatusPanels[0]->clear();
    QApplication::restoreOverrideCursor();
    // Any status other than Failed counts as written.
    return result.status != TPdfSaveResult::Failed;
}

void TMainForm::SaveImageAsPDFClick() {
    TImageForm* page = photoPage();
    if (!page) {
        message(nothingViewedText(true), MsgType::Information);
        return;
    }
    // The photo is saved as PDF from the shown picture and caption, into the same PDF folder that
    // document export uses.
    savePhotoAsPdf(*this, page->ImageEn1->image(), selectedNodeCaption(),
                   pdfSaveFolder(m_session->folders().FDocumentsDir));
}

void TMainForm::SavePhotoAsClick() {
    // Does nothing unless the photo page is shown.
    if (TImageForm* page = photoPage())
        page->SavePhoto();
}

// --- zoom of the photo page ---

void TMainForm::btnZoomClick() {
    QToolButton* b = button(QStringLiteral("Zoom"));
    ZoomMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void TMainForm::F1Click(int tag) {
    // The tag is the Zoom menu index, from 0 for "Fit to Window" to 7 for "400%".
    if (TImageForm* page = photoPage())
        page->ZoomByTag(tag);
}

void TMainForm::Zoom1Click() {
    // The main menu's Zoom item zooms in directly instead of opening the zoom menu.
    if (TImageForm* page = photoPage())
        page->ZoomIn();
}

} // namespace vx::viewer
