/*
 * Checks the HTML-to-text helpers, the text splitter and the locale text lookup through case
 * tables, each failure printing its input. HtmlToText edits its argument in place, HtmlToPlainText
 * returns a new string chosen by mode, and StripHtmlTags only swaps tags for blanks. The locale
 * test installs German values with setLocaleValues, and GetLocaleText then reads whatever the
 * locale source holds.
 */
#include "LocaleGuard.h"
#include "common/scUtils.h"
#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

using namespace vx;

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
    // Text with no tag comes back untouched, entities included. Once a tag is present, each tag
    // becomes a blank and named and numeric references are decoded, in decimal or hex and even
    // without the semicolon. Malformed or out-of-range references stay literal. Line breaks and
    // runs of spaces fold to one blank, leading blanks go, and so does the blank before a period.
    for (const auto& c : cases) {
        QString t = c.in;
        HtmlToText(t);
        EXPECT_EQ(t, c.out) << c.in.toStdString();
    }
}

// Mode 0 keeps the text outside tags with entities decoded, mode 1 keeps only the text inside
// tags, and mode 2 gives an empty string.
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

// Every '>' adds a blank, even one that closes no tag, so "1 > 0" ends up with two spaces.
TEST(StripHtmlTags, EveryClosingBracketAddsABlank) {
    QString t = "a<b>c";
    StripHtmlTags(t);
    EXPECT_EQ(t, "a c");
    t = "1 > 0";
    StripHtmlTags(t);
    EXPECT_EQ(t, "1 >  0");
}

TEST(SplitText, KeepsEmptyPieces) {
    struct Case {
        const char* text;
        QStringList pieces;
    } cases[] = {{"a..b", {"a", "", "b"}}, {"", {""}}, {"a.", {"a", ""}}, {".", {"", ""}}, {"abc", {"abc"}}};
    for (const auto& c : cases) {
        // The stale entry shows that SplitText clears the list first. Each separator starts a new
        // piece, even a trailing one, so "." gives two empty pieces.
        QStringList list{"stale"};
        SplitText(QString::fromUtf8(c.text), ".", list);
        EXPECT_EQ(list, c.pieces) << c.text;
    }
    // IndexOfText ignores case ("march" finds "March" at 1) and returns -1 when nothing matches.
    EXPECT_EQ(IndexOfText("march", {"January", "March"}), 1);
    EXPECT_EQ(IndexOfText("Mai", {"January", "March"}), -1);
}

TEST(LocaleText, ComesFromTheLocaleSource) {
    vxtest::LocaleGuard guard;
    setLocaleValues(LocaleValues::german());
    EXPECT_EQ(GetLocaleText(LOCALE_SMONDECIMALSEP), ",");
    EXPECT_EQ(GetLocaleText(LOCALE_SMONTHOUSANDSEP), ".");
    EXPECT_EQ(GetLocaleText(LOCALE_IDEFAULTANSICODEPAGE), "1252");
    EXPECT_EQ(GetLocaleText(LOCALE_IDEFAULTCODEPAGE), "437");
    // An id the locale source does not know yields an empty string.
    EXPECT_EQ(GetLocaleText(0x7777), "");
}
