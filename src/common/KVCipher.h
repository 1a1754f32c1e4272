#pragma once
// The system's cipher construction, shared by enciphered INI files and the text enciphering pair:
// Twofish keyed with the SHA-1 digest (20 bytes) of a pass phrase, the initial value a zero block
// enciphered once, CFB with 8-bit feedback, standard Base64 without line breaks. Every call starts
// from a fresh cipher, so the same text always gives the same result.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vx {

// CFB-8 over data; the output has the length of the input.
QByteArray twofishCfb8Encrypt(const QByteArray& passPhrase, const QByteArray& data);
QByteArray twofishCfb8Decrypt(const QByteArray& passPhrase, const QByteArray& data);

// Standard Base64, "=" padded, no line breaks.
QByteArray base64Encode(const QByteArray& data);
// Strict decoder: groups of four characters of the standard alphabet; "=" only as padding of the
// last complete group; a final incomplete group (the CR LF of a stored line, say) is ignored.
// Anything else - blanks, line breaks inside the text, other characters - fails.
std::optional<QByteArray> base64DecodeStrict(QByteArrayView text);

// Enciphers and encodes in one step / decodes and deciphers (nothing when the Base64 is bad).
QByteArray encipherToBase64(const QByteArray& passPhrase, const QByteArray& plain);
std::optional<QByteArray> decipherFromBase64(const QByteArray& passPhrase, QByteArrayView base64);

// The text enciphering pair. The argument is a key head and the payload: characters 1 and 2 are a
// decimal number N, characters 3 to N-2 the pass phrase, the payload starts at character N-1
// (callers put TextKeyString in front). Texts travel as Windows-1252 bytes. An empty payload gives
// an empty result; a head that is not a number throws std::invalid_argument.
QString EncryptText(const QString& keyAndText);
QString DecryptText(const QString& keyAndText);

// A stored credential with the build's key string: empty stays empty, and a stored text that does
// not decipher reads as empty.
QString EncryptStoredText(const QString& text);
QString DecryptStoredText(const QString& stored);

} // namespace vx
