/*
 * Tests pin down how a QueltRecord is read from and written to its texts and to the tree stream.
 * ReadRules fixes the integer, date and boolean text rules, and the locale test checks that dates
 * are written with a point and read back under both locales. A local helper writes one value into
 * every field of a stream and requires the stream reader, with and without a TextArena, to give
 * the record the texts give; fixed and seeded random samples go through it. dateToRecordText is
 * held to FloatToDotStr, and the long and short text writers to writing toCp1252 bytes.
 */
#include "catalog/QueltRecord.h"
#include "catalog/TreeStream.h"
#include "common/scUtils.h"
#include "platform/Cp1252.h"
#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace vx;

// recordTextToInt gives 1 for empty, non-numeric and out-of-range text ("2147483648" is one past
// the int32 maximum), and the plain value otherwise, negatives included.
TEST(QueltRecord, ReadRules) {
    struct Case {
        const char* text;
        qint32 integer;
    } ints[] = {{"", 1}, {"abc", 1}, {"0", 0}, {"7", 7}, {"-3", -3}, {"2147483648", 1}};
    for (const auto& c : ints)
        EXPECT_EQ(recordTextToInt(QString::fromUtf8(c.text)), c.integer) << c.text;

    struct DateCase {
        const char* text;
        double value;
    } dates[] = {{"0", 0},     {"", 0},  {"40938", 40938}, {"40938.5", 40938.5}, {"40938,25", 40938.25},
                 {"1.2.3", 0}, {"x", 0}, {"-1.25", -1.25}};
    for (const auto& c : dates)
        EXPECT_DOUBLE_EQ(recordTextToDate(QString::fromUtf8(c.text)), c.value) << c.text;

    // Fourteen texts in field order; the locale test shows index 12 is Viewer_Version and 13 is
    // Signature, so the empty text at 12 reads as 1 by the integer rule.
    const QStringList texts = {"DOC1", "abc", "40938.5", "doc1.KV", "doc1.htm", "True", "0",
                               "1",    "1",   "0",       "1",       "New",      "",     "12345"};
    const QueltRecord r = QueltRecord::fromTexts(texts);
    EXPECT_EQ(r.Version, 1);
    EXPECT_EQ(r.Viewer_Version, 1);
    // "True" does not count as true; only the text "1" sets a flag.
    EXPECT_FALSE(r.Discontinued); // only "1" is true
    EXPECT_TRUE(r.Download);
    EXPECT_FALSE(r.Search_Match);
    EXPECT_EQ(r.Signature, "12345");
    EXPECT_EQ(r.Action, "New");
}

TEST(QueltRecord, DatesKeepTheirPointUnderAnyLocale) {
    QueltRecord r;
    r.Record_ID = "2";
    r.Version = 3;
    r.Last_Modified = 40938.25;
    r.Viewer_Version = 7;
    r.Signature = "99";
    // The locale is set globally, so it is changed only after the record is filled and is reset to
    // English at the end so later tests do not run under German settings.
    setLocaleValues(LocaleValues::german());
    const QStringList texts = r.toTexts();
    // Under German settings a locale-aware formatter would write a comma; the record text must
    // keep the point.
    EXPECT_EQ(texts[2], "40938.25");
    EXPECT_EQ(texts[6], "0");
    EXPECT_EQ(texts[12], "7");
    EXPECT_EQ(texts[13], "99");
    // Reading the same texts under German and then English settings must give back the same
    // record, so reading does not depend on the locale either.
    EXPECT_EQ(QueltRecord::fromTexts(texts), r);
    setLocaleValues(LocaleValues::english());
    EXPECT_EQ(QueltRecord::fromTexts(texts), r);
}

namespace {

// The record read from the stream where every field holds v, against the one read from the texts;
// dates compared by their bits, so that -0 and 0 differ.
void expectStreamReadsAsTexts(const QByteArray& v) {
    QStringList texts;
    ByteWriter w;
    // Each of the kRecordFieldCount fields gets the same value; the texts side decodes it with
    // fromCp1252 so that bytes above 0x7F compare equally on both sides.
    for (int f = 0; f < kRecordFieldCount; ++f) {
        texts << fromCp1252(v);
        w.writeLongString(v);
    }
    ByteReader r(w.data());
    const QueltRecord fromStream = QueltRecord::fromStream(r);
    const QueltRecord fromTexts = QueltRecord::fromTexts(texts);
    EXPECT_EQ(fromStream, fromTexts) << v.constData();
    // The same through the texts of a load, cut out of the stream's own bytes.
    TextArena arena(w.data());
    ByteReader loaded(w.data());
    EXPECT_EQ(QueltRecord::fromStream(loaded, &arena), fromTexts) << v.constData();
    // Record equality compares doubles with ==, where -0.0 equals 0.0, so the sign bit of the date
    // is checked on its own.
    EXPECT_EQ(std::signbit(fromStream.Last_Modified), std::signbit(fromTexts.Last_Modified)) << v.constData();
}

} // namespace

TEST(QueltRecord, ReadFromTheStreamAsFromTheTexts) {
    // The samples cover signs, padding and tabs, hex and exponent forms, int32 and double
    // overflow, more digits than a double holds, comma and point marks, lone signs and points, and
    // a byte above 0x7F.
    const char* const samples[] = {"",
                                   "0",
                                   "7",
                                   "-3",
                                   "+4",
                                   " 5 ",
                                   "abc",
                                   "12abc",
                                   "2147483648",
                                   "0x10",
                                   "40938.25",
                                   "40938,25",
                                   "-0.5",
                                   "1.2.3",
                                   "1e5",
                                   "\xE9",
                                   "-0",
                                   "-0.0",
                                   "-",
                                   "5.",
                                   ".5",
                                   "-.5",
                                   "007",
                                   "00012.500",
                                   "999999999",
                                   "-999999999",
                                   "1000000000",
                                   "-2147483648",
                                   "-2147483649",
                                   "123456789012345",
                                   "1234567890123456",
                                   "12345678901234.5",
                                   "1234567890123.45678",
                                   "41234.999999999993",
                                   "0.1000000000000000055511151231257827",
                                   "0.000000000000001",
                                   "99999999999999999999999999999999",
                                   "\t9",
                                   "1 2"};
    for (const char* v : samples)
        expectStreamReadsAsTexts(QByteArray(v));

    // Dates as the writer writes them, and digit strings with a point anywhere.
    std::mt19937_64 random(11);
    for (int i = 0; i < 5000; ++i) {
        // Whole days below 80000 plus a fraction counted in milliseconds of a day; one in three
        // iterations (i % 3 == 0) negates it.
        const double day = double(random() % 80000) + double(random() % 86400000) / 86400000;
        expectStreamReadsAsTexts(dateToRecordText(i % 3 ? day : -day).toLatin1());
        QByteArray digits;
        const int n = 1 + int(random() % 20);
        for (int d = 0; d < n; ++d)
            digits += char('0' + random() % 10);
        // In three of four cases a point goes in at any position, both ends included, so "5." and
        // ".5" shapes occur; otherwise the digits stay whole.
        digits.insert(qsizetype(random() % (n + 1)), random() % 4 ? "." : "");
        expectStreamReadsAsTexts(random() % 2 ? digits : "-" + digits);
    }
}

// The writer's own date formatting must give the general routine's text for every value: the
// texts are compared by other programs and kept in files.
TEST(QueltRecord, DateTextsAsTheGeneralRoutineWritesThem) {
    // 1/2048 is 0.00048828125, so the value is exactly 40938.00048828125 with no binary rounding
    // to hide the tie.
    const double halfway = 40938 + 1.0 / 2048; // 16 digits ending in 5: rounded up, not to even
    // The table spans both zeros, whole days, the largest 15-digit integer and values past 15
    // digits, tiny and huge magnitudes, and infinity and NaN.
    const double table[] = {0,
                            -0.0,
                            1,
                            40938,
                            -2,
                            2958465.99999,
                            999999999999999,
                            40938.25,
                            -40938.25,
                            0.5,
                            halfway,
                            -halfway,
                            1.0 / 3,
                            40938.1234567,
                            1e-5,
                            0.0001,
                            1e15,
                            1e15 + 2,
                            123456789012345.0,
                            1234567890123456.0,
                            1e300,
                            -1e-300,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (const double v : table)
        EXPECT_EQ(dateToRecordText(v), FloatToDotStr(v)) << v;
    // Fifteen significant digits keep 40938.0004882812, and the exact trailing 5 rounds the last
    // digit up to 3.
    EXPECT_EQ(dateToRecordText(halfway), "40938.0004882813");
    // Zero is written with no decimal part.
    EXPECT_EQ(dateToRecordText(0), "0");

    // Days with times of day, including many exact binary fractions that sit on a rounding tie.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const double day = double(random() % 80000);
        // Odd iterations use fractions k/4096, which are exact in binary and often land on a
        // rounding tie; even ones use milliseconds.
        const double v = i % 2 ? day + double(random() % 4096) / 4096 : day + double(random() % 86400000) / 86400000;
        // ASSERT stops the test at the first mismatch instead of reporting thousands of them.
        ASSERT_EQ(dateToRecordText(v), FloatToDotStr(v)) << v;
    }
}

// The writers encode as toCp1252 does wherever another letter or a surrogate pair falls against
// the eight-unit steps of the ASCII path.
TEST(QueltRecord, TextWritersEncodeAsToCp1252) {
    // A Latin letter, the euro sign, a CJK letter, a character outside the BMP that takes a
    // surrogate pair, lone high and low surrogates, and a C1 control.
    const QString others[] = {QStringLiteral(u"\u00E9"),     QStringLiteral(u"\u20AC"), QStringLiteral(u"\u4E2D"),
                              QStringLiteral(u"\U0001F600"), QString(QChar(0xD800)),    QString(QChar(0xDC00)),
                              QString(QChar(0x99))};
    // Lengths around 8 and 16 put the inserted character just before, on and after an eight-unit
    // boundary.
    for (const int length : {0, 1, 7, 8, 9, 15, 16, 17, 40, 300})
        for (const QString& other : others)
            for (int at = 0; at <= length; at += std::max(1, length / 9)) {
                QString text(length, QLatin1Char('a'));
                // Letters cycle a to z, so everything but the inserted character is ASCII.
                for (int i = 0; i < length; ++i)
                    text[i] = QLatin1Char(char('a' + i % 26));
                text.insert(at, other);
                const QByteArray want = toCp1252(text);
                ByteWriter w;
                w.writeLongText(text);
                w.writeShortText(text);
                // The expected stream writes the bytes toCp1252 produced through the byte-string
                // writers, in the same long-then-short order, so the whole outputs must match byte
                // for byte.
                ByteWriter e;
                e.writeLongString(want);
                e.writeShortString(want);
                EXPECT_EQ(w.data(), e.data()) << length << " " << at << " " << other.size();
            }
}
