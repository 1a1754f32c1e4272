/*
 * Checks how an index member is added to a zip package. The index holds the HTML member's text,
 * Windows-1252 encoded, and the add passes back the package comment. A package without HTML gets
 * an empty index, and one that already holds an .idx member is left byte for byte.
 * testAndAddIndexMember is checked against testZipData and addIndexMember. For archives that fail
 * the test it gives no verdict and leaves the bytes alone. Otherwise its result matches a separate
 * add on the same bytes exactly.
 */
#include "gateway/PackageIndex.h"

#include "common/scUtils.h"
#include "platform/Cp1252.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Every package carries the comment 05042009.3, which the add must hand back. An empty result
// fails the test and shows the writer's error.
QByteArray package(const QList<ZipMember>& members) {
    QString error;
    const QByteArray data = writeZipData(members, QStringLiteral("05042009.3"), &error);
    EXPECT_FALSE(data.isEmpty()) << error.toStdString();
    return data;
}

// Gives nullopt when the bytes do not parse as a zip, so a comparison with an expected member
// fails instead of reading garbage.
std::optional<QByteArray> member(const QByteArray& archive, const QString& name) {
    PlainZip zip;
    if (!zip.parse(archive))
        return std::nullopt;
    return zip.read(zip.indexOf(name));
}

// One fixed time stamp for every add, so two adds of the same bytes can be compared byte for byte.
const ZipStamp kStamp = ZipStamp::of(QDateTime(QDate(2010, 5, 17), QTime(9, 30)));

} // namespace

// The index member holds what the HTML member reads as text: its Windows-1252 bytes decoded, the
// tags and entities turned into text, and encoded again.
TEST(PackageIndex, MemberHoldsTheTextOfTheHtmlMember) {
    // The cases are an empty page, tagless text with bytes above 0x7F, named and numeric entities,
    // broken tags with an unknown entity, and script and style blocks with CR-LF and a tab.
    const QByteArray pages[] = {
        QByteArray(),
        "no tags at all, \x93quoted\x94 & plain",
        "<html><body><p>A&amp;B&nbsp;C &lt;tag&gt; \x80 5&#8482;</p><br>line<BR>next</body></html>",
        "<p>&eacute;t&eacute; &#233; &#x263A; &unknown; &amp</p>< not a tag > x>y <unclosed",
        "<script>var a = '<b>';</script><style>p{}</style>text\r\n\ttabbed&nbsp;&nbsp;end",
    };
    for (const QByteArray& html : pages) {
        QByteArray data = package({{QStringLiteral("abc.html"), html, false, QDateTime()},
                                   {QStringLiteral("abc.jpg"), QByteArray(100, 'j'), true, QDateTime()}});
        QString comment;
        ASSERT_TRUE(gateway::addIndexMember(data, QStringLiteral("ABC.KV"), kStamp, &comment));
        EXPECT_EQ(comment, QStringLiteral("05042009.3"));
        // The expected text goes through the same steps: decode from Windows-1252, HtmlToText in
        // place, then encode back.
        QString expected = fromCp1252(html);
        HtmlToText(expected);
        EXPECT_EQ(member(data, QStringLiteral("abc.idx")), toCp1252(expected)) << html.toStdString();
        EXPECT_EQ(member(data, QStringLiteral("abc.html")), html);
    }
}

TEST(PackageIndex, PackageWithoutHtmlGetsAnEmptyMemberAndOneWithAnIndexIsLeftAlone) {
    QByteArray photo = package({{QStringLiteral("abc.jpg"), QByteArray(100, 'j'), true, QDateTime()}});
    QString comment;
    ASSERT_TRUE(gateway::addIndexMember(photo, QStringLiteral("abc.kv"), kStamp, &comment));
    // A package with no HTML member still gets abc.idx, with no bytes.
    EXPECT_EQ(member(photo, QStringLiteral("abc.idx")), QByteArray());

    const QByteArray indexed = package({{QStringLiteral("abc.html"), "<p>x</p>", false, QDateTime()},
                                        {QStringLiteral("OLD.IDX"), "kept", false, QDateTime()}});
    QByteArray same = indexed;
    // A member ending in .IDX counts as an index, here with another stem and in upper case, so the
    // archive stays unchanged.
    ASSERT_TRUE(gateway::addIndexMember(same, QStringLiteral("abc.kv"), kStamp, &comment));
    EXPECT_EQ(same, indexed);
}

// Untested bytes: the archive test runs in the same read. A sound package comes out as the
// tested path makes it; bytes that fail the test (a server page, a cut or damaged archive) give
// no verdict and stay as they were, whether or not they would have been indexed.
TEST(PackageIndex, UntestedPackageIsTestedInTheSameRead) {
    const QByteArray sound = package({{QStringLiteral("abc.html"), "<p>A&amp;B</p>", false, QDateTime()},
                                      {QStringLiteral("abc.jpg"), QByteArray(100, 'j'), true, QDateTime()}});
    const QByteArray indexed = package({{QStringLiteral("abc.html"), "<p>x</p>", false, QDateTime()},
                                        {QStringLiteral("abc.idx"), "kept", false, QDateTime()}});
    const QByteArray noHtml = package({{QStringLiteral("abc.jpg"), QByteArray(100, 'j'), true, QDateTime()}});
    QByteArray cut = sound;
    cut.chop(30);
    QByteArray damaged = sound; // a byte of the deflated HTML member changed: its CRC no longer matches
    damaged[40] = char(damaged[40] ^ 0x55);
    QByteArray damagedIndexed = indexed;
    damagedIndexed[40] = char(damagedIndexed[40] ^ 0x55);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool passes;
    };
    const Case cases[] = {
        {"sound", sound, true},
        {"has an index member", indexed, true},
        {"no HTML member", noHtml, true},
        {"server page", "<html><body>Not Found</body></html>", false},
        {"cut", cut, false},
        {"damaged member", damaged, false},
        {"damaged, with an index member", damagedIndexed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's testZipData result is pinned first, so what follows shows that
        // testAndAddIndexMember agrees with it.
        ASSERT_EQ(testZipData(c.bytes), c.passes);
        QByteArray tested = c.bytes;
        QString testedComment;
        const std::optional<bool> verdict =
            gateway::testAndAddIndexMember(tested, QStringLiteral("ABC.KV"), kStamp, &testedComment);
        // A verdict exists only for archives that pass the test. Failing bytes must come back
        // untouched.
        ASSERT_EQ(verdict.has_value(), c.passes);
        if (!c.passes) {
            EXPECT_EQ(tested, c.bytes);
            continue;
        }
        QByteArray expected = c.bytes;
        QString comment;
        // For passing bytes, both the verdict and the resulting bytes equal a plain addIndexMember
        // run on a copy.
        EXPECT_EQ(*verdict, gateway::addIndexMember(expected, QStringLiteral("ABC.KV"), kStamp, &comment));
        EXPECT_EQ(tested, expected);
        EXPECT_EQ(testedComment, comment);
    }
}
