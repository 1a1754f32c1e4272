// Numbers and sizes as text, whatever the locale.
#include "LocaleGuard.h"
#include "common/scUtils.h"

#include <gtest/gtest.h>

using namespace vx;

// For both English and German values, FloatToDotStr writes a dot and no exponent, so 1.5e-7
// becomes 0.00000015. StrToFloatAnyDef reads each text back to the same number.
TEST(FloatText, WritesWithDotAndReadsAnySeparator) {
    vxtest::LocaleGuard guard;
    for (const LocaleValues& loc : {LocaleValues::english(), LocaleValues::german()}) {
        setLocaleValues(loc);
        SCOPED_TRACE(QString(loc.decimalSeparator).toStdString());
        struct Out {
            double v;
            const char* text;
        } outs[] = {{0.5, "0.5"},
                    {3.75, "3.75"},
                    {-1.5, "-1.5"},
                    {100, "100"},
                    {1e20, "100000000000000000000"},
                    {1.5e-7, "0.00000015"},
                    {0, "0"},
                    {123456789.125, "123456789.125"}};
        for (const auto& o : outs) {
            EXPECT_EQ(FloatToDotStr(o.v), QString::fromUtf8(o.text));
            EXPECT_DOUBLE_EQ(StrToFloatAnyDef(FloatToDotStr(o.v), 99), o.v) << o.text;
        }
        struct In {
            const char* text;
            double v;
        } ins[] = {{"3,75", 3.75}, {"3.75", 3.75}, {" 42 ", 42}, {"1.234,5", 0}, {"abc", 0}, {"-2,5", -2.5}, {"", 0}};
        // StrToFloatAny trims surrounding blanks, accepts either separator, and gives 0 for text
        // it cannot read, such as a number with both a group and a decimal separator.
        for (const auto& i : ins)
            EXPECT_DOUBLE_EQ(StrToFloatAny(QString::fromUtf8(i.text)), i.v) << i.text;
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef("", 7), 7);
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef("x1", 7), 0.1); // the first non-digit is the separator
        // Two different non-digit characters make the text unreadable, so the default comes back.
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef("1x2y", 7), 7);
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef("1.234,5", 7), 7);
    }
}

// FormatThousands groups digits by three with commas and keeps the sign before the first group.
TEST(NumberText, ThousandsAndFileSizes) {
    vxtest::LocaleGuard guard;
    struct Thousands {
        qint64 v;
        const char* text;
    } thousands[] = {{1000, "1,000"}, {999, "999"},      {1234567, "1,234,567"},
                     {0, "0"},        {-1234, "-1,234"}, {100000, "100,000"}};
    for (const auto& t : thousands)
        EXPECT_EQ(FormatThousands(t.v), QString::fromUtf8(t.text));
    // FormatFileSize stays in a unit until the size passes 1024 of it: 1048576 bytes is still 1024
    // KB, and one byte more is 1 MB. Fractions are rounded to two places with trailing zeros
    // dropped: 1029 bytes, about 1.0049 KB, shows 1 KB, while 1034, about 1.0098 KB, shows 1.01
    // KB.
    struct Size {
        qint64 size;
        const char* text;
    } sizes[] = {
        {0, " bytes"},
        {1, "1 bytes"},
        {1024, "1024 bytes"},
        {1536, "1.5 KB"},
        {1048576, "1024 KB"},
        {1048577, "1 MB"},
        {1073741824, "1024 MB"},
        {1610612736, "1.5 GB"},
        {1099511627776LL, "1024 GB"},
        {1649267441664LL, "1.5 TB"},
        {1025, "1 KB"},
        {1029, "1 KB"},
        {1034, "1.01 KB"},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(FormatFileSize(s.size), QString::fromUtf8(s.text)) << s.size;
    setLocaleValues(LocaleValues::german());
    // The decimal separator follows the locale values, so German gives a comma.
    EXPECT_EQ(FormatFileSize(1536), "1,5 KB");
}
