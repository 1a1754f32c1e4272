/*
 * Formats a date and version as "mmddyyyy.version": month 7 and day 3 give "0703", followed by
 * four year digits, a point and the version.
 */
#include "PackageComment.h"

namespace vx {

QString packageCommentText(TDateTime date, int version) {
    // FormatDateText's "mmddyyyy", written directly: a run asks this of every subscribed package.
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    // Out-of-range parts would produce non-digit characters in the direct digit path, so they take
    // the zero-padded formatting instead.
    if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99)
        return QStringLiteral("%1%2%3.%4")
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'))
            .arg(year, 4, 10, QLatin1Char('0'))
            .arg(version);
    const char16_t digits[] = {
        char16_t(u'0' + month / 10),     char16_t(u'0' + month % 10),  char16_t(u'0' + day / 10),
        char16_t(u'0' + day % 10),       char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
        char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10),   u'.'};
    QString text;
    // Nine characters plus at most eleven for a signed int version.
    text.reserve(20);
    text.append(reinterpret_cast<const QChar*>(digits), 9);
    text.append(QString::number(version));
    return text;
}

} // namespace vx
