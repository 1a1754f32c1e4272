/*
 * Converts between the text of quote cells and whole amounts in units of 10^-decimals, using the
 * locale copied at construction. Reading drops blanks and the thousands separator and passes the
 * rest to readNumberText or parseLocaleNumber. Arithmetic runs on 128-bit integers and rounds half
 * away from zero through roundedDivide, with a long double path when the digits could overflow.
 * recalculate ties it together: it writes the row totals into the quote, then works out sub total,
 * tax, freight, misc and total.
 */
#include "viewer/quotes/QuoteMoney.h"

#include <cmath>

namespace vx::viewer::quotes {

namespace {

using Wide = __int128;

// 10^n in 128 bits; n of 0 or less gives 1.
Wide pow10w(int n) {
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Decimal digits of the magnitude, so 0 counts 1 digit and -1234 counts 4.
int digitsOf(Wide v) {
    int d = 1;
    for (v = v < 0 ? -v : v; v >= 10; v /= 10)
        ++d;
    return d;
}

// num / den rounded half away from zero (den > 0), clamped to the range of units.
qint64 roundedDivide(Wide num, Wide den) {
    // Rounding the magnitude keeps it symmetric: 25/10 gives q 2 with remainder 5, and 2*5 >= 10
    // makes it 3; -25/10 gives -3.
    const bool negative = num < 0;
    if (negative)
        num = -num;
    Wide q = num / den;
    if (2 * (num % den) >= den)
        ++q;
    return clampUnits(negative ? -q : q);
}

Decimal orZero(const std::optional<Decimal>& d) {
    return d ? *d : Decimal{};
}

bool isBlank(QChar c) {
    return c.isSpace() || c == QChar(0x00A0);
}

} // namespace

// The WithBlank positions put one space between symbol and number, so "$" before with blank
// becomes the prefix "$ ".
QuoteMoney::QuoteMoney(const LocaleValues& locale) : m_locale(locale), m_decimals(locale.currencyDecimals) {
    switch (locale.currencyPosition) {
    case CurrencyPosition::Before:
        m_prefix = locale.currencySymbol;
        break;
    case CurrencyPosition::After:
        m_suffix = locale.currencySymbol;
        break;
    case CurrencyPosition::BeforeWithBlank:
        m_prefix = locale.currencySymbol + QLatin1Char(' ');
        break;
    case CurrencyPosition::AfterWithBlank:
        m_suffix = QLatin1Char(' ') + locale.currencySymbol;
        break;
    }
}

QString QuoteMoney::format(qint64 units) const {
    return m_prefix + formatNumber(units) + m_suffix;
}

QString QuoteMoney::formatNumber(qint64 units) const {
    return formatUnits(units, m_decimals, m_locale);
}

QString QuoteMoney::formatPercentage(const Decimal& value) const {
    return formatUnits(value.toUnits(3), 3, m_locale, false);
}

// Blanks and thousands separators are dropped before reading, so "1 234,50" and "1.234,50" read
// alike in a locale whose thousands separator is '.'.
std::optional<Decimal> QuoteMoney::readAmount(const QString& text) const {
    QString t;
    for (QChar c : text)
        if (!isBlank(c) && c != m_locale.thousandSeparator)
            t += c;
    return readNumberText(t, m_decimals == 0);
}

qint64 QuoteMoney::amountUnits(const QString& text) const {
    const auto d = readAmount(text);
    return d ? d->toUnits(m_decimals) : 0;
}

// Works out units x mantissa / (100 x 10^scale): 10000 units at 8.25 % (mantissa 825, scale 2)
// gives 10000*825/10000 = 825 units.
qint64 QuoteMoney::percentOf(qint64 units, const Decimal& p) const {
    return roundedDivide(Wide(units) * p.mantissa, 100 * pow10w(p.scale));
}

std::optional<qint64> QuoteMoney::lineTotal(const QString& quantity, const QString& price,
                                            const QString& discount) const {
    const Decimal q = orZero(readAmount(quantity));
    const Decimal p = orZero(readAmount(price));
    QString d = discount;
    d.remove(QLatin1Char('%'));
    const Decimal pc = orZero(readAmount(d));
    // q x p x (100 - pc) / 100, exactly, in units of 10^-decimals.
    const Wide keep = 100 * pow10w(pc.scale) - pc.mantissa;
    // Products of numbers of D digits in all stay below 10^D: 37 digits fit in 128 bits.
    const int numerator = digitsOf(q.mantissa) + digitsOf(p.mantissa) + digitsOf(keep) + m_decimals;
    const int denominator = q.scale + p.scale + pc.scale + 3;
    if (numerator > 37 || denominator > 37) { // beyond exact arithmetic: such amounts are nonsense anyway
        const long double v = (long double)q.toDouble() * p.toDouble() * (100 - pc.toDouble()) / 100;
        const long double units = v * std::pow(10.0L, m_decimals);
        if (std::isnan(units))
            return std::nullopt;
        if (std::fabs(units) > 9e18L)
            return clampUnits(units < 0 ? -Wide(10e18L) : Wide(10e18L));
        return qint64(std::llround(units));
    }
    // Example at 2 decimals: quantity 2, price 19.99 (1999, scale 2), discount 10: num =
    // 2*1999*90*100 = 35982000, den = 100*100 = 10000, so 3598.2 rounds to 3598 units, 35.98.
    const Wide num = Wide(q.mantissa) * p.mantissa * keep * pow10w(m_decimals);
    const Wide den = pow10w(q.scale) * pow10w(p.scale) * 100 * pow10w(pc.scale);
    return roundedDivide(num, den);
}

QString QuoteMoney::validatePrice(const QString& typed) const {
    QString t = typed;
    // The trimmed symbol is cut off so a price typed with or without the currency's blank still
    // reads; a number of 0 or below, or no number, returns the text untouched.
    if (!m_prefix.isEmpty() && t.startsWith(m_prefix.trimmed()))
        t = t.mid(m_prefix.trimmed().size());
    if (!m_suffix.isEmpty() && t.endsWith(m_suffix.trimmed()))
        t.chop(m_suffix.trimmed().size());
    QString clean;
    for (QChar c : t)
        if (!isBlank(c) && c != m_locale.thousandSeparator)
            clean += c;
    const auto v = parseLocaleNumber(clean, m_locale);
    if (!v || v->mantissa <= 0)
        return typed;
    return format(v->toUnits(m_decimals));
}

std::optional<QString> QuoteMoney::validateDiscount(const QString& typed) const {
    QString t = typed;
    t.remove(QLatin1Char('%'));
    t = t.trimmed();
    Decimal v;
    if (!t.isEmpty()) {
        const auto parsed = parseLocaleNumber(t, m_locale);
        if (!parsed)
            return std::nullopt;
        v = *parsed;
    }
    // A whole number gets a decimal separator and a 0, so "5" becomes "5.0 %" in a locale using
    // '.'.
    QString s = shortestText(v, 4, m_locale);
    if (!s.contains(m_locale.decimalSeparator))
        s += m_locale.decimalSeparator + QStringLiteral("0");
    return s + QStringLiteral(" %");
}

QString QuoteMoney::discountText(double percent) const {
    // The percentage is fixed at four decimals before shortening: 12.5 becomes mantissa 125000 at
    // scale 4.
    const Decimal d{qint64(std::llround(percent * 10000)), 4};
    return shortestText(d, 4, m_locale) + QStringLiteral(" %");
}

QuoteTotals QuoteMoney::recalculate(SalesQuote& quote) const {
    QuoteTotals t;
    for (QuoteRow& row : quote.rows) {
        // Header rows add nothing, and a line that does not read adds 0 to the sub total; its
        // Total cell is only rewritten when the row has a quantity.
        if (row.header)
            continue;
        const qint64 line = lineTotal(row.cell(ColQuantity), row.cell(ColPrice), row.cell(ColDiscount)).value_or(0);
        t.subTotal = addUnits(t.subTotal, line);
        if (!row.cell(ColQuantity).isEmpty())
            row.setCell(ColTotal, format(line));
    }
    t.salesTax = percentOf(t.subTotal, orZero(readNumberText(quote.salesTaxPercentage)));
    t.freight = amountUnits(quote.freight);
    t.misc = amountUnits(quote.misc);
    // Freight and misc are written back in the locale's number form, so recalculation also changes
    // the quote it is given.
    quote.freight = formatNumber(t.freight);
    quote.misc = formatNumber(t.misc);
    t.total = addUnits(addUnits(t.subTotal, t.salesTax), addUnits(t.freight, t.misc));
    return t;
}

} // namespace vx::viewer::quotes
