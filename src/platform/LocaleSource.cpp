#include "LocaleSource.h"

#include <QLocale>

#include <mutex>

namespace vx {

namespace {

std::mutex g_mutex;

LocaleValues& current() {
    static LocaleValues values = LocaleValues::english();
    return values;
}

QStringList englishMonths() {
    return {"January", "February", "March",     "April",   "May",      "June",
            "July",    "August",   "September", "October", "November", "December"};
}

QStringList englishDays() {
    return {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
}

QStringList shortened(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        out << n.left(3);
    return out;
}

} // namespace

LocaleValues::LocaleValues()
    : shortMonthNames(shortened(englishMonths())), longMonthNames(englishMonths()),
      shortDayNames(shortened(englishDays())), longDayNames(englishDays()) {}

LocaleValues LocaleValues::english() {
    return LocaleValues();
}

LocaleValues LocaleValues::german() {
    LocaleValues v;
    v.decimalSeparator = QLatin1Char(',');
    v.thousandSeparator = QLatin1Char('.');
    v.monetaryDecimalSeparator = QLatin1Char(',');
    v.monetaryThousandSeparator = QLatin1Char('.');
    v.currencySymbol = QString(QChar(0x20AC));
    v.dateSeparator = QLatin1Char('.');
    v.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    v.longDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    v.shortTimeFormat = QStringLiteral("hh:nn");
    v.longTimeFormat = QStringLiteral("hh:nn:ss");
    v.dateOrder = DateOrder::DayMonthYear;
    v.languageName = QStringLiteral("German (Germany)");
    v.countryName = QStringLiteral("Germany");
    return v;
}

LocaleValues localeValues() {
    std::lock_guard lock(g_mutex);
    return current();
}

void setLocaleValues(const LocaleValues& values) {
    std::lock_guard lock(g_mutex);
    current() = values;
}

QString qtFormatToSystem(const QString& f) {
    QString out;
    bool timePart = false;
    for (qsizetype i = 0; i < f.size();) {
        QChar c = f[i];
        qsizetype run = 1;
        while (i + run < f.size() && f[i + run] == c)
            ++run;
        if (c == QLatin1Char('\'')) {
            qsizetype end = f.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                end = f.size();
            out += QLatin1Char('"') + f.mid(i + 1, end - i - 1) + QLatin1Char('"');
            i = end + 1;
            continue;
        }
        switch (c.unicode()) {
        case 'M':
            out += QString(run, QLatin1Char('m'));
            break;
        case 'm':
            out += QString(run, QLatin1Char('n'));
            timePart = true;
            break;
        case 'H':
        case 'h':
            out += QString(run, QLatin1Char('h'));
            timePart = true;
            break;
        case 'A':
        case 'a':
            if (i + 1 < f.size() && (f[i + 1] == QLatin1Char('P') || f[i + 1] == QLatin1Char('p'))) {
                // The locale's own texts, as the system's "ampm" writes them.
                out += QStringLiteral("ampm");
                i += 2;
                continue;
            }
            out += c;
            break;
        case 't':
            // Time zone names have no place in the system's formats.
            break;
        default:
            out += QString(run, c);
        }
        i += run;
    }
    Q_UNUSED(timePart);
    return out.trimmed();
}

LocaleValues systemLocaleValues() {
    QLocale l = QLocale::system();
    LocaleValues v;
    v.decimalSeparator = l.decimalPoint().isEmpty() ? QLatin1Char('.') : l.decimalPoint().at(0);
    v.thousandSeparator = l.groupSeparator().isEmpty() ? QLatin1Char(',') : l.groupSeparator().at(0);
    v.monetaryDecimalSeparator = v.decimalSeparator;
    v.monetaryThousandSeparator = v.thousandSeparator;
    v.currencySymbol = l.currencySymbol();
    v.shortDateFormat = qtFormatToSystem(l.dateFormat(QLocale::ShortFormat));
    v.longDateFormat = qtFormatToSystem(l.dateFormat(QLocale::LongFormat));
    v.shortTimeFormat = qtFormatToSystem(l.timeFormat(QLocale::ShortFormat));
    v.longTimeFormat = qtFormatToSystem(l.timeFormat(QLocale::LongFormat));
    v.amString = l.amText();
    v.pmString = l.pmText();
    const QString sd = v.shortDateFormat;
    for (QChar c : sd) {
        if (!c.isLetter()) {
            v.dateSeparator = c;
            break;
        }
    }
    const qsizetype d = sd.indexOf(QLatin1Char('d')), m = sd.indexOf(QLatin1Char('m')),
                    y = sd.indexOf(QLatin1Char('y'));
    if (y >= 0 && y < m && y < d)
        v.dateOrder = DateOrder::YearMonthDay;
    else if (d >= 0 && d < m)
        v.dateOrder = DateOrder::DayMonthYear;
    else
        v.dateOrder = DateOrder::MonthDayYear;
    v.shortMonthNames.clear();
    v.longMonthNames.clear();
    for (int i = 1; i <= 12; ++i) {
        v.shortMonthNames << l.monthName(i, QLocale::ShortFormat);
        v.longMonthNames << l.monthName(i, QLocale::LongFormat);
    }
    v.shortDayNames.clear();
    v.longDayNames.clear();
    for (int i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : i; // Qt counts Monday = 1 ... Sunday = 7
        v.shortDayNames << l.dayName(qtDay, QLocale::ShortFormat);
        v.longDayNames << l.dayName(qtDay, QLocale::LongFormat);
    }
    v.languageName = QLocale::languageToString(l.language()) + QStringLiteral(" (") +
                     QLocale::territoryToString(l.territory()) + QLatin1Char(')');
    v.countryName = QLocale::territoryToString(l.territory());
    return v;
}

void loadSystemLocale() {
    setLocaleValues(systemLocaleValues());
}

} // namespace vx
