/*
 * Checks the compound file writer and reader against each other and against hand-built bytes.
 * pattern() fills streams with bytes that vary along their length, le32 and put32 read and patch
 * little-endian words, and miniStreamFixture builds a file whose stream lives in the mini stream,
 * which the writer never produces. Each refusal case patches one field of a good file and expects
 * read to fail with a message.
 */
#include "platform/CompoundFile.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace vx;

namespace {

// Steps by 7 modulo 256, so the values repeat only every 256 bytes; pattern(3, 3) gives 3, 10, 17.
QByteArray pattern(int n, char seed) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

quint32 le32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// A version 3 file by hand: FAT in sector 0, directory in sector 1, mini FAT in sector 2, the
// mini stream in sector 3, holding one 100-byte stream "Small" in two mini sectors.
QByteArray miniStreamFixture(const QByteArray& small) {
    // The header plus four 512-byte sectors; sector n starts at byte (n + 1) * 512, so the FAT
    // sits at 512, the directory at 1024, the mini FAT at 1536 and the mini stream at 2048.
    QByteArray f(512 * 5, '\0');
    f.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    qToLittleEndian<quint16>(0x3E, f.data() + 24);
    qToLittleEndian<quint16>(3, f.data() + 26);
    qToLittleEndian<quint16>(0xFFFE, f.data() + 28);
    qToLittleEndian<quint16>(9, f.data() + 30);
    qToLittleEndian<quint16>(6, f.data() + 32);
    put32(f, 44, 1);
    put32(f, 48, 1);
    put32(f, 56, 4096);
    put32(f, 60, 2);
    put32(f, 64, 1);
    put32(f, 68, 0xFFFFFFFE);
    for (int i = 0; i < 109; ++i)
        put32(f, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    const qsizetype fat = 512;
    for (int i = 0; i < 128; ++i)
        put32(f, fat + 4 * i, 0xFFFFFFFF);
    // Sector 0 is marked as a FAT sector, sectors 1 to 3 each end their own one-sector chain, and
    // the rest are free.
    put32(f, fat + 0, 0xFFFFFFFD);
    put32(f, fat + 4, 0xFFFFFFFE);
    put32(f, fat + 8, 0xFFFFFFFE);
    put32(f, fat + 12, 0xFFFFFFFE);
    const qsizetype dir = 1024;
    auto entry = [&](int i, const QString& name, int type, quint32 child, quint32 start, quint32 size) {
        const qsizetype at = dir + 128 * i;
        for (int k = 0; k < name.size(); ++k)
            qToLittleEndian<quint16>(name[k].unicode(), f.data() + at + 2 * k);
        qToLittleEndian<quint16>(quint16((name.size() + 1) * 2), f.data() + at + 64);
        f[at + 66] = char(type);
        put32(f, at + 68, 0xFFFFFFFF);
        put32(f, at + 72, 0xFFFFFFFF);
        put32(f, at + 76, child);
        put32(f, at + 116, start);
        put32(f, at + 120, size);
    };
    // The root entry owns the mini stream: it starts at sector 3 and is 128 bytes long, which is
    // two 64-byte mini sectors, and its child is entry 1.
    entry(0, QStringLiteral("Root Entry"), 5, 1, 3, 128);
    entry(1, QStringLiteral("Small"), 2, 0xFFFFFFFF, 0, quint32(small.size()));
    const qsizetype miniFat = 1536;
    for (int i = 0; i < 128; ++i)
        put32(f, miniFat + 4 * i, 0xFFFFFFFF);
    // Mini sector 0 links to mini sector 1, which ends the chain; 64 + 36 bytes hold the 100-byte
    // stream.
    put32(f, miniFat, 1);
    put32(f, miniFat + 4, 0xFFFFFFFE);
    f.replace(2048, small.size(), small);
    return f;
}

} // namespace

TEST(CompoundFile, WritesAndReadsStreams) {
    const QByteArray workbook = pattern(10000, 3);
    const QByteArray small = pattern(100, 9);
    const QByteArray file =
        CompoundFile::write({{QStringLiteral("Workbook"), workbook}, {QStringLiteral("Ab"), small}});
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(file.size() % 512, 0);
    QString error;
    const auto read = CompoundFile::read(file, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->streamNames(), QStringList({QStringLiteral("Ab"), QStringLiteral("Workbook")}));
    // The name lookup ignores case.
    EXPECT_EQ(*read->stream(QStringLiteral("workbook")), workbook);
    // Short streams are padded to the mini stream cut-off, so none lives in a mini stream.
    const QByteArray padded = *read->stream(QStringLiteral("Ab"));
    EXPECT_EQ(padded.size(), 4096);
    EXPECT_EQ(padded.left(100), small);
    EXPECT_FALSE(read->stream(QStringLiteral("Missing")));
}

TEST(CompoundFile, ReadsAStreamFromTheMiniStream) {
    const QByteArray small = pattern(100, 1);
    const auto read = CompoundFile::read(miniStreamFixture(small));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->stream(QStringLiteral("Small")), small);
}

TEST(CompoundFile, RefusesFilesThatDoNotCheckOut) {
    const QByteArray good = CompoundFile::write({{QStringLiteral("Workbook"), pattern(9000, 5)}});
    // FAT in sector 0, directory in sector 1, the stream from sector 2 on.
    struct Case {
        const char* name;
        std::function<QByteArray()> bytes;
    };
    const Case cases[] = {
        {"not a compound file", [] { return QByteArray("PK\x03\x04 just a zip"); }},
        {"empty", [] { return QByteArray(); }},
        {"truncated", [&] { return good.left(good.size() / 2); }},
        {"FAT loop",
         [&] {
             QByteArray b = good;
             put32(b, 512 + 4 * 4, 3); // sector 4 links back to sector 3
             return b;
         }},
        {"chain leaves the file",
         [&] {
             QByteArray b = good;
             // Sector 2's next link points far past the end of the file.
             put32(b, 512 + 4 * 2, 5000);
             return b;
         }},
        {"stream larger than its chain",
         [&] {
             QByteArray b = good;
             // Claims 4096 bytes more than the chain built for a 9000-byte stream can hold.
             put32(b, 1024 + 128 + 120, 9000 + 4096);
             return b;
         }},
        {"directory tree loop",
         [&] {
             QByteArray b = good;
             put32(b, 1024 + 128 + 68, 1); // the stream is its own left sibling
             return b;
         }},
        {"FAT sector outside",
         [&] {
             QByteArray b = good;
             // The first FAT sector listed in the header points past the end of the file.
             put32(b, 76, 900);
             return b;
         }},
        {"mini stream chain loop",
         [] {
             QByteArray b = miniStreamFixture(pattern(100, 1));
             // Mini sector 1 now links back to mini sector 0.
             put32(b, 1536 + 4, 0);
             return b;
         }},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(CompoundFile::read(c.bytes(), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    EXPECT_TRUE(CompoundFile::read(good));
    // The offsets patched above assume the directory starts at sector 1, which this header word
    // confirms.
    EXPECT_EQ(le32(good, 48), 1u);
}

TEST(CompoundFile, RefusesNamesThatDoNotFit) {
    // A directory name takes 64 bytes including its terminator, so 31 characters is the most; a
    // name that is too long or empty makes write return nothing.
    EXPECT_TRUE(CompoundFile::write({{QString(32, QLatin1Char('x')), QByteArray("a")}}).isEmpty());
    EXPECT_TRUE(CompoundFile::write({{QString(), QByteArray("a")}}).isEmpty());
}
