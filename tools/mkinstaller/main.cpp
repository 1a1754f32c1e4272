// mkinstaller: the self-extracting installer: a copy of varnex-setup with the resources appended
// as a zip and a trailer.
//   mkinstaller build --setup FILE --key KEYFILE --out FILE NAME=FILE...   signs VX and GATEWAY, writes
//                                                                        the installer and its ".sig"
//   mkinstaller --list INSTALLER                                         the resources and their sizes
//   mkinstaller --check INSTALLER [--public-key HEX]                     exit 0 when the payload is sound
#include "setup/InstallerPayload.h"

#include "platform/AtomicFile.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace vx;
using namespace vx::setup;

namespace {

// Exit status 2 marks a malformed command line, apart from the 1 that fail returns when a step of
// an accepted command goes wrong.
int usage() {
    std::fprintf(stderr, "usage: mkinstaller build --setup FILE --key KEYFILE --out FILE NAME=FILE...\n"
                         "       mkinstaller --list INSTALLER\n"
                         "       mkinstaller --check INSTALLER [--public-key HEX]\n");
    return 2;
}

int fail(const QString& text) {
    std::fprintf(stderr, "mkinstaller: %s\n", qPrintable(text));
    return 1;
}

// Nothing only when the file cannot be opened; an empty file gives an empty array, which callers
// treat as content.
std::optional<QByteArray> readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// Runs in a fixed order. It reads the arguments and the signing key, then loads every resource and
// signs the two programs. It checks the required names, builds the zip and appends it to the setup
// program. It writes the result with mode 0755, signs the output file and finally reopens the
// result to prove it loads.
int build(const QStringList& args) {
    QString setup, keyFile, out;
    QList<QPair<QString, QString>> resources;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option word takes the next argument as its value; when it is the last argument, it
        // has no '=' and so ends in usage.
        if ((a == QLatin1String("--setup") || a == QLatin1String("--key") || a == QLatin1String("--out")) &&
            i + 1 < args.size()) {
            (a == QLatin1String("--setup") ? setup : a == QLatin1String("--key") ? keyFile : out) = args[++i];
        } else if (a.contains(QLatin1Char('='))) {
            // Splits at the first '=', so "A=b=c" becomes the resource "A" read from the path
            // "b=c".
            const int eq = a.indexOf(QLatin1Char('='));
            resources << qMakePair(a.left(eq), a.mid(eq + 1));
        } else {
            return usage();
        }
    }
    if (setup.isEmpty() || keyFile.isEmpty() || out.isEmpty())
        return usage();
    const auto keyText = readAll(keyFile);
    // The key file must hold the hex of exactly kEd25519KeySize bytes; an unreadable file and
    // unparsable text end in the same message.
    const auto key = keyText ? parseHexBytes(*keyText, kEd25519KeySize) : std::nullopt;
    if (!key)
        return fail(QStringLiteral("no signing key in ") + keyFile);
    QList<ZipMember> members;
    for (const auto& [name, path] : resources) {
        const auto data = readAll(path);
        if (!data)
            return fail(QStringLiteral("cannot read ") + path);
        // Members keep the order given on the command line; a name given twice is added twice.
        members << ZipMember{name, *data, false, QDateTime()};
        // Only these two names get a companion "NAME.sig" member, the hex Ed25519 signature of
        // their bytes plus a newline.
        if (name == QLatin1String("VX") || name == QLatin1String("GATEWAY"))
            members << ZipMember{name + QStringLiteral(".sig"), ed25519Sign(*key, *data).toHex() + '\n', true,
                                 QDateTime()};
    }
    // The generated ".sig" members count toward this check, so a required signature name is met
    // only by signing its resource above.
    for (const QString& name : payloadResourceNames()) {
        bool found = false;
        for (const ZipMember& m : members)
            found = found || m.name == name;
        if (!found)
            return fail(QStringLiteral("the resource ") + name + QStringLiteral(" is missing"));
    }
    QString error;
    const QByteArray zip = writeZipData(members, QString(), &error);
    // An empty archive counts as failure and reports the error text from writeZipData.
    if (zip.isEmpty())
        return fail(error);
    const auto program = readAll(setup);
    if (!program)
        return fail(QStringLiteral("cannot read ") + setup);
    // The mode 0755 keeps the result runnable like the setup program it copies.
    if (!atomicWriteFile(out, appendPayload(*program, zip), 0755, &error))
        return fail(error);
    if (!signFile(out, *key, &error))
        return fail(error);
    // An installer whose programs the built-in key refuses would stop every user: fail the build.
    InstallerPayload check;
    // Opened without a key argument, the payload is judged against the built-in key. On refusal
    // both the installer and its signature file are removed, so no half-checked build is left
    // behind.
    if (!check.open(out)) {
        QFile::remove(out);
        QFile::remove(signatureFileName(out));
        return fail(check.errorString() + QStringLiteral(" (does the signing key match VARNEX_SIGNING_PUBLIC_KEY?)"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops the program name; the first remaining argument selects the mode.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("build"))
        return build(args);
    // --list and --check both need the installer path as their second argument.
    if ((mode != QLatin1String("--list") && mode != QLatin1String("--check")) || args.isEmpty())
        return usage();
    const QString installer = args.takeFirst();
    QString keyHex;
    // The only extra words allowed are exactly "--public-key HEX"; --list accepts them but never
    // uses the key.
    if (args.size() == 2 && args[0] == QLatin1String("--public-key"))
        keyHex = args[1];
    else if (!args.isEmpty())
        return usage();
    InstallerPayload payload;
    if (mode == QLatin1String("--check")) {
        if (!payload.open(installer, keyHex))
            return fail(payload.errorString());
        std::printf("%s: payload sound\n", qPrintable(installer));
        return 0;
    }
    // --list reads the archive without judging the signatures, so a damaged installer can be looked into.
    QFile file(installer);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + installer);
    const qint64 size = file.size();
    // Reads the last kPayloadTrailerSize bytes. qMax keeps a file shorter than the trailer at
    // offset 0, and decodeTrailer gets the real size to judge whether its offset and length fit.
    file.seek(qMax<qint64>(0, size - kPayloadTrailerSize));
    const auto trailer = decodeTrailer(file.read(kPayloadTrailerSize), size);
    if (!trailer)
        return fail(QStringLiteral("no payload trailer"));
    file.seek(trailer->offset);
    ZipReader zip;
    if (!zip.openData(file.read(trailer->length)))
        return fail(zip.errorString());
    for (const ZipEntryInfo& e : zip.entries())
        std::printf("%10lld  %s\n", static_cast<long long>(e.size), qPrintable(e.name));
    return 0;
}
