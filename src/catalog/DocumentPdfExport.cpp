// The PDF export: the paged renderer draws into the PDF writer page by page, then the outline of
// sections and the document information are added.
#include "catalog/DocumentPaginator.h"

#include <QCoreApplication>
#include <QPageSize>

#include <stdexcept>

namespace vx {

TPdfPageGeometry TDocumentPaginator::PdfGeometry(int headerHeight, int footerHeight) const {
    // Without a printer the configured page stands in. The page is the whole sheet; the content
    // keeps to the page layout's printable area, as in the preview and on paper, and the margins
    // lie inside that area.
    const PageSetup setup = PageSetupProvider ? PageSetupProvider() : configuredPageSetup();
    const QSizeF inches = setup.layout.pageSize().size(QPageSize::Inch);
    const bool landscape = setup.layout.orientation() == QPageLayout::Landscape;
    const QRectF printable = setup.layout.paintRect(QPageLayout::Inch);
    TPdfGeometryInput in;
    in.DpiX = in.DpiY = ConfiguredPrinterDpi;
    in.ScreenPpi = RenderDpi;
    in.PrintScale = PrintScale;
    in.MarginLeft = PrintMarginLeft;
    in.MarginRight = PrintMarginRight;
    in.MarginTop = PrintMarginTop;
    in.MarginBottom = PrintMarginBottom;
    in.HeaderHeight = headerHeight;
    in.FooterHeight = footerHeight;
    in.PageWidth = qRound((landscape ? inches.height() : inches.width()) * in.DpiX);
    in.PageHeight = qRound((landscape ? inches.width() : inches.height()) * in.DpiY);
    in.PrintableLeft = qRound(printable.left() * in.DpiX);
    in.PrintableTop = qRound(printable.top() * in.DpiY);
    in.PrintableWidth = qRound(printable.width() * in.DpiX);
    in.PrintableHeight = qRound(printable.height() * in.DpiY);
    return PdfPageGeometry(in);
}

PdfFinishOptions TDocumentPaginator::PreparePDFDocument(PdfSink& sink, const QString& fileName, const QString& title,
                                                        const QString& subject, const QString& author,
                                                        const QString& keywords) const {
    sink.begin(fileName, RenderDpi);
    PdfFinishOptions options;
    options.info.title = title;
    options.info.subject = subject;
    options.info.author = author;
    options.info.keywords = keywords;
    options.info.creator = PdfCreator;
    options.info.producer = PdfProducer;
    options.useOutlines = true;
    options.singlePage = true;
    options.compressContent = true;
    return options;
}

int TDocumentPaginator::RenderToPDF(PdfSink& sink, PdfFinishOptions& options) {
    // Page events come right after pending messages were processed, so a Cancel takes effect.
    const std::function<void(int, bool&)> userOnPage = OnPage;
    bool stopRequested = false;
    auto pageEvent = [&](int page) {
        QCoreApplication::processEvents();
        bool stop = false;
        if (userOnPage)
            userOnPage(page, stop);
        stopRequested = stopRequested || stop;
    };

    pageEvent(0);
    const TPdfPageGeometry g = PdfGeometry();
    // Header, content and footer share the band between the top and bottom margins; the
    // renderer measures header and footer and takes their heights from it.
    const QRectF band(g.X0, g.MarginTopUnits, g.W, g.H);

    // The print copy is parsed once, here, and handed to the renderer; the whole document is
    // parsed too only when the copy comes out empty (blocks only go from it).
    struct DropPrepared {
        TDocumentPaginator* v;
        ~DropPrepared() {
            v->m_preparedCopy.reset();
            v->m_preparedSource.clear();
        }
    } dropPrepared{this};
    BuildHiddenBlocks();
    m_preparedSource = PrintSource();
    m_preparedWidth = band.width();
    m_preparedCopy = loadPrintCopy(m_preparedSource, m_preparedWidth);
    if (m_preparedCopy->isEmpty() && DocumentEmpty())
        return 0;
    const QSizeF pageSize(g.PW, g.PH);

    struct RestoreOnPage {
        TDocumentPaginator* v;
        std::function<void(int, bool&)> saved;
        ~RestoreOnPage() { v->OnPage = saved; }
    } restore{this, userOnPage};
    // A stop ends the run after the page being drawn; one asked for before the first page
    // still gives that page, as a PDF needs one.
    OnPage = [&](int page, bool& stop) {
        pageEvent(page);
        stop = stopRequested;
    };
    RenderPages(band, 1, 0,
                [&](int page) -> QPainter* {
                    if (page == 1)
                        pageEvent(1);
                    return sink.newPage(pageSize);
                },
                {});

    const int pages = sink.pageCount();
    const int top = g.MarginTopUnits + HeaderHeight();
    const double unitsToPoints = 72.0 / RenderDpi;
    options.outline = AddOutlineItems(Outline, top, pages, unitsToPoints);
    options.anchors = PdfAnchorDestinations(m_placedAnchors, top, pages, unitsToPoints);
    return pages;
}

int TDocumentPaginator::ExportToPDF(const QString& fileName, const QString& title, const QString& subject,
                                    const QString& author, const QString& keywords) {
    // One print, preview or export at a time: the page events process messages, and a second
    // run started from one would overwrite the outline and page information of the first.
    if (Running())
        throw std::runtime_error("A print or PDF export is already running");
    std::unique_ptr<PdfSink> sink = PdfSinkFactory ? PdfSinkFactory() : makePdfSink();
    if (!sink)
        throw std::runtime_error("No PDF writer");
    const int savedPageNumber = PageNumber;
    const int savedPageTop = PageTop;
    PdfFinishOptions options = PreparePDFDocument(*sink, fileName, title, subject, author, keywords);

    RunScope running(*this);
    struct ClearDocument {
        TDocumentPaginator* v;
        ~ClearDocument() { v->PDFDocument = nullptr; }
    } clearDocument{this};
    PDFDocument = sink.get();
    try {
        const int pages = RenderToPDF(*sink, options);
        if (pages == 0) {
            sink->abort();
            return 0;
        }
        sink->finish(options);
        return pages;
    } catch (...) {
        sink->abort();
        PageNumber = savedPageNumber;
        PageTop = savedPageTop;
        throw;
    }
}

} // namespace vx
