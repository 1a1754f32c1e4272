#include "PackageComment.h"

namespace vx {

QString packageCommentText(TDateTime date, int version) {
    // FormatDateText's "mmddyyyy", written directly: a run asks this of every subscribed package.
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return QStringLiteral("%1%2%3.%4")
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(version);
}

} // namespace vx
