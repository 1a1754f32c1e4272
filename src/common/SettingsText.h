#pragma once
// Text forms shared by the settings routines, the registry component and the INI file: numbers in
// the general format, locale conversions, "/|/" line breaks and key path trimming.
#include "platform/SettingsStore.h"

#include <QChar>
#include <QString>

namespace vx::settingstext {

// General format with up to 15 significant digits (fixed unless the exponent is large or small),
// with decimalSeparator as decimal point: 0.5 -> "0.5", 1e20 -> "1E20", 1.5e-7 -> "1.5E-7".
QString formatGeneral(double value, QChar decimalSeparator);
// A number written with decimalSeparator: optional blanks around, sign, digits, one separator,
// exponent. No thousands separators.
bool localeTextToFloat(const QString& text, QChar decimalSeparator, double& out);
// The current locale's decimal separator.
QChar decimalSeparator();

// Decimal, or hexadecimal after "$" or "0x"; blanks in front and a sign allowed; 32 bits.
bool strToInt(const QString& text, qint32& out);

// CR LF pairs become "/|/". With dropFinal, one final "/|/" of a result longer than 3 characters
// is removed (the registry's rule for a trailing line break).
QString lineBreaksToBars(const QString& text, bool dropFinal);
// Every "/|/" becomes CR LF.
QString barsToLineBreaks(const QString& text);

// One typed value of a section, for writes of many values at once.
struct SectionValue {
    enum Kind { Text, Bool, Integer, Float };
    QString section, name;
    Kind kind = Text;
    QString text;
    qint32 number = 0; // Bool (0 or 1) and Integer
    double real = 0;   // Float
};
// The value as the single typed writes store it: texts with "/|/" line breaks, Booleans and
// integers as DWORDs, floats as their "." text.
RegValue storedValue(const SectionValue& value);

} // namespace vx::settingstext
