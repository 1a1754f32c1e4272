/*
 * Checks conversion between text and code page 1252: every byte maps to one character and back,
 * and each character without a byte, whether a lone surrogate or a surrogate pair, becomes a
 * single question mark.
 */
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(Cp1252, EveryByteRoundTripsAndUnmappableBecomesQuestionMark) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = fromCp1252(all);
    EXPECT_EQ(toCp1252(text), all);
    EXPECT_EQ(fromCp1252(QByteArray("\x80\x92\x99\xE9", 4)), QString::fromUtf8("€’™é"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("€ é ☃ 😀")), QByteArray("\x80 \xE9 ? ?"));
}

TEST(Cp1252, SurrogatesAndCharactersOutsideTheCodePageEncodeAsOneQuestionMarkEach) {
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(), QByteArray()},
        {QString(QChar(0xD83D)), "?"},                                   // lone high surrogate at the end
        {QString(QChar(0xDE00)) + QLatin1Char('a'), "?a"},               // lone low surrogate
        {QString(QChar(0xD83D)) + QLatin1Char('b'), "?b"},               // high surrogate, no pair
        {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80x"), "??x"}, // two pairs
        // U+0100, U+0081, U+009F, U+00A0, U+00FF
        {QString::fromUtf8("\xC4\x80\xC2\x81\xC2\x9F\xC2\xA0\xC3\xBF"), QByteArray("?\x81?\xA0\xFF", 5)},
    };
    // U+0081 keeps byte 0x81 while U+009F becomes ?, because byte 0x9F stands for another
    // character.
    for (const auto& c : cases)
        EXPECT_EQ(toCp1252(c.text), c.bytes) << c.text.toStdString();
}
