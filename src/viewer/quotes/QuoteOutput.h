#pragma once
// A rendered quote put out without a window: loaded into the quote view (the document engine's
// paginator, with the logo served from the application data folder and the legal text as page
// footer when the template asks for it), then printed on a paged device, exported as PDF, written
// as an HTML file with its logo beside it, or drawn into a JPEG image.
#include "catalog/DocumentPaginator.h"
#include "platform/DateTime.h"
#include "platform/Progress.h"
#include "platform/Result.h"
#include "viewer/quotes/QuoteRenderer.h"

#include <QImage>

#include <functional>
#include <optional>

namespace vx {
class HtmlDocument;
}

namespace vx::viewer::quotes {

class QuoteOutput {
public:
    inline static const QString kPdfError =
        QStringLiteral("An unspecified error occured while generating the PDF File!");
    static constexpr int kImageLayoutWidth = 700;
    static constexpr int kImageMargin = 10;
    static constexpr int kJpegQuality = 100;
    static constexpr int kJpegDpi = 300;
    // The tallest image a JPEG holds, and the smallest scale a quote is drawn at to fit it.
    static constexpr int kJpegMaxSide = 65500;
    static constexpr double kMinImageScale = 0.5;
    static constexpr double kMargin = 0.25; // print and PDF margins, as the paginator takes them (cm)

    // The message when an export could not write its file; the message of a PDF cut short.
    static QString writeFailedMessage(const QString& path, const QString& reason);
    static QString cutShortMessage(const QString& path, int pages);
    // The message when a quote is too long for one JPEG image.
    static QString tooTallMessage(int height);

    // appDataDir holds "Quotes\Quote Logo.JPG"; documentsDir the "Quotes" folder of the templates.
    QuoteOutput(const QString& appDataDir, const QString& documentsDir);
    QuoteOutput(const QuoteOutput&) = delete;
    QuoteOutput& operator=(const QuoteOutput&) = delete;

    // A template file that replaces the one the quote names (tools).
    QString templateFile;
    // "Company Info"; empty gives the default block.
    QString companyInfo;
    // The clock of the date on the quote.
    std::function<TDateTime()> Now = [] { return vx::Now(); };
    QString legalText = QuoteRenderer::kLegalText;

    // Renders the quote (the logo by its full path, or by its bare name for the HTML export) and
    // loads it into the view with the margins and page footer of print and PDF. Returns the HTML.
    QString render(const SalesQuote& quote, const QuoteMoney& money, bool forHtmlExport = false);
    // The same without loading the view (the image lays the text out itself).
    QString renderHtml(const SalesQuote& quote, const QuoteMoney& money, bool forHtmlExport = false);
    const QString& html() const { return m_html; }
    const QuoteRenderer::Template& currentTemplate() const { return m_template; }
    TDocumentPaginator& view() { return m_view; }

    QString logoPath() const;
    // The logo file, or the default logo when it is missing.
    QByteArray logoBytes() const;

    // The rendered text as the HTML file holds it: Windows-1252, characters without a byte as
    // numeric character references.
    static QByteArray htmlBytes(const QString& html);

    // Prints pages from..to (1-based, 0: to the end) of the last render.
    void print(QPagedPaintDevice& device, int fromPage, int toPage);
    // Writes the last render as PDF; a Cancel through progress keeps the pages drawn and comes
    // back as Cancelled with the cut-short message.
    Result savePdf(const QString& path, const QuotePdfTexts& texts, const QString& keywords,
                   ProgressSink* progress = nullptr);
    // Writes the last render (made for the HTML export) and "Quote Logo.JPG" beside it.
    Result saveHtml(const QString& path) const;
    // The last render laid out at width 700 on a white image 710 wide (content wider than that
    // drawn smaller to fit). A quote taller than a JPEG holds is drawn smaller down to half its
    // size; beyond that no image is made and error (when given) says why.
    QImage image(QString* error = nullptr) const;
    // The least height (pixels, drawn to fit the image's width) the last render can take, worked
    // out from small probes: what image() refuses a long quote by before laying it out.
    qreal leastImageHeight() const;
    // JPEG, quality 100, 300 dots per inch, written whole or not at all.
    static Result saveJpeg(const QImage& image, const QString& path);

    // Render and save in one step.
    Result exportPdf(const SalesQuote& quote, const QuoteMoney& money, const QString& path,
                     ProgressSink* progress = nullptr);
    Result exportHtml(const SalesQuote& quote, const QuoteMoney& money, const QString& path);
    Result exportJpeg(const SalesQuote& quote, const QuoteMoney& money, const QString& path, QImage* shown = nullptr);

private:
    std::optional<QByteArray> resource(const QString& name) const;
    void drawLegal(QPainter& painter, const QRectF& band) const;

    QString m_appDataDir, m_documentsDir;
    TDocumentPaginator m_view;
    // Lays html out as the image does: the document's size (its width is the layout's).
    void layOutForImage(HtmlDocument& doc, const QString& html) const;
    QSizeF imageLayoutSize(const QString& html) const;

    QString m_html;
    QuoteRenderer::Template m_template;
    // The last render's input, for the image's quick height check.
    std::optional<QuoteRenderer::Input> m_input;
};

} // namespace vx::viewer::quotes
