/*
 * Tests the zip functions. writeZipFile and writeZipData build archives with a trailing comment
 * and stored or deflated members. ZipReader opens a file or bytes and reads members by name,
 * ignoring case, under an optional size cap. testZipFile and test check the members' data,
 * readZipComment gives a comment only for an archive that reads whole, and addZipMember and
 * zipDataWithMember add one member while keeping the others. Damage is made by patching fixed
 * offsets in the standard layout: the 30-byte local header (uncompressed size at 22, name and
 * extra lengths at 26 and 28), the central records (signature PK\1\2, uncompressed size at 24,
 * name length at 28) and the end record (PK\5\6, entry count at 10, comment length at 20).
 */
#include "platform/ZipArchive.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace vx;
using vxtest::Sandbox;

namespace {

QByteArray sampleText(int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += "<p>Feature row " + QByteArray::number(i) + "</p>\r\n";
    return b;
}

// The offset of the first local file header's data: 30 bytes + name + extra field.
int firstDataOffset(const QByteArray& zip) {
    // Reads a little-endian 16-bit field; 26 and 28 hold the first local header's name length and
    // extra length.
    const auto le16 = [&](int at) { return uchar(zip[at]) | (uchar(zip[at + 1]) << 8); };
    return 30 + le16(26) + le16(28);
}

} // namespace

TEST(ZipArchive, WritesAndReadsMembersCommentsAndCaseInsensitiveNames) {
    auto* sb = Sandbox::current();
    const QString path = sb->path("pkg/DOC123.KV");
    const QByteArray html = sampleText(200);
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 not really a jpeg", 22);
    ASSERT_TRUE(writeZipFile(path, {{"DOC123.htm", html}, {QString("Logo ") + QChar(0xE9) + ".gif", jpeg, true}},
                             "01302012.7"));
    EXPECT_EQ(readZipComment(path), "01302012.7");
    EXPECT_TRUE(testZipFile(path));

    ZipReader r;
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.count(), 2);
    EXPECT_EQ(r.names(), QStringList({"DOC123.htm", QString("Logo ") + QChar(0xE9) + ".gif"}));
    EXPECT_EQ(r.read("doc123.HTM").value_or("missing"), html);
    // Case folding reaches past ASCII: "LOGO É" (0xC9) finds the member stored as "Logo é".
    EXPECT_EQ(r.read(QString("LOGO ") + QChar(0xC9) + ".GIF").value_or("missing"), jpeg);
    EXPECT_FALSE(r.read("other.htm").has_value());
    // The second argument is a cap in bytes; a member larger than the cap gives no value at all
    // rather than truncated data.
    EXPECT_FALSE(r.read("DOC123.htm", 100).has_value()); // larger than the cap
    const auto entries = r.entries();
    EXPECT_FALSE(entries[0].stored);
    EXPECT_LT(entries[0].compressedSize, entries[0].size);
    EXPECT_TRUE(entries[1].stored);

    // The same archive from memory, and a new comment that keeps the members.
    ASSERT_TRUE(setZipComment(path, "1.0"));
    ZipReader m;
    ASSERT_TRUE(m.openData(vxtest::readFile(path)));
    EXPECT_EQ(m.comment(), "1.0");
    EXPECT_EQ(m.read("DOC123.htm").value_or(""), html);
}

TEST(ZipArchive, TestFailsOnDamageAndEmptyArchives) {
    auto* sb = Sandbox::current();
    const QByteArray good = writeZipData({{"a.txt", sampleText(50)}}, "1.0");
    ASSERT_FALSE(good.isEmpty());

    QByteArray crc = good;
    // Flips bits in the sixth data byte of the only member, so its data no longer matches the
    // stored CRC.
    crc[firstDataOffset(crc) + 5] = char(crc[firstDataOffset(crc) + 5] ^ 0x55);
    const QByteArray truncated = good.left(good.size() / 2);
    // A bare 22-byte end record with zero entries and no comment: an archive without members must
    // fail the test.
    const QByteArray empty("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    // The member's size in both headers one byte off either way: the data no longer fits it.
    auto withSize = [&good](int delta) {
        QByteArray z = good;
        const qsizetype central = z.indexOf(QByteArray("PK\x01\x02", 4));
        // The member's uncompressed size is patched in both headers so that the headers still
        // agree with each other, but not with the data; for example, delta -1 turns a size of 2000
        // into 1999.
        for (const qsizetype at : {qsizetype(22), central + 24}) {
            quint32 size =
                quint8(z[at]) | quint8(z[at + 1]) << 8 | quint8(z[at + 2]) << 16 | quint32(quint8(z[at + 3])) << 24;
            size += quint32(delta);
            for (int i = 0; i < 4; ++i)
                z[at + i] = char((size >> (8 * i)) & 0xFF);
        }
        return z;
    };

    struct Case {
        const char* name;
        QByteArray data;
        bool passes;
    } cases[] = {
        {"good", good, true},
        {"crc", crc, false},
        {"truncated", truncated, false},
        {"size too small", withSize(-1), false},
        {"size too large", withSize(1), false},
        {"empty", empty, false},
        {"garbage", "PK not a zip at all", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        const QString p = sb->writeFile(QString("z/%1.zip").arg(QString::fromUtf8(c.name)), c.data);
        EXPECT_EQ(testZipFile(p), c.passes) << c.name;
    }
    ZipReader r;
    // The directory is intact, so opening succeeds; only reading or testing the damaged member
    // fails. A reader with nothing opened also fails test().
    ASSERT_TRUE(r.openData(crc));
    EXPECT_FALSE(r.read("a.txt").has_value());
    EXPECT_FALSE(r.test());
    EXPECT_FALSE(ZipReader().test());
}

TEST(ZipArchive, InflationIsCapped) {
    // 64 MiB of zeros deflate to a few kilobytes: the caps refuse them without allocating.
    const QByteArray zeros(64 * 1024 * 1024, '\0');
    const QByteArray bomb = writeZipData({{"zeros.bin", zeros}}, "");
    // Shows how small the archive is: the caps below must refuse on the declared size and not by
    // inflating the data.
    ASSERT_LT(bomb.size(), 200 * 1024);
    ZipReader r;
    ASSERT_TRUE(r.openData(bomb));
    // A cap of 1 MiB refuses the 64 MiB member for both read and test, while test() without an
    // argument accepts it.
    EXPECT_FALSE(r.read("zeros.bin", 1024 * 1024).has_value());
    EXPECT_FALSE(r.test(1024 * 1024));
    EXPECT_TRUE(r.test());
}

TEST(ZipArchive, FailedWriteKeepsTheOldFileAndExtractRefusesUnsafeNames) {
    auto* sb = Sandbox::current();
    const QString path = sb->writeFile("keep/Catalog.man", "old bytes");
    QDir(sb->root() + "/keep").mkdir("blocker");
    // The target is a folder: writing fails, nothing else changes.
    EXPECT_FALSE(writeZipFile(sb->root() + "/keep/blocker", {{"x", "y"}}, "1.0"));
    EXPECT_EQ(vxtest::readFile(path), "old bytes");
    EXPECT_EQ(QDir(sb->root() + "/keep").entryList(QDir::Files | QDir::Hidden).size(), 1);

    const QByteArray safe = writeZipData({{"Header.html", "<h1>"}, {"QueltLogo.gif", "GIF89a"}}, "");
    ZipReader r;
    ASSERT_TRUE(r.openData(safe));
    ASSERT_TRUE(r.extractAll(sb->root() + "/hf"));
    EXPECT_EQ(vxtest::readFile(sb->root() + "/hf/QueltLogo.gif"), "GIF89a");

    // A member whose name climbs out with ".." would land outside the target folder; extractAll
    // refuses the archive, and escape.txt is never written above it.
    const QByteArray evil = writeZipData({{"../escape.txt", "x"}}, "");
    ASSERT_TRUE(r.openData(evil));
    EXPECT_FALSE(r.extractAll(sb->root() + "/hf"));
    EXPECT_FALSE(QFile::exists(sb->root() + "/escape.txt"));
}

TEST(ZipArchive, AddedMemberKeepsTheOtherEntriesTheirBytesAndTheComment) {
    const QString path = Sandbox::current()->path("pkg/abc.KV");
    const QByteArray html = sampleText(300);
    ASSERT_TRUE(writeZipFile(path, {{"abc.html", html}, {"abc.jpg", QByteArray(500, 'j'), true}}, "06292012.3"));
    ZipReader before;
    ASSERT_TRUE(before.open(path));
    const QList<ZipEntryInfo> old = before.entries();
    // After the new member is appended, the first two entries keep their compressed size, CRC and
    // storage mode, so they were copied as they were and not compressed again.
    ASSERT_TRUE(addZipMember(path, {"abc.idx", "Feature row 1"}));
    ZipReader after;
    ASSERT_TRUE(after.open(path));
    EXPECT_TRUE(after.test());
    EXPECT_EQ(after.comment(), "06292012.3");
    EXPECT_EQ(after.names(), QStringList({"abc.html", "abc.jpg", "abc.idx"}));
    const QList<ZipEntryInfo> now = after.entries();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(now[i].compressedSize, old[i].compressedSize);
        EXPECT_EQ(now[i].crc, old[i].crc);
        EXPECT_EQ(now[i].stored, old[i].stored);
    }
    EXPECT_EQ(after.read("abc.idx").value_or(""), "Feature row 1");
    // A member of the same name is replaced, never doubled.
    const QByteArray again = zipDataWithMember(vxtest::readFile(path), {"ABC.idx", "other"});
    ZipReader replaced;
    ASSERT_TRUE(replaced.openData(again));
    EXPECT_EQ(replaced.count(), 3);
    EXPECT_TRUE(zipDataWithMember("not a zip", {"a.idx", "x"}).isEmpty());
}

// A member added to an archive in memory goes between the entries and the central directory: the
// entries keep their bytes, the comment (none, short, the longest) stays, the archive tests whole.
TEST(ZipArchive, MemberAddedInMemoryKeepsEntriesAndComment) {
    // 0xFFFF (65535) is the most a 16-bit comment length can hold.
    const QString longest(0xFFFF, QLatin1Char('c'));
    for (const QString& comment : {QString(), QString("06292012.3"), longest}) {
        SCOPED_TRACE(comment.size());
        const QByteArray original = writeZipData({{"abc.html", sampleText(300)},
                                                  {"abc.jpg", QByteArray(500, 'j'), true},
                                                  {QString("Caf") + QChar(0xE9) + ".txt", "x"}},
                                                 comment);
        ASSERT_FALSE(original.isEmpty());
        ZipReader before;
        ASSERT_TRUE(before.openData(original));
        for (const bool stored : {false, true}) {
            // The stored case uses 3 rows and the deflated case 80; each is checked for its mode
            // on the new fourth entry at index 3.
            const QByteArray text = sampleText(stored ? 3 : 80);
            const QByteArray added = zipDataWithMember(original, {"abc.idx", text, stored});
            ZipReader after;
            ASSERT_TRUE(after.openData(added));
            EXPECT_TRUE(after.test());
            EXPECT_EQ(after.comment(), comment);
            EXPECT_EQ(after.names(), before.names() + QStringList{"abc.idx"});
            for (int i = 0; i < before.count(); ++i) {
                EXPECT_EQ(after.entries()[i].crc, before.entries()[i].crc);
                EXPECT_EQ(after.entries()[i].compressedSize, before.entries()[i].compressedSize);
            }
            EXPECT_EQ(after.entries()[3].stored, stored);
            EXPECT_EQ(after.read("ABC.IDX").value_or(""), text);
        }
    }
}

// A reader of an archive that another process replaces by renaming over it reads one file whole,
// the old or the new: the size it checks and the bytes it reads come from the same file.
TEST(ZipArchive, ReadsAWholeArchiveWhileItIsRenamedOver) {
    auto* sb = Sandbox::current();
    const QString path = sb->path("mirror/PKG.KV");
    QList<QByteArray> versions;
    for (int v = 0; v < 2; ++v) {
        const QString staged = sb->path("staged" + QString::number(v));
        // Sizes far apart, so that the size of one and the bytes of the other never fit.
        ASSERT_TRUE(writeZipFile(staged, {{"pkg.html", sampleText(50 + v * 400)}}, "0101201" + QString::number(v)));
        QFile f(staged);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        versions << f.readAll();
    }
    QFile(path).remove();
    ASSERT_TRUE(QFile(sb->path("staged0")).copy(path));
    std::atomic<bool> stop{false};
    // Writes the next version to a side file and renames it over the archive. On POSIX a rename
    // replaces the target in one step, so any open sees one complete file.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            const QString next = path + ".~";
            QFile f(next);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                f.write(versions[i % 2]);
                f.close();
                std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData());
            }
        }
    });
    int broken = 0;
    // Each round tests the whole archive and reads its comment while the writer runs; any failure
    // of either counts as broken.
    for (int i = 0; i < 3000; ++i) {
        if (!testZipFile(path))
            ++broken;
        if (readZipComment(path).isEmpty())
            ++broken;
    }
    // The writer is stopped and joined before the count is checked, so no thread outlives the
    // captured variables.
    stop = true;
    writer.join();
    EXPECT_EQ(broken, 0);
}

// The comment is what a run compares against the manifest, so an archive that does not read must
// give no comment (it is then fetched again), however it was damaged.
TEST(ZipArchive, CommentOnlyFromAnArchiveThatReads) {
    auto* sb = Sandbox::current();
    const QString path = sb->path("c/DOC1.KV");
    ASSERT_TRUE(writeZipFile(path, {{"DOC1.htm", sampleText(3000)}, {"DOC1.gif", QByteArray(500, 'g')}}, "01302012.7"));
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray good = in.readAll();
    // The offsets of the end record and of the first central record are where the damaged cases
    // below place their patches.
    const qsizetype end = good.lastIndexOf(QByteArray("PK\x05\x06", 4));
    const qsizetype cd = good.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(end, 0);
    ASSERT_GT(cd, 0);
    // XOR with 0x40 flips a single bit of one byte at the given offset.
    const auto flipped = [&](qsizetype at) {
        QByteArray b = good;
        b[at] = char(b[at] ^ 0x40);
        return b;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        QString comment;
    } cases[] = {
        {"whole", good, "01302012.7"},
        {"cut before its end record", good.left(end), {}},
        {"central directory cut short", good.left(cd + 10) + good.mid(end), {}},
        {"central signature damaged", flipped(cd), {}},
        {"second central record's name length", flipped(good.indexOf(QByteArray("PK\x01\x02", 4), cd + 4) + 28), {}},
        {"entry count", flipped(end + 10), {}},
        {"comment length", flipped(end + 20), {}},
        {"bytes after the comment", good + "xy", {}},
        {"empty file", {}, {}},
        {"not an archive", sampleText(5000), {}},
    };
    // Each case overwrites the same file before its comment is read, so nothing is left over from
    // the case before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        EXPECT_EQ(readZipComment(path), c.comment);
    }
    // A file that does not exist also gives no comment.
    EXPECT_EQ(readZipComment(sb->path("c/none.KV")), QString());
    // A comment longer than the first tail read still comes whole.
    const QString longComment(6000, QLatin1Char('c'));
    ASSERT_TRUE(writeZipFile(path, {{"DOC1.htm", sampleText(3000)}}, longComment));
    EXPECT_EQ(readZipComment(path), longComment);
    // A central directory larger than the first tail read is read on its own.
    QList<ZipMember> many;
    for (int i = 0; i < 200; ++i)
        many << ZipMember{QStringLiteral("member with a long name %1.htm").arg(i), "x"};
    ASSERT_TRUE(writeZipFile(path, many, "01302012.7"));
    EXPECT_GT(QFileInfo(path).size(), 12000);
    EXPECT_EQ(readZipComment(path), "01302012.7");
}
