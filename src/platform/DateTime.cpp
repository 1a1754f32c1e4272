/*
 * Implements a day-number date-time value: whole days since 1899-12-30 plus the fraction of the
 * day. For negative values the fraction still counts forward through the day. split and combine
 * convert between that value and days plus milliseconds, and the encode, decode and Qt conversions
 * build on them. The current time can be replaced by a clock function installed through setClock
 * and read under a mutex. FormatDateTime expands format tokens and recurses into the locale's date
 * and time formats.
 */
#include "DateTime.h"

#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <mutex>

namespace vx {

namespace {

// Day 0; 1900-01-01, for example, encodes as 2.
const QDate kEpoch(1899, 12, 30);

std::mutex g_clockMutex;
// A function-local static, guarded by g_clockMutex; an empty function means the system clock.
std::function<QDateTime()>& clockFunction() {
    static std::function<QDateTime()> f;
    return f;
}

// Whole days and milliseconds of the day, with the fraction counted forward for negative days.
void split(TDateTime value, qint64& days, qint64& ms) {
    // Example: -1.25 gives days -1 and ms 21600000 (06:00). A fraction that rounds up to a full
    // day, such as 0.9999999999, carries into the day count and leaves ms at 0.
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    days = static_cast<qint64>(whole);
    ms = static_cast<qint64>(std::llround(frac * kMsPerDay));
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        days += value < 0 ? -1 : 1;
    }
}

TDateTime combine(qint64 days, qint64 ms) {
    double f = ms / kMsPerDay;
    // Inverse of split: day -1 with six hours gives -1.25.
    return days >= 0 ? days + f : days - f;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // Years outside 1 to 9999 fail, and QDate rejects invalid day-month pairs such as April 31.
    if (year < 1 || year > 9999)
        return false;
    QDate d(year, month, day);
    if (!d.isValid())
        return false;
    out = static_cast<TDateTime>(kEpoch.daysTo(d));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    // The fraction of a day, 0.5 at noon.
    out = ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime v = 0;
    // An invalid date yields 0, the epoch, rather than an error.
    return TryEncodeDate(year, month, day, v) ? v : 0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    TDateTime d = EncodeDate(year, month, day), t = 0;
    // An invalid time leaves t at 0, so only the date remains.
    TryEncodeTime(hour, minute, second, msec, t);
    // For negative dates the time is subtracted, so it still counts forward from the start of that
    // day.
    return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    QDate d = toQDate(value);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    qint64 days = 0, ms = 0;
    split(value, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
    // Qt numbers Monday 1 to Sunday 7. This maps Sunday to 1, Monday to 2, and so on up to
    // Saturday as 7.
    return toQDate(value).dayOfWeek() % 7 + 1;
}

TDateTime DateOf(TDateTime value) {
    return std::trunc(value);
}

TDateTime TimeOf(TDateTime value) {
    // The absolute value makes the time of a negative value positive, as split does.
    return std::fabs(value - std::trunc(value));
}

QDate toQDate(TDateTime value) {
    qint64 days = 0, ms = 0;
    split(value, days, ms);
    return kEpoch.addDays(days);
}

TDateTime fromQDate(const QDate& date) {
    return date.isValid() ? static_cast<TDateTime>(kEpoch.daysTo(date)) : 0;
}

QDateTime toQDateTime(TDateTime value) {
    qint64 days = 0, ms = 0;
    split(value, days, ms);
    // Qt builds this as a local time.
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

TDateTime fromQDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return 0;
    // Converted to local time first, so a UTC input gives the local wall-clock value.
    QDateTime local = dateTime.toLocalTime();
    return combine(kEpoch.daysTo(local.date()), local.time().msecsSinceStartOfDay());
}

QDateTime currentDateTime() {
    std::lock_guard lock(g_clockMutex);
    // The clock function runs while the mutex is held.
    if (clockFunction())
        return clockFunction()();
    return QDateTime::currentDateTime();
}

TDateTime Now() {
    return fromQDateTime(currentDateTime());
}

TDateTime Today() {
    return DateOf(Now());
}

void setClock(std::function<QDateTime()> clock) {
    std::lock_guard lock(g_clockMutex);
    clockFunction() = std::move(clock);
}

namespace {

QString pad(int v, int width) {
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

bool startsWithCI(const QString& s, qsizetype pos, const char* what) {
    return s.mid(pos, qsizetype(std::strlen(what))).compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

void formatInto(QString& out, const QString& f, TDateTime value, const LocaleValues& loc, int depth) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    // A 12-hour clock is used when the format holds an am/pm marker anywhere.
    const bool twelve = f.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                        f.contains(QLatin1String("a/p"), Qt::CaseInsensitive) ||
                        f.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    bool lastWasHour = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        const QChar lc = c.toLower();
        qsizetype run = 1;
        // run counts repeats of one letter without regard to case, so "dD" is a single two-letter
        // token.
        while (i + run < f.size() && f[i + run].toLower() == lc)
            ++run;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // An unclosed quote copies the rest of the format literally.
            qsizetype end = f.indexOf(c, i + 1);
            if (end < 0)
                end = f.size();
            out += f.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (startsWithCI(f, i, "am/pm")) {
            // "am" or "pm" in the letter case the format writes them, whatever the locale says.
            out += f.mid(hour < 12 ? i : i + 3, 2);
            i += 5;
            continue;
        }
        if (startsWithCI(f, i, "ampm")) {
            out += hour < 12 ? loc.amString : loc.pmString;
            i += 4;
            continue;
        }
        if (startsWithCI(f, i, "a/p")) {
            out += f[hour < 12 ? i : i + 2];
            i += 3;
            continue;
        }
        bool hourToken = false;
        switch (lc.unicode()) {
        case 'd':
            if (run == 1)
                out += QString::number(day);
            else if (run == 2)
                out += pad(day, 2);
            else if (run == 3)
                out += loc.shortDayNames.value(DayOfWeek(value) - 1);
            else if (run == 4)
                out += loc.longDayNames.value(DayOfWeek(value) - 1);
            else if (depth < 2)
                formatInto(out, run == 5 ? loc.shortDateFormat : loc.longDateFormat, value, loc, depth + 1);
            i += run;
            break;
        case 'm':
            // Only one or two m's after an hour token become minutes. "mmm" after an hour is still
            // a month name.
            if (lastWasHour && run <= 2) {
                out += run == 1 ? QString::number(minute) : pad(minute, 2);
            } else if (run == 1) {
                out += QString::number(month);
            } else if (run == 2) {
                out += pad(month, 2);
            } else if (run == 3) {
                out += loc.shortMonthNames.value(month - 1);
            } else {
                out += loc.longMonthNames.value(month - 1);
            }
            i += run;
            break;
        case 'y':
            // Two or fewer y's give two digits (2024 gives "24"); three or more give four.
            out += run <= 2 ? pad(year % 100, 2) : pad(year, 4);
            i += run;
            break;
        case 'h': {
            int h = hour;
            // Hour 0 shows as 12 and hour 13 as 1.
            if (twelve) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += run == 1 ? QString::number(h) : pad(h, 2);
            i += run;
            hourToken = true;
            break;
        }
        case 'n':
            out += run == 1 ? QString::number(minute) : pad(minute, 2);
            i += run;
            break;
        case 's':
            out += run == 1 ? QString::number(second) : pad(second, 2);
            i += run;
            break;
        case 'z':
            out += run >= 3 ? pad(msec, 3) : QString::number(msec);
            i += run;
            break;
        case 'c':
            if (depth < 2) {
                formatInto(out, loc.shortDateFormat, value, loc, depth + 1);
                if (TimeOf(value) != 0) {
                    out += QLatin1Char(' ');
                    formatInto(out, loc.longTimeFormat, value, loc, depth + 1);
                }
            }
            // Only one "c" is consumed, so "cc" formats the value twice.
            i += 1;
            break;
        case 't':
            if (depth < 2)
                formatInto(out, run >= 2 ? loc.longTimeFormat : loc.shortTimeFormat, value, loc, depth + 1);
            // "tt" or longer consumes two letters only, and any extra letters start a new token.
            i += run >= 2 ? 2 : 1;
            break;
        case '/':
            out += loc.dateSeparator;
            i += 1;
            break;
        case ':':
            out += loc.timeSeparator;
            i += 1;
            break;
        default:
            out += c;
            i += 1;
            // Blanks and punctuation between h and m keep m as minutes only when adjacent.
            continue;
        }
        // An hour token sets the flag, ':' and '/' leave it unchanged, and any other token clears
        // it.
        if (hourToken)
            lastWasHour = true;
        else if (lc != QLatin1Char(':'))
            lastWasHour = lastWasHour && (lc == QLatin1Char('/'));
    }
}

} // namespace

QString FormatDateTime(const QString& format, TDateTime value, const LocaleValues& locale) {
    QString out;
    // An empty format means "c".
    formatInto(out, format.isEmpty() ? QStringLiteral("c") : format, value, locale, 0);
    return out;
}

QString FormatDateTime(const QString& format, TDateTime value) {
    return FormatDateTime(format, value, localeValues());
}

} // namespace vx
