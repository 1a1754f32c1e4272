#include "gateway/PackageIndex.h"

#include "common/scUtils.h"
#include "platform/Cp1252.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

QByteArray package(const QList<ZipMember>& members) {
    QString error;
    const QByteArray data = writeZipData(members, QStringLiteral("05042009.3"), &error);
    EXPECT_FALSE(data.isEmpty()) << error.toStdString();
    return data;
}

std::optional<QByteArray> member(const QByteArray& archive, const QString& name) {
    PlainZip zip;
    if (!zip.parse(archive))
        return std::nullopt;
    return zip.read(zip.indexOf(name));
}

const ZipStamp kStamp = ZipStamp::of(QDateTime(QDate(2010, 5, 17), QTime(9, 30)));

} // namespace

// The index member holds what the HTML member reads as text: its Windows-1252 bytes decoded, the
// tags and entities turned into text, and encoded again.
TEST(PackageIndex, MemberHoldsTheTextOfTheHtmlMember) {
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
    EXPECT_EQ(member(photo, QStringLiteral("abc.idx")), QByteArray());

    const QByteArray indexed = package({{QStringLiteral("abc.html"), "<p>x</p>", false, QDateTime()},
                                        {QStringLiteral("OLD.IDX"), "kept", false, QDateTime()}});
    QByteArray same = indexed;
    ASSERT_TRUE(gateway::addIndexMember(same, QStringLiteral("abc.kv"), kStamp, &comment));
    EXPECT_EQ(same, indexed);
}
