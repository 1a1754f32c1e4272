// Dates with English names whatever the locale.
#include "LocaleGuard.h"
#include "common/scUtils.h"

#include <gtest/gtest.h>

using namespace vx;

// With English names, d^ writes the day with an ordinal suffix: st, nd and rd for 1, 2, 3, 21, 22,
// 23 and 31, but th for 11, 12, 13 and all other days, as the January 2012 cases below check.
TEST(DateText, FormatsEnglishNamesAndOrdinals) {
    vxtest::LocaleGuard guard;
    const TDateTime jan30 = EncodeDate(2012, 1, 30);
    EXPECT_EQ(FormatDateText("dddd, mmmm d^, yyyy", true, jan30), "Monday, January 30th, 2012");
    struct Case {
        int day;
        const char* text;
    } cases[] = {{1, "Sun, Jan 1st"},   {2, "Mon, Jan 2nd"},   {3, "Tue, Jan 3rd"},   {4, "Wed, Jan 4th"},
                 {11, "Wed, Jan 11th"}, {12, "Thu, Jan 12th"}, {13, "Fri, Jan 13th"}, {21, "Sat, Jan 21st"},
                 {22, "Sun, Jan 22nd"}, {23, "Mon, Jan 23rd"}, {31, "Tue, Jan 31st"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateText("ddd, mmm d^", true, EncodeDate(2012, 1, c.day)), QString::fromUtf8(c.text));
    // Without English names the locale's names are used.
    LocaleValues de = LocaleValues::german();
    // Only the entries used for 30 January 2012, a Monday, are replaced, so a German result proves
    // the locale names were used.
    de.longDayNames[1] = "Montag";
    de.longMonthNames[0] = "Januar";
    setLocaleValues(de);
    EXPECT_EQ(FormatDateText("dddd, d. mmmm yyyy", false, jan30), "Montag, 30. Januar 2012");
    // With English names requested, the same format gives English names even under German locale
    // values.
    EXPECT_EQ(FormatDateText("dddd, d. mmmm yyyy", true, jan30), "Monday, 30. January 2012");
    // A fraction of 0.75 of a day is 18:00; the slashes in the format come out as the dots of the
    // German values, so English names don't affect separators.
    EXPECT_EQ(FormatDateText("dd/mm/yyyy hh:nn", true, jan30 + 0.75), "30.01.2012 18:00");
    // "am/pm" writes the letters as the format has them, whatever the locale's texts are.
    struct Clock {
        const char* am;
        const char* pm;
    } locales[] = {{"AM", "PM"}, {"", ""}, {"vorm.", "nachm."}};
    // Each locale has different or empty am and pm texts, yet the output repeats the format's own
    // AM/PM or am/pm case; 0.25 of a day is 6:00 in the morning.
    for (const auto& l : locales) {
        LocaleValues v = LocaleValues::english();
        v.amString = QString::fromUtf8(l.am);
        v.pmString = QString::fromUtf8(l.pm);
        setLocaleValues(v);
        EXPECT_EQ(FormatDateText("dddd - mmmm d^, yyyy \"at\" h:nn AM/PM", true, jan30 + 0.75),
                  "Monday - January 30th, 2012 at 6:00 PM")
            << l.pm;
        EXPECT_EQ(FormatDateText("h:nn am/pm \"on\" mmm d^", true, jan30 + 0.25), "6:00 am on Jan 30th") << l.am;
    }
    // False asks for the short name, true for the long one.
    EXPECT_EQ(EnglishDayName(false, jan30), "Mon");
    EXPECT_EQ(EnglishMonthName(true, jan30), "January");
}

// ParseLongDate reads an English month name, day and year, ignores a trailing time, and accepts a
// lower-case month with no comma. It returns the given default for a non-English month, an
// impossible date such as February 30, a non-numeric day or missing parts. A two-digit year is
// taken as it is, as year 12.
TEST(ParseLongDate, ReadsMonthDayYear) {
    const TDateTime def = -1;
    struct Case {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"January 5, 2012", EncodeDate(2012, 1, 5)},
        {"September 15, 2012 10:00", EncodeDate(2012, 9, 15)},
        {"march 1 2011", EncodeDate(2011, 3, 1)},
        {"Januar 5, 2012", def},
        {"February 30, 2012", def},
        {"January x, 2012", def},
        {"January", def},
        {"", def},
        {"January 5, 12", EncodeDate(12, 1, 5)},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseLongDate(QString::fromUtf8(c.text), def), c.expected) << c.text;
}
