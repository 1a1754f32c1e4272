#pragma once
// What the Word and Excel exports put in: one record per grid row in grid order (`Table2` for the
// word-processor document, texts as shown; `Table1` for the workbook, numbers), and the values of
// the header tags.
#include "platform/DateTime.h"
#include "viewer/quotes/QuoteMoney.h"
#include "viewer/quotes/QuoteRenderer.h"
#include "viewer/quotes/SalesQuote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx::viewer::quotes {

// A record of the document's item table: the cells as the quote shows them.
struct Table2Record {
    int heading = 0;
    QString qty, sku, skuDescription, ilp, discount, itemTotal;
};

// A record of the workbook's item table.
struct Table1Record {
    int heading = 0;
    std::optional<qint64> qty;
    QString sku, skuDescription;
    std::optional<double> ilp;
    double discount = 0; // 0.1 for 10 %
};

struct QuoteExportData {
    QList<Table1Record> table1;
    QList<Table2Record> table2;
    // Header values, the same for both exports.
    QString companyInfo, quoteDescription, preparedBy, preparedOn, validFor, miscItem, legal;
    QString salesTax;                                         // the document's "<#SalesTax>": "8.25%"
    QString freight, misc, subTotal, tax, total;              // formatted amounts
    double salesTaxRate = 0, freightValue = 0, miscValue = 0; // the workbook's numbers
    int decimals = 2;                                         // the currency's

    static QuoteExportData from(const SalesQuote& quote, const QuoteMoney& money, const QString& companyInfo,
                                TDateTime now, const QString& legal = QuoteRenderer::kLegalText);

    // A tag of the document by name: the values above for the tags the export knows, any other
    // tag as its upper-cased name.
    QString wordTag(const QString& name) const;
    // A record's field of the item band ("_Qty" ... "_ItemTotal"); a header record fills only
    // the description.
    static QString bandField(const Table2Record& record, const QString& name);

    // The shown tax percentage with its "%": two decimals when the third is 0 ("8.250" gives
    // "8.25%", "8.125" stays "8.125%").
    static QString salesTaxText(const QString& shown);
    // The legal text in the workbook's four lines: cut at the last blank at or before characters
    // 142, 287 and 423 (at the character itself when a line holds no blank); the rest, if any,
    // in the fourth line.
    static QStringList legalLines(const QString& legal);
};

} // namespace vx::viewer::quotes
