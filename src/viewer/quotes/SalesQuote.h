#pragma once
// A sales quote as a value: header fields as shown, the PDF texts, the rows (items with their six
// cell texts, or header rows with a label), the column widths, the file name and the modified flag.
#include <QList>
#include <QString>

#include <array>

namespace vx::viewer::quotes {

// Columns of the items grid: 0 is the narrow fixed column, then these.
enum QuoteColumn { ColQuantity = 1, ColSku = 2, ColDescription = 3, ColPrice = 4, ColDiscount = 5, ColTotal = 6 };
constexpr int kQuoteColumns = 7;

struct QuoteRow {
    bool header = false;
    QString label;                // header rows
    std::array<QString, 6> cells; // item rows: columns 1 to 6

    // Column 1 to 6 of an item row (a header row's label for every one of them).
    QString cell(int column) const { return header ? label : cells[size_t(column - 1)]; }
    void setCell(int column, const QString& text) { cells[size_t(column - 1)] = text; }
    bool isEmpty() const;
    bool operator==(const QuoteRow& other) const = default;

    static QuoteRow item(const QString& quantity, const QString& sku, const QString& description, const QString& price,
                         const QString& discount, const QString& total = QString());
    static QuoteRow headerRow(const QString& label);
};

struct SalesQuote {
    // Header fields, as the window shows them.
    QString templateName;
    QString preparedBy;
    QString validFor;
    QString description;        // lines joined by CR LF
    QString salesTaxPercentage; // "8.000" (three decimals, locale separators)
    QString freight;            // "10.00" (currency decimals, locale separators, no symbol)
    QString miscLabel;
    QString misc;
    // Texts kept with the quote for its PDF.
    QString pdfTitle, pdfAuthor, pdfSubject;

    QList<QuoteRow> rows{QuoteRow()};
    std::array<int, kQuoteColumns> columnWidths{15, 55, 103, 375, 82, 80, 93};

    QString fileName; // empty while unsaved
    bool modified = false;

    bool operator==(const SalesQuote& other) const = default;
};

} // namespace vx::viewer::quotes
