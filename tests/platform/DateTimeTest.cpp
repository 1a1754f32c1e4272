/*
 * Checks day numbers counted from 1899-12-30, conversion to and from QDateTime, the clock hook,
 * and formatting with format letters.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(DateTime, DayNumbersFrom1899) {
    struct Case {
        int y, m, d;
        double day;
    } cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2012, 1, 30, 40938}, {1899, 12, 29, -1}, {2000, 2, 29, 36585}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.day);
        int y = 0, m = 0, d = 0;
        DecodeDate(c.day, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    TDateTime v = 0;
    EXPECT_FALSE(TryEncodeDate(2011, 2, 29, v));
    // Negative day numbers keep a forward time of day.
    const QDateTime t = toQDateTime(-1.25);
    EXPECT_EQ(t.date(), QDate(1899, 12, 29));
    EXPECT_EQ(t.time(), QTime(6, 0));
    const QDateTime now(QDate(2026, 12, 14), QTime(15, 30, 45, 500));
    EXPECT_EQ(toQDateTime(fromQDateTime(now)), now);
    // Counting starts with Sunday as 1.
    EXPECT_EQ(DayOfWeek(EncodeDate(2012, 1, 30)), 2); // Monday
    setClock([] { return QDateTime(QDate(2020, 6, 1), QTime(12, 0)); });
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2020, 6, 1) + 0.5);
    // An empty clock goes back to the system time.
    setClock({});
    EXPECT_GT(Now(), EncodeDate(2020, 6, 2));
}

TEST(DateTime, FormatsWithTheSystemsLetters) {
    const TDateTime v = EncodeDateTime(2012, 1, 30, 14, 5, 9, 7);
    const LocaleValues en = LocaleValues::english();
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2012-01-30 14:05:09"},
        {"d/m/yy", "30/1/12"},
        {"mmm mmmm ddd dddd", "Jan January Mon Monday"},
        {"h:mm am/pm", "2:05 pm"},
        {"hh:nn AM/PM", "02:05 PM"},
        {"h Am/Pm", "2 Pm"},
        {"h:nn ampm", "2:05 PM"},
        {"h A/P", "2 P"},
        {"h:nn A/p", "2:05 p"},
        {"t", "2:05 PM"},
        {"hh:mm", "14:05"},
        {"\"at\" h 'o''clock'", "at 14 oclock"},
        {"ddddd", "1/30/2012"},
        {"zzz", "007"},
        {"mmddyyyy", "01302012"},
    };
    // mm right after an hour means minutes, am/pm keeps the case given in the format while ampm
    // gives the locale's own strings, h without am/pm is 24-hour, and quotes give literal text,
    // with '' inside them adding nothing.
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), v, en), QString::fromUtf8(c.text)) << c.format;
}
