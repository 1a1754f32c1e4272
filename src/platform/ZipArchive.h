#pragma once
// The zip layer of the whole system (document packages, tree files, help, price lists, statistics,
// installers): one reader and one writer on libzip. Entry names and comments are Windows-1252 on
// disk unless an entry is flagged UTF-8. Member lookup ignores letter case. Reads are bounded so a
// hostile archive cannot make us allocate without limit.
#include "Progress.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vx {

// The default cap for one member read into memory (document packages and tree files are far below).
constexpr qint64 kZipDefaultMaxMemberSize = 512LL * 1024 * 1024;

struct ZipEntryInfo {
    QString name;
    qint64 size = 0; // uncompressed
    qint64 compressedSize = 0;
    quint32 crc = 0;
    bool stored = false;
    QDateTime modified;
};

class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens an archive file (read only, with the consistency checks of the archive test).
    bool open(const QString& path);
    // Opens an archive held in memory; the reader keeps its own copy.
    bool openData(const QByteArray& data);
    void close();
    bool isOpen() const;
    QString errorString() const { return m_error; }

    QString comment() const;
    int count() const;
    QList<ZipEntryInfo> entries() const;
    QStringList names() const;
    // Index of the member named name (without regard to case), or -1. Exact matches win.
    int indexOf(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    // The whole member in memory; nothing when it is missing, larger than maxSize, or damaged
    // (CRC error, truncated data).
    std::optional<QByteArray> read(const QString& name, qint64 maxSize = kZipDefaultMaxMemberSize) const;
    std::optional<QByteArray> readAt(int index, qint64 maxSize = kZipDefaultMaxMemberSize) const;
    // The same into out, whose buffer is reused when it is large enough (a big fresh buffer costs a
    // page fault per 4 KB); out is empty on failure.
    bool readInto(int index, QByteArray& out, qint64 maxSize = kZipDefaultMaxMemberSize) const;
    // The first maxBytes of a member into out: the whole member (checked as readInto) when it is
    // no larger, else its start, with cut set; out is empty on failure.
    bool readStart(int index, qint64 maxBytes, QByteArray& out, bool* cut = nullptr) const;
    // Decompresses every entry to its end so CRC errors show; true when there is at least one entry
    // and all pass. maxTotal caps the bytes inflated over all entries.
    // skipIndex names an entry already read in full through read/readAt (which checks its CRC too).
    bool test(qint64 maxTotal = 8LL * 1024 * 1024 * 1024, int skipIndex = -1) const;
    // Writes every member into folder (names through the checked join; members in sub-folders or
    // with unsafe names are refused and make the result false). Files are replaced atomically.
    bool extractAll(const QString& folder, qint64 maxMemberSize = kZipDefaultMaxMemberSize) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    mutable QString m_error;
};

struct ZipMember {
    QString name;
    QByteArray data;
    bool stored = false; // false: deflated as small as zlib's level 9 makes it
    QDateTime modified;  // invalid: now
};

// Writes a new archive holding the members (in order) and the comment. The file appears under its
// name only when complete (written beside it and renamed), so a failure leaves the old file intact.
bool writeZipFile(const QString& path, const QList<ZipMember>& members, const QString& comment,
                  QString* error = nullptr);
// The same archive in memory; empty on failure.
QByteArray writeZipData(const QList<ZipMember>& members, const QString& comment, QString* error = nullptr);

// Archive comment of a file; empty when the file is no readable archive.
QString readZipComment(const QString& path);
// Replaces the comment of an existing archive (atomically).
bool setZipComment(const QString& path, const QString& comment, QString* error = nullptr);
// Adds a member to an existing archive (replacing one of the same name), keeping the other
// entries' bytes as they are; written back atomically.
bool addZipMember(const QString& path, const ZipMember& member, QString* error = nullptr);
// The same for an archive in memory; empty on failure.
QByteArray zipDataWithMember(const QByteArray& archive, const ZipMember& member, QString* error = nullptr);
// A member whose bytes are read from a file when the archive is written (never held in memory).
struct ZipFileMember {
    QString name;
    QString sourcePath;
    bool stored = false; // false: deflate at level 9
};
// Writes the members into the archive at path, creating it or updating it (members of the same
// name are replaced, the others kept as they are). The archive takes its place only when complete;
// progress reports per mille of the work, and a cancel through the sink leaves the old file (or
// none) behind. An update that would leave the archive empty writes nothing.
bool updateZipFromFiles(const QString& path, const QList<ZipFileMember>& members, ProgressSink* progress = nullptr,
                        QString* error = nullptr);

// The local header (central false) or the central directory record of a plain entry (no extra
// field, no comment, no flags); name in its stored bytes.
QByteArray zipEntryHeader(bool central, const QByteArray& name, quint16 method, quint16 dosTime, quint16 dosDate,
                          quint32 crc, quint32 compressed, quint32 size, quint32 localOffset);

// The archive test on a file: opens with consistency checks and reads every entry to its end.
bool testZipFile(const QString& path);

} // namespace vx
