#pragma once
// One replaceable source of locale values: filled from the system at start (loadSystemLocale) and
// set by tests (setLocaleValues). Readers take a copy on every access.
#include <QChar>
#include <QString>
#include <QStringList>

namespace vx {

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

struct LocaleValues {
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
    QChar monetaryDecimalSeparator = QLatin1Char('.');
    QChar monetaryThousandSeparator = QLatin1Char(',');
    QString currencySymbol = QStringLiteral("$");
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    // Formats in the system's own letters (d, m, yyyy, h, n, s, ampm).
    QString shortDateFormat = QStringLiteral("m/d/yyyy");
    QString longDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString shortTimeFormat = QStringLiteral("h:nn AMPM");
    QString longTimeFormat = QStringLiteral("h:nn:ss AMPM");
    QString amString = QStringLiteral("AM");
    QString pmString = QStringLiteral("PM");
    DateOrder dateOrder = DateOrder::MonthDayYear;
    QStringList shortMonthNames; // 12, January first
    QStringList longMonthNames;
    QStringList shortDayNames; // 7, Sunday first
    QStringList longDayNames;
    QString languageName = QStringLiteral("English (United States)");
    QString countryName = QStringLiteral("United States");

    LocaleValues();
    // English (United States) values: the default until loadSystemLocale runs.
    static LocaleValues english();
    // The same with "," as decimal and "." as thousands separator (and day-month-year dates).
    static LocaleValues german();
};

// A copy of the current values.
LocaleValues localeValues();
void setLocaleValues(const LocaleValues& values);
// Reads the system's locale (QLocale::system()) into the source.
void loadSystemLocale();
// The system's locale as values, without installing them.
LocaleValues systemLocaleValues();

// Converts a Qt date/time format ("M/d/yy h:mm AP") to the system's letters ("m/d/yy h:nn ampm").
QString qtFormatToSystem(const QString& qtFormat);

} // namespace vx
