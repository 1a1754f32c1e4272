/*
 * Re-prices quote rows from a price table. reprice looks up each non-header row's SKU and
 * overwrites its description and price. It reads the table's price text through listPrice and,
 * when given a rate, converts the price by it. The exchange rate is read from and written to a
 * stored setting.
 */
#include "viewer/quotes/QuoteRepricer.h"

#include "common/RegUtils.h"
#include "platform/Result.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteSettings.h"

#include <cmath>

namespace vx::viewer::quotes {

std::optional<Decimal> QuoteRepricer::listPrice(const QString& text, const QString& currencySymbol) {
    QString t = text;
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    // The cut happens before symbols are removed: "1,234.5678" becomes "1,234.56", then "1234.56".
    if (point >= 0)
        t.truncate(point + 3);
    if (!currencySymbol.isEmpty())
        t.remove(currencySymbol);
    t.remove(QLatin1Char('$')).remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    LocaleValues dot;
    dot.decimalSeparator = QLatin1Char('.');
    return parseLocaleNumber(t, dot);
}

int QuoteRepricer::reprice(SalesQuote& quote, const PriceTable& table, const QuoteMoney& money,
                           std::optional<double> rate) {
    int changed = 0;
    for (QuoteRow& row : quote.rows) {
        if (row.header)
            continue;
        const int at = table.find(row.cell(ColSku).trimmed().toUpper());
        if (at < 0)
            continue;
        const PriceRow& p = table.row(at);
        const QuoteRow before = row;
        row.setCell(ColDescription, oneLineDescription(p.description));
        const auto price = listPrice(p.price, money.locale().currencySymbol);
        // Price in the money's smallest units, 0 when the text does not read. With a rate, 12.34
        // at 1.5 and 2 decimals gives llround(1851.0) = 1851.
        qint64 units = price ? price->toUnits(money.decimals()) : 0;
        if (rate && price)
            units = qint64(std::llround(price->toDouble() * *rate * std::pow(10.0, money.decimals())));
        if (units > 0) {
            row.setCell(ColPrice, money.format(units));
        } else {
            // Zero, negative or unreadable: the table's text goes in uncut, only stripped of
            // symbols, "$", "," and blanks.
            QString cleaned = p.price;
            cleaned.remove(money.locale().currencySymbol).remove(QLatin1Char('$')).remove(QLatin1Char(','));
            row.setCell(ColPrice, cleaned.remove(QLatin1Char(' ')));
        }
        // Only rows that actually differ count, so re-pricing an up-to-date quote returns 0.
        if (!(row == before))
            ++changed;
    }
    return changed;
}

bool QuoteRepricer::listPriceAllowed(const QuoteMoney& money) {
    return money.prefix() == QStringLiteral("$");
}

double QuoteRepricer::storedExchangeRate() {
    double rate = 0;
    // rate starts at 0, which stays the result when the read does not complete.
    bestEffort(lcQuotes(), "reading the exchange rate",
               [&] { rate = ReadRegFloat(kPricingSection, kExchangeRate, 0); });
    return rate;
}

void QuoteRepricer::storeExchangeRate(double rate) {
    WriteRegFloat(kPricingSection, kExchangeRate, rate);
}

} // namespace vx::viewer::quotes
