#include "common/scUtils.h"
#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Restores the English locale after a test changed it.
struct LocaleGuard {
    ~LocaleGuard() { setLocaleValues(LocaleValues::english()); }
};

} // namespace

TEST(HtmlToText, ConvertsTagsEntitiesReferencesAndBlanks) {
    struct Case {
        QString in, out;
    } cases[] = {
        {"no tags &amp; no change\r\n", "no tags &amp; no change\r\n"},
        {"<p>A&nbsp;B</p>", "AB "},
        {"<b>&#65;&#174;</b>", QString("A") + QChar(0xAE) + " "},
        {"<b>it&#8217;s</b>", QString("it") + QChar(0x2019) + "s "},
        {"<b>&#x41;&#X2019;</b>", QString("A") + QChar(0x2019) + " "},
        {"<b>&#65</b>", "A "},
        {"<b>&#abc; &#66;</b>", "&#abc; B "},
        {"<b>&#0; &#1114112;</b>", "&#0; &#1114112; "},
        {"<i>&euro;&trade;</i>", QString(QChar(0x20AC)) + QChar(0x2122) + " "},
        {"<i>&eacute;&acirc;&szlig;</i>", QString(QChar(0xC9)) + QChar(0xE2) + QChar(0xDF) + " "},
        {"<i>&AMP;&Lt;&quot;</i>", "&<\" "},
        {"<i>&sup2;&cent;</i>", "\"' "},
        {"<i>&laquo;</i>", "&laquo; "},
        {"<p>a\r\nb\rc\nd</p>", "a b c d "},
        {"<p>a       b</p>", "a b "},
        {"<p>end . next</p>", "end. next "},
        {"a > b <br>c", "a > b c"},
        {"<p>  two</p>", "two "},
        // 128-159 are the Windows-1252 characters, in decimal and hexadecimal alike.
        {"<p>&#150;&#147;q&#148;&#128;&#x99;&#159;</p>", QString(QChar(0x2013)) + QChar(0x201C) + "q" + QChar(0x201D) +
                                                             QChar(0x20AC) + QChar(0x2122) + QChar(0x178) + " "},
        {"<p>&#127;&#160;</p>", QString(QChar(0x7F)) + QChar(0xA0) + " "},
    };
    for (const auto& c : cases) {
        QString t = c.in;
        HtmlToText(t);
        EXPECT_EQ(t, c.out) << c.in.toStdString();
    }
}

TEST(HtmlToPlainText, KeepsVisibleOrTagTextByMode) {
    struct Case {
        QString in;
        int mode;
        QString out;
    } cases[] = {
        {"Power<b>Edge</b> R&amp;D", 0, "PowerEdge R&D"},
        {"a&nbsp;b &lt;i&gt;x&lt;/i&gt;", 0, "a b x"},
        {"a>b<c", 0, "ab"},
        {"<b>x</b>y", 1, "b/b"},
        {"a>b<c>", 1, "c"},
        {"&quot;q&quot;", 0, "\"q\""},
        {"text", 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToPlainText(c.in, c.mode), c.out) << c.in.toStdString() << " mode " << c.mode;
    EXPECT_EQ(HtmlVisibleText("<b>x</b>"), "x");
}

TEST(StripHtmlTags, EveryClosingBracketAddsABlank) {
    QString t = "a<b>c";
    StripHtmlTags(t);
    EXPECT_EQ(t, "a c");
    t = "1 > 0";
    StripHtmlTags(t);
    EXPECT_EQ(t, "1 >  0");
}

TEST(CompareVersions, ComparesPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"7.40.2.5", "7.40.2.10", 2},
        {"7.40.2.10", "7.40.2.5", 1},
        {"1.0", "1.0.0.0", 0},
        {"", "0", 0},
        {"", "", 0},
        {"7.100", "8.0", 2},
        {"8.0", "7.100", 1},
        {"7.40", "7.40.0.1", 2},
        {"7.40.2.5.9", "7.40.2.5.1", 0},
        {"7.x.1", "7.0.1", 0},
        {"10.0", "9.99.999.999", 1},
        {"7.1000", "7.999", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.result) << c.a << " vs " << c.b;
    EXPECT_THROW(CompareVersions("x.1", "1.0"), EConvertError);
    EXPECT_THROW(CompareVersions("1.0", "beta"), EConvertError);
}

TEST(FloatText, WritesWithDotAndReadsAnySeparator) {
    LocaleGuard guard;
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
        for (const auto& i : ins)
            EXPECT_DOUBLE_EQ(StrToFloatAny(QString::fromUtf8(i.text)), i.v) << i.text;
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef("", 7), 7);
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef("x1", 7), 0.1); // the first non-digit is the separator
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef("1x2y", 7), 7);
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef("1.234,5", 7), 7);
    }
}

TEST(Backslashes, TrimBlanksThenBackslashes) {
    struct Case {
        const char* in;
        const char* set;
        const char* strip;
    } cases[] = {
        {"C:\\Data  ", "C:\\Data\\", "C:\\Data"},
        {"C:\\Data\\\\\\", "C:\\Data\\", "C:\\Data"},
        {"C:\\x \\", "C:\\x \\", "C:\\x "},
        {"", "", ""},
        {"   ", "", ""},
        {"\\\\\\", "", ""},
        {"Software\\Quelt Varnex\\", "Software\\Quelt Varnex\\", "Software\\Quelt Varnex"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetTrailingBackslash(QString::fromUtf8(c.in)), QString::fromUtf8(c.set)) << c.in;
        EXPECT_EQ(StripTrailingBackslash(QString::fromUtf8(c.in)), QString::fromUtf8(c.strip)) << c.in;
    }
}

TEST(SplitText, KeepsEmptyPieces) {
    struct Case {
        const char* text;
        QStringList pieces;
    } cases[] = {{"a..b", {"a", "", "b"}}, {"", {""}}, {"a.", {"a", ""}}, {".", {"", ""}}, {"abc", {"abc"}}};
    for (const auto& c : cases) {
        QStringList list{"stale"};
        SplitText(QString::fromUtf8(c.text), ".", list);
        EXPECT_EQ(list, c.pieces) << c.text;
    }
    EXPECT_EQ(IndexOfText("march", {"January", "March"}), 1);
    EXPECT_EQ(IndexOfText("Mai", {"January", "March"}), -1);
}

TEST(DateText, FormatsEnglishNamesAndOrdinals) {
    LocaleGuard guard;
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
    de.longDayNames[1] = "Montag";
    de.longMonthNames[0] = "Januar";
    setLocaleValues(de);
    EXPECT_EQ(FormatDateText("dddd, d. mmmm yyyy", false, jan30), "Montag, 30. Januar 2012");
    EXPECT_EQ(FormatDateText("dddd, d. mmmm yyyy", true, jan30), "Monday, 30. January 2012");
    EXPECT_EQ(FormatDateText("dd/mm/yyyy hh:nn", true, jan30 + 0.75), "30.01.2012 18:00");
    // "am/pm" writes the letters as the format has them, whatever the locale's texts are.
    struct Clock {
        const char* am;
        const char* pm;
    } locales[] = {{"AM", "PM"}, {"", ""}, {"vorm.", "nachm."}};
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
    EXPECT_EQ(EnglishDayName(false, jan30), "Mon");
    EXPECT_EQ(EnglishMonthName(true, jan30), "January");
}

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

TEST(NumberText, ThousandsAndFileSizes) {
    LocaleGuard guard;
    struct Thousands {
        qint64 v;
        const char* text;
    } thousands[] = {{1000, "1,000"}, {999, "999"},      {1234567, "1,234,567"},
                     {0, "0"},        {-1234, "-1,234"}, {100000, "100,000"}};
    for (const auto& t : thousands)
        EXPECT_EQ(FormatThousands(t.v), QString::fromUtf8(t.text));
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
    EXPECT_EQ(FormatFileSize(1536), "1,5 KB");
}

TEST(SystemInfo, WindowsVersionTableAndIdentifiers) {
    struct Case {
        bool nt;
        int major, minor, code;
        const char* name;
    } cases[] = {
        {false, 4, 0, 1, "Win95"},        {false, 4, 10, 2, "Win98"},   {false, 4, 90, 5, "WinME"},
        {true, 4, 0, 4, "WinNT"},         {true, 5, 0, 6, "Win2000"},   {true, 5, 1, 8, "WinXP"},
        {true, 5, 2, 7, "WinServer2003"}, {true, 6, 0, 9, "Vista"},     {true, 6, 1, 10, "Windows 7"},
        {true, 6, 100, 10, "Windows 7"},  {true, 6, 101, 0, "Unknown"}, {true, 7, 0, 10, "Windows 7"},
        {true, 10, 0, 0, "Unknown"},      {false, 5, 0, 0, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsVersionCode(c.nt, c.major, c.minor), c.code);
        EXPECT_EQ(WindowsVersionName(c.code), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(GetWindowsVersion(), 0);
    EXPECT_EQ(GetWindowsVersionName(), "Unknown");
    EXPECT_FALSE(IsRunningOnWine());
    const QString a = NewInstallationID(), b = NewInstallationID();
    EXPECT_EQ(a.size(), 25);
    EXPECT_NE(a, b);
    for (QChar c : a)
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
    EXPECT_FALSE(GetWindowsUserName().isEmpty());
}

TEST(LocaleText, ComesFromTheLocaleSource) {
    LocaleGuard guard;
    setLocaleValues(LocaleValues::german());
    EXPECT_EQ(GetLocaleText(LOCALE_SMONDECIMALSEP), ",");
    EXPECT_EQ(GetLocaleText(LOCALE_SMONTHOUSANDSEP), ".");
    EXPECT_EQ(GetLocaleText(LOCALE_IDEFAULTANSICODEPAGE), "1252");
    EXPECT_EQ(GetLocaleText(LOCALE_IDEFAULTCODEPAGE), "437");
    EXPECT_EQ(GetLocaleText(0x7777), "");
}
