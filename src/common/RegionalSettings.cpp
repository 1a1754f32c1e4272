/*
 * Reads the default locale's names, formats and separators from the locale source each time a
 * property is asked for, so a locale change shows on the next call. Texts that can be long are cut
 * to 254 characters, while single separators pass unchanged. Day and month names are the
 * exception: the constructor reads them once and keeps them. Code pages and digit counts are fixed
 * texts that do not depend on the locale.
 */
#include "common/RegionalSettings.h"

#include "platform/LocaleSource.h"

namespace vx {

namespace {

// The locale texts are at most 254 characters long.
QString limited(const QString& text) {
    // left() keeps the first 254 characters; a shorter text comes back unchanged, and an empty one
    // stays empty.
    return text.left(254);
}

} // namespace

TRegionalSettings::TRegionalSettings(QObject* owner) : QObject(owner) {
    // One snapshot of the locale serves both lists, so day and month names always come from the
    // same locale.
    const LocaleValues v = localeValues();
    // i runs from 1 to 7, giving source indexes 1, 2, ..., 6, then 7 % 7 = 0, so the source's
    // first day name ends up last.
    for (int i = 1; i <= 7; ++i) {
        const int sundayFirst = i % 7;
        // value() gives an empty text for a missing index, so the list always holds seven entries.
        m_dayNames.append(limited(v.longDayNames.value(sundayFirst)));
    }
    // Always twelve entries; any month the source lacks becomes an empty text.
    for (int i = 0; i < 12; ++i)
        m_monthNames.append(limited(v.longMonthNames.value(i)));
}

QString TRegionalSettings::SysLocalLanguageName() const {
    return limited(localeValues().languageName);
}
QString TRegionalSettings::SysCountryName() const {
    return limited(localeValues().countryName);
}
// A fixed value that is the same for every locale.
QString TRegionalSettings::SysAnsiCodePage() const {
    return QStringLiteral("1252");
}
QString TRegionalSettings::SysOemCodePage() const {
    return QStringLiteral("437");
}
QString TRegionalSettings::SysDateSeparator() const {
    return localeValues().dateSeparator;
}
QString TRegionalSettings::SysTimeSeparator() const {
    return localeValues().timeSeparator;
}
QString TRegionalSettings::SysTimeFormat() const {
    return limited(localeValues().longTimeFormat);
}
QString TRegionalSettings::SysShortDateFormat() const {
    return limited(localeValues().shortDateFormat);
}
QString TRegionalSettings::SysLongDateFormat() const {
    return limited(localeValues().longDateFormat);
}
QString TRegionalSettings::SysDecimalSeparator() const {
    return localeValues().decimalSeparator;
}
QString TRegionalSettings::SysThousandSeparator() const {
    return localeValues().thousandSeparator;
}
// The locale source keeps no digit counts; these are the values of every locale the system meets.
QString TRegionalSettings::SysDecimalDigits() const {
    return QStringLiteral("2");
}
QString TRegionalSettings::SysDigitGrouping() const {
    return QStringLiteral("3;0");
}
QString TRegionalSettings::SysCurrencySymbol() const {
    return limited(localeValues().currencySymbol);
}
QString TRegionalSettings::SysCurrencyDecimalSeparator() const {
    return localeValues().monetaryDecimalSeparator;
}
QString TRegionalSettings::SysCurrencyThousandSeparator() const {
    return localeValues().monetaryThousandSeparator;
}
QString TRegionalSettings::SysCurrencyDecimalDigits() const {
    // The locale's integer count is written as decimal text, such as 2 -> "2".
    return QString::number(localeValues().currencyDecimals);
}

} // namespace vx
