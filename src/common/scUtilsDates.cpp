// Dates with English names whatever the locale.
#include "scUtils.h"

namespace vx {

namespace {
// Index 0 is January, so a list position plus one is the month number and a month number minus one
// is the position again.
const QStringList& englishMonths() {
    static const QStringList m = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    return m;
}
const QStringList& englishDays() {
    static const QStringList d = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return d;
}

// Succeeds only when the whole text reads as an integer, so an empty text or a text such as "5x"
// fails.
bool toIntStrict(const QString& s, int& out) {
    bool ok = false;
    out = s.toInt(&ok);
    return ok;
}
} // namespace

// Reads "Month day year" after removing commas, with the English month name in any case. For
// example, "March 5, 2021" becomes "March 5 2021", giving month 3, rest "5 2021", day 5 and year
// 2021. A missing blank, an unknown month, a non-number or an impossible date such as February 30
// gives defaultValue.
TDateTime ParseLongDate(const QString& text, TDateTime defaultValue) {
    QString s = text;
    s.remove(QLatin1Char(','));
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return defaultValue;
    const int month = IndexOfText(s.left(blank), englishMonths()) + 1;
    if (month <= 0)
        return defaultValue;
    // Seven characters cover a day of up to two digits, one blank and a four-digit year, and the
    // year part is cut to four characters.
    const QString rest = s.mid(blank + 1, 7);
    const qsizetype blank2 = rest.indexOf(QLatin1Char(' '));
    if (blank2 < 0)
        return defaultValue;
    int day = 0, year = 0;
    if (!toIntStrict(rest.left(blank2), day) || !toIntStrict(rest.mid(blank2 + 1, 4), year))
        return defaultValue;
    TDateTime result = 0;
    return TryEncodeDate(year, month, day, result) ? result : defaultValue;
}

QString EnglishDayName(bool full, TDateTime date) {
    // value() gives an empty name instead of failing when the index is outside the list.
    const QString n = englishDays().value(DayOfWeek(date) - 1);
    return full ? n : n.left(3);
}

QString EnglishMonthName(bool full, TDateTime date) {
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    const QString n = englishMonths().value(m - 1);
    return full ? n : n.left(3);
}

namespace {
// The first occurrence of what (ignoring case) replaced by with.
void replaceFirstCI(QString& s, const QString& what, const QString& with) {
    const qsizetype p = s.indexOf(what, 0, Qt::CaseInsensitive);
    if (p >= 0)
        s.replace(p, what.size(), with);
}
QString quoted(const QString& s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}
} // namespace

// Ordinal suffix for '^'. Only 1, 21 and 31 take "st", 2 and 22 take "nd", and 3 and 23 take "rd",
// so 11, 12 and 13 get "th".
QString FormatDateText(const QString& format, bool englishNames, TDateTime date) {
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    QString suffix = QStringLiteral("th");
    if (d == 1 || d == 21 || d == 31)
        suffix = QStringLiteral("st");
    else if (d == 2 || d == 22)
        suffix = QStringLiteral("nd");
    else if (d == 3 || d == 23)
        suffix = QStringLiteral("rd");
    QString f = format;
    // The four-letter codes are checked first so that the three-letter code never matches inside
    // them. The names are quoted so FormatDateTime copies them as literal text. Only the first
    // occurrence is replaced.
    if (englishNames) {
        if (f.contains(QLatin1String("dddd")))
            replaceFirstCI(f, QStringLiteral("dddd"), quoted(EnglishDayName(true, date)));
        else
            replaceFirstCI(f, QStringLiteral("ddd"), quoted(EnglishDayName(false, date)));
        if (f.contains(QLatin1String("mmmm")))
            replaceFirstCI(f, QStringLiteral("mmmm"), quoted(EnglishMonthName(true, date)));
        else
            replaceFirstCI(f, QStringLiteral("mmm"), quoted(EnglishMonthName(false, date)));
    }
    // Every '^' in the format becomes the quoted suffix.
    f.replace(QLatin1Char('^'), quoted(suffix));
    return FormatDateTime(f, date);
}

} // namespace vx
