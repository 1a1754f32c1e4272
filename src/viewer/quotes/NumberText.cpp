/*
 * Turns price and amount texts into exact decimals and writes decimals back as text. Reading cuts
 * a text to the span from its first to its last digit, takes the last separator as the decimal
 * point unless whole-group reading applies, and lets fromDigits build the Decimal.
 * Decimal::toUnits rounds a value to a fixed count of decimals, and unitsText writes such a unit
 * count with the chosen separators; dotText, shortestText and formatUnits all go through it. Unit
 * arithmetic passes through clampUnits, so results stop at the ends of the qint64 range instead of
 * wrapping.
 */
#include "viewer/quotes/NumberText.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vx::viewer::quotes {

namespace {

// Any 18-digit mantissa fits a qint64, whose maximum is about 9.2e18, so no read overflows.
constexpr int kMaxDigits = 18;

// 10^n by repeated multiplication; n of zero or below gives 1.
qint64 pow10(int n) {
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Builds a decimal from a run of digits with the point after `integerDigits` of them.
std::optional<Decimal> fromDigits(const QString& digits, qsizetype integerDigits, bool negative) {
    QString d = digits;
    qsizetype start = 0;
    // Leading zeros are dropped only from the integer part and never the last digit, so the point
    // keeps its place: "0.05" gives digits "005" with one integer digit, becomes "05" with none,
    // and reads as mantissa 5, scale 2.
    while (start < integerDigits && start + 1 < d.size() && d[start] == QLatin1Char('0'))
        ++start; // leading zeros do not count against the digit limit
    d = d.mid(start);
    integerDigits -= start;
    // No digits, or more than kMaxDigits significant ones, give nothing rather than an overflowing
    // mantissa.
    if (d.isEmpty() || d.size() > kMaxDigits)
        return std::nullopt;
    Decimal v;
    v.mantissa = d.toLongLong();
    v.scale = int(d.size() - integerDigits);
    if (negative)
        v.mantissa = -v.mantissa;
    return v;
}

} // namespace

double Decimal::toDouble() const {
    return double(mantissa) / double(pow10(scale));
}

qint64 clampUnits(__int128 units) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // The clamp is symmetric: -2^63 is never returned, so negating a result cannot overflow.
    return units > max ? max : units < -max ? -max : qint64(units);
}

qint64 addUnits(qint64 a, qint64 b) {
    return clampUnits(__int128(a) + b);
}

qint64 Decimal::toUnits(int decimals) const {
    if (scale <= decimals) {
        if (mantissa == 0)
            return 0;
        // Any nonzero mantissa times 10^19 or more lies beyond the qint64 range, and pow10 could
        // not build that factor, so the result is clamped by sign directly.
        if (decimals - scale > 18)
            return mantissa < 0 ? clampUnits(-std::numeric_limits<__int128>::max())
                                : clampUnits(std::numeric_limits<__int128>::max());
        return clampUnits(__int128(mantissa) * pow10(decimals - scale));
    }
    // Division truncates toward zero and the remainder takes the mantissa's sign, so rounding half
    // away from zero compares twice |r| with div: 0.125 (mantissa 125, scale 3) to 2 decimals
    // gives q 12, r 5, 10 >= 10, hence 13; -125 gives -13.
    const qint64 div = pow10(scale - decimals);
    const qint64 q = mantissa / div, r = mantissa % div;
    if (2 * (r < 0 ? -r : r) >= div)
        return q + (mantissa < 0 ? -1 : 1);
    return q;
}

// Signs, symbols and blanks outside the digits go: "€ -1.234,50 EUR" gives "1.234,50".
QString StripToNumber(const QString& text) {
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return QString();
    return text.mid(first, last - first + 1).trimmed();
}

QString LeadingNonDigits(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && !isDigit(text[i]))
        ++i;
    return text.left(i);
}

QString TrailingNonDigits(const QString& text) {
    qsizetype i = text.size();
    while (i > 0 && !isDigit(text[i - 1]))
        --i;
    // With no digit at all nothing counts as trailing, unlike LeadingNonDigits, which then returns
    // the whole text.
    if (i == 0)
        return QString();
    return text.mid(i);
}

namespace {

// True when every non-digit character stands between digits and is followed by exactly three.
bool isWholeGroups(const QString& t) {
    bool any = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (isDigit(t[i]))
            continue;
        any = true;
        // A separator must follow a digit and be followed by exactly three digits and then a
        // non-digit or the end: "1.234.567" passes, while "1.23", "12.3456" and ".123" fail.
        if (i == 0 || !isDigit(t[i - 1]) || i + 3 >= t.size())
            return false;
        for (int k = 1; k <= 3; ++k)
            if (!isDigit(t[i + k]))
                return false;
        if (i + 4 < t.size() && isDigit(t[i + 4]))
            return false;
    }
    // Digits alone, with no separator, are not whole groups.
    return any;
}

} // namespace

QString LocalizeNumberText(const QString& text, const LocaleValues& locale, int decimals) {
    // Whole groups leave lastNonDigit at -1, so every separator below becomes a thousands
    // separator.
    const bool whole = decimals == 0 && isWholeGroups(text);
    qsizetype lastNonDigit = -1;
    if (!whole)
        for (qsizetype i = 0; i < text.size(); ++i)
            if (!isDigit(text[i]))
                lastNonDigit = i;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (isDigit(out[i]))
            continue;
        // Every non-digit character is replaced, blanks and symbols included: "1,234.50" under a
        // locale with ',' as decimal and '.' as grouping gives "1.234,50".
        out[i] = i == lastNonDigit ? locale.decimalSeparator : locale.thousandSeparator;
    }
    return out;
}

std::optional<Decimal> readNumberText(const QString& text, bool wholeGroups) {
    const QString t = StripToNumber(text);
    if (t.isEmpty())
        return std::nullopt;
    const bool whole = wholeGroups && isWholeGroups(t);
    QString digits;
    qsizetype integerDigits = -1;
    // Digits are gathered without separators and integerDigits counts those before the last
    // separator: "€ 1.234,56" reads as 123456 with four integer digits, 1234.56. With whole groups
    // the separators are skipped, so "1.234" is 1234.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (isDigit(t[i]))
            digits += t[i];
        else if (!whole)
            integerDigits = digits.size(); // the last one wins
    }
    if (integerDigits < 0)
        integerDigits = digits.size();
    // Always non-negative: StripToNumber dropped any sign before the first digit.
    return fromDigits(digits, integerDigits, false);
}

std::optional<Decimal> parseLocaleNumber(const QString& text, const LocaleValues& locale) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    // A leading '+' is accepted too and leaves the value positive.
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    QString digits;
    qsizetype integerDigits = -1;
    // A second decimal separator, a thousands separator or any other character rejects the whole
    // text; ".5" and "5." are accepted.
    for (; i < t.size(); ++i) {
        if (isDigit(t[i]))
            digits += t[i];
        else if (t[i] == locale.decimalSeparator && integerDigits < 0)
            integerDigits = digits.size();
        else
            return std::nullopt;
    }
    // A sign or a separator alone holds no digit and gives nothing.
    if (digits.isEmpty())
        return std::nullopt;
    if (integerDigits < 0)
        integerDigits = digits.size();
    return fromDigits(digits, integerDigits, negative);
}

namespace {

QString unitsText(qint64 units, int decimals, QChar point, QChar group, bool grouping) {
    const bool negative = units < 0;
    const quint64 a = negative ? quint64(-units) : quint64(units);
    const quint64 p = quint64(pow10(decimals));
    QString whole = QString::number(a / p);
    // Groups are inserted from the right: "1234567" gets the group character before index 4, then
    // before index 1, giving "1,234,567".
    if (grouping)
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, group);
    QString out = negative ? QStringLiteral("-") + whole : whole;
    // The fraction is zero-padded to its width: 5 units at 2 decimals give "0.05".
    if (decimals > 0)
        out += point + QString::number(a % p).rightJustified(decimals, QLatin1Char('0'));
    return out;
}

} // namespace

QString dotText(const Decimal& value, int decimals) {
    return unitsText(value.toUnits(decimals), decimals, QLatin1Char('.'), QChar(), false);
}

QString dotText(const Decimal& value) {
    // Writes the stored digits without rounding, so 12.50 held at scale 2 stays "12.50".
    return unitsText(value.mantissa, value.scale, QLatin1Char('.'), QChar(), false);
}

QString shortestText(const Decimal& value, int maxDecimals, const LocaleValues& locale) {
    qint64 units = value.toUnits(maxDecimals);
    int decimals = maxDecimals;
    // Trailing zero decimals are dropped after rounding: 12.5 at maxDecimals 2 is 1250 units, then
    // 125 at one decimal, "12.5"; zero ends as "0".
    while (decimals > 0 && units % 10 == 0) {
        units /= 10;
        --decimals;
    }
    return unitsText(units, decimals, locale.decimalSeparator, QChar(), false);
}

QString formatUnits(qint64 units, int decimals, const LocaleValues& locale, bool group) {
    return unitsText(units, decimals, locale.decimalSeparator, locale.thousandSeparator, group);
}

} // namespace vx::viewer::quotes
