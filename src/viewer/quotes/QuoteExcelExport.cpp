/*
 * Builds an exported quote workbook from an Excel template and a QuoteExportData. The template's
 * placeholder texts in A1:F20 are swapped for the quote's values; then the band row is deleted,
 * the total formulas are written, and the item row is copied once per record and filled.
 * Afterwards, header records are merged into one cell, column B is widened to its longest text,
 * and the workbook is calculated. The row numbers in every formula are computed from the record
 * count n, so each step depends on the row layout left by the one before it.
 */
#include "viewer/quotes/QuoteExcelExport.h"

namespace vx::viewer::quotes {

namespace {

// Columns are 0-based indices into the sheet.
constexpr int kColumns = 6; // A to F
constexpr int kPlaceholderRows = 20;

// Callers pass row numbers that are already 1-based, as formula references need.
QString rowText(int row) {
    return QString::number(row);
}

} // namespace

std::variant<XlsWorkbook, QString> QuoteExcelExport::fill(const QByteArray& templateBytes,
                                                          const QuoteExportData& data) {
    QString error;
    // An unreadable template returns the reader's error text instead of a workbook.
    auto book = XlsWorkbook::read(templateBytes, &error);
    if (!book)
        return error;
    fill(*book, data);
    return std::move(*book);
}

void QuoteExcelExport::fill(XlsWorkbook& book, const QuoteExportData& data) {
    const int n = int(data.table1.size());
    const QStringList legal = QuoteExportData::legalLines(data.legal);

    // Placeholders of A1 to F20, as the template has them. The template's number formats stay.
    for (int row = 0; row < kPlaceholderRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const XlsCell* c = book.cell(row, col);
            // Only text cells can hold a placeholder.
            if (!c || c->kind != XlsCell::Kind::Text)
                continue;
            const QString tag = c->text;
            if (tag == QStringLiteral("<#CompanyInfo>"))
                book.setText(row, col, data.companyInfo);
            else if (tag == QStringLiteral("<#QuoteDescription>"))
                book.setText(row, col, data.quoteDescription);
            else if (tag == QStringLiteral("<#PreparedBy>"))
                book.setText(row, col, data.preparedBy);
            else if (tag == QStringLiteral("<#PreparedOn>"))
                book.setText(row, col, data.preparedOn);
            else if (tag == QStringLiteral("<#ValidFor>"))
                book.setText(row, col, data.validFor);
            else if (tag == QStringLiteral("<#MiscItem>"))
                book.setText(row, col, data.miscItem);
            else if (tag == QStringLiteral("<#SalesTax>"))
                book.setNumber(row, col, data.salesTaxRate);
            else if (tag == QStringLiteral("<#Freight>"))
                book.setNumber(row, col, data.freightValue);
            else if (tag == QStringLiteral("<#Misc>"))
                book.setNumber(row, col, data.miscValue);
            else if (tag == QStringLiteral("<#SubTotal>"))
                book.setFormula(row, col, QStringLiteral("=Sum(F8:F") + rowText(n + 7) + QLatin1Char(')'));
            else if (tag.startsWith(QStringLiteral("<#Legal")) && tag.size() == 9 && tag[7] >= QLatin1Char('1') &&
                     tag[7] <= QLatin1Char('4') && tag.endsWith(QLatin1Char('>')))
                book.setText(row, col, legal.value(tag[7].digitValue() - 1));
        }
    }

    // The band marks' row goes; the item row moves up to row 8, the totals to rows 9 to 13.
    book.deleteRow(kItemRow);
    // Amounts are rounded to the currency's decimals as the quote rounds them, so the column adds
    // up to the quote's totals.
    const QString decimals = QString::number(data.decimals);
    // The references are written for the layout after the item rows are inserted. With n = 3, this
    // sales tax cell ends up in row 12, multiplying D12 by the subtotal in F11; the total cell
    // ends up in row 15, adding F11 to F14.
    book.setFormula(9, 5,
                    QStringLiteral("=ROUND(Sum(D") + rowText(n + 9) + QStringLiteral("*F") + rowText(n + 8) +
                        QStringLiteral("),") + decimals + QLatin1Char(')'));
    book.setFormula(
        12, 5, QStringLiteral("=Sum(F") + rowText(n + 8) + QStringLiteral(":F") + rowText(n + 11) + QLatin1Char(')'));

    // The item row copied for every further item at once: one row insert per item would move all
    // the rows below each time.
    if (n > 1) {
        // Copying the item row gives every new row the template's formats.
        book.insertRow(kItemRow + 1, n - 1);
        for (int i = 1; i < n; ++i)
            book.copyRow(kItemRow, kItemRow + i);
    }
    std::optional<quint16> skuFormat;
    for (int i = 0; i < n; ++i) {
        const Table1Record& rec = data.table1[i];
        const int r = kItemRow + i;
        const QString at = rowText(r + 1);
        if (rec.heading) {
            book.setText(r, 0, rec.skuDescription);
            for (int col = 1; col < kColumns; ++col)
                book.setText(r, col, QString());
        } else {
            // A record without a quantity or price leaves that cell blank rather than 0.
            if (rec.qty)
                book.setNumber(r, 0, double(*rec.qty));
            else
                book.setBlank(r, 0);
            book.setText(r, 1, rec.sku);
            if (!skuFormat)
                skuFormat = book.cloneFormat(book.cellFormat(r, 1), std::nullopt, false);
            book.setCellFormat(r, 1, *skuFormat);
            book.setText(r, 2, rec.skuDescription);
            if (rec.ilp)
                book.setNumber(r, 3, *rec.ilp);
            else
                book.setBlank(r, 3);
            book.setNumber(r, 4, rec.discount);
            // Line amount is quantity × price minus quantity × price × E, rounded: A8=2, D8=10,
            // E8=0.25 gives 15.
            book.setFormula(r, 5,
                            QStringLiteral("=ROUND(SUM(A") + at + QStringLiteral("*D") + at +
                                QStringLiteral(")-SUM(A") + at + QStringLiteral("*D") + at + QStringLiteral(")*E") +
                                at + QLatin1Char(',') + decimals + QLatin1Char(')'));
        }
    }

    // Header rows: one merged cell, left-aligned, no wrapping; the F cell empty.
    for (int i = 0; i < n; ++i) {
        if (!data.table1[i].heading)
            continue;
        const int r = kItemRow + i;
        // Blanking F also drops the line formula that the copied item row brought along.
        book.setBlank(r, 5);
        book.setCellFormat(r, 0, book.cloneFormat(book.cellFormat(r, 0), XlsWorkbook::AlignLeft, false));
        book.merge({r, r, 0, kColumns - 1});
    }

    // Column B fitted to its longest text.
    qsizetype longest = 0;
    // Every line of a multi-line cell is measured, so the widest line sets the width.
    for (int row = 0; row <= book.lastRow(); ++row) {
        const XlsCell* c = book.cell(row, 1);
        if (!c || c->kind != XlsCell::Kind::Text)
            continue;
        for (const QString& line : c->text.split(QLatin1Char('\n')))
            longest = std::max(longest, line.size());
    }
    if (longest > 0)
        book.setColumnWidth(1, int(std::min<qsizetype>(kMaxColumnWidth, longest * 256 * 11 / 10 + 512)));

    // Runs last, after every cell the formulas read has been set.
    book.calculate();
}

} // namespace vx::viewer::quotes
