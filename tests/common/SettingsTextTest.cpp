/*
 * Tests the number text helpers: the fifteen-digit general format, the locale-bound parser and the
 * parser that accepts either separator, strict 32-bit integer parsing and trailing backslash
 * removal. The second test switches the process locale through setLocaleValues and leaves it
 * English at the end.
 */
#include "common/SettingsText.h"
#include "QtPrinters.h"
#include "common/scUtils.h"

#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::settingstext;

TEST(SettingsText, GeneralFormatWithFifteenDigits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {100, "100"},
        {1.0 / 3, "0.333333333333333"},
        {0.1 + 0.2, "0.3"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {40315.333333333335759, "40315.3333333333"},
    };
    for (const auto& c : cases) {
        // Fifteen significant digits round away binary noise, so 0.1 + 0.2 prints 0.3 and
        // 40315.333333333335759 prints 40315.3333333333. The exponent form starts below 1E-4 and
        // at 1E15, while a fifteen-digit integer still prints in full.
        EXPECT_EQ(formatGeneral(c.value, QLatin1Char('.')), QString::fromLatin1(c.text)) << c.text;
    }
    EXPECT_EQ(formatGeneral(7.5, QLatin1Char(',')), "7,5");
    // The registry's dot form keeps the sign and writes no exponent.
    EXPECT_EQ(FloatToDotStr(-1.5), "-1.5");
    EXPECT_EQ(FloatToDotStr(1.5e-7), "0.00000015");
}

TEST(SettingsText, LocaleConversionsAndIntegers) {
    double v = 0;
    // Only the given separator is accepted, and surrounding blanks are trimmed. A thousands
    // separator or an empty text makes the call return false.
    EXPECT_TRUE(localeTextToFloat(" 3,75 ", QLatin1Char(','), v));
    EXPECT_DOUBLE_EQ(v, 3.75);
    EXPECT_FALSE(localeTextToFloat("3.75", QLatin1Char(','), v));
    EXPECT_FALSE(localeTextToFloat("1.234,5", QLatin1Char(','), v));
    EXPECT_FALSE(localeTextToFloat("", QLatin1Char('.'), v));
    EXPECT_TRUE(localeTextToFloat("-1.5E3", QLatin1Char('.'), v));
    EXPECT_DOUBLE_EQ(v, -1500);

    setLocaleValues(LocaleValues::german());
    // StrToFloatAnyDef takes either separator whatever the locale, and returns the default when
    // the text is blank or does not parse.
    EXPECT_DOUBLE_EQ(StrToFloatAnyDef("3.75", 0), 3.75);
    EXPECT_DOUBLE_EQ(StrToFloatAnyDef("3,75", 0), 3.75);
    EXPECT_DOUBLE_EQ(StrToFloatAnyDef("1.234,5", -1), -1);
    setLocaleValues(LocaleValues::english());
    EXPECT_DOUBLE_EQ(StrToFloatAnyDef("3,75", 0), 3.75);
    EXPECT_DOUBLE_EQ(StrToFloatAnyDef("  ", 9), 9);

    qint32 i = 0;
    // The full signed 32-bit range parses and one past the maximum fails. A '$' prefix reads
    // hexadecimal, so $FFFFFFFF wraps to -1. Trailing blanks or a lone sign fail.
    EXPECT_TRUE(strToInt("2147483647", i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_TRUE(strToInt("-2147483648", i));
    EXPECT_EQ(i, qint32(-2147483648LL));
    EXPECT_FALSE(strToInt("2147483648", i));
    EXPECT_TRUE(strToInt("$FFFFFFFF", i));
    EXPECT_EQ(i, -1);
    EXPECT_FALSE(strToInt("12 ", i));
    EXPECT_FALSE(strToInt("-", i));

    EXPECT_EQ(StripTrailingBackslash("C:\\Data\\\\\\"), "C:\\Data");
    EXPECT_EQ(StripTrailingBackslash("C:\\x \\"), "C:\\x ");
    EXPECT_EQ(StripTrailingBackslash(" \\ "), " ");
    EXPECT_EQ(StripTrailingBackslash("\\\\"), "");
}
