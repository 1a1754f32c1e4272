#pragma once
// Pagination of a catalogue document without a window: the program's mark-up, text placeholders
// in body, page headers and footers, blocks kept out of print, the outline of sections by page,
// printing to a paged device and the PDF export. The document view widget shows the same
// document and hands print, preview and export to this class.
#include "catalog/DocumentOutline.h"
#include "catalog/KVSections.h"
#include "catalog/PdfExport.h"
#include "platform/HtmlDocument.h"
#include "platform/PageSetup.h"
#include "platform/PdfSink.h"
#include "platform/Progress.h"

#include <QFont>
#include <QPicture>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace vx {

enum class TPlaceHolderMethodType { mtStaticString, mtCurrentPage, mtSection };

enum TAppliedDocSegment { atoBody = 1, atoHeader = 2, atoFooter = 4 };
using TAppliedTo = int; // set of TAppliedDocSegment
constexpr TAppliedTo atoAll = atoBody | atoHeader | atoFooter;

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = int;

class TPlaceHolder {
public:
    // A placeholder with its method, text, replacement and segments set in that order (each
    // setter applies the method's rules).
    static TPlaceHolder Make(TPlaceHolderMethodType method, const QString& text, const QString& replacement = {},
                             TAppliedTo to = atoAll);
    TPlaceHolderMethodType MethodType() const { return m_method; }
    void SetMethodType(TPlaceHolderMethodType method);
    QString PlaceHolderString;
    QString ReplacementString() const { return m_replacement; }
    void SetReplacementString(const QString& s);
    TReplaceFlags ReplaceFlags = rfReplaceAll | rfIgnoreCase;
    TAppliedTo AppliedTo() const { return m_appliedTo; }
    void SetAppliedTo(TAppliedTo segments);

    QString GetDisplayName(int index) const;

private:
    void applyRules();
    TPlaceHolderMethodType m_method = TPlaceHolderMethodType::mtStaticString;
    QString m_replacement;
    TAppliedTo m_appliedTo = atoAll;
};

using TPlaceHolders = std::vector<TPlaceHolder>;

// Applies the placeholders that apply to the segment, in order. sectionTitle gives the section
// title for a page.
void ReplacePlaceHolders(const TPlaceHolders& placeHolders, QString& text, TAppliedDocSegment segment, int page,
                         const std::function<QString(int)>& sectionTitle);

// Pages recorded by a preview, in the renderer's units (pixels at RenderDpi).
struct TPreviewPages {
    std::vector<QPicture> Pages;
    QSizeF PageSize;
};

class TDocumentPaginator {
public:
    static constexpr int RenderDpi = 96; // layout resolution of print, preview and PDF
    // A device of that resolution for laying text out, the same whatever the screen.
    static QPaintDevice* RenderDevice();

    TDocumentPaginator();
    virtual ~TDocumentPaginator();
    TDocumentPaginator(const TDocumentPaginator&) = delete;
    TDocumentPaginator& operator=(const TDocumentPaginator&) = delete;

    bool HideIDBlockOnPrint = true;
    const TPlaceHolders& StringPlaceHolders() const { return m_placeHolders; }
    void SetStringPlaceHolders(TPlaceHolders placeHolders) { m_placeHolders = std::move(placeHolders); }

    QStringList HiddenIds;
    // The IDs of the blocks left out of the print copy, built before each print, preview or export.
    QStringList HiddenBlocks;
    QString HeaderSource;
    QString FooterSource;
    int PageNumber = 0;
    int PageTop = 0;
    TDocumentOutline Outline;
    // The program's header-footer work folder; header and footer files are read from it or from
    // the document's own folder only.
    QString HeaderFooterFolder;
    // Passed on to the pre-processor of each load.
    std::function<QString(const QString&, const QString&)> OnSystemLink;
    std::function<void(const QString&, const QString&)> OnSystemLinkDone;
    // Told each page produced; setting stop ends the run after that page.
    std::function<void(int page, bool& stop)> OnPage;
    // The plain page footer: when set, a band PageFooterHeight layout units high at the foot of
    // every printed, previewed or exported page is kept free of content and handed to it.
    std::function<void(QPainter& painter, const QRectF& band, int page)> OnPageFooter;
    int PageFooterHeight = 90;
    // Told the page count and each page produced by print, preview and export; a cancel ends the
    // run after that page, as a stop from OnPage does.
    ProgressSink* Progress = nullptr;
    // The page geometry; by default the configured page (windows and tools that print ask the
    // printer instead).
    std::function<PageSetup()> PageSetupProvider = configuredPageSetup;

    // PDF export: margins in centimetres, the layout scale, and the document information the
    // writer adds besides the caller's.
    double PrintMarginLeft = 2.0;
    double PrintMarginRight = 2.0;
    double PrintMarginTop = 2.0;
    double PrintMarginBottom = 2.0;
    double PrintScale = 1.0;
    QString PdfCreator = QStringLiteral("Quelt Varnex Desktop Application");
    QString PdfProducer = QStringLiteral("Quelt Varnex");
    // Makes the writer of each export (tests put their own in).
    std::function<std::unique_ptr<PdfSink>()> PdfSinkFactory = makePdfSink;
    // The writer while an export runs, null otherwise.
    PdfSink* PDFDocument = nullptr;

    // The document. A window showing it answers from what it shows; on its own the paginator
    // keeps the text of the last load.
    virtual void LoadDocument(const QByteArray& cp1252, const QString& referenceName);
    virtual QString DocumentText() const { return m_text; }
    virtual QString DocumentFolder() const; // folder of the reference, native; empty without one
    virtual HtmlResourceRequest DocumentResources() const { return m_request; }
    virtual QFont DocumentFont() const { return m_font; }
    virtual bool DocumentEmpty() const;
    void SetDocumentResources(HtmlResourceRequest request) { m_request = std::move(request); }
    void SetDocumentFont(const QFont& font) { m_font = font; }

    // Runs the pre-processor on Windows-1252 text and loads the result.
    void LoadTaggedText(const QByteArray& text, TKVInfo& info, const QString& reference);
    void ReplacePlaceHolders(QString& text, TAppliedDocSegment segment, int page) const;
    QString SectionTitleForPage(int page) const { return Outline.SectionTitleForPage(page); }
    // The header or footer file for a page, with its placeholders, into a document; errors leave
    // the document as it was.
    void LoadHeaderFooter(HtmlDocument& target, TAppliedDocSegment segment, int page) const;
    // Where a header or footer file name points, when it is allowed; empty otherwise.
    QString ResolveHeaderFooterFile(const QString& src) const;
    // Empties HiddenBlocks and, with HideIDBlockOnPrint on, lists every ID of HiddenIds that
    // names a block of the document.
    void BuildHiddenBlocks();
    // True when the block with this ID stays out of the print copy.
    bool IsBlockHiddenOnPrint(const QString& id) const;
    // The header or footer page of a page (-1: the measuring pass) into its document.
    void DoPrintHTMLHeader(HtmlDocument& header, int page) const { LoadHeaderFooter(header, atoHeader, page); }
    void DoPrintHTMLFooter(HtmlDocument& footer, int page) const { LoadHeaderFooter(footer, atoFooter, page); }
    // The document text for print, preview and PDF: the hidden blocks removed.
    QString PrintSource() const;

    // True while a print, preview or export runs; one at a time.
    bool Running() const { return m_running; }

    // Prints pages from..to (1-based, 0 = to the end) on a paged device (a printer, a PDF
    // writer). Throws "Printer not available" when the device cannot be drawn on.
    void PrintTo(int fromPage, int toPage, QPagedPaintDevice& device);
    // Lays out and records every page; with noOutput only counts them. Returns the page count.
    int PrintPreview(TPreviewPages* pages, bool noOutput = false);

    // Writes the loaded document as a PDF file; returns the pages written (0: the document is
    // empty and nothing was written). A stop from OnPage saves the pages drawn so far. Errors
    // throw std::runtime_error and leave no file under the name.
    int ExportToPDF(const QString& fileName, const QString& title, const QString& subject, const QString& author,
                    const QString& keywords);
    // Opens the writer on the file and gives the finishing options: document information,
    // outline panel shown, single-page layout, content compressed.
    PdfFinishOptions PreparePDFDocument(PdfSink& sink, const QString& fileName, const QString& title,
                                        const QString& subject, const QString& author, const QString& keywords) const;
    // The page loop: draws every page into the writer, then adds the outline and anchors to
    // options. Returns the pages drawn.
    int RenderToPDF(PdfSink& sink, PdfFinishOptions& options);
    // The export's page geometry from the page setup, the margins and the scale.
    TPdfPageGeometry PdfGeometry(int headerHeight = 0, int footerHeight = 0) const;
    // Printer resolution assumed for the configured page when there is no printer.
    static constexpr int ConfiguredPrinterDpi = 600;

    // The paged renderer shared by print, preview and PDF export. beginPage gives a painter for
    // a page in render units, or null to skip drawing it; endPage follows each drawn page.
    int RenderPages(const QPageLayout& layout, int fromPage, int toPage,
                    const std::function<QPainter*(int page)>& beginPage, const std::function<void(int page)>& endPage);
    // The same with the rectangle of header, content and footer given in render units.
    int RenderPages(const QRectF& paintRect, int fromPage, int toPage,
                    const std::function<QPainter*(int page)>& beginPage, const std::function<void(int page)>& endPage);
    // Named anchors of the last run, where they were drawn.
    const std::vector<TPlacedAnchor>& PlacedAnchors() const { return m_placedAnchors; }
    int HeaderHeight() const { return m_headerHeight; }
    int FooterHeight() const { return m_footerHeight; }

protected:
    // Marks a run for its lifetime; a second one while it lasts is refused.
    class RunScope {
    public:
        explicit RunScope(TDocumentPaginator& paginator);
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        TDocumentPaginator& m_paginator;
        bool m_outer;
    };

private:
    // A header or footer file as read for a run: its text and folder; path empty when not used.
    struct HeaderFooterFile {
        QString path, html, folder;
    };
    // Nothing when reading failed (told in the log); warn: tell a file that is not used.
    std::optional<HeaderFooterFile> ReadHeaderFooterFile(TAppliedDocSegment segment, bool warn) const;
    // The file's text for a page, with its placeholders, into target, unless it is the text
    // loaded there last (loaded holds that).
    void LoadHeaderFooterPage(HtmlDocument& target, TAppliedDocSegment segment, int page, const HeaderFooterFile& file,
                              QString* loaded = nullptr) const;
    // The print copy of source, set up for laying out at width as the renderer does.
    std::unique_ptr<HtmlDocument> loadPrintCopy(const QString& source, qreal width) const;

    TPlaceHolders m_placeHolders;
    // The print copy the export has parsed already, taken by the renderer when it lays out the
    // same source at the same width.
    std::unique_ptr<HtmlDocument> m_preparedCopy;
    QString m_preparedSource;
    qreal m_preparedWidth = 0;
    int m_headerHeight = 0;
    int m_footerHeight = 0;
    std::vector<TPlacedAnchor> m_placedAnchors;
    bool m_running = false;
    QString m_text;
    QString m_reference;
    HtmlResourceRequest m_request;
    QFont m_font;
};

// The page-tracking steps of the paged renderer, on the paginator's own outline.
void SetPageInfo(TDocumentPaginator& viewer, int pageNumber, int pageTop);
void NoteAnchor(TDocumentPaginator& viewer, const QString& name, int y);
void EndOfPage(TDocumentPaginator& viewer, int pageEndY);

} // namespace vx
