// varnex-sign: detached Ed25519 signatures for the programs that the system downloads and runs.
//   varnex-sign keygen DIR         writes DIR/varnex-sign.key (mode 0600) and DIR/varnex-sign.pub
//   varnex-sign sign KEY FILE      writes FILE.sig
//   varnex-sign verify PUBKEY FILE exit 0 when FILE.sig verifies
// PUBKEY is a key file or the key's hexadecimal text itself (the build setting's form).
#include "platform/AtomicFile.h"
#include "platform/Signature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Exit code 2 marks a wrong command or a wrong argument count.
int usage() {
    std::fprintf(stderr, "usage: varnex-sign keygen DIR\n"
                         "       varnex-sign sign KEY FILE\n"
                         "       varnex-sign verify PUBKEY FILE\n");
    return 2;
}

// Exit code 1 is shared by every failure, including a verify that does not match.
int fail(const QString& text) {
    std::fprintf(stderr, "varnex-sign: %s\n", qPrintable(text));
    return 1;
}

// An existing file is read as hex text, and files over 1024 bytes are refused. Any other argument
// is parsed as the hex itself. Private and public keys are both parsed to kEd25519KeySize bytes.
std::optional<QByteArray> readKey(const QString& pathOrHex) {
    if (QFileInfo(pathOrHex).isFile()) {
        QFile file(pathOrHex);
        if (!file.open(QIODevice::ReadOnly) || file.size() > 1024)
            return std::nullopt;
        return vx::parseHexBytes(file.readAll(), vx::kEd25519KeySize);
    }
    return vx::parseHexBytes(pathOrHex.toLatin1(), vx::kEd25519KeySize);
}

const char* describe(vx::SignatureCheck check) {
    switch (check) {
    case vx::SignatureCheck::Valid:
        return "signature valid";
    case vx::SignatureCheck::Mismatch:
        return "signature does not match";
    case vx::SignatureCheck::NoSignature:
        return "no signature file";
    case vx::SignatureCheck::BadSignatureFile:
        return "malformed signature file";
    case vx::SignatureCheck::BadKey:
        return "malformed public key";
    case vx::SignatureCheck::Unreadable:
        return "file cannot be read";
    }
    // Reached only for a value outside the listed cases.
    return "";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args[0];

    // Each command needs its exact argument count. Any other count falls through to usage().
    if (command == "keygen" && args.size() == 2) {
        const QDir dir(args[1]);
        if (!dir.exists() && !QDir().mkpath(args[1]))
            return fail("cannot create " + args[1]);
        const QString keyPath = dir.filePath("varnex-sign.key");
        const QString pubPath = dir.filePath("varnex-sign.pub");
        // Only the private key is protected from being overwritten. An existing .pub is replaced.
        if (QFile::exists(keyPath))
            return fail(keyPath + " exists; not overwriting a private key");
        const QByteArray priv = vx::generatePrivateKey();
        QString error;
        // The private key is written first, with mode 0600. If the public key write then fails,
        // the private key stays on disk.
        if (!vx::atomicWriteFile(keyPath, priv.toHex() + '\n', 0600, &error))
            return fail(error);
        if (!vx::atomicWriteFile(pubPath, vx::ed25519PublicKey(priv).toHex() + '\n', 0644, &error))
            return fail(error);
        std::printf("%s\n%s\n", qPrintable(keyPath), qPrintable(pubPath));
        return 0;
    }
    if (command == "sign" && args.size() == 3) {
        const auto key = readKey(args[1]);
        if (!key)
            return fail("malformed private key " + args[1]);
        QString error;
        if (!vx::signFile(args[2], *key, &error))
            return fail(error);
        // Prints the name of the signature file that was written.
        std::printf("%s\n", qPrintable(vx::signatureFileName(args[2])));
        return 0;
    }
    if (command == "verify" && args.size() == 3) {
        const auto key = readKey(args[1]);
        if (!key)
            return fail("malformed public key " + args[1]);
        const vx::SignatureCheck check = vx::verifyFileSignature(args[2], *key);
        std::printf("%s: %s\n", qPrintable(args[2]), describe(check));
        // Exit 0 only for Valid. Every other check result, after its line is printed, gives 1.
        return check == vx::SignatureCheck::Valid ? 0 : 1;
    }
    return usage();
}
