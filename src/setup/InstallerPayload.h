#pragma once
// The installer's resources travel inside its own file: a zip appended to the program, followed
// by a trailer (magic, the zip's offset and its length, little-endian). The payload is checked as
// a whole before anything is written: trailer, archive test, every resource present, and both
// programs signed with the built-in key.
#include "platform/ZipArchive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vx::setup {

inline constexpr char kPayloadMagic[] = "VXSETUP1"; // 8 bytes
constexpr int kPayloadTrailerSize = 24;
// The payload's share of an installer file is capped: no installer of ours comes near it.
constexpr qint64 kPayloadMaxSize = 1024LL * 1024 * 1024;

// The resources, by name; "VX.sig" and "GATEWAY.sig" carry the programs' signatures.
QStringList payloadResourceNames();

struct PayloadTrailer {
    qint64 offset = 0;
    qint64 length = 0;
};
QByteArray encodeTrailer(const PayloadTrailer& trailer);
// The trailer at the end of a file of fileSize bytes; nothing when it is missing or does not
// describe a region that ends right before it.
std::optional<PayloadTrailer> decodeTrailer(const QByteArray& last24, qint64 fileSize);

// program + zip + trailer.
QByteArray appendPayload(const QByteArray& program, const QByteArray& zip);

class InstallerPayload {
public:
    // Reads and checks the payload of an installer file. publicKeyHex: the key both programs must
    // be signed with (empty: the built-in one).
    bool open(const QString& installerFile, const QString& publicKeyHex = QString());
    // The same for an installer held in memory (the fuzz target, tests).
    bool openData(const QByteArray& installer, const QString& publicKeyHex = QString());
    bool isOpen() const { return m_open; }
    // Why open failed, for the message ("The installer is damaged: ...").
    QString errorString() const { return m_error; }

    QStringList names() const { return m_zip.names(); }
    // A resource's bytes; nothing when it is missing.
    std::optional<QByteArray> resource(const QString& name) const;
    // The bytes the named resources take once written (missing ones count 0).
    qint64 writtenSize(const QStringList& names) const;

private:
    bool check(const QString& publicKeyHex);
    bool fail(const QString& text);
    ZipReader m_zip;
    bool m_open = false;
    QString m_error;
};

// The key programs must be signed with: keyHex, or the built-in one when it is empty.
QString programKey(const QString& keyHex);

// The text a damaged payload shows before the installer stops.
QString damagedPayloadMessage(const QString& detail);

} // namespace vx::setup
