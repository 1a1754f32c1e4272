/*
 * Checks a phrase-keyed cipher that yields Base64 text, a strict Base64 decoder, and the
 * EncryptText/DecryptText pair, which takes its phrase from a head in front of the payload. Known
 * vectors pin the exact output. Round trips over many lengths show the cipher keeps the length of
 * its input.
 */
#include "common/KVCipher.h"

#include "BuildSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vx;

TEST(KVCipher, MatchesKnownVectors) {
    EXPECT_EQ(encipherToBase64("abc", "secret"), QByteArray("rkmtt1Ev"));
    // The second vector is the enciphered form of a one-section INI text; the INI file tests
    // expect the very same line.
    EXPECT_EQ(encipherToBase64("test phrase", "[Application]\r\nVarnex=7.0.0.0\r\n\r\n"),
              QByteArray("bwv0UZdfYYSoUcQ5HNYDCHSRDJRgvS7KoM9a6wkgQDiV"));
    // A trailing CR LF is accepted, as the strict Base64 cases allow, so a file line with its line
    // end deciphers as it stands.
    EXPECT_EQ(*decipherFromBase64("abc", "rkmtt1Ev\r\n"), QByteArray("secret"));
    // The initial value does not change between calls.
    EXPECT_EQ(encipherToBase64("abc", "secret"), encipherToBase64("abc", "secret"));
}

TEST(KVCipher, RoundTripsEveryByteAndLength) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    for (int n : {0, 1, 2, 3, 4, 15, 16, 17, 256}) {
        const QByteArray plain = all.left(n);
        const QByteArray enc = encipherToBase64("phrase", plain);
        // The Base64 length is that of n bytes, so enciphering adds no header or padding: n = 17
        // gives 4 * (19 / 3) = 24 characters, and n = 0 gives none.
        EXPECT_EQ(enc.size(), 4 * ((n + 2) / 3)) << n;
        EXPECT_EQ(*decipherFromBase64("phrase", enc), plain) << n;
        EXPECT_EQ(twofishCfb8Encrypt("phrase", plain).size(), n);
    }
    // A wrong phrase still yields bytes, just not the plain text.
    EXPECT_NE(*decipherFromBase64("other", encipherToBase64("phrase", "text")), QByteArray("text"));
}

TEST(Base64Strict, AcceptsGroupsOfFourAndRefusesStrayCharacters) {
    struct Case {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {
        {"", true, ""},          {"YQ==", true, "a"},       {"YWI=", true, "ab"},
        {"YWJj", true, "abc"},   {"YWJj\r\n", true, "abc"}, // trailing CR LF: a final incomplete group
        {"YWJjZA", true, "abc"},                            // incomplete final group ignored
        {"YW\r\nJj", false, ""},                            // line break inside
        {"YW Jj", false, ""},                               // blank inside
        {"YQ==YWJj", false, ""},                            // data after padding
        {"Y===", false, ""},                                // padding too early
        {"YQ=j", false, ""},                                // letter after padding
        {"YW*j", false, ""},                                // outside the alphabet
    };
    // Refused inputs only check that no value comes back; bytes are compared only where decoding
    // is meant to succeed.
    for (const auto& c : cases) {
        const auto r = base64DecodeStrict(QByteArrayView(c.text));
        EXPECT_EQ(r.has_value(), c.ok) << c.text;
        if (r && c.ok) {
            EXPECT_EQ(*r, QByteArray(c.bytes)) << c.text;
        }
    }
}

TEST(TextEncipheringPair, RoundTripsThroughTheKeyHead) {
    const QString key = QString::fromLatin1(TextKeyString);
    // n counts characters, so for the length check to hold, each character of the last, non-ASCII
    // text must become exactly one byte.
    ASSERT_EQ(key.size(), 23);
    const QString texts[] = {"", "p", "proxy user", "two\r\nlines\r\n",
                             QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac 100")};
    for (const QString& t : texts) {
        const QString enc = EncryptText(key + t);
        const qsizetype n = t.size();
        EXPECT_EQ(enc.size(), 4 * ((n + 2) / 3)) << t.toStdString();
        EXPECT_EQ(DecryptText(key + enc), t) << t.toStdString();
        // Deterministic: the same text enciphers the same way every time.
        EXPECT_EQ(EncryptText(key + t), enc);
    }
    EXPECT_EQ(EncryptText(key), QString());
    EXPECT_EQ(DecryptText(key), QString());
}

TEST(TextEncipheringPair, UsesThePhraseOfTheHead) {
    // "08" + phrase "abcd" (characters 3 to 6) + payload from character 7.
    EXPECT_EQ(EncryptText("08abcdsecret"), QString::fromLatin1(encipherToBase64("abcd", "secret")));
    EXPECT_EQ(DecryptText("08abcd" + EncryptText("08abcdsecret")), QString("secret"));
    // Garbage in the payload gives an empty text, not an error.
    EXPECT_EQ(DecryptText("08abcd***"), QString());
    // A head that does not begin with "08" is refused, and so is an empty text.
    EXPECT_THROW(EncryptText("xxabcdsecret"), std::invalid_argument);
    EXPECT_THROW(DecryptText(""), std::invalid_argument);
}
