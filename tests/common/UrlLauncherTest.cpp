/*
 * Tests TURL through RecordingOpener, which installs a recording opener for the test's lifetime
 * and restores the previous one when destroyed, so the URL that Execute builds can be inspected
 * without opening anything.
 */
#include "common/UrlLauncher.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Records what the desktop was asked to open; restores the real opener afterwards.
class RecordingOpener {
public:
    // The opener answers with the fixed value given here, which lets a test see how Execute
    // reports a refusal.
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
    for (const auto& c : cases) {
        TURL url;
        url.setURLType(c.type);
        url.setURL(c.url);
        EXPECT_TRUE(url.Execute()) << c.url.toStdString();
        ASSERT_FALSE(opener.opened.isEmpty());
        // The fully encoded form shows the escaping: a blank becomes %20, '#' in a file path
        // becomes %23, and backslashes become slashes.
        EXPECT_EQ(opener.opened.last().toString(QUrl::FullyEncoded), c.expected);
    }
    EXPECT_EQ(opener.opened.size(), 7);
}

TEST(Url, EmptyAddressStartsNothingAndFailuresShowOnlyInTheResult) {
    RecordingOpener refusing(false);
    TURL url;
    EXPECT_EQ(url.URLType(), utHttp);
    // An empty address fails before the opener is reached.
    EXPECT_FALSE(url.Execute());
    EXPECT_TRUE(refusing.opened.isEmpty());
    url.setURLType(utMailto);
    url.setURL("a@b.c");
    EXPECT_FALSE(url.Execute());
    ASSERT_EQ(refusing.opened.size(), 1);
    EXPECT_EQ(refusing.opened.first().toString(), "mailto:a@b.c");
}
