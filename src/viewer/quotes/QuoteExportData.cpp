/*
 * Builds the values the Word and Excel exports fill in from a quote. `from` recalculates a copy of
 * the quote and walks its rows once, appending a pair of records per row: the shown texts for the
 * document and parsed numbers for the workbook. It then sets the header texts and the workbook's
 * numbers from the recalculated totals. `wordTag` and `bandField` look these values up by tag
 * name, and `salesTaxText` and `legalLines` shape single texts.
 */
#include "viewer/quotes/QuoteExportData.h"

#include "viewer/quotes/CompanyInfo.h"

#include <cmath>

namespace vx::viewer::quotes {

namespace {

// Only CR LF pairs become LF; a lone CR stays as it is.
QString lf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

// The dot is looked for first, and the comma only when the text has no dot. "8.250": sep 1, index
// 4 is '0', cut to "8.25", giving "8.25%". "8.25": index 4 does not exist, so it stays. "8.125":
// index 4 is '5', so it stays. The cut also drops any digits after the third decimal.
QString QuoteExportData::salesTaxText(const QString& shown) {
    QString t = shown.trimmed();
    qsizetype sep = t.indexOf(QLatin1Char('.'));
    if (sep < 0)
        sep = t.indexOf(QLatin1Char(','));
    if (sep >= 0 && sep + 3 < t.size() + 0 && t[sep + 3] == QLatin1Char('0'))
        t.truncate(sep + 3);
    return t + QLatin1Char('%');
}

QStringList QuoteExportData::legalLines(const QString& legal) {
    QStringList lines;
    qsizetype start = 0;
    for (const qsizetype limit : {142, 287, 423}) {
        if (start >= legal.size()) {
            lines << QString();
            continue;
        }
        qsizetype cut = limit;
        if (limit < legal.size()) {
            // The last blank among characters start+1 .. limit+1 (1-based): a blank right after the
            // limit still ends a whole word.
            const qsizetype blank = legal.lastIndexOf(QLatin1Char(' '), limit);
            // A blank at or before `start` would give an empty or backwards line, so the cut falls
            // at the limit itself.
            if (blank > start)
                cut = blank;
        }
        cut = std::min(cut, legal.size());
        lines << legal.mid(start, cut - start).trimmed();
        start = cut;
        // Blanks at the cut are skipped so that the next line does not begin with a space.
        while (start < legal.size() && legal[start] == QLatin1Char(' '))
            ++start;
    }
    lines << legal.mid(start).trimmed();
    return lines;
}

QuoteExportData QuoteExportData::from(const SalesQuote& quote, const QuoteMoney& money, const QString& companyInfo,
                                      TDateTime now, const QString& legal) {
    QuoteExportData d;
    // The quote is recalculated on a copy, so the caller's quote stays unchanged; the rows below
    // are read from that copy after `recalculate`.
    SalesQuote q = quote;
    const QuoteTotals totals = money.recalculate(q);
    const QChar separator = money.locale().decimalSeparator;
    for (const QuoteRow& row : q.rows) {
        Table1Record t1;
        Table2Record t2;
        // A header row marks both records and carries only its label; the quantity, price and
        // discount keep their empty or zero defaults.
        if (row.header) {
            t1.heading = t2.heading = 1;
            t1.skuDescription = t2.skuDescription = row.label;
        } else {
            t2.qty = row.cell(ColQuantity).trimmed();
            t2.sku = row.cell(ColSku);
            t2.skuDescription = row.cell(ColDescription);
            t2.ilp = row.cell(ColPrice);
            t2.discount = QuoteRenderer::renderedDiscount(row.cell(ColDiscount), separator);
            t2.itemTotal = row.cell(ColTotal);
            bool ok = false;
            // A quantity that is not a whole number, such as "2.5" or an empty cell, leaves
            // `t1.qty` unset.
            const qint64 qty = t2.qty.toLongLong(&ok);
            if (ok)
                t1.qty = qty;
            t1.sku = t2.sku;
            t1.skuDescription = t2.skuDescription;
            if (const auto price = money.readAmount(row.cell(ColPrice)))
                t1.ilp = price->toDouble();
            // The whole number of the discount ("10 %" is 10, not 1).
            if (const auto discount = readNumberText(StripToNumber(row.cell(ColDiscount))))
                t1.discount = discount->toDouble() > 0 ? discount->toDouble() / 100 : discount->toDouble();
        }
        // Both lists get exactly one record per row, so index i names the same grid row in
        // `table1` and `table2`.
        d.table1.append(t1);
        d.table2.append(t2);
    }
    // An empty company text falls back to the default block.
    d.companyInfo = lf(companyInfo.isEmpty() ? CompanyInfo::defaultBlock() : companyInfo);
    d.quoteDescription = lf(q.description);
    d.preparedBy = QStringLiteral("By: ") + q.preparedBy;
    d.preparedOn = QStringLiteral("On: ") + FormatDateTime(QStringLiteral("mmmm d, yyyy"), now, money.locale());
    d.validFor = QStringLiteral("Valid For: ") + q.validFor;
    d.miscItem = q.miscLabel;
    d.legal = legal;
    d.salesTax = salesTaxText(q.salesTaxPercentage);
    d.freight = money.format(totals.freight);
    d.misc = money.format(totals.misc);
    d.subTotal = money.format(totals.subTotal);
    d.tax = money.format(totals.salesTax);
    d.total = money.format(totals.total);
    // A rate of "8.25" gives 0.0825; an unreadable percentage leaves 0.
    if (const auto rate = readNumberText(StripToNumber(q.salesTaxPercentage)))
        d.salesTaxRate = rate->toDouble() / 100;
    d.decimals = money.decimals();
    // The totals count in steps of 10^-decimals: freight 1250 with 2 decimals gives 12.5.
    const double unit = std::pow(10.0, money.decimals());
    d.freightValue = double(totals.freight) / unit;
    d.miscValue = double(totals.misc) / unit;
    return d;
}

// Tag names match without regard to case, because only whole upper-cased names are compared, so
// "TAX" and "SALESTAX" never collide. An unknown "foo" comes back as "FOO".
QString QuoteExportData::wordTag(const QString& name) const {
    const QString tag = name.toUpper();
    const std::pair<const char*, const QString*> values[] = {{"COMPANYINFO", &companyInfo},
                                                             {"QUOTEDESCRIPTION", &quoteDescription},
                                                             {"PREPAREDBY", &preparedBy},
                                                             {"PREPAREDON", &preparedOn},
                                                             {"VALIDFOR", &validFor},
                                                             {"SALESTAX", &salesTax},
                                                             {"FREIGHT", &freight},
                                                             {"MISC", &misc},
                                                             {"SUBTOTAL", &subTotal},
                                                             {"TAX", &tax},
                                                             {"TOTAL", &total},
                                                             {"MISCITEM", &miscItem},
                                                             {"LEGAL", &legal}};
    for (const auto& [key, value] : values)
        if (tag == QLatin1String(key))
            return *value;
    return tag;
}

// The description is checked before the heading test, so a header row still shows its label in the
// band. Every other field, and any unknown name, gives an empty text.
QString QuoteExportData::bandField(const Table2Record& r, const QString& name) {
    const QString field = name.toUpper();
    if (field == QStringLiteral("_SKUDESCRIPTION"))
        return r.skuDescription;
    if (r.heading)
        return QString();
    if (field == QStringLiteral("_QTY"))
        return r.qty;
    if (field == QStringLiteral("_SKU"))
        return r.sku;
    if (field == QStringLiteral("_ILP"))
        return r.ilp;
    if (field == QStringLiteral("_DISCOUNT"))
        return r.discount;
    if (field == QStringLiteral("_ITEMTOTAL"))
        return r.itemTotal;
    return QString();
}

} // namespace vx::viewer::quotes
