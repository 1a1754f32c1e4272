/*
 * Checks that TRegionalSettings reads most locale values from the locale source each time they are
 * asked for, so a changed locale shows on an existing instance, while day and month names are
 * fixed when the instance is built.
 */
#include "common/RegionalSettings.h"
#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

using namespace vx;

// English values give US names, code pages 1252 and 437 and a short date pattern, all read through
// the current locale source.
TEST(RegionalSettings, ReadsTheLocaleSourceOnEveryAccess) {
    setLocaleValues(LocaleValues::english());
    TRegionalSettings rs;
    EXPECT_EQ(rs.SysLocalLanguageName(), "English (United States)");
    EXPECT_EQ(rs.SysCountryName(), "United States");
    EXPECT_EQ(rs.SysDecimalSeparator(), ".");
    EXPECT_EQ(rs.SysAnsiCodePage(), "1252");
    EXPECT_EQ(rs.SysOemCodePage(), "437");
    EXPECT_EQ(rs.SysShortDateFormat(), "m/d/yyyy");
    // Day names are listed from Monday to Sunday.
    EXPECT_EQ(rs.SysDayNames().size(), 7);
    EXPECT_EQ(rs.SysDayNames().first(), "Monday");
    EXPECT_EQ(rs.SysDayNames().last(), "Sunday");
    EXPECT_EQ(rs.SysMonthNames().size(), 12);
    EXPECT_EQ(rs.SysMonthNames().first(), "January");

    LocaleValues german = LocaleValues::german();
    german.languageName = "Deutsch (Deutschland)";
    german.countryName = "Deutschland";
    // The German day names start on Sunday as the locale gives them; a new instance must rotate
    // them so its list starts with Montag and ends with Sonntag.
    german.longDayNames =
        QStringList({"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"});
    setLocaleValues(german);
    EXPECT_EQ(rs.SysLocalLanguageName(), "Deutsch (Deutschland)");
    EXPECT_EQ(rs.SysCountryName(), "Deutschland");
    EXPECT_EQ(rs.SysDecimalSeparator(), ",");
    EXPECT_EQ(rs.SysThousandSeparator(), ".");
    // Day and month names stay as they were at creation.
    EXPECT_EQ(rs.SysDayNames().first(), "Monday");
    TRegionalSettings later;
    EXPECT_EQ(later.SysDayNames().first(), "Montag");
    EXPECT_EQ(later.SysDayNames().last(), "Sonntag");

    // A 300-character language name comes back cut to 254 characters.
    german.languageName = QString(300, 'x');
    setLocaleValues(german);
    EXPECT_EQ(rs.SysLocalLanguageName().size(), 254);
    // This test has no fixture, so it restores English values itself.
    setLocaleValues(LocaleValues::english());
}
