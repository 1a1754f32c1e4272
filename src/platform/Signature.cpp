/*
 * Checks and makes detached Ed25519 signatures with nettle. Verifying reads the whole file and its
 * "NAME.sig", parses the hexadecimal signature, and reports each way of failing as its own
 * SignatureCheck. Signing derives the public key from the 32-byte private key and writes the hex
 * signature plus a newline through atomicWriteFile, which parseHexBytes reads back after trimming.
 */
#include "Signature.h"

#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <nettle/eddsa.h>

namespace vx {

namespace {

const uint8_t* bytes(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
}

bool readWhole(const QString& path, QByteArray& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    out = file.readAll();
    // readAll returns whatever it got before a failure, so error() is checked afterwards to keep a
    // partial read from passing as the whole file.
    return file.error() == QFileDevice::NoError;
}

} // namespace

QString signatureFileName(const QString& file) {
    return file + QStringLiteral(".sig");
}

std::optional<QByteArray> parseHexBytes(const QByteArray& text, int size) {
    const QByteArray trimmed = text.trimmed();
    // The length is checked first: for size 64 the trimmed text must be exactly 128 characters.
    // Inner white space or a "0x" prefix then fails the digit test, where fromHex would quietly
    // skip it.
    if (trimmed.size() != size * 2)
        return std::nullopt;
    for (char c : trimmed) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return std::nullopt;
    }
    return QByteArray::fromHex(trimmed);
}

bool verifySignature(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature) {
    if (publicKey.size() != kEd25519KeySize || signature.size() != kEd25519SignatureSize)
        return false;
    return ed25519_sha512_verify(bytes(publicKey), size_t(data.size()), bytes(data), bytes(signature)) == 1;
}

SignatureCheck verifyFileSignature(const QString& file, const QByteArray& publicKey) {
    if (publicKey.size() != kEd25519KeySize)
        return SignatureCheck::BadKey;
    QByteArray data;
    // The file is read before the signature is looked for, so an unreadable file reports
    // Unreadable even when "NAME.sig" is missing too.
    if (!readWhole(file, data))
        return SignatureCheck::Unreadable;
    const QFileInfo sigInfo(signatureFileName(file));
    if (!sigInfo.exists())
        return SignatureCheck::NoSignature;
    QByteArray sigText;
    // A valid signature file holds 128 characters and a newline; the 1024-byte cap refuses
    // anything larger before it is read into memory.
    if (!sigInfo.isFile() || sigInfo.size() > 1024 || !readWhole(sigInfo.filePath(), sigText))
        return SignatureCheck::BadSignatureFile;
    const auto signature = parseHexBytes(sigText, kEd25519SignatureSize);
    if (!signature)
        return SignatureCheck::BadSignatureFile;
    return verifySignature(publicKey, data, *signature) ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

SignatureCheck verifyFileSignature(const QString& file, const QString& publicKeyHex) {
    const auto key = parseHexBytes(publicKeyHex.toLatin1(), kEd25519KeySize);
    if (!key)
        return SignatureCheck::BadKey;
    return verifyFileSignature(file, *key);
}

QByteArray generatePrivateKey() {
    QByteArray key(kEd25519KeySize, '\0');
    // fillRange writes 32-bit words, so the 32 key bytes take 8 of them.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), kEd25519KeySize / 4);
    return key;
}

QByteArray ed25519PublicKey(const QByteArray& privateKey) {
    if (privateKey.size() != kEd25519KeySize)
        return {};
    QByteArray pub(kEd25519KeySize, '\0');
    ed25519_sha512_public_key(reinterpret_cast<uint8_t*>(pub.data()), bytes(privateKey));
    return pub;
}

QByteArray ed25519Sign(const QByteArray& privateKey, const QByteArray& data) {
    if (privateKey.size() != kEd25519KeySize)
        return {};
    // nettle's signing call takes the public key as well, so it is derived again from the private
    // key for each signature.
    const QByteArray pub = ed25519PublicKey(privateKey);
    QByteArray signature(kEd25519SignatureSize, '\0');
    ed25519_sha512_sign(bytes(pub), bytes(privateKey), size_t(data.size()), bytes(data),
                        reinterpret_cast<uint8_t*>(signature.data()));
    return signature;
}

bool signFile(const QString& file, const QByteArray& privateKey, QString* error) {
    if (privateKey.size() != kEd25519KeySize) {
        if (error)
            *error = QStringLiteral("malformed private key");
        return false;
    }
    QByteArray data;
    if (!readWhole(file, data)) {
        if (error)
            *error = QStringLiteral("cannot read ") + file;
        return false;
    }
    return atomicWriteFile(signatureFileName(file), ed25519Sign(privateKey, data).toHex() + '\n', -1, error);
}

} // namespace vx
