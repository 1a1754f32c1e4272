/*
 * Fills a quote's HTML template with the quote's values. The template text comes from the quotes
 * folder or from a given file, and falls back to the built-in template when that file cannot be
 * read. render replaces each placeholder in order: logo, header fields, item rows built from fixed
 * row markup, money formatted by QuoteMoney, then the misc row. Every value goes through
 * htmlValue, which escapes it, turns line breaks into <br> and, when asked, breaks long unbroken
 * runs and splits very long values into div blocks. Blank runs are collapsed over the whole page
 * before the legal text goes in. pdfTexts and pdfKeywords give the PDF metadata.
 */
#include "viewer/quotes/QuoteRenderer.h"

#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/QuoteFolders.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vx::viewer::quotes {

namespace {

// Templates are small pages; anything larger is not one.
constexpr qint64 kMaxTemplate = 16LL * 1024 * 1024;

// Shared by every cell, header row and misc row, so all item text has the same face and size.
const QString kFont = QStringLiteral(R"(<font face="Arial, Helvetica, sans-serif" size="2">)");

// content goes in as markup, unescaped; callers pass placeholders, not values.
QString cell(const QString& width, const QString& align, const QString& content) {
    return QStringLiteral(R"(<td width="%1"><div align="%2">)").arg(width, align) + kFont + content +
           QStringLiteral("</font></div></td>\r\n");
}

// Built once per process; the six cell widths add up to 678. itemRow replaces its placeholders
// with case-sensitive matches.
const QString& rowTemplate() {
    static const QString row = QStringLiteral("<tr valign=\"top\">\r\n") + cell("62", "center", "<Quantity>") +
                               cell("83", "center", "<SKU>") + cell("283", "left", "<Description>") +
                               cell("80", "right", "<ILP>") + cell("70", "right", "<Discount>") +
                               cell("100", "right", "<Price>&nbsp;") + QStringLiteral("</tr>\r\n");
    return row;
}

// No closing row tag: the template puts it inside the freight row, whose own tag ends it.
const QString& miscRowTemplate() {
    // The label spans the five columns left of the value cell, so the amount lines up under the
    // item prices.
    static const QString row = QStringLiteral("<tr valign=\"top\">\r\n<td colspan=\"5\"><div align=\"right\">") +
                               kFont + QStringLiteral("<b><!-Misc Label-!></b></font></div></td>\r\n") +
                               cell("97", "right", "<!-Misc-!>");
    return row;
}

// Replaces every occurrence, matching in any case, so a template may write "<!-total-!>" as well
// as "<!-Total-!>".
void replaceAll(QString& text, const QString& placeholder, const QString& by) {
    text.replace(placeholder, by, Qt::CaseInsensitive);
}

// Empty on a missing path, a folder, an unreadable file or one over 16 MiB. Callers read empty as
// "no template", so an empty file also falls back to the built-in one.
QString readTemplate(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() > kMaxTemplate)
        return QString();
    return fromCp1252(f.readAll());
}

} // namespace

// Every template but the default name (compared ignoring case) prints the legal text as page
// footer.
bool QuoteRenderer::usesPageFooter(const QString& templateName) {
    return templateName.compare(kTemplateNameDefault, Qt::CaseInsensitive) != 0;
}

// pageFooter follows the requested name even when the built-in text is used. path is set only when
// a readable, non-empty file was found.
QuoteRenderer::Template QuoteRenderer::findTemplate(const QString& documentsDir, const QString& templateName) {
    Template t;
    t.pageFooter = usesPageFooter(templateName);
    const QString folder = QDir(toNativePath(documentsDir)).filePath(kQuotesFolderName);
    // The name comes from quote files: only a plain file name inside the folder is taken.
    if (checkedJoin(folder, templateName)) {
        if (const auto found = findInFolder(folder, templateName)) {
            t.text = readTemplate(*found);
            if (!t.text.isEmpty())
                t.path = *found;
        }
    }
    if (t.path.isEmpty())
        t.text = QuoteFolders::builtInTemplate();
    return t;
}

QuoteRenderer::Template QuoteRenderer::templateFile(const QString& path) {
    Template t;
    t.pageFooter = usesPageFooter(QFileInfo(path).fileName());
    t.text = readTemplate(toNativePath(path));
    if (t.text.isEmpty())
        t.text = QuoteFolders::builtInTemplate();
    else
        t.path = QFileInfo(toNativePath(path)).absoluteFilePath();
    return t;
}

// A run of characters that are neither blank nor a break opportunity gets breaks only when it is
// longer than kUnfitRun. One goes after every kLongRun characters: a run of 2*kLongRun+1 gets two.
// Text is copied into out lazily.
QString QuoteRenderer::breakLongRuns(const QString& value) {
    QString out;
    qsizetype copied = 0; // value up to here is in out
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n;) {
        if (value[i].isSpace() || value[i] == kBreakOpportunity) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && !value[end].isSpace() && value[end] != kBreakOpportunity)
            ++end;
        // Only a run no column can hold gets breaks: one that fits keeps its text whole.
        if (end - i > kUnfitRun) {
            // The untouched text between the last broken run and this one.
            out += QStringView(value).sliced(copied, i - copied);
            for (qsizetype k = i, run = 0; k < end; ++k, ++run) {
                // Never between the halves of a character beyond the first plane.
                if (run >= kLongRun && !value[k].isLowSurrogate()) {
                    out += kBreakOpportunity;
                    run = 0;
                }
                out += value[k];
            }
            copied = end;
        }
        i = end;
    }
    // No run needed breaks: the input goes back as it is.
    if (copied == 0)
        return value;
    out += QStringView(value).sliced(copied);
    return out;
}

namespace {

// CRLF is replaced before lone CR and LF, so a CRLF pair gives one <br>, not two.
QString escapedLines(const QString& value) {
    QString s = value.toHtmlEscaped();
    s.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    s.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    s.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return s;
}

// Where the piece of a long value that starts at from ends: after its last line break, else after
// its last blank, within kValueBlock characters; else at that length.
qsizetype pieceEnd(const QString& value, qsizetype from) {
    // Suppose kValueBlock were 10. A newline at window index 7 ends the piece at from+8, so the
    // break stays with it. A newline at 3 counts only if no blank lies at 5 or later; a blank at 6
    // ends the piece at from+7.
    const qsizetype limit = from + QuoteRenderer::kValueBlock;
    if (limit >= value.size())
        return value.size();
    const QStringView window = QStringView(value).sliced(from, QuoteRenderer::kValueBlock);
    qsizetype at = window.lastIndexOf(QLatin1Char('\n'));
    if (at < window.size() / 2)
        at = std::max(at, window.lastIndexOf(QLatin1Char(' ')));
    if (at >= window.size() / 2)
        return from + at + 1;
    // Neither a break nor a blank in the window's second half: cut at the full length, one short
    // if that would split a surrogate pair.
    return value[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

} // namespace

// The text layout's cost here is per value. Without breakRuns the value is only escaped, with no
// run breaks or blocks.
QString QuoteRenderer::htmlValue(const QString& value, bool breakRuns) {
    if (!breakRuns)
        return escapedLines(value);
    const QString broken = breakLongRuns(value);
    if (broken.size() <= kLongValue)
        return escapedLines(broken);
    // The text layout's work on one paragraph grows faster than its length: a long value goes in
    // as paragraphs of at most kValueBlock characters, each ending at a line break or a blank.
    QString out;
    for (qsizetype from = 0; from < broken.size();) {
        const qsizetype end = pieceEnd(broken, from);
        QString piece = broken.sliced(from, end - from);
        // The div already starts a new line, so a kept trailing break would add an empty line.
        if (piece.endsWith(QLatin1Char('\n')))
            piece.chop(piece.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
        out += QStringLiteral("<div>") + escapedLines(piece) + QStringLiteral("</div>");
        from = end;
    }
    return out;
}

// Blanks are spaces and CRs; LF ends a run. A run with no space is kept. Otherwise it keeps the
// part before its first space plus its last character, and at the end of the text only that first
// part. Examples: "x   \r\n" becomes "x\r\n", and "a \r  b" becomes "a b".
QString QuoteRenderer::CollapseBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != QLatin1Char(' ') && c != QLatin1Char('\r')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && (text[end] == QLatin1Char(' ') || text[end] == QLatin1Char('\r')))
            ++end;
        const QStringView run = QStringView(text).mid(i, end - i);
        const qsizetype firstBlank = run.indexOf(QLatin1Char(' '));
        if (firstBlank < 0)
            out += run;
        else if (end == n)
            out += run.left(firstBlank);
        else
            out += run.left(firstBlank).toString() + run.back();
        i = end;
    }
    return out;
}

// Trims, keeps a trailing "%" (dropping blanks before it), and trims trailing zeros after the last
// separator down to one digit. Examples: "12.500 %" becomes "12.5%", "10.00" becomes "10.0", "5."
// becomes "5.0", "." becomes "0.0". "1.5a" stays as it is.
QString QuoteRenderer::renderedDiscount(const QString& cell, QChar decimalSeparator) {
    QString t = cell.trimmed();
    const bool percent = t.endsWith(QLatin1Char('%'));
    if (percent) {
        t.chop(1);
        t = t.trimmed();
    }
    if (t == QString(decimalSeparator))
        t = QStringLiteral("0") + decimalSeparator + QStringLiteral("0");
    const qsizetype sep = t.lastIndexOf(decimalSeparator);
    if (sep >= 0) {
        bool digits = sep + 1 < t.size();
        for (qsizetype i = sep + 1; i < t.size(); ++i)
            digits = digits && t[i].isDigit();
        if (digits) {
            while (t.size() > sep + 2 && t.endsWith(QLatin1Char('0')))
                t.chop(1);
        } else if (sep + 1 == t.size()) {
            t += QLatin1Char('0');
        }
    }
    return percent ? t + QLatin1Char('%') : t;
}

// Note the ILP cell takes the price column and the Price cell takes the row total.
QString QuoteRenderer::itemRow(const QuoteRow& row, QChar decimalSeparator, bool breakRuns) {
    if (row.header)
        return headerRow(row.label, breakRuns);
    auto htmlValue = [breakRuns](const QString& v) { return QuoteRenderer::htmlValue(v, breakRuns); };
    QString r = rowTemplate();
    // Each value is escaped, so none can hold a later placeholder.
    r.replace(QStringLiteral("<Quantity>"), htmlValue(row.cell(ColQuantity)));
    r.replace(QStringLiteral("<SKU>"), htmlValue(row.cell(ColSku)));
    r.replace(QStringLiteral("<Description>"), htmlValue(row.cell(ColDescription)));
    r.replace(QStringLiteral("<ILP>"), htmlValue(row.cell(ColPrice)));
    r.replace(QStringLiteral("<Discount>"), htmlValue(renderedDiscount(row.cell(ColDiscount), decimalSeparator)));
    r.replace(QStringLiteral("<Price>"), htmlValue(row.cell(ColTotal)));
    return r;
}

// One bold cell spanning all six item columns.
QString QuoteRenderer::headerRow(const QString& label, bool breakRuns) {
    return QStringLiteral("<tr valign=\"top\">\r\n<td colspan=\"6\"><div align=\"left\">") + kFont +
           QStringLiteral("<b>") + htmlValue(label, breakRuns) + QStringLiteral("</b></font></div></td>\r\n</tr>\r\n");
}

// Placeholders are replaced one after another on the growing text.
QString QuoteRenderer::render(const Input& in) {
    QString html = in.templateText;
    // Without a logo path, the logo placeholder stays in the page. The path goes into an
    // attribute, so it is escaped.
    if (!in.logoPath.isEmpty())
        replaceAll(html, kLogoName, in.logoPath.toHtmlEscaped());

    const SalesQuote& q = in.quote;
    const QuoteMoney& money = in.money;
    auto htmlValue = [&in](const QString& v) { return QuoteRenderer::htmlValue(v, in.breakLongRuns); };
    const QString company = in.companyInfo.isEmpty() ? CompanyInfo::defaultBlock() : in.companyInfo;
    replaceAll(html, QStringLiteral("<!-Company Info-!>"), htmlValue(company));
    replaceAll(html, QStringLiteral("<!-Quote Description-!>"), htmlValue(q.description));
    replaceAll(html, QStringLiteral("<!-Prepared By Name-!>"), htmlValue(q.preparedBy));
    replaceAll(html, QStringLiteral("<!-Prepared Date-!>"),
               htmlValue(FormatDateTime(QStringLiteral("mmmm d, yyyy"), in.now, money.locale())));
    replaceAll(html, QStringLiteral("<!-Days Valid-!>"), htmlValue(q.validFor));

    // The rows are markup already escaped per value; they are not passed through htmlValue again.
    QString rows;
    const QChar separator = money.locale().decimalSeparator;
    for (const QuoteRow& row : q.rows)
        rows += itemRow(row, separator, in.breakLongRuns);
    replaceAll(html, QStringLiteral("<!- Quote Items -!>"), rows);

    replaceAll(html, QStringLiteral("<!-Sub Total-!>"), htmlValue(money.format(in.totals.subTotal)));
    replaceAll(html, QStringLiteral("<!-Sales Tax Percentage-!>"),
               htmlValue(q.salesTaxPercentage + QStringLiteral("% ")));
    replaceAll(html, QStringLiteral("<!-Sales Tax-!>"), htmlValue(money.format(in.totals.salesTax)));
    replaceAll(html, QStringLiteral("<!-Freight-!>"), htmlValue(money.format(in.totals.freight)));
    // Compared as text: only exactly "0" leaves out the misc row, while "0.00" or an empty value
    // still adds it.
    if (q.misc != QStringLiteral("0")) {
        QString misc = miscRowTemplate();
        misc.replace(QStringLiteral("<!-Misc Label-!>"), htmlValue(q.miscLabel));
        misc.replace(QStringLiteral("<!-Misc-!>"), htmlValue(money.format(in.totals.misc)));
        replaceAll(html, QStringLiteral("<!-Misc Items-!>"), misc);
    }
    replaceAll(html, QStringLiteral("<!-Total-!>"), htmlValue(money.format(in.totals.total)));

    // Collapsing runs before the legal text goes in, so that text keeps its own blanks.
    html = CollapseBlanks(html);
    const QString legal = QStringLiteral("<!-Legal-!>");
    // Only the first legal placeholder is replaced. The text is escaped, but its line breaks stay
    // as they are rather than becoming <br>.
    const qsizetype at = html.indexOf(legal, 0, Qt::CaseInsensitive);
    if (at >= 0)
        html.replace(at, legal.size(), in.legalText.toHtmlEscaped());
    return html;
}

// Without an author, it is the first line of the company block (default block when empty) with its
// CR dropped: "Line one\r\nLine two" prepared by P gives "Line one - Prepared By: P".
QuotePdfTexts QuoteRenderer::pdfTexts(const SalesQuote& quote, const QString& companyInfo) {
    QuotePdfTexts t;
    t.title = quote.pdfTitle.isEmpty() ? kDefaultPdfTitle : quote.pdfTitle;
    if (!quote.pdfAuthor.isEmpty()) {
        t.author = quote.pdfAuthor;
    } else {
        const QString block = companyInfo.isEmpty() ? CompanyInfo::defaultBlock() : companyInfo;
        QString first = block.section(QLatin1Char('\n'), 0, 0);
        if (first.endsWith(QLatin1Char('\r')))
            first.chop(1);
        t.author = first + QStringLiteral(" - Prepared By: ") + quote.preparedBy;
    }
    t.subject = quote.pdfSubject;
    return t;
}

// Replaces every case-sensitive "yyyy" in a copy, so the constant itself is unchanged.
QString QuoteRenderer::pdfKeywords(int year) {
    return QString(kQuotePdfKeywords).replace(QStringLiteral("yyyy"), QString::number(year));
}

} // namespace vx::viewer::quotes
