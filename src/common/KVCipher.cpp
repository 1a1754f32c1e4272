/*
 * Turns a pass phrase into a Twofish cipher, runs CFB-8 over byte arrays and wraps the result in
 * Base64. The text pair layers a key head on top of that. Each encipher or decipher call builds
 * its own Cipher on the stack, so no cipher state outlives a call. Enciphering goes EncryptText,
 * encipherToBase64, twofishCfb8Encrypt, base64Encode; deciphering goes back through
 * base64DecodeStrict and twofishCfb8Decrypt. The stored-text wrappers put the build's key string
 * in front and turn a failure to decipher into an empty text.
 */
#include "KVCipher.h"

#include "BuildSettings.h"

#include "common/Log.h"
#include "platform/Cp1252.h"

#include <nettle/cfb.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>

#include <cstring>
#include <stdexcept>

namespace vx {

namespace {

// The key schedule plus the feedback register. The cfb8 functions advance iv in place, so one
// Cipher serves exactly one pass over the data.
struct Cipher {
    twofish_ctx ctx;
    uint8_t iv[TWOFISH_BLOCK_SIZE];

    explicit Cipher(const QByteArray& passPhrase) {
        uint8_t key[SHA1_DIGEST_SIZE];
        sha1_ctx sha;
        sha1_init(&sha);
        sha1_update(&sha, size_t(passPhrase.size()), reinterpret_cast<const uint8_t*>(passPhrase.constData()));
        sha1_digest(&sha, sizeof key, key);
        // The 20-byte digest itself is the Twofish key.
        twofish_set_key(&ctx, sizeof key, key);
        uint8_t zero[TWOFISH_BLOCK_SIZE] = {};
        // The initial value is the zero block enciphered under the key just set, so this must
        // follow twofish_set_key.
        twofish_encrypt(&ctx, TWOFISH_BLOCK_SIZE, iv, zero);
        // Only the local copy of the digest is cleared here; the schedule is cleared by the
        // destructor.
        std::memset(key, 0, sizeof key);
    }
    ~Cipher() {
        // Clear the key schedule; volatile so the store is not optimised away.
        volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(&ctx);
        for (size_t i = 0; i < sizeof ctx; ++i)
            p[i] = 0;
    }
};

// Adapts twofish_encrypt to the untyped context the cfb8 functions pass. CFB uses the block
// cipher's encrypt direction for both enciphering and deciphering.
void encryptBlock(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    twofish_encrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

// Gives the value of a character in the standard Base64 alphabet. Any other character, '=' and
// blanks included, gives -1, and the strict decoder fails on it.
int decodeChar(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

struct KeyHead {
    QByteArray phrase;
    QString payload;
};

// Splits off the key head. Example: for "10abcdefXYZ" the head "10" gives n = 10, the phrase is
// mid(2, 6) = "abcdef" and the payload is mid(8) = "XYZ". A number below 4 gives an empty phrase,
// and one below 2 makes the payload start inside the head itself.
KeyHead splitKeyHead(const QString& text) {
    const QString head = text.left(2);
    bool ok = false;
    const int n = head.trimmed().toInt(&ok, 10);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value").arg(head).toStdString());
    KeyHead k;
    k.phrase = toCp1252(text.mid(2, qMax(0, n - 4)));
    k.payload = text.mid(qMax(0, n - 2));
    return k;
}

} // namespace

QByteArray twofishCfb8Encrypt(const QByteArray& passPhrase, const QByteArray& data) {
    Cipher c(passPhrase);
    // An empty input returns an empty array without running the cipher.
    QByteArray out(data.size(), '\0');
    if (!data.isEmpty())
        cfb8_encrypt(&c.ctx, encryptBlock, TWOFISH_BLOCK_SIZE, c.iv, size_t(data.size()),
                     reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(data.constData()));
    return out;
}

QByteArray twofishCfb8Decrypt(const QByteArray& passPhrase, const QByteArray& data) {
    Cipher c(passPhrase);
    QByteArray out(data.size(), '\0');
    if (!data.isEmpty())
        cfb8_decrypt(&c.ctx, encryptBlock, TWOFISH_BLOCK_SIZE, c.iv, size_t(data.size()),
                     reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(data.constData()));
    return out;
}

QByteArray base64Encode(const QByteArray& data) {
    return data.toBase64(QByteArray::Base64Encoding);
}

std::optional<QByteArray> base64DecodeStrict(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    // Only complete groups are read, so up to three trailing characters are dropped.
    const qsizetype groups = text.size() / 4;
    bool padded = false;
    for (qsizetype g = 0; g < groups; ++g) {
        if (padded)
            return std::nullopt; // data after the padding
        const char* p = text.data() + g * 4;
        int v[4];
        int pad = 0;
        for (int i = 0; i < 4; ++i) {
            // '=' counts as padding only at positions 3 and 4 of a group. At positions 1 or 2 it
            // reaches decodeChar and fails, and a letter after a '=' fails too, so "ab==" passes
            // and "ab=c" does not.
            if (p[i] == '=' && i >= 2) {
                v[i] = 0;
                ++pad;
                continue;
            }
            if (pad)
                return std::nullopt; // "=" followed by a letter
            v[i] = decodeChar(p[i]);
            if (v[i] < 0)
                return std::nullopt;
        }
        // Example: "TWFu" gives 19, 22, 5, 46, so bits is 0x4D616E, which yields the bytes of
        // "Man".
        const uint32_t bits = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out += char(bits >> 16);
        // One '=' drops the last byte of the group, two drop the last two.
        if (pad < 2)
            out += char(bits >> 8 & 0xFF);
        if (pad < 1)
            out += char(bits & 0xFF);
        padded = pad > 0;
    }
    return out;
}

QByteArray encipherToBase64(const QByteArray& passPhrase, const QByteArray& plain) {
    return base64Encode(twofishCfb8Encrypt(passPhrase, plain));
}

std::optional<QByteArray> decipherFromBase64(const QByteArray& passPhrase, QByteArrayView base64) {
    auto raw = base64DecodeStrict(base64);
    if (!raw)
        return std::nullopt;
    return twofishCfb8Decrypt(passPhrase, *raw);
}

QString EncryptText(const QString& keyAndText) {
    const KeyHead k = splitKeyHead(keyAndText);
    if (k.payload.isEmpty())
        return QString();
    // Base64 output is pure ASCII, so the Latin-1 conversion keeps it unchanged.
    return QString::fromLatin1(encipherToBase64(k.phrase, toCp1252(k.payload)));
}

QString DecryptText(const QString& keyAndText) {
    const KeyHead k = splitKeyHead(keyAndText);
    if (k.payload.isEmpty())
        return QString();
    // Base64 that fails the strict decoder gives an empty result rather than an exception.
    const auto plain = decipherFromBase64(k.phrase, k.payload.toLatin1());
    return plain ? fromCp1252(*plain) : QString();
}

QString EncryptStoredText(const QString& text) {
    return text.isEmpty() ? QString() : EncryptText(QString::fromLatin1(TextKeyString) + text);
}

QString DecryptStoredText(const QString& stored) {
    if (stored.isEmpty())
        return QString();
    try {
        // A key string whose head is not a number throws from splitKeyHead; the handler below
        // catches that.
        return DecryptText(QString::fromLatin1(TextKeyString) + stored);
    } catch (const std::exception&) {
        // Not the reason: it may quote the stored text.
        qCDebug(lcCommon) << "a stored text could not be deciphered";
        return QString();
    }
}

} // namespace vx
