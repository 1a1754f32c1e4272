/*
 * Converts between values and the text forms used by the settings code. formatGeneral and
 * localeTextToFloat write and read floats with a given decimal separator. strToInt reads 32-bit
 * integers in decimal or hex. The bar functions turn CR LF into "/|/" and back. storedValue maps
 * one typed section value to the RegValue form that single writes store.
 */
#include "SettingsText.h"

#include "scUtils.h"

#include "platform/LocaleSource.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace vx::settingstext {

QString formatGeneral(double value, QChar sep) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    char buf[64];
    // %.14e gives 15 significant digits, which is the precision limit of this format.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf: [-]d.dddddddddddddde[+-]xx
    QString s = QString::fromLatin1(buf);
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    // For 1234.5 the buffer is "1.23450000000000e+03": digits become "123450000000000", exp10
    // becomes 3, and trailing zeros are then trimmed to "12345".
    QString digits = s.left(e);
    digits.remove(QLatin1Char('.'));
    const int exp10 = s.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    // For 1234.5, point = 4, so the result is "1234" + sep + "5"; for 100, digits "1" and point 3
    // give "100".
    const int point = exp10 + 1; // digits before the decimal point
    QString out;
    // An exponent above 14 or below -4 switches to E notation: 0.0001 (point -3) stays "0.0001",
    // while 0.00001 (point -4) becomes "1E-5".
    if (point > 15 || point < -3) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += sep + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exp10);
    } else if (point <= 0) {
        // 0.05 has digits "5" and point -1, giving "0" + sep + "0" + "5" = "0.05".
        out = QLatin1Char('0') + QString(sep) + QString(-point, QLatin1Char('0')) + digits;
    } else if (digits.size() <= point) {
        out = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        out = digits.left(point) + sep + digits.mid(point);
    }
    return negative ? QLatin1Char('-') + out : out;
}

bool localeTextToFloat(const QString& text, QChar sep, double& out) {
    // Escaping keeps a separator such as "." from acting as a regex wildcard.
    const QString s = QRegularExpression::escape(QString(sep));
    // With ',' this accepts "1,5", ",5", "1," and "-2,5e3", and rejects "," alone, "1.000,5" and
    // "1,2,3".
    const QRegularExpression re(QStringLiteral("^\\s*([+-]?(?:\\d+(?:%1\\d*)?|%1\\d+)(?:[eE][+-]?\\d+)?)\\s*$").arg(s));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    QString number = m.captured(1);
    number.replace(sep, QLatin1Char('.'));
    bool ok = false;
    const double v = number.toDouble(&ok);
    // An exponent that overflows, such as "1e999", gives infinity and is rejected.
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

QChar decimalSeparator() {
    return localeValues().decimalSeparator;
}

bool strToInt(const QString& text, qint32& out) {
    qsizetype i = 0;
    // Only spaces are skipped; a leading tab makes the text fail as a non-digit.
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < text.size() && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A text with no digits, such as "", "-" or "$", fails.
    if (i >= text.size())
        return false;
    quint64 v = 0;
    for (; i < text.size(); ++i) {
        // Only ASCII digits count, and the letters a-f count only in hex; any other character
        // fails the whole text.
        const int d = text[i].isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
                      : base == 16 && text[i].toLower() >= QLatin1Char('a') && text[i].toLower() <= QLatin1Char('f')
                          ? text[i].toLower().unicode() - 'a' + 10
                          : -1;
        if (d < 0)
            return false;
        v = v * quint64(base) + quint64(d);
        // Checking after every digit keeps v within 32 bits, so the 64-bit sum cannot overflow.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    // Decimal allows -2147483648 to 2147483647.
    if (base == 10 && v > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return false;
    // Hex keeps the bit pattern: "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives -(-1) = 1.
    qint64 r = base == 16 ? qint64(qint32(quint32(v))) : qint64(v);
    out = qint32(negative ? -r : r);
    return true;
}

QString lineBreaksToBars(const QString& text, bool dropFinal) {
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("/|/"));
    // "a\r\n" becomes "a/|/" and then "a", but a text that is only "\r\n" keeps "/|/", since the
    // result must be longer than 3 characters.
    if (dropFinal && s.size() > 3 && s.endsWith(QStringLiteral("/|/")))
        s.chop(3);
    return s;
}

QString barsToLineBreaks(const QString& text) {
    QString s = text;
    s.replace(QStringLiteral("/|/"), QStringLiteral("\r\n"));
    return s;
}

RegValue storedValue(const SectionValue& value) {
    RegValue v;
    v.name = value.name;
    switch (value.kind) {
    case SectionValue::Text:
        v.type = rdString;
        // The final line break of a text is dropped, as the registry rule requires.
        v.text = lineBreaksToBars(value.text, true);
        break;
    case SectionValue::Bool:
        v.type = rdInteger;
        v.number = value.number ? 1 : 0;
        break;
    case SectionValue::Integer:
        v.type = rdInteger;
        // The bit pattern is kept, so -1 is stored as 0xFFFFFFFF.
        v.number = quint32(value.number);
        break;
    case SectionValue::Float:
        v.type = rdString;
        v.text = FloatToDotStr(value.real);
        break;
    }
    return v;
}

} // namespace vx::settingstext
