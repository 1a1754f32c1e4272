/*
 * Checks a plain zip reader, PlainZip, against the archive test (testZipData and ZipReader) over a
 * table of hand-damaged archives, then checks lookup by name, reading members and appending one.
 * The helpers build a small package with writeZipData and patch little-endian fields at the
 * standard zip offsets. The local header of the first member sits at 0, the central directory is
 * found by its signature, and the end record by the last copy of its signature. Each case records
 * two separate verdicts: whether parse() takes the bytes, and whether the archive test passes
 * them.
 */
#include "platform/PlainZip.h"
#include "platform/LittleEndian.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Each row differs only in its number, so the text repeats enough to deflate; 80 rows give the
// package a member that really compresses.
QByteArray pageText(int rows) {
    QByteArray b;
    for (int i = 0; i < rows; ++i)
        b += "<tr><td>Feature " + QByteArray::number(i) + "</td><td>&nbsp;Value</td></tr>\r\n";
    return b;
}

// Zip times keep only even seconds, so a time on 12 seconds can come back equal, as the
// added-member test compares at its end.
const QDateTime kWhen(QDate(2010, 3, 1), QTime(9, 30, 12));

// A package as the catalogue server holds it: a deflated page, a stored picture, a comment.
QByteArray package() {
    // The third field is true for the member to be stored, so the page is deflated and the picture
    // is stored; the last argument becomes the archive comment.
    return writeZipData(
        {{"10000_div.html", pageText(80), false, kWhen}, {"10000_div_main.jpg", QByteArray(700, '\xd8'), true, kWhen}},
        "03012010.4");
}

// Searches from the start, so in these archives it finds the first directory entry.
qsizetype centralAt(const QByteArray& zip) {
    return zip.indexOf(QByteArray("PK\x01\x02", 4));
}

// Searches from the back, so it finds the end record nearest the end of the bytes.
qsizetype endAt(const QByteArray& zip) {
    return zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
}

// The archive with a little-endian field changed at an offset.
QByteArray with32(QByteArray zip, qsizetype at, quint32 value) {
    // The archive is taken by value, so the caller's copy stays untouched and one package can
    // yield several damaged variants.
    putLe32(zip, at, value);
    return zip;
}

QByteArray with16(QByteArray zip, qsizetype at, quint16 value) {
    putLe16(zip, at, value);
    return zip;
}

// The archive with blocks put first in the extra field of its first directory entry.
QByteArray withCentralExtra(QByteArray zip, const QByteArray& blocks) {
    const qsizetype central = centralAt(zip);
    // The extra field starts after the 46 fixed bytes and the name, whose length is at offset 28;
    // inserting there puts the blocks ahead of any extra bytes already present.
    zip.insert(central + 46 + le16(zip, central + 28), blocks);
    // The entry's extra length at offset 30 and the directory size in the end record must both
    // grow by the inserted size. The directory offset stays valid because the insertion lies after
    // the directory's start.
    putLe16(zip, central + 30, quint16(le16(zip, central + 30) + blocks.size()));
    const qsizetype end = endAt(zip);
    putLe32(zip, end + 12, le32(zip, end + 12) + quint32(blocks.size()));
    return zip;
}

} // namespace

// The plain reader's verdict is the archive test's: it never passes what libzip refuses, and what
// it refuses goes to libzip.
TEST(PlainZip, VerdictMatchesTheArchiveTest) {
    const QByteArray good = package();
    const qsizetype central = centralAt(good);
    const qsizetype end = endAt(good);
    // Offset of the first member's data: the 30-byte local header plus the name and extra lengths
    // read from offsets 26 and 28.
    const qsizetype data = 30 + le16(good, 26) + le16(good, 28);
    QByteArray flipped = good;
    // Flips bits inside the deflated stream while leaving every header intact, so only
    // decompressing or checking the CRC can notice.
    flipped[data + 7] = char(flipped[data + 7] ^ 0x41);
    QByteArray renamed = good;
    renamed[30] = 'X'; // the local name no longer the directory's
    QByteArray trailing = good + "tail";
    const QByteArray stored = writeZipData({{"a.txt", "plain text", true, kWhen}}, QString());
    QByteArray storedFlipped = stored;
    // 30 header bytes plus the five bytes of "a.txt" reach the stored data, which has no local
    // extra field here; +2 overwrites its third byte.
    storedFlipped[30 + 5 + 2] = 'X';
    // Names flagged as UTF-8 in the directory: "a.txt", then with a lead byte that starts no character.
    const QByteArray utf8Named = with16(stored, centralAt(stored) + 8, 0x0800);
    QByteArray badUtf8Named = utf8Named;
    // Both copies of the name's first byte change together, so the names still agree and only the
    // UTF-8 check can refuse them.
    badUtf8Named[30] = badUtf8Named[centralAt(stored) + 46] = char(0xCF);
    QByteArray controlNamed = utf8Named;
    controlNamed[30] = controlNamed[centralAt(stored) + 46] = '\x02';

    struct Case {
        const char* name;
        QByteArray zip;
        bool plain;  // parse() takes it
        bool passes; // the archive test
    } cases[] = {
        {"package", good, true, true},
        {"stored member", stored, true, true},
        {"stored member damaged", storedFlipped, true, false},
        {"name flagged as UTF-8", utf8Named, true, true},
        {"name flagged as UTF-8 that is not", badUtf8Named, false, false},
        {"name flagged as UTF-8 with a control character", controlNamed, false, false},
        {"extra field block",
         withCentralExtra(stored, QByteArrayLiteral("\x99\x99\x02\x00"
                                                    "ab")),
         true, true},
        {"extra field block running past the field", withCentralExtra(stored, QByteArrayLiteral("\x99\x99\x10\x00")),
         false, false},
        {"extra field with a zero byte after its block",
         withCentralExtra(stored, QByteArrayLiteral("\x99\x99\x00\x00\x00")), true, true},
        {"extra field with another byte after its block",
         withCentralExtra(stored, QByteArrayLiteral("\x99\x99\x00\x00\x07")), false, false},
        {"name flagged as UTF-8 in the local header alone, not UTF-8",
         with16(with16(badUtf8Named, centralAt(stored) + 8, 0), 6, 0x0800), false, false},
        {"deflated member damaged", flipped, true, false},
        {"local name differs", renamed, false, false},
        {"crc in the directory", with32(good, central + 16, 0x12345678), false, false},
        {"size in both headers one less",
         with32(with32(good, 22, le32(good, 22) - 1), central + 24, le32(good, central + 24) - 1), true, false},
        {"method differs", with16(good, 8, 0), false, false},
        {"local time differs", with16(good, 10, quint16(le16(good, 10) + 1)), false, false},
        {"encrypted", with16(with16(good, 6, 1), central + 8, 1), false, false},
        {"directory offset past the data", with32(good, end + 16, quint32(central + 1)), false, false},
        {"entry count", with16(with16(good, end + 8, 3), end + 10, 3), false, false},
        {"bytes after the end record", trailing, false, false},
        {"truncated", good.left(good.size() - 30), false, false},
        {"empty archive", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), true, false},
        {"nothing", QByteArray(), false, false},
    };
    for (const Case& c : cases) {
        PlainZip plain;
        // Every case is judged three ways: the plain parser, testZipData, and ZipReader opening
        // and testing the bytes.
        EXPECT_EQ(plain.parse(c.zip), c.plain) << c.name;
        EXPECT_EQ(testZipData(c.zip), c.passes) << c.name;
        ZipReader libzip;
        EXPECT_EQ(libzip.openData(c.zip) && libzip.test(), c.passes) << c.name;
    }
}

TEST(PlainZip, ReadsMembersByNameWithoutRegardToCase) {
    PlainZip zip;
    ASSERT_TRUE(zip.parse(package()));
    ASSERT_EQ(zip.entries().size(), 2);
    EXPECT_EQ(zip.entries()[0].name, "10000_div.html");
    // Lookup ignores case, and "10000_div.htm" shows that a prefix of a name is no match.
    EXPECT_EQ(zip.indexOf("10000_DIV.HTML"), 0);
    EXPECT_EQ(zip.indexOf("10000_div_main.jpg"), 1);
    EXPECT_EQ(zip.indexOf("10000_div.htm"), -1);
    EXPECT_EQ(zip.read(0).value_or("missing"), pageText(80));
    EXPECT_EQ(zip.read(1).value_or("missing"), QByteArray(700, '\xd8'));
    // Indexes outside 0..size-1 give an empty optional rather than failing.
    EXPECT_FALSE(zip.read(-1).has_value());
    EXPECT_FALSE(zip.read(2).has_value());

    // Names are Windows-1252 unless the entry says UTF-8.
    const QString accented = QStringLiteral("Caf\u00e9.txt");
    // Reusing the same PlainZip shows that parse() replaces the entries it held before.
    ASSERT_TRUE(zip.parse(writeZipData({{accented, "x", true, kWhen}}, QString())));
    EXPECT_EQ(zip.entries()[0].name, accented);
    // Case folding reaches beyond ASCII: É matches é.
    EXPECT_EQ(zip.indexOf(QStringLiteral("CAF\u00c9.TXT")), 0);
}

TEST(PlainZip, AddedMemberKeepsTheEntriesTheirBytesAndTheComment) {
    const QByteArray original = package();
    PlainZip zip;
    ASSERT_TRUE(zip.parse(original));
    const QByteArray text = QByteArray("Feature 1 Value ").repeated(40);
    const QByteArray out = zip.withMember("10000_div.idx", text, 6, ZipStamp::of(kWhen));
    ASSERT_FALSE(out.isEmpty());
    // The entries before the directory are the original bytes.
    EXPECT_EQ(out.left(centralAt(original)), original.left(centralAt(original)));

    ZipReader r;
    ASSERT_TRUE(r.openData(out));
    EXPECT_TRUE(r.test());
    EXPECT_EQ(r.comment(), "03012010.4");
    EXPECT_EQ(r.names(), QStringList({"10000_div.html", "10000_div_main.jpg", "10000_div.idx"}));
    EXPECT_EQ(r.read("10000_div.idx").value_or("missing"), text);
    EXPECT_EQ(r.read("10000_div.html").value_or("missing"), pageText(80));
    EXPECT_EQ(r.entries()[2].modified, kWhen);
    // A compressed size below the plain size shows that the repeated text was deflated rather than
    // stored.
    EXPECT_LT(r.entries()[2].compressedSize, r.entries()[2].size);

    // An empty text is stored; the result reads again as a plain archive.
    PlainZip again;
    ASSERT_TRUE(again.parse(zip.withMember("empty.idx", QByteArray(), 6, ZipStamp::of(kWhen))));
    EXPECT_TRUE(again.test());
    EXPECT_EQ(again.read(again.indexOf("empty.idx")).value_or("missing"), QByteArray());

    // A member of that name in any case is never added beside it.
    EXPECT_TRUE(zip.withMember("10000_DIV.HTML", text, 6, ZipStamp::of(kWhen)).isEmpty());
    EXPECT_TRUE(PlainZip().withMember("a.idx", text, 6, ZipStamp::of(kWhen)).isEmpty());
}
