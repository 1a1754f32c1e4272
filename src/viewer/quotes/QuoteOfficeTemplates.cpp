/*
 * Builds the default Excel and Word templates that the exports fill and writes either one into the
 * quotes folder when it is missing. The workbook is assembled cell by cell through XlsWorkbook
 * with placeholders such as "<#CompanyInfo>", an item row and ROUND/SUM formulas. The document is
 * RTF text built from table rows with the same placeholders. ensure picks the logo for both, and
 * install hands ensure to QuoteFolders so window creation writes the templates.
 */
#include "viewer/quotes/QuoteOfficeTemplates.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/XlsWorkbook.h"
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/QuoteFolders.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace vx::viewer::quotes {

namespace {

// A currency format of the money's symbol: "$"#,##0.00 with negatives in parentheses.
QString currencyCode(const QuoteMoney& money) {
    // Quote marks are removed from the symbol so it cannot end the quoted literal early; an empty
    // prefix or suffix adds nothing.
    auto quoted = [](const QString& s) {
        return s.isEmpty() ? QString() : QLatin1Char('"') + QString(s).remove(QLatin1Char('"')) + QLatin1Char('"');
    };
    const QString positive = quoted(money.prefix()) + QStringLiteral("#,##0.00") + quoted(money.suffix());
    // With prefix "$" the code is "$"#,##0.00_);("$"#,##0.00): the _) pads positives so they line
    // up with parenthesised negatives.
    return positive + QStringLiteral("_);(") + positive + QLatin1Char(')');
}

} // namespace

QByteArray QuoteOfficeTemplates::defaultWorkbook(const QuoteMoney& money, const QByteArray& logoJpeg) {
    using A = XlsWorkbook;
    XlsWorkbook b;
    const int bold = b.addFont(QStringLiteral("Arial"), 200, true);
    const int small = b.addFont(QStringLiteral("Arial"), 140, false);
    const int currency = b.addNumberFormat(currencyCode(money));
    constexpr int percent = 10; // 0.00%
    constexpr int top = 0, bottom = 2;
    const quint16 text = b.addCellFormat(0, 0, A::AlignLeft, true, top);
    const quint16 company = b.addCellFormat(bold, 0, A::AlignRight, true, top);
    const quint16 description = b.addCellFormat(0, 0, A::AlignLeft, true, top);
    const quint16 heading = b.addCellFormat(bold, 0, A::AlignCenter, true, bottom);
    const quint16 centred = b.addCellFormat(0, 0, A::AlignCenter, true, top);
    const quint16 amount = b.addCellFormat(0, currency, A::AlignRight, true, top);
    const quint16 rate = b.addCellFormat(0, percent, A::AlignRight, true, top);
    const quint16 label = b.addCellFormat(bold, 0, A::AlignRight, false, top);
    const quint16 total = b.addCellFormat(bold, currency, A::AlignRight, false, top);
    const quint16 legal = b.addCellFormat(small, 0, A::AlignLeft, false, top);

    // Each placeholder cell gets its text and its cell format together.
    auto put = [&b](int row, int col, const QString& value, quint16 xf) {
        b.setText(row, col, value);
        b.setCellFormat(row, col, xf);
    };
    // Row 1: the logo's place at the left, the company block at the right.
    b.setRowHeight(0, 1800);
    put(0, 3, QStringLiteral("<#CompanyInfo>"), company);
    b.merge({0, 0, 3, 5});
    b.merge({1, 1, 0, 5});
    put(2, 0, QStringLiteral("<#QuoteDescription>"), description);
    b.merge({2, 2, 0, 5});
    b.setRowHeight(2, 720);
    put(3, 0, QStringLiteral("<#PreparedBy>"), text);
    b.merge({3, 3, 0, 1});
    put(3, 2, QStringLiteral("<#PreparedOn>"), text);
    put(3, 3, QStringLiteral("<#ValidFor>"), label);
    b.merge({3, 3, 3, 5});
    const QString headings[] = {QStringLiteral("Quantity"),    QStringLiteral("SKU"),
                                QStringLiteral("Description"), QStringLiteral("Internet\nList Price"),
                                QStringLiteral("Discount"),    QStringLiteral("Total")};
    for (int col = 0; col < 6; ++col)
        put(4, col, headings[col], heading);
    b.setRowHeight(4, 500);
    b.setRowHeight(5, 60);
    b.setRowHeight(6, 60);
    // These two marks bound the table block: the row after them, index 8, is the item row the
    // export copies per grid row.
    put(7, 0, QStringLiteral("<#table:D1>"), text);
    put(7, 5, QStringLiteral("<#/table>"), text);
    // The item row the export copies once per grid row.
    const quint16 itemFormats[] = {centred, centred, text, amount, rate, amount};
    for (int col = 0; col < 6; ++col) {
        b.setBlank(8, col);
        b.setCellFormat(8, col, itemFormats[col]);
    }
    // In A1 notation row index 8 is row 9: quantity A9 times list price D9, less that times the
    // discount E9, which the 0.00% format shows as a fraction.
    b.setFormula(8, 5, QStringLiteral("=ROUND(SUM(A9*D9)-SUM(A9*D9)*E9,2)"));
    put(9, 4, QStringLiteral("Sub Total"), label);
    put(9, 5, QStringLiteral("<#SubTotal>"), amount);
    put(10, 3, QStringLiteral("<#SalesTax>"), rate);
    put(10, 4, QStringLiteral("Sales Tax"), label);
    // Sales tax is the rate in D11 (row index 10) times the sub total in F10 (row index 9).
    b.setFormula(10, 5, QStringLiteral("=ROUND(Sum(D11*F10),2)"));
    b.setCellFormat(10, 5, amount);
    put(11, 4, QStringLiteral("Freight/Delivery"), label);
    put(11, 5, QStringLiteral("<#Freight>"), amount);
    put(12, 4, QStringLiteral("<#MiscItem>"), label);
    put(12, 5, QStringLiteral("<#Misc>"), amount);
    put(13, 4, QStringLiteral("Total"), label);
    // F10:F13 covers row indexes 9 to 12: sub total, tax, freight and misc.
    b.setFormula(13, 5, QStringLiteral("=SUM(F10:F13)"));
    b.setCellFormat(13, 5, total);
    // Legal lines "<#Legal1>" to "<#Legal4>" go in column A of rows 16 to 19.
    for (int i = 0; i < 4; ++i)
        put(15 + i, 0, QStringLiteral("<#Legal%1>").arg(i + 1), legal);
    const int widths[] = {2300, 3600, 10500, 3300, 2600, 3600};
    for (int col = 0; col < 6; ++col)
        b.setColumnWidth(col, widths[col]);
    // The columns are wider than a portrait page: printed, the sheet shrinks to one page across.
    b.setPageSetup({1, false, true, 1, 0});
    // The logo at the left of row 1: 400 pixels over column A, B and most of C.
    if (!logoJpeg.isEmpty())
        b.addJpegPicture(logoJpeg, {0, 0, 0, 0, 2, 850, 1, 0});
    return b.write();
}

QByteArray QuoteOfficeTemplates::defaultDocument(const QByteArray& logoJpeg) {
    const QImage logo = QImage::fromData(logoJpeg);
    // Without a readable image the size is taken as 400 x 120 pixels.
    const int w = logo.isNull() ? 400 : logo.width(), h = logo.isNull() ? 120 : logo.height();
    // Letter paper with half-inch margins: 10800 twips of text width; the logo at most 4800 wide.
    const int goalW = std::min(4800, w * 15), goalH = w * 15 > 4800 ? h * 4800 / std::max(1, w) : h * 15;
    QByteArray d = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
                   "{\\colortbl;\\red0\\green0\\blue0;\\red96\\green96\\blue96;}\r\n"
                   "{\\info{\\title Quote}}\r\n"
                   "\\paperw12240\\paperh15840\\margl720\\margr720\\margt720\\margb720\\f0\\fs20\r\n";
    // One table row: each edge is the right border of a cell in twips, and each cell text is
    // written as its own paragraph inside the table.
    auto row = [](const QList<int>& edges, const QList<QByteArray>& cells, const QByteArray& rowProps = QByteArray()) {
        QByteArray r = "\\trowd\\trgaph60\\trleft0" + rowProps;
        for (int e : edges)
            r += "\\cellx" + QByteArray::number(e);
        r += "\r\n";
        for (const QByteArray& c : cells)
            r += "\\pard\\plain\\intbl\\f0\\fs20 " + c + "\\cell\r\n";
        r += "\\row\r\n";
        return r;
    };
    QByteArray picture;
    // RTF carries the JPEG as hex digits inside a jpegblip picture; with no logo bytes the left
    // cell stays empty.
    if (!logoJpeg.isEmpty())
        picture = "{\\pict\\jpegblip\\picw" + QByteArray::number(w) + "\\pich" + QByteArray::number(h) + "\\picwgoal" +
                  QByteArray::number(goalW) + "\\pichgoal" + QByteArray::number(goalH) + "\r\n" + logoJpeg.toHex() +
                  "}";
    d += row({5400, 10800}, {picture, "\\qr\\b <#CompanyInfo>\\b0 "});
    d += "\\pard\\plain\\f0\\fs20\\par\r\n\\pard\\plain\\f0\\fs20 <#QuoteDescription>\\par\\par\r\n";
    d += row({3600, 7200, 10800}, {"<#PreparedBy>", "\\qc <#PreparedOn>", "\\qr <#ValidFor>"});
    d += "\\pard\\plain\\f0\\fs20\\par\r\n";
    // "Quantity" in bold needs about 1000 twips with the cell gaps: narrower, it breaks in two.
    const QList<int> columns{1150, 2950, 6950, 8150, 9350, 10800};
    d += row(columns,
             {"\\qc\\b Quantity", "\\qc\\b SKU", "\\b Description", "\\qr\\b Internet\\line List Price",
              "\\qr\\b Discount", "\\qr\\b Total"},
             "\\trhdr");
    // The same mark row as in the workbook; the row after it holds the item placeholders the
    // export repeats.
    d += row(columns, {"<#table:D1>", "", "", "", "", "<#/table>"});
    d += row(columns, {"\\qc <#_Qty>", "\\qc <#_SKU>", "<#_SKUDescription>", "\\qr <#_ILP>", "\\qr <#_Discount>",
                       "\\qr <#_ItemTotal>"});
    const QList<int> totals{9300, 10800};
    d += "\\pard\\plain\\f0\\fs20\\par\r\n";
    d += row(totals, {"\\qr\\b Sub Total", "\\qr <#SubTotal>"});
    d += row(totals, {"\\qr\\b <#SalesTax> Sales Tax", "\\qr <#TAX>"});
    d += row(totals, {"\\qr\\b Freight/Delivery", "\\qr <#Freight>"});
    d += row(totals, {"\\qr\\b <#MiscItem>", "\\qr <#Misc>"});
    d += row(totals, {"\\qr\\b Total", "\\qr\\b <#Total>"});
    d += "\\pard\\plain\\f0\\fs20\\par\r\n\\pard\\plain\\f0\\fs14\\cf2 <#Legal>\\par\r\n}";
    return d;
}

QString QuoteOfficeTemplates::path(const QString& appQuotesFolder, bool excel) {
    const QString name = excel ? kExcelName : kWordName;
    // An existing file whose name differs only in case is used as it is; otherwise the path with
    // the standard name is returned for writing.
    if (const auto found = findInFolder(appQuotesFolder, name))
        return *found;
    return QDir(appQuotesFolder).filePath(name);
}

bool QuoteOfficeTemplates::ensure(const QString& appQuotesFolder, const QuoteMoney& money) {
    QDir().mkpath(appQuotesFolder);
    bool ok = true;
    const QString workbook = path(appQuotesFolder, true);
    const QString document = path(appQuotesFolder, false);
    // Only when both templates exist is nothing read or written.
    if (QFile::exists(workbook) && QFile::exists(document))
        return true;
    // The logo of the quotes folder, or the default one.
    QFile logo(QDir(appQuotesFolder).filePath(kLogoName));
    QByteArray jpeg;
    // A missing logo file has size 0 and fails to open, leaving jpeg empty; files of 8 MiB or more
    // are not read.
    if (logo.size() < 8 * 1024 * 1024 && logo.open(QIODevice::ReadOnly))
        jpeg = logo.readAll();
    // Anything that does not decode as JPEG, including nothing, is replaced by the default logo at
    // quality 90.
    if (QImage::fromData(jpeg, "JPEG").isNull())
        jpeg = CompanyInfo::jpegBytes(CompanyInfo::defaultLogo(), 90);
    if (!QFile::exists(workbook))
        ok = atomicWriteFile(workbook, defaultWorkbook(money, jpeg)) && ok;
    if (!QFile::exists(document))
        ok = atomicWriteFile(document, defaultDocument(jpeg)) && ok;
    return ok;
}

void QuoteOfficeTemplates::install() {
    // Registered writer uses the default QuoteMoney, so the workbook gets the current locale's
    // currency.
    QuoteFolders::setOfficeTemplateWriter([](const QString& folder) { ensure(folder); });
}

} // namespace vx::viewer::quotes
