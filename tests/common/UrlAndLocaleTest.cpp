/*
 * Tests TURL, which joins a scheme prefix chosen by its type to an address and hands the result to
 * a replaceable opener. Also tests TRegionalSettings, which reports values from the locale source.
 * RecordingOpener swaps in a recording opener for each test's lifetime, so nothing is actually
 * opened. The regional test changes the locale source between calls to show which values are read
 * live and which are fixed when the object is built.
 */
#include "Sandbox.h"
#include "common/RegionalSettings.h"
#include "common/UrlLauncher.h"
#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Records what the desktop was asked to open; restores the real opener afterwards.
class RecordingOpener {
public:
    // The lambda captures this, so the recorder must outlive every Execute made while it is
    // installed. The opener that setOpener returns is kept for the destructor to put back.
    explicit RecordingOpener(bool answer = true) {
        m_old = TURL::setOpener([this, answer](const QUrl& url) {
            opened.append(url);
            return answer;
        });
    }
    ~RecordingOpener() { TURL::setOpener(m_old); }
    QList<QUrl> opened;

private:
    TURL::Opener m_old;
};

} // namespace

TEST(Url, OpensPrefixAndAddress) {
    RecordingOpener opener;
    struct Case {
        TURLType type;
        QString url;
        QString expected;
    } cases[] = {
        {utHttp, "www.example.com/support", "http://www.example.com/support"},
        {utHttps, "example.com/a?b=c d", "https://example.com/a?b=c%20d"},
        {utMailto, "support@example.com?subject=Help", "mailto:support@example.com?subject=Help"},
        {utFtp, "ftp.example.com/pub", "ftp://ftp.example.com/pub"},
        {utNews, "comp.lang", "news:comp.lang"},
        {utFile, "/home/u/My Docs/a#1.pdf", "file:///home/u/My%20Docs/a%231.pdf"},
        {utFile, "\\home\\u\\b.pdf", "file:///home/u/b.pdf"},
    };
    // Each case uses a fresh TURL. The recorder's last entry is the URL that Execute built,
    // compared in fully encoded form: blanks become %20, '#' in a file path becomes %23, and
    // backslashes turn into slashes.
    for (const auto& c : cases) {
        TURL url;
        url.setURLType(c.type);
        url.setURL(c.url);
        EXPECT_TRUE(url.Execute()) << c.url.toStdString();
        ASSERT_FALSE(opener.opened.isEmpty());
        EXPECT_EQ(opener.opened.last().toString(QUrl::FullyEncoded), c.expected);
    }
    // One opener call per case, seven in all.
    EXPECT_EQ(opener.opened.size(), 7);
}

TEST(Url, EmptyAddressStartsNothingAndFailuresShowOnlyInTheResult) {
    RecordingOpener refusing(false);
    TURL url;
    EXPECT_EQ(url.URLType(), utHttp);
    // A new TURL defaults to http with no address, so Execute fails without calling the opener.
    EXPECT_FALSE(url.Execute());
    EXPECT_TRUE(refusing.opened.isEmpty());
    url.setURLType(utMailto);
    url.setURL("a@b.c");
    // The refusing opener makes Execute return false even though the URL was passed on.
    EXPECT_FALSE(url.Execute());
    ASSERT_EQ(refusing.opened.size(), 1);
    EXPECT_EQ(refusing.opened.first().toString(), "mailto:a@b.c");
}

TEST(RegionalSettings, ReadsTheLocaleSourceOnEveryAccess) {
    setLocaleValues(LocaleValues::english());
    TRegionalSettings rs;
    EXPECT_EQ(rs.SysLocalLanguageName(), "English (United States)");
    EXPECT_EQ(rs.SysCountryName(), "United States");
    EXPECT_EQ(rs.SysDecimalSeparator(), ".");
    EXPECT_EQ(rs.SysAnsiCodePage(), "1252");
    EXPECT_EQ(rs.SysOemCodePage(), "437");
    EXPECT_EQ(rs.SysShortDateFormat(), "m/d/yyyy");
    EXPECT_EQ(rs.SysDayNames().size(), 7);
    EXPECT_EQ(rs.SysDayNames().first(), "Monday");
    EXPECT_EQ(rs.SysDayNames().last(), "Sunday");
    EXPECT_EQ(rs.SysMonthNames().size(), 12);
    EXPECT_EQ(rs.SysMonthNames().first(), "January");

    LocaleValues german = LocaleValues::german();
    german.languageName = "Deutsch (Deutschland)";
    german.countryName = "Deutschland";
    german.longDayNames =
        QStringList({"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"});
    setLocaleValues(german);
    EXPECT_EQ(rs.SysLocalLanguageName(), "Deutsch (Deutschland)");
    EXPECT_EQ(rs.SysCountryName(), "Deutschland");
    EXPECT_EQ(rs.SysDecimalSeparator(), ",");
    EXPECT_EQ(rs.SysThousandSeparator(), ".");
    // Day and month names stay as they were at creation.
    EXPECT_EQ(rs.SysDayNames().first(), "Monday");
    // Day and month names are read once, in the constructor, so only an object built after the
    // switch sees the German list. That list still starts on Monday although the source's starts
    // on Sunday.
    TRegionalSettings later;
    EXPECT_EQ(later.SysDayNames().first(), "Montag");
    EXPECT_EQ(later.SysDayNames().last(), "Sonntag");

    german.languageName = QString(300, 'x');
    setLocaleValues(german);
    // A 300-character language name comes back cut to 254 characters. The next line restores
    // English for the tests that follow.
    EXPECT_EQ(rs.SysLocalLanguageName().size(), 254);
    setLocaleValues(LocaleValues::english());
}
