#pragma once
// How prices and amounts are read back from their display texts: currency symbols, blanks and
// separators around and inside the digits are dropped, and the last character that is not a digit
// is the decimal separator. Amounts are kept as exact decimals so sums and roundings never drift.
#include "platform/LocaleSource.h"

#include <QString>

#include <optional>

namespace vx::viewer::quotes {

// A decimal number: mantissa / 10^scale. At most 18 significant digits.
struct Decimal {
    qint64 mantissa = 0;
    int scale = 0;
    bool negative() const { return mantissa < 0; }
    double toDouble() const;
    // Rounded half away from zero to the given number of decimals, as a count of those units
    // (clamped: 18 digits and more decimals do not fit).
    qint64 toUnits(int decimals) const;
    bool operator==(const Decimal& other) const = default;
};

// Amounts in units never wrap: results beyond the range of qint64 stop at its ends (+-(2^63 - 1)).
qint64 clampUnits(__int128 units);
// a + b, stopping at the ends of the range.
qint64 addUnits(qint64 a, qint64 b);

// The trimmed text from its first digit to its last digit; empty when it holds no digit.
QString StripToNumber(const QString& text);
// The characters before the first digit (the whole text when it has none).
QString LeadingNonDigits(const QString& text);
// The characters after the last digit (empty when it has none).
QString TrailingNonDigits(const QString& text);
// The last character that is not a digit becomes the locale's decimal separator, every earlier one
// its thousands separator. With decimals == 0 (a currency without decimals) a text whose separators
// are single characters each followed by three digits is a whole number: all become thousands
// separators.
QString LocalizeNumberText(const QString& text, const LocaleValues& locale, int decimals = -1);

// Reads a number by the rule above: StripToNumber, then the last non-digit character is the
// decimal point and earlier ones are dropped. wholeGroups: a text whose separators are each
// followed by exactly three digits is read as a whole number (currencies without decimals).
// Nothing when the text holds no digit or too many digits.
std::optional<Decimal> readNumberText(const QString& text, bool wholeGroups = false);

// Parses a plain number the way the locale writes it: an optional "-", digits and at most one
// locale decimal separator (no thousands separators, no exponent). Blanks around are allowed.
std::optional<Decimal> parseLocaleNumber(const QString& text, const LocaleValues& locale);

// The number with "." as decimal point and no grouping, in exactly `decimals` decimals.
QString dotText(const Decimal& value, int decimals);
// The number with "." as decimal point, its own decimals, no grouping ("12.5").
QString dotText(const Decimal& value);
// The shortest form of a number with at most maxDecimals decimals and the locale's decimal
// separator ("15", "12.5").
QString shortestText(const Decimal& value, int maxDecimals, const LocaleValues& locale);
// A count of 10^-decimals units with the locale's separators (grouping by thousands when group).
QString formatUnits(qint64 units, int decimals, const LocaleValues& locale, bool group = true);

} // namespace vx::viewer::quotes
