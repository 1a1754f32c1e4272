#pragma once
// Values of the system's default locale, read from the locale source on every access so that a
// changed locale shows at once. Code pages are those of the system's text files.
#include <QObject>
#include <QString>
#include <QStringList>

namespace vx {

class TRegionalSettings : public QObject {
    Q_OBJECT
public:
    explicit TRegionalSettings(QObject* owner = nullptr);

    QString SysLocalLanguageName() const;
    QString SysCountryName() const;
    QString SysAnsiCodePage() const;
    QString SysOemCodePage() const;
    QString SysDateSeparator() const;
    QString SysTimeSeparator() const;
    QString SysTimeFormat() const;
    QString SysShortDateFormat() const;
    QString SysLongDateFormat() const;
    QString SysDecimalSeparator() const;
    QString SysThousandSeparator() const;
    QString SysDecimalDigits() const;
    QString SysDigitGrouping() const;
    QString SysCurrencySymbol() const;
    QString SysCurrencyDecimalSeparator() const;
    QString SysCurrencyThousandSeparator() const;
    QString SysCurrencyDecimalDigits() const;

    // Filled once at creation: Monday first, and January first.
    const QStringList& SysDayNames() const { return m_dayNames; }
    const QStringList& SysMonthNames() const { return m_monthNames; }

private:
    QStringList m_dayNames;
    QStringList m_monthNames;
};

} // namespace vx
