// Numbers and sizes as locale-independent text.
#include "scUtils.h"

#include <cmath>

namespace vx {

namespace {

// Shifts the decimal point of a "g"-formatted number so that no exponent remains.
QString toFixedNotation(const QString& g) {
    // Example: "1.5e-05" gives mantissa "1.5", exponent -5, point 1 and digits "15". newPoint is
    // -4, so four zeros are put in front, giving "000015". The integer part is empty and becomes
    // "0", so the result is "0.000015". With "1.2e+20", newPoint 21 pads zeros after "12" and
    // leaves no fraction.
    const qsizetype e = g.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e < 0)
        return g;
    QString mantissa = g.left(e);
    const int exponent = g.mid(e + 1).toInt();
    QString sign;
    if (mantissa.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        mantissa.remove(0, 1);
    }
    qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = mantissa.size();
    QString digits = mantissa;
    digits.remove(QLatin1Char('.'));
    qsizetype newPoint = point + exponent;
    if (newPoint <= 0) {
        digits = QString(-newPoint, QLatin1Char('0')) + digits;
        newPoint = 0;
    } else if (newPoint > digits.size()) {
        digits += QString(newPoint - digits.size(), QLatin1Char('0'));
    }
    QString intPart = digits.left(newPoint);
    QString frac = digits.mid(newPoint);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    return sign + intPart + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
}

// [sign] digits [sep digits] [e [sign] digits], nothing else.
bool parseFloatStrict(const QString& s, QChar separator, double& out) {
    QByteArray ascii;
    ascii.reserve(s.size());
    bool seenSep = false, seenExp = false, digits = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            ascii += char(c.unicode());
            digits = true;
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) &&
                   (i == 0 || (seenExp && (s[i - 1] == QLatin1Char('e') || s[i - 1] == QLatin1Char('E'))))) {
            ascii += char(c.unicode());
        } else if (c == separator && !seenSep && !seenExp) {
            ascii += '.';
            seenSep = true;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && digits && !seenExp) {
            ascii += 'e';
            seenExp = true;
            digits = false;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    bool ok = false;
    out = QByteArray(ascii).toDouble(&ok);
    return ok && std::isfinite(out);
}

// The first non-digit after an optional sign is treated as the decimal separator, so "3.5" and
// "3,5" both read as 3.5 in any locale. A second non-digit then makes the strict parse fail.
bool strToFloatAny(const QString& text, double& out) {
    QString s = text.trimmed();
    const QChar separator = localeValues().decimalSeparator;
    // A leading sign is the sign, not the decimal separator.
    const qsizetype from = s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+')) ? 1 : 0;
    for (qsizetype i = from; i < s.size(); ++i) {
        if (!(s[i].unicode() >= '0' && s[i].unicode() <= '9')) {
            s[i] = separator;
            break;
        }
    }
    return parseFloatStrict(s, separator, out);
}

} // namespace

// Fifteen significant digits, written without an exponent. Each non-digit except a leading minus
// becomes '.', so the text never carries a locale's separator. Infinity and NaN give an empty
// text.
QString FloatToDotStr(double value) {
    if (!std::isfinite(value))
        return QString();
    QString s = toFixedNotation(QString::number(value, 'g', 15));
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('-') && i == 0)
            continue;
        if (!(s[i].unicode() >= '0' && s[i].unicode() <= '9'))
            s[i] = QLatin1Char('.');
    }
    return s;
}

// A failed or empty parse gives 0.
double StrToFloatAny(const QString& text) {
    double v = 0;
    return strToFloatAny(text, v) ? v : 0.0;
}

double StrToFloatAnyDef(const QString& text, double defaultValue) {
    double v = 0;
    // A blank text gives the default without attempting a parse.
    if (text.trimmed().isEmpty())
        return defaultValue;
    return strToFloatAny(text, v) ? v : defaultValue;
}

double DotStrToFloatDef(const QString& text, double defaultValue) {
    QString s;
    s.reserve(text.size());
    bool seenPoint = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            s += c;
        } else if (i == 0 && c == QLatin1Char('-') && text.size() > 1) {
            s += c;
        } else {
            if (seenPoint)
                return defaultValue;
            seenPoint = true;
            s += QLatin1Char('.');
        }
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && !s.isEmpty() && std::isfinite(v) ? v : defaultValue;
}

// The sign is removed first so no comma lands after it. Example: -1234567 gives "1234567", then
// "1234,567", then "1,234,567", and finally "-1,234,567".
QString FormatThousands(qint64 value) {
    QString digits = QString::number(value);
    QString sign;
    if (digits.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return sign + digits;
}

QString FormatOptionalDecimals(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(value) * scale);
    const qint64 whole = static_cast<qint64>(rounded / scale);
    qint64 frac = static_cast<qint64>(rounded - static_cast<double>(whole) * scale);
    QString fracText = frac ? QString::number(frac).rightJustified(decimals, QLatin1Char('0')) : QString();
    while (fracText.endsWith(QLatin1Char('0')))
        fracText.chop(1);
    QString out = (value < 0 && rounded != 0) ? QStringLiteral("-") : QString();
    if (whole != 0)
        out += QString::number(whole);
    if (!fracText.isEmpty())
        out += localeValues().decimalSeparator + fracText;
    return out;
}

// The thresholds are strict, so exactly 1024 shows as "1024 bytes" and 1536 as 1.5 KB. Values
// above 1024 GB are shown in TB.
QString FormatFileSize(qint64 size) {
    constexpr qint64 KB = 1024, MB = 1048576, GB = 1073741824;
    if (size > GB) {
        const double value = static_cast<double>(size) / GB;
        if (value > 1024)
            return FormatOptionalDecimals(value / 1024, 2) + QStringLiteral(" TB");
        return FormatOptionalDecimals(value, 2) + QStringLiteral(" GB");
    }
    if (size > MB)
        return FormatOptionalDecimals(static_cast<double>(size) / MB, 2) + QStringLiteral(" MB");
    if (size > KB)
        return FormatOptionalDecimals(static_cast<double>(size) / KB, 2) + QStringLiteral(" KB");
    return FormatOptionalDecimals(static_cast<double>(size), 2) + QStringLiteral(" bytes");
}

} // namespace vx
