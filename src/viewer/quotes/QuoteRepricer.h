#pragma once
// "Update Pricing": re-prices the quote's items from the merged price table, at the list price or
// converted by the exchange rate; and the rules of the currency settings dialog.
#include "viewer/quotes/PriceTable.h"
#include "viewer/quotes/QuoteMoney.h"
#include "viewer/quotes/SalesQuote.h"

#include <optional>

namespace vx::viewer::quotes {

class QuoteRepricer {
public:
    // Rows whose SKU (compared upper-cased, as the table holds parts) is in the table take the
    // first row's description and price; with rate, the price is multiplied by it. Returns the
    // number of rows changed. The caller recalculates.
    static int reprice(SalesQuote& quote, const PriceTable& table, const QuoteMoney& money, std::optional<double> rate);

    // The price-list text as re-pricing reads it: cut two characters after the first ".", currency
    // symbols, "$", "," and blanks removed, "." as decimal point. Nothing when it does not read.
    static std::optional<Decimal> listPrice(const QString& text, const QString& currencySymbol);

    // The list-price option is offered only when the quote's money is written with a "$" prefix.
    static bool listPriceAllowed(const QuoteMoney& money);
    // "Exchange Rate" of "Internet Pricing" (0 when it cannot be read), and writing it back.
    static double storedExchangeRate();
    static void storeExchangeRate(double rate);
};

} // namespace vx::viewer::quotes
