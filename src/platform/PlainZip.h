#pragma once
// Plain zip archives held in memory (one disk, no zip64, no encryption, entries stored or
// deflated), checked, read and extended without libzip. The Gateway tests, indexes and extends
// every package it fetches, and opening each through libzip costs more than that work (it turns
// every entry's time into a calendar time through the local time zone). Whatever is not of the
// plain kind, or does not pass the consistency checks, parse() refuses; callers then take
// ZipReader's verdict.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vx {

// An entry's time as a zip header writes it (local time, two-second steps).
struct ZipStamp {
    quint16 time = 0;
    quint16 date = 0;
    static ZipStamp of(const QDateTime& when);
};

class PlainZip {
public:
    struct Entry {
        QString name;
        QByteArray rawName;
        quint16 method = 0; // 0 stored, 8 deflated
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        qsizetype dataOffset = 0;
    };

    // Reads the end record, the central directory and every entry's local header, with the
    // checks of the archive test's open (headers agree, data lies before the directory).
    bool parse(const QByteArray& archive);
    const QList<Entry>& entries() const { return m_entries; }
    // The archive comment (Windows-1252).
    QString comment() const;
    // Index of the entry named name (an exact match first, then without regard to case), or -1.
    int indexOf(const QString& name) const;
    // The entry's bytes, inflated and checked against its size and CRC; nothing when damaged.
    std::optional<QByteArray> read(int index) const;
    // The same into out, reusing its room; false when damaged (out then holds whatever).
    bool readInto(int index, QByteArray& out) const;
    // Every entry reads to its declared size with its CRC, and there is at least one.
    bool test() const;
    // The same test, handing back the plain bytes of entry keep (its read costs nothing more).
    bool test(int keep, QByteArray& kept) const;
    // The archive with one more member, written where the central directory began and followed
    // by the directory and end record (the other entries keep their bytes); empty when a member
    // of that name exists or the result would not be a plain archive.
    QByteArray withMember(const QString& name, const QByteArray& data, int level, ZipStamp stamp) const;

private:
    QByteArray m_data;
    QList<Entry> m_entries;
    qsizetype m_cdOffset = 0;
    qsizetype m_end = 0; // the end record
};

// The archive test of bytes in memory: the plain reader where it can, libzip otherwise.
bool testZipData(const QByteArray& archive);

} // namespace vx
