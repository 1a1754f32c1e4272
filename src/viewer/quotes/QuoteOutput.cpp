/*
 * Turns a quote into HTML through QuoteRenderer and from there into print, PDF, an HTML file with
 * its logo, or a JPEG image. render and renderHtml store the chosen template, the HTML and the
 * renderer input in m_template, m_html and m_input. print, savePdf, saveHtml and image then work
 * from those, so one of the two must have run first. The paginator m_view and the image layout
 * both ask resource() for files, which supplies the logo from the application data folder.
 * exportPdf, exportHtml and exportJpeg each pair one render with one save.
 */
#include "viewer/quotes/QuoteOutput.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImageWriter>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <cmath>
#include <exception>

namespace vx::viewer::quotes {

namespace {

// Where the legal text sits in the footer band.
const QRectF kLegalRect(25, 0, 715, 90);

} // namespace

// The reason follows after a blank line only when there is one.
QString QuoteOutput::writeFailedMessage(const QString& path, const QString& reason) {
    return QStringLiteral("The file \"%1\" could not be written.").arg(toNativePath(path)) +
           (reason.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + reason);
}

// One page reads "the first page", three read "the first 3 pages".
QString QuoteOutput::cutShortMessage(const QString& path, int pages) {
    return QStringLiteral("Saving was cancelled: \"%1\" holds only the first %2 of the quote.")
        .arg(toSystemPath(path), pages == 1 ? QStringLiteral("page") : QStringLiteral("%1 pages").arg(pages));
}

// Both numbers use English digit grouping, such as 70,000 and the limit kJpegMaxSide.
QString QuoteOutput::tooTallMessage(int height) {
    return QStringLiteral("The quote is too long for one JPG image: it would be at least %1 pixels high, and a "
                          "JPG image holds at most %2. Save it as a PDF document instead.")
        .arg(QLocale(QLocale::English).toString(height), QLocale(QLocale::English).toString(kJpegMaxSide));
}

QuoteOutput::QuoteOutput(const QString& appDataDir, const QString& documentsDir)
    : m_appDataDir(toNativePath(appDataDir)), m_documentsDir(toNativePath(documentsDir)) {
    // The callback captures this, so m_view must not call it after this object is gone.
    m_view.SetDocumentResources([this](const QString& name) { return resource(name); });
}

QString QuoteOutput::logoPath() const {
    return QDir(QDir(m_appDataDir).filePath(kQuotesFolderName)).filePath(kLogoName);
}

QByteArray QuoteOutput::logoBytes() const {
    QFile f(logoPath());
    if (f.open(QIODevice::ReadOnly))
        return f.readAll();
    // When the logo file cannot be opened the default logo is encoded instead, so there are always
    // bytes to show.
    return CompanyInfo::jpegBytes(CompanyInfo::defaultLogo());
}

std::optional<QByteArray> QuoteOutput::resource(const QString& name) const {
    // The logo lies outside the template's folder, where the document otherwise looks.
    if (QFileInfo(toNativePath(name)).fileName().compare(kLogoName, Qt::CaseInsensitive) == 0)
        return logoBytes();
    return std::nullopt;
}

QByteArray QuoteOutput::htmlBytes(const QString& html) {
    QByteArray out;
    out.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        // Characters Windows-1252 can hold pass as one byte; every other one becomes a decimal
        // character reference, with a surrogate pair joined first, so U+1F600 becomes "&#128512;".
        if (hasCp1252Byte(c)) {
            out += charToCp1252(c);
            continue;
        }
        char32_t code = c.unicode();
        // A surrogate without its partner is written as the value of that single code unit.
        if (c.isHighSurrogate() && i + 1 < html.size() && html[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, html[++i]);
        out += "&#" + QByteArray::number(quint32(code)) + ';';
    }
    return out;
}

QString QuoteOutput::render(const SalesQuote& quote, const QuoteMoney& money, bool forHtmlExport) {
    renderHtml(quote, money, forHtmlExport);
    // The footer callback is set or cleared on each render, so a template without a page footer
    // does not keep an earlier one's legal text.
    m_view.PrintMarginLeft = m_view.PrintMarginTop = m_view.PrintMarginRight = m_view.PrintMarginBottom = kMargin;
    if (m_template.pageFooter)
        m_view.OnPageFooter = [this](QPainter& painter, const QRectF& band, int) { drawLegal(painter, band); };
    else
        m_view.OnPageFooter = nullptr;
    // Images named relative to a template of the user's are found beside it.
    m_view.LoadDocument(htmlBytes(m_html), m_template.path);
    return m_html;
}

QString QuoteOutput::renderHtml(const SalesQuote& quote, const QuoteMoney& money, bool forHtmlExport) {
    // A set templateFile overrides the lookup by the quote's template name.
    m_template = templateFile.isEmpty() ? QuoteRenderer::findTemplate(m_documentsDir, quote.templateName)
                                        : QuoteRenderer::templateFile(templateFile);
    QuoteRenderer::Input in;
    in.templateText = m_template.text;
    in.quote = quote;
    in.money = money;
    // Totals are worked out on the copy in in.quote, so the caller's quote keeps its cells while
    // the rendered one shows the recalculated values.
    in.totals = money.recalculate(in.quote);
    in.companyInfo = companyInfo;
    // The HTML export gets no logo path and keeps long runs unbroken; print, PDF and image get
    // both.
    in.logoPath = forHtmlExport ? QString() : logoPath();
    in.breakLongRuns = !forHtmlExport;
    in.now = Now ? Now() : vx::Now();
    in.legalText = legalText;
    m_html = QuoteRenderer::render(in);
    // The input is kept because leastImageHeight re-renders it with probe rows.
    m_input = std::move(in);
    return m_html;
}

void QuoteOutput::drawLegal(QPainter& painter, const QRectF& band) const {
    QTextDocument doc;
    // Layout uses the paginator's render device so the legal text measures as the pages do.
    doc.documentLayout()->setPaintDevice(TDocumentPaginator::RenderDevice());
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setPlainText(legalText);
    doc.setTextWidth(kLegalRect.width());
    painter.translate(band.topLeft() + kLegalRect.topLeft());
    // The clip is intersected with the band's, so legal text longer than 715 x 90 is cut off
    // rather than drawn over the page.
    painter.setClipRect(QRectF(QPointF(0, 0), kLegalRect.size()), Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, ctx);
}

void QuoteOutput::print(QPagedPaintDevice& device, int fromPage, int toPage) {
    m_view.PrintTo(fromPage, toPage, device);
}

Result QuoteOutput::savePdf(const QString& path, const QuotePdfTexts& texts, const QString& keywords,
                            ProgressSink* progress) {
    m_view.Progress = progress;
    // Progress is reset on every way out, the exception path included, so the view never keeps a
    // sink the caller may free.
    struct ClearProgress {
        TDocumentPaginator& v;
        ~ClearProgress() { v.Progress = nullptr; }
    } clear{m_view};
    try {
        const int pages = m_view.ExportToPDF(path, texts.title, texts.subject, texts.author, keywords);
        if (pages == 0)
            return Result::failure(kPdfError);
        // A cancel after some pages were written is reported as Cancelled with the page count, the
        // file holding those pages.
        if (progress && progress->cancelled())
            return {Result::Status::Cancelled, cutShortMessage(path, pages)};
        return Result::success();
    } catch (const std::exception& e) {
        qCWarning(lcQuotes) << "quote PDF not written:" << e.what();
        return Result::failure(kPdfError);
    }
}

Result QuoteOutput::saveHtml(const QString& path) const {
    const QString file = toNativePath(path);
    const QString logo = QFileInfo(file).absoluteDir().filePath(kLogoName);
    QString error;
    // The logo is copied beside the HTML file, or the default logo written there when the folder
    // holds none; a failure here stops before the HTML is written.
    const bool logoOk = QFile::exists(logoPath()) ? atomicCopyFile(logoPath(), logo, &error)
                                                  : atomicWriteFile(logo, logoBytes(), -1, &error);
    if (!logoOk)
        return Result::failure(writeFailedMessage(logo, error));
    // Writes m_html from the last render, which for an HTML export is rendered with forHtmlExport
    // set.
    if (!atomicWriteFile(file, htmlBytes(m_html), -1, &error))
        return Result::failure(writeFailedMessage(file, error));
    return Result::success();
}

void QuoteOutput::layOutForImage(HtmlDocument& doc, const QString& html) const {
    doc.setResourceRequest([this](const QString& name) { return resource(name); });
    doc.setBaseFolder(m_template.path.isEmpty() ? QString() : QFileInfo(m_template.path).absolutePath());
    // The same device, font and HTML bytes as the paginator, so image and probe layouts measure
    // like the printed document.
    doc.documentLayout()->setPaintDevice(TDocumentPaginator::RenderDevice());
    doc.setDefaultFont(m_view.DocumentFont());
    doc.setDocumentMargin(0);
    doc.setTextWidth(kImageLayoutWidth);
    // Round-tripping through htmlBytes gives the layout the same Windows-1252 text with references
    // as m_view receives.
    doc.loadHtml(fromCp1252(htmlBytes(html)));
}

QSizeF QuoteOutput::imageLayoutSize(const QString& html) const {
    HtmlDocument doc;
    layOutForImage(doc, html);
    return doc.size();
}

qreal QuoteOutput::leastImageHeight() const {
    // Probes: one item, many items, and one item with a second description line; the marker finds
    // the description's font and width in the layout.
    constexpr int kProbeRows = 100;
    const QString mark = QStringLiteral("Qmq\u00a7qmQ");
    // Requires m_input, set by renderHtml; image only calls this when it is.
    QuoteRenderer::Input probe = *m_input;
    const QuoteRow marked = QuoteRow::item(QStringLiteral("1"), {}, mark, {}, {});
    probe.quote.rows = {marked};
    HtmlDocument one;
    layOutForImage(one, QuoteRenderer::render(probe));
    probe.quote.rows = QList<QuoteRow>(kProbeRows + 1, marked);
    // The per-row height is the growth from 1 to 101 rows over 100: a 1-row layout of 500 and a
    // 101-row one of 2500 give 20.
    const qreal rowHeight = (imageLayoutSize(QuoteRenderer::render(probe)).height() - one.size().height()) / kProbeRows;
    probe.quote.rows = {QuoteRow::item(QStringLiteral("1"), {}, mark + QLatin1Char('\n') + mark, {}, {})};
    // The extra height a second description line adds to a single row.
    const qreal lineHeight = imageLayoutSize(QuoteRenderer::render(probe)).height() - one.size().height();
    qreal lineWidth = 0;
    QFont font;
    if (const QTextCursor at = one.find(mark);
        !at.isNull() && at.block().layout() && at.block().layout()->lineCount()) {
        font = at.charFormat().font();
        lineWidth = at.block().layout()->lineAt(0).width();
    }
    // A paragraph takes at least as many lines as the widths of its characters fill, blanks left
    // out (they may end a line), kerning and ligatures allowed for.
    constexpr qreal kShaping = 0.75;
    const QFontMetricsF metrics(font, TDocumentPaginator::RenderDevice());
    QHash<QChar, qreal> advances;
    auto linesOf = [&](const QString& text) {
        qreal lines = 0, advance = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == QLatin1Char('\n')) {
                // Advances of non-blank characters times 0.75 over the line width, rounded up and
                // at least 1: an advance of 1000 on a 300 wide line gives 750/300 = 2.5, so 3
                // lines.
                lines += qMax<qreal>(1, std::ceil(advance * kShaping / lineWidth));
                advance = 0;
            } else if (!text[i].isSpace()) {
                auto a = advances.constFind(text[i]);
                if (a == advances.cend())
                    a = advances.insert(text[i], metrics.horizontalAdvance(text[i]));
                advance += *a;
            }
        }
        return lines;
    };
    // The one-row layout less its row is the height of everything but the items, to which each
    // item row adds its rows and extra lines.
    qreal height = one.size().height() - rowHeight;
    for (const QuoteRow& row : m_input->quote.rows) {
        if (row.header)
            continue;
        // Without a measured width or line height each description counts as one line.
        const qreal lines = lineWidth > 0 && lineHeight > 0 ? linesOf(row.cell(ColDescription)) : 1;
        height += rowHeight + (lines - 1) * lineHeight;
    }
    // Scaled down as image() shrinks layouts wider than the image, and never scaled up.
    return height * qMin<qreal>(1.0, (kImageLayoutWidth + kImageMargin) / qMax<qreal>(one.size().width(), 1));
}

QImage QuoteOutput::image(QString* error) const {
    // Laying out thousands of rows or long texts takes long: when there are many rows or much text,
    // the least height the rows can take is worked out first from small probes, which refuses a
    // quote far too long for an image at once.
    constexpr qsizetype kManyItems = 200, kLongText = 20000;
    qsizetype items = 0, chars = 0;
    if (m_input)
        for (const QuoteRow& row : m_input->quote.rows) {
            // Characters are counted in every column from ColQuantity to ColTotal, item and header
            // rows alike.
            items += !row.header;
            for (int c = ColQuantity; c <= ColTotal; ++c)
                chars += row.cell(c).size();
        }
    if (m_input && (items > kManyItems || chars > kLongText)) {
        const qreal least = leastImageHeight();
        // The estimate is refused against the height kMinImageScale could still bring below
        // kJpegMaxSide, before the full layout is ever made.
        if (least > kJpegMaxSide / kMinImageScale) {
            if (error)
                *error = tooTallMessage(qCeil(least));
            return {};
        }
    }
    HtmlDocument doc;
    layOutForImage(doc, m_html);
    // Content wider than the image (a logo 400 wide widens the built-in template to 760) is drawn smaller
    // rather than cut at the right edge.
    const int width = kImageLayoutWidth + kImageMargin;
    // Only wider content is scaled; narrower content is drawn at full size on the fixed-width
    // image.
    qreal scale = doc.size().width() > width ? width / doc.size().width() : 1.0;
    // A JPEG is at most 65,500 pixels high: a longer quote is drawn smaller, down to half its size;
    // a still longer one gets no image, checked before any pixel is allocated.
    const qreal height = doc.size().height() * scale;
    if (qCeil(height) > kJpegMaxSide) {
        // One pixel below the limit leaves room for qCeil: a height of 100,000 gives fit
        // 65,499/100,000, about 0.655.
        const qreal fit = (kJpegMaxSide - 1) / height;
        if (fit < kMinImageScale) {
            if (error)
                *error = tooTallMessage(qCeil(height));
            return {};
        }
        scale *= fit;
    }
    // The height is bounded to 1 through kJpegMaxSide, so an empty layout still gives a valid
    // image.
    QImage img(width, qBound(1, qCeil(doc.size().height() * scale), kJpegMaxSide), QImage::Format_RGB32);
    if (img.isNull()) {
        if (error)
            *error = QStringLiteral("There is not enough memory for the image.");
        return {};
    }
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, ctx);
    painter.end();
    return img;
}

Result QuoteOutput::saveJpeg(const QImage& image, const QString& path) {
    const QString file = toNativePath(path);
    if (image.isNull())
        return Result::failure(writeFailedMessage(file, QStringLiteral("There is no image.")));
    QImage out = image;
    // Dots per inch over 0.0254 metres per inch gives the dots per metre QImage stores.
    const int dpm = qRound(kJpegDpi / 0.0254);
    out.setDotsPerMeterX(dpm);
    out.setDotsPerMeterY(dpm);
    QByteArray bytes;
    // The JPEG is encoded in memory first, so a failed encode leaves no file and the write is
    // atomic.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(out))
        return Result::failure(writeFailedMessage(file, writer.errorString()));
    QString error;
    if (!atomicWriteFile(file, bytes, -1, &error))
        return Result::failure(writeFailedMessage(file, error));
    return Result::success();
}

Result QuoteOutput::exportPdf(const SalesQuote& quote, const QuoteMoney& money, const QString& path,
                              ProgressSink* progress) {
    render(quote, money);
    // The keywords take the year of the current time, read through the same Now hook as
    // renderHtml.
    const TDateTime now = Now ? Now() : vx::Now();
    return savePdf(path, QuoteRenderer::pdfTexts(quote, companyInfo), QuoteRenderer::pdfKeywords(toQDate(now).year()),
                   progress);
}

Result QuoteOutput::exportHtml(const SalesQuote& quote, const QuoteMoney& money, const QString& path) {
    render(quote, money, true);
    return saveHtml(path);
}

Result QuoteOutput::exportJpeg(const SalesQuote& quote, const QuoteMoney& money, const QString& path, QImage* shown) {
    // Only the HTML is rendered; the image is laid out from m_html without loading the paginator.
    renderHtml(quote, money);
    QString error;
    const QImage img = image(&error);
    // shown receives the image even when it is null, so the caller can clear what it displays.
    if (shown)
        *shown = img;
    if (img.isNull())
        return Result::failure(writeFailedMessage(toNativePath(path), error));
    return saveJpeg(img, path);
}

} // namespace vx::viewer::quotes
