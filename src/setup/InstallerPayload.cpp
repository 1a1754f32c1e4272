/*
 * Reads and checks the resources appended to the installer's own file. A 24-byte trailer at the
 * end locates a zip. The zip is then opened, passes the archive test, must hold every named
 * resource, and must have both programs verify against an Ed25519 key before the payload counts as
 * open. open and openData differ only in where the bytes come from and both end in check. Every
 * failure goes through fail, which records the reason, marks the payload closed and closes the
 * archive. resource and writtenSize answer only while the payload is open. encodeTrailer and
 * appendPayload build the exact layout decodeTrailer reads.
 */
#include "InstallerPayload.h"

#include "platform/Signature.h"

#include "BuildSettings.h"

#include <QFile>
#include <QtEndian>

namespace vx::setup {

QStringList payloadResourceNames() {
    // check walks this list in order and reports the first name the archive lacks.
    return {QStringLiteral("VX"),          QStringLiteral("VX.sig"),     QStringLiteral("GATEWAY"),
            QStringLiteral("GATEWAY.sig"), QStringLiteral("US"),         QStringLiteral("CANADA"),
            QStringLiteral("EMEA"),        QStringLiteral("WORLDWIDE"),  QStringLiteral("DATASHEETS"),
            QStringLiteral("PHOTOS"),      QStringLiteral("IPL"),        QStringLiteral("TAVRO_HELP"),
            QStringLiteral("AMERICAN"),    QStringLiteral("AUTOCORRECT")};
}

namespace {

// Always eight little-endian bytes, so the trailer reads the same on every host.
void putU64(QByteArray& out, quint64 v) {
    char bytes[8];
    qToLittleEndian(v, bytes);
    out.append(bytes, 8);
}

quint64 getU64(const QByteArray& in, int at) {
    return qFromLittleEndian<quint64>(in.constData() + at);
}

} // namespace

// Example: offset 1000 and length 500 give the 8 magic bytes, then 1000, then 500, which is 24
// bytes in all and matches kPayloadTrailerSize.
QByteArray encodeTrailer(const PayloadTrailer& trailer) {
    QByteArray out(kPayloadMagic, 8);
    putU64(out, quint64(trailer.offset));
    putU64(out, quint64(trailer.length));
    return out;
}

// Only the size and the magic are checked here; the checks below make sure the region fits the
// file.
std::optional<PayloadTrailer> decodeTrailer(const QByteArray& last24, qint64 fileSize) {
    if (last24.size() != kPayloadTrailerSize || !last24.startsWith(QByteArray(kPayloadMagic, 8)))
        return std::nullopt;
    const quint64 offset = getU64(last24, 8);
    const quint64 length = getU64(last24, 16);
    // Example: a 1524-byte file whose trailer says offset 1000 and length 500 passes, because 1000
    // + 500 = 1524 - 24. A zero length, an over-cap length, or a region that stops short of the
    // trailer returns nothing. The fileSize test comes first so fileSize - 24 is never negative
    // when cast to unsigned, and the bounds on offset and length keep their sum from wrapping.
    if (fileSize < kPayloadTrailerSize || length == 0 || length > quint64(kPayloadMaxSize) ||
        offset > quint64(fileSize) || length > quint64(fileSize - kPayloadTrailerSize) ||
        offset + length != quint64(fileSize - kPayloadTrailerSize))
        return std::nullopt;
    return PayloadTrailer{qint64(offset), qint64(length)};
}

// The program's size is the zip's offset, because the zip starts right after the program.
QByteArray appendPayload(const QByteArray& program, const QByteArray& zip) {
    return program + zip + encodeTrailer({program.size(), zip.size()});
}

QString programKey(const QString& keyHex) {
    return keyHex.isEmpty() ? QString::fromLatin1(SigningPublicKey) : keyHex;
}

QString damagedPayloadMessage(const QString& detail) {
    return QStringLiteral("The installer is damaged and cannot install anything:\r\n\r\n") + detail +
           QStringLiteral("\r\n\r\nPlease download the installer again.");
}

bool InstallerPayload::fail(const QString& text) {
    m_error = text;
    m_open = false;
    m_zip.close();
    return false;
}

// Closed from the start, so a failed reopen never leaves an earlier success visible to resource or
// writtenSize.
bool InstallerPayload::open(const QString& installerFile, const QString& publicKeyHex) {
    m_open = false;
    QFile file(installerFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The installer file cannot be read."));
    const qint64 size = file.size();
    // A file shorter than the trailer cannot carry one.
    if (size < kPayloadTrailerSize || !file.seek(size - kPayloadTrailerSize))
        return fail(QStringLiteral("The installer carries no resources."));
    const auto trailer = decodeTrailer(file.read(kPayloadTrailerSize), size);
    if (!trailer)
        return fail(QStringLiteral("The installer carries no resources."));
    if (!file.seek(trailer->offset))
        return fail(QStringLiteral("The installer file cannot be read."));
    const QByteArray zip = file.read(trailer->length);
    // A short read counts as an unreadable file.
    if (zip.size() != trailer->length)
        return fail(QStringLiteral("The installer file cannot be read."));
    if (!m_zip.openData(zip))
        return fail(QStringLiteral("The installer's resources are no readable archive."));
    return check(publicKeyHex);
}

bool InstallerPayload::openData(const QByteArray& installer, const QString& publicKeyHex) {
    m_open = false;
    // right() on an array shorter than 24 bytes gives fewer bytes, and decodeTrailer rejects that.
    const auto trailer = decodeTrailer(installer.right(kPayloadTrailerSize), installer.size());
    if (!trailer)
        return fail(QStringLiteral("The installer carries no resources."));
    if (!m_zip.openData(installer.mid(trailer->offset, trailer->length)))
        return fail(QStringLiteral("The installer's resources are no readable archive."));
    return check(publicKeyHex);
}

// m_open becomes true only at the very end, after the archive test, the name check, the key parse
// and both signature checks.
bool InstallerPayload::check(const QString& publicKeyHex) {
    if (!m_zip.test())
        return fail(QStringLiteral("The installer's resources fail the archive test."));
    for (const QString& name : payloadResourceNames())
        if (!m_zip.contains(name))
            return fail(QStringLiteral("The resource \"") + name + QStringLiteral("\" is missing."));
    // The key must parse to exactly kEd25519KeySize bytes.
    const auto key = parseHexBytes(programKey(publicKeyHex).toLatin1(), kEd25519KeySize);
    if (!key)
        return fail(QStringLiteral("The built-in signing key is malformed."));
    for (const QString& program : {QStringLiteral("VX"), QStringLiteral("GATEWAY")}) {
        const auto data = m_zip.read(program, kPayloadMaxSize);
        // The signature text is read with a 4096-byte cap and must parse to exactly
        // kEd25519SignatureSize bytes.
        const auto sigText = m_zip.read(program + QStringLiteral(".sig"), 4096);
        const auto sig = sigText ? parseHexBytes(*sigText, kEd25519SignatureSize) : std::nullopt;
        if (!data || !sig || !verifySignature(*key, *data, *sig))
            return fail(QStringLiteral("The program \"") + program +
                        QStringLiteral("\" does not carry the publisher's signature."));
    }
    m_open = true;
    m_error.clear();
    return true;
}

std::optional<QByteArray> InstallerPayload::resource(const QString& name) const {
    if (!m_open)
        return std::nullopt;
    return m_zip.read(name, kPayloadMaxSize);
}

qint64 InstallerPayload::writtenSize(const QStringList& names) const {
    if (!m_open)
        return 0;
    qint64 sum = 0;
    // Names match case-insensitively. A requested name the archive lacks adds nothing, and each
    // entry is counted at most once, even if the name is listed twice.
    for (const ZipEntryInfo& e : m_zip.entries())
        if (names.contains(e.name, Qt::CaseInsensitive))
            sum += e.size;
    return sum;
}

} // namespace vx::setup
