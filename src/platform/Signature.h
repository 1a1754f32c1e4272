#pragma once
// Detached Ed25519 signatures (nettle): a program fetched or copied from elsewhere runs only when
// "NAME.sig" beside it verifies against the built-in public key. Keys and signatures are kept as
// lower-case hexadecimal text (one line), so a key fits in a build setting and a signature file
// can be read by eye.
#include <QByteArray>
#include <QString>

#include <optional>

namespace vx {

constexpr int kEd25519KeySize = 32;
constexpr int kEd25519SignatureSize = 64;

enum class SignatureCheck {
    Valid,
    Mismatch,         // the signature does not belong to this file and key
    NoSignature,      // "NAME.sig" is missing
    BadSignatureFile, // "NAME.sig" is not a signature
    BadKey,           // the public key is malformed
    Unreadable,       // the file itself cannot be read
};

// "NAME.sig" for a file (native path).
QString signatureFileName(const QString& file);

// Reads hexadecimal text of exactly `size` bytes; surrounding white space is allowed, nothing else.
std::optional<QByteArray> parseHexBytes(const QByteArray& text, int size);

bool verifySignature(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature);

// Verifies a file against "NAME.sig" beside it. publicKey holds the 32 raw key bytes.
SignatureCheck verifyFileSignature(const QString& file, const QByteArray& publicKey);
// The same with the key given as hexadecimal text (the build setting's form).
SignatureCheck verifyFileSignature(const QString& file, const QString& publicKeyHex);

// Signing side, used by the signing tool and the catalogue generator.
QByteArray generatePrivateKey(); // 32 bytes from the system's random source
QByteArray ed25519PublicKey(const QByteArray& privateKey);
QByteArray ed25519Sign(const QByteArray& privateKey, const QByteArray& data);
// Writes "NAME.sig" (replaced atomically); false when the file cannot be read or the key is malformed.
bool signFile(const QString& file, const QByteArray& privateKey, QString* error = nullptr);

} // namespace vx
