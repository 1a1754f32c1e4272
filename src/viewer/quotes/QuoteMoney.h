#pragma once
// Money in the quote: the locale's currency symbol as prefix or suffix, its decimals and
// separators. Amounts are whole units of 10^-decimals; line totals are rounded half away from
// zero and sums are exact.
#include "platform/LocaleSource.h"
#include "viewer/quotes/NumberText.h"
#include "viewer/quotes/SalesQuote.h"

#include <QString>

#include <optional>

namespace vx::viewer::quotes {

struct QuoteTotals {
    qint64 subTotal = 0, salesTax = 0, freight = 0, misc = 0, total = 0;
};

class QuoteMoney {
public:
    explicit QuoteMoney(const LocaleValues& locale = localeValues());

    const LocaleValues& locale() const { return m_locale; }
    const QString& prefix() const { return m_prefix; }
    const QString& suffix() const { return m_suffix; }
    int decimals() const { return m_decimals; }

    // prefix + amount + suffix ("$1,234.50", "1.234,50 EUR-sign").
    QString format(qint64 units) const;
    // The amount with the locale's separators, no symbol ("1,234.50").
    QString formatNumber(qint64 units) const;
    // A percentage in three decimals ("8.000").
    QString formatPercentage(const Decimal& value) const;

    // Reads an amount cell as the recalculation does: blanks and the locale's thousands separator
    // dropped, the number read by its last non-digit character. Nothing when there is no digit.
    std::optional<Decimal> readAmount(const QString& text) const;
    qint64 amountUnits(const QString& text) const; // 0 when unreadable

    // Line total of quantity x price less the discount, in units; nothing when quantity or price
    // do not read.
    std::optional<qint64> lineTotal(const QString& quantity, const QString& price, const QString& discount) const;
    // percentage of an amount, rounded.
    qint64 percentOf(qint64 units, const Decimal& percentage) const;

    // Validation of a typed price: the formatted amount when it reads as a number above 0,
    // otherwise the text as typed.
    QString validatePrice(const QString& typed) const;
    // Validation of a typed discount: the shortest form with at least one decimal and " %";
    // nothing (the edit is refused) when it holds text that is no number.
    std::optional<QString> validateDiscount(const QString& typed) const;
    // A discount in its shortest form (up to four decimals) + " %", as the price window adds it.
    QString discountText(double percent) const;

    // `RecalculateQuote` over the value: line totals of item rows with a quantity, the totals.
    QuoteTotals recalculate(SalesQuote& quote) const;

private:
    LocaleValues m_locale;
    QString m_prefix, m_suffix;
    int m_decimals = 2;
};

} // namespace vx::viewer::quotes
