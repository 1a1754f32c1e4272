// Print, print preview and PDF of the shown page from the main window: the document page hands
// its view to the printer, the preview or the PDF export; the photo page prints and saves its
// picture. Printers and dialogs come through the environment.
#include "MainPrint.h"

#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/Pages.h"
#include "viewer/main/ui/WindowCalls.h"
#include "viewer/pages/PageHost.h"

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
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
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
    // A null picture opens no painter, so nothing is sent to the printer.
    if (picture.isNull())
        return;
    // Full-page mode puts the painter's origin at the paper's corner, matching the full-rect
    // inches used for the placement.
    printer.setFullPage(true);
    QPainter p(&printer);
    const double dpi = printer.resolution();
    const QRectF page = printer.pageLayout().fullRect(QPageLayout::Inch);
    // Dots per metre become dots per inch: 3780 times 0.0254 is about 96. With no value stored, 96
    // is assumed.
    const double pictureDpi = picture.dotsPerMeterX() > 0 ? picture.dotsPerMeterX() * 0.0254 : 96;
    const QRectF inches = photoPrintPlacement(picture.size(), pictureDpi, page.size());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The placement, in inches, is scaled by the printer's resolution: 0.5 inch at 600 dpi is 300
    // device units.
    p.drawImage(QRectF(inches.x() * dpi, inches.y() * dpi, inches.width() * dpi, inches.height() * dpi), picture);
}

} // namespace

MainPrint::MainPrint(ViewerSession& session, QWidget* window, MainPageHost& host, const ShownPages& pages,
                     Services services)
    : m_session(session), m_window(window), m_host(host), m_pages(pages), m_services(std::move(services)) {
    // Both menus are made at construction, before any button asks for them.
    buildMenus();
}

MainPrint::~MainPrint() = default;

void MainPrint::buildMenus() {
    // Connects an action with this object as the context, so the call stops when this object goes.
    const auto on = [this](QAction* a, auto call) { connect(a, &QAction::triggered, this, call); };
    m_printMenu = new QMenu(m_window);
    m_printMenu->setObjectName(QStringLiteral("PrintMenu"));
    m_printMenuPrint = addItem(m_printMenu, QStringLiteral("Print"), {});
    // Tag 1 prints and tag 0 previews, in PrintClick and PrintImageClick alike.
    on(m_printMenuPrint, [this] { PrintClick(1); });
    m_printMenuPreview = addItem(m_printMenu, QStringLiteral("Print Preview..."), {});
    on(m_printMenuPreview, [this] { PrintClick(0); });
    on(addItem(m_printMenu, QStringLiteral("Print Setup..."), {}), [this] { PrinterSetup1Click(); });

    m_zoomMenu = new QMenu(m_window);
    m_zoomMenu->setObjectName(QStringLiteral("ZoomMenu"));
    const QStringList zoomCaptions = {QStringLiteral("Fit to Window"), QStringLiteral("Fit Height"),
                                      QStringLiteral("Fit Width"),     QStringLiteral("50%"),
                                      QStringLiteral("100%"),          QStringLiteral("200%"),
                                      QStringLiteral("300%"),          QStringLiteral("400%")};
    const QKeySequence zoomKeys[] = {Qt::CTRL | Qt::Key_F, Qt::CTRL | Qt::Key_H, Qt::CTRL | Qt::Key_W,
                                     Qt::CTRL | Qt::Key_5, Qt::CTRL | Qt::Key_1, Qt::CTRL | Qt::Key_2,
                                     Qt::CTRL | Qt::Key_3, Qt::CTRL | Qt::Key_4};
    // The tag indexes both the captions and the keys (eight entries each) and is passed on to
    // ZoomByTag.
    for (int tag = 0; tag < zoomCaptions.size(); ++tag) {
        QAction* a = m_zoomMenu->addAction(zoomCaptions[tag]);
        a->setData(tag);
        a->setShortcut(zoomKeys[tag]);
        on(a, [this, tag] { F1Click(tag); });
    }
    // The keys work in the whole window, only while the photo page (and with it the Zoom button)
    // shows; there Ctrl+F fits the picture in place of "&Find...".
    m_window->addActions(m_zoomMenu->actions());
}

// --- the printer ---

void MainPrint::PrinterSetup1Click() {
    // Without a printer, only a message shows.
    if (!m_host.hasPrinter()) {
        m_session.showMessage(kNoPrinterText, MsgType::Information);
        return;
    }
    // A setup dialog supplied by the environment replaces the one built here.
    if (const auto& dialog = m_session.env().printers.printerSetupDialog) {
        dialog();
        return;
    }
    // The dialog's printer holds the choice; preparing another one would start from the old page.
    QPrinter* printer = m_host.preparedPrinter();
    QPageSetupDialog d(printer, m_window);
    // Only an accepted dialog stores its layout as the chosen one.
    if (runModal(m_session, d) == QDialog::Accepted)
        setChosenPageLayout(printer->pageLayout());
}

TImageForm* MainPrint::photoPage() const {
    // Null unless the container's current page is a photo page.
    return qobject_cast<TImageForm*>(m_pages.currentPage());
}

DocumentPage* MainPrint::shownDocumentPage() const {
    DocumentPage* document = m_pages.documentPage();
    // The document page counts only while it is the one showing.
    return document && m_pages.currentPage() == document->widget() ? document : nullptr;
}

// --- print and preview ---

void MainPrint::btnPrintClick() {
    QToolButton* b = m_services.printButton;
    // The menu drops from the button's bottom-left corner.
    m_printMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void MainPrint::PrintClick(int tag) {
    if (!m_host.hasPrinter()) {
        m_session.showMessage(kNoPrinterText, MsgType::Information);
        return;
    }
    // The photo page binds the print commands to its picture.
    if (photoPage()) {
        PrintImageClick(tag);
        return;
    }
    DocumentPage* document = shownDocumentPage();
    auto* form = document ? dynamic_cast<TViewerForm*>(document->widget()) : nullptr;
    if (!form) {
        // The message's wording depends on whether the selected source's caption is "Product
        // Photos".
        m_session.showMessage(nothingViewedText(m_services.sourceCaption() == QLatin1String("Product Photos")),
                              MsgType::Information);
        return;
    }
    // The page prints from the text without the larger fonts, puts the shown text and its
    // scroll position back, and counts the print, a preview as well.
    form->Print1Click(tag == 0);
}

void MainPrint::PrintImageClick(int tag) {
    TImageForm* page = photoPage();
    if (!page) {
        m_session.showMessage(nothingViewedText(true), MsgType::Information);
        return;
    }
    PageHost& host = m_host;
    const QImage picture = page->ImageEn1->image();
    // Printing to the PDF printer asks for its file; a print queue prints at once.
    int from = 1, to = 9999;
    // Only a real print (tag other than 0) to PDF output asks through the dialog; a preview or a
    // print queue uses the prepared printer. Null means the dialog was cancelled.
    QPrinter* printer = tag != 0 && host.pageSetup().pdfOutput ? host.printDialog(from, to) : m_host.preparedPrinter();
    if (!printer)
        return;
    printer->setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
    {
        // The toolbar stays closed only while printing or previewing; the usage count below runs
        // after it reopens.
        ViewerSession::ToolbarClosed closed(m_session);
        if (tag != 0) {
            paintPhoto(*printer, picture);
        } else {
            QPrintPreviewDialog preview(printer, m_window);
            preview.setWindowTitle(host.selectedNodeCaption());
            connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                    [&picture](QPrinter* p) { paintPhoto(*p, picture); });
            runModal(m_session, preview);
        }
    }
    if (const TQueltTreeNode* n = AsQuelt(m_session.Tree.GetSelected()))
        LogUsage(usageName(n->Filename), 1);
}

// --- PDF ---

void MainPrint::SaveAsPDFClick() {
    ViewerSession& s = m_session;
    PageHost& host = m_host;
    // A photo page exports its picture instead, without the printer check.
    if (photoPage()) {
        SaveImageAsPDFClick();
        return;
    }
    // Except for the source whose id is compared here, exporting needs a printer.
    if (m_session.selectedSourceId() != QLatin1String("7") && !host.hasPrinter()) {
        m_session.showMessage(kPdfNeedsPrinterText, MsgType::Information);
        return;
    }
    // The file dialog's loop and the export's progress window paint the closed toolbar.
    ViewerSession::ToolbarClosed closed(s);
    const TQueltTreeNode* node = AsQuelt(s.Tree.GetSelected());
    // Usage kind 2 is counted before the file is chosen, so a cancelled dialog still counts; a
    // failure only gets logged.
    bestEffort(lcViewer(), "counting the export", [&] { LogUsage(usageName(node ? node->Filename : QString()), 2); });
    const bool documentPage = shownDocumentPage() != nullptr;
    PageHost::SaveFileQuestion q;
    q.title = QStringLiteral("Save Tessel as PDF");
    q.filter = QStringLiteral("PDF Files|*.PDF");
    q.defaultSuffix = QStringLiteral("PDF");
    q.folder = pdfSaveFolder(s.folders().FDocumentsDir);
    q.fileName = proposedPdfName(host.selectedNodeCaption(), documentPage);
    int filter = 1;
    const QString chosen = host.askSaveFileName(q, &filter);
    // An empty name means the dialog was cancelled, and nothing is written.
    if (!chosen.isEmpty()) {
        const Result saved = attempt(lcViewer(), "saving the document as PDF", [&] {
            if (!ExportDocumentToPDF(chosen, false))
                return Result::failure(QStringLiteral("no PDF written"));
            // The folder is kept only after a PDF has been written.
            keepPdfFolder(chosen);
            return Result::success();
        });
        if (!saved.ok())
            m_session.showMessage(kPdfErrorText, MsgType::Information);
    }
}

// The view comes from the shown document page, else from the environment's help view. With
// neither, false returns before the cursor or status changes.
bool MainPrint::ExportDocumentToPDF(const QString& fileName, bool silent) {
    ViewerSession& s = m_session;
    PageHost& host = m_host;
    DocumentPage* document = shownDocumentPage();
    const bool documentPage = document != nullptr;
    TDocumentPaginator* view = nullptr;
    if (documentPage) {
        if (auto* form = dynamic_cast<TViewerForm*>(document->widget()))
            view = form->Viewer;
    } else if (s.env().printers.helpDocumentView) {
        view = s.env().printers.helpDocumentView();
    }
    if (!view)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    host.setStatusText(QStringLiteral("Creating PDF Document..."));
    const TDimension d = pdfDimension(
        toNativePath(fileName), documentPage, host.selectedNodeCaption(),
        {s.display().FMarginLeft, s.display().FMarginTop, s.display().FMarginRight, s.display().FMarginBottom});
    // The four values come back in the order left, top, right, bottom.
    const auto margins = pdfMarginsCm(d);
    view->PrintMarginLeft = margins[0];
    view->PrintMarginTop = margins[1];
    view->PrintMarginRight = margins[2];
    view->PrintMarginBottom = margins[3];
    bool cancelled = false;
    bool quiet = silent;
    TPdfSaveResult result;
    // Any failure inside the save is caught by attempt, and the result is then marked Failed.
    const Result ran = attempt(lcViewer(), "exporting the PDF", [&] {
        result = TPrnPDFStatusForm::SaveViewerAsPDF(*view, cancelled, quiet, d.fileName, d.title, d.subject,
                                                    host.legalCopyright(), kPdfKeywords, m_window, host.messages());
    });
    if (!ran.ok())
        result.status = TPdfSaveResult::Failed;
    // Status text and cursor are restored whether or not the save worked.
    host.setStatusText(QString());
    QApplication::restoreOverrideCursor();
    // Only Failed counts as false; any other status returns true.
    return result.status != TPdfSaveResult::Failed;
}

void MainPrint::SaveImageAsPDFClick() {
    TImageForm* page = photoPage();
    if (!page) {
        m_session.showMessage(nothingViewedText(true), MsgType::Information);
        return;
    }
    // The picture goes to the PDF titled with the selected node's caption, starting in the
    // documents folder.
    savePhotoAsPdf(m_host, page->ImageEn1->image(), m_host.selectedNodeCaption(),
                   pdfSaveFolder(m_session.folders().FDocumentsDir));
}

void MainPrint::SavePhotoAsClick() {
    // With no photo page showing, saving does nothing.
    if (TImageForm* page = photoPage())
        page->SavePhoto();
}

// --- zoom of the photo page ---

void MainPrint::btnZoomClick() {
    QToolButton* b = m_services.zoomButton;
    // The zoom menu drops below its button, as the print menu does.
    m_zoomMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void MainPrint::F1Click(int tag) {
    // The tag picks the zoom, in the same order as the captions built in buildMenus.
    if (TImageForm* page = photoPage())
        page->ZoomByTag(tag);
}

void MainPrint::Zoom1Click() {
    // Zooming in does nothing unless the photo page shows.
    if (TImageForm* page = photoPage())
        page->ZoomIn();
}

} // namespace vx::viewer
