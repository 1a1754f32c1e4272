/*
 * Parses, checks, reads and extends zip archives held in one QByteArray, using libdeflate to
 * inflate, deflate and compute CRCs. parse walks the end record, the central directory and each
 * local header, refuses anything outside the plain form or where the headers disagree, and keeps
 * the bytes with one Entry per member. Every other method works from that state, so parse must
 * succeed first. read, readInto and test inflate each entry in one piece into a caller's buffer or
 * a per-thread scratch buffer and compare its size and CRC. withMember builds a new archive
 * instead of changing this one.
 */
#include "PlainZip.h"

#include "Cp1252.h"
#include "LittleEndian.h"
#include "ZipArchive.h"

#include <QStringDecoder>

#include <libdeflate.h>

#include <cstring>
#include <memory>

namespace vx {

namespace {

// Fixed sizes of the end record, central header and local header; names and extra fields follow
// the latter two.
constexpr qsizetype kEndSize = 22;
constexpr qsizetype kCentralSize = 46;
constexpr qsizetype kLocalSize = 30;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint16 kEncrypted = 0x0001;
constexpr quint16 kDataDescriptor = 0x0008;
constexpr quint16 kStrongEncryption = 0x0040;
constexpr quint16 kUtf8Names = 0x0800;
// Entries are inflated in one piece; larger ones take libzip's streaming path.
constexpr quint32 kLargestEntry = 64 * 1024 * 1024;

// Text flagged as UTF-8 that is not: the archive test refuses such an archive as inconsistent. It
// takes no control character there either, but for tab and the line ends.
bool badUtf8(const char* bytes, qsizetype size) {
    // Example: a name holding byte 0x01 is refused before any decoding.
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(QByteArrayView(bytes, size));
    return decoder.hasError();
}

// Extra fields as the archive test reads them: each block within the field, at most three zero
// bytes after the last. Zip64 blocks are left to libzip, which weighs them against the sizes.
bool plainExtra(const QByteArray& archive, qsizetype at, qsizetype size) {
    const qsizetype end = at + size;
    if (end > archive.size())
        return false;
    // Each block is a 16-bit id and a 16-bit length, then the data. Example: id 0x5455 with length
    // 5 advances 9 bytes.
    while (end - at >= 4) {
        if (le16(archive, at) == 0x0001)
            return false;
        // A block whose length runs past end leaves at beyond end, which the final check turns
        // into false.
        at += 4 + le16(archive, at + 2);
    }
    for (; at < end; ++at)
        if (archive[at] != 0)
            return false;
    return at == end;
}

libdeflate_decompressor* inflater() {
    // One decompressor per thread, kept for the thread's life, so concurrent readers never share
    // one.
    thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    return d.get();
}

libdeflate_compressor* deflater(int level) {
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    thread_local std::unique_ptr<libdeflate_compressor, Free> c;
    thread_local int cLevel = -1;
    // The compressor is rebuilt only when the level changes from the last call on this thread.
    if (cLevel != level) {
        c.reset(libdeflate_alloc_compressor(level));
        cLevel = level;
    }
    return c.get();
}

QByteArray header(bool central, const QByteArray& name, quint16 method, ZipStamp stamp, quint32 crc, quint32 compressed,
                  quint32 size, quint32 localOffset) {
    return zipEntryHeader(central, name, method, stamp.time, stamp.date, crc, compressed, size, localOffset);
}

} // namespace

ZipStamp ZipStamp::of(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    // DOS time packs hour, minute and half-seconds; DOS date packs years since 1980, month and
    // day. Example: 02:30:45 gives (2<<11)|(30<<5)|22 = 5078. Years are clamped into 1980 to 2107,
    // the range of the 7-bit field.
    return ZipStamp{quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2)),
                    quint16(((qBound(1980, day.year(), 2107) - 1980) << 9) | (day.month() << 5) | day.day())};
}

bool PlainZip::parse(const QByteArray& archive) {
    // Cleared first so that a refused archive leaves an empty reader.
    m_data.clear();
    m_entries.clear();
    const qsizetype size = archive.size();
    // Offsets are kept below 2^31.
    if (size < kEndSize || size > 0x7FFFFFFF)
        return false;
    // The last end record whose comment reaches exactly to the end of the data.
    qsizetype end = -1;
    // Scans back from the last possible position across at most 0xFFFF comment bytes, so the first
    // match is the end record nearest the end.
    for (qsizetype at = size - kEndSize; at >= 0 && at >= size - kEndSize - 0xFFFF; --at) {
        if (le32(archive, at) == kEndSignature && at + kEndSize + le16(archive, at + 20) == size) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return false;
    const quint16 count = le16(archive, end + 10);
    const qsizetype cdSize = le32(archive, end + 12);
    const qsizetype cdOffset = le32(archive, end + 16);
    // One disk, the directory right before the end record, no zip64 markers.
    if (le16(archive, end + 4) != 0 || le16(archive, end + 6) != 0 || le16(archive, end + 8) != count ||
        count == 0xFFFF || cdOffset + cdSize != end)
        return false;
    QList<Entry> entries;
    entries.reserve(count);
    qsizetype at = cdOffset;
    for (int i = 0; i < count; ++i) {
        if (at + kCentralSize > end || le32(archive, at) != kCentralSignature)
            return false;
        const quint16 flags = le16(archive, at + 8);
        const quint16 method = le16(archive, at + 10);
        const qsizetype nameLength = le16(archive, at + 28);
        const qsizetype next = at + kCentralSize + nameLength + le16(archive, at + 30) + le16(archive, at + 32);
        const qsizetype local = le32(archive, at + 42);
        Entry e;
        e.method = method;
        e.crc = le32(archive, at + 16);
        e.compressedSize = le32(archive, at + 20);
        e.size = le32(archive, at + 24);
        // A size or offset of 0xFFFFFFFF marks zip64 and is refused, as is a nonzero starting disk
        // at offset 34. A stored entry must have equal packed and plain sizes, because stored
        // reads copy e.size bytes.
        if (next > end || (flags & (kEncrypted | kStrongEncryption)) || (method != 0 && method != 8) ||
            le16(archive, at + 34) != 0 || e.compressedSize == 0xFFFFFFFF || e.size == 0xFFFFFFFF ||
            local == 0xFFFFFFFF || e.size > kLargestEntry || (method == 0 && e.compressedSize != e.size))
            return false;
        e.rawName = archive.mid(at + kCentralSize, nameLength);
        // Without the UTF-8 flag, names are read as Windows-1252.
        e.name = (flags & kUtf8Names) ? QString::fromUtf8(e.rawName) : fromCp1252(e.rawName);
        // The local header agrees with the directory as the archive test's open demands.
        if (local + kLocalSize > cdOffset || le32(archive, local) != kLocalSignature)
            return false;
        const qsizetype localName = le16(archive, local + 26);
        if (!plainExtra(archive, at + kCentralSize + nameLength, le16(archive, at + 30)) ||
            !plainExtra(archive, local + kLocalSize + localName, le16(archive, local + 28)))
            return false;
        // Either header flags its name as UTF-8 (the names are the same bytes, checked below).
        if (((flags | le16(archive, local + 6)) & kUtf8Names) && badUtf8(e.rawName.constData(), nameLength))
            return false;
        if ((flags & kUtf8Names) &&
            badUtf8(archive.constData() + at + kCentralSize + nameLength + le16(archive, at + 30),
                    le16(archive, at + 32)))
            return false;
        // The data follows the local header's own name and extra lengths, which may differ from
        // the central ones.
        e.dataOffset = local + kLocalSize + localName + le16(archive, local + 28);
        const bool descriptorZeros = (le16(archive, local + 6) & kDataDescriptor) && le32(archive, local + 14) == 0 &&
                                     le32(archive, local + 18) == 0 && le32(archive, local + 22) == 0;
        const bool sizesAgree = le32(archive, local + 14) == e.crc && le32(archive, local + 18) == e.compressedSize &&
                                le32(archive, local + 22) == e.size;
        // The central header's version needed may not be below the local one, and the method and
        // the 32-bit time and date must match. The dataOffset bound is tested before memcmp, so
        // the name compare reads only bytes before the directory.
        if (le16(archive, at + 6) < le16(archive, local + 4) || le16(archive, local + 8) != method ||
            le32(archive, local + 10) != le32(archive, at + 12) || localName != nameLength ||
            e.dataOffset + qsizetype(e.compressedSize) > cdOffset ||
            std::memcmp(archive.constData() + local + kLocalSize, e.rawName.constData(), size_t(localName)) != 0 ||
            !(sizesAgree || descriptorZeros))
            return false;
        entries << e;
        at = next;
    }
    // The entries must fill the directory exactly.
    if (at != end)
        return false;
    m_data = archive;
    m_entries = std::move(entries);
    m_cdOffset = cdOffset;
    m_end = end;
    return true;
}

QString PlainZip::comment() const {
    // The comment is whatever follows the 22-byte end record; parse made its length reach exactly
    // to the end of the data.
    return m_end + kEndSize < m_data.size() ? fromCp1252(m_data.mid(m_end + kEndSize)) : QString();
}

// The exact pass runs first, so with entries "A.txt" and "a.txt", "a.txt" finds index 1 even
// though index 0 also matches without regard to case.
int PlainZip::indexOf(const QString& name) const {
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name)
            return i;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// Inflates an entry into out (room for exactly its size) and compares its CRC.
bool inflateEntry(const char* packed, const PlainZip::Entry& e, char* out) {
    if (e.method == 0) {
        // parse ensured a stored entry's packed size equals its size.
        std::memcpy(out, packed, e.size);
    } else {
        libdeflate_decompressor* d = inflater();
        size_t produced = 0;
        // Exactly the declared size: an entry that inflates to more or less fails.
        if (!d ||
            libdeflate_deflate_decompress(d, packed, e.compressedSize, out, e.size, &produced) != LIBDEFLATE_SUCCESS ||
            produced != e.size)
            return false;
    }
    return libdeflate_crc32(0, out, e.size) == e.crc;
}

// Where the archive test inflates: kept per thread, since a fresh buffer for every entry of every
// package costs more in the allocator and in page faults than the inflating. Only buffers of a
// usual size are kept.
class ScratchBuffer {
public:
    // Grows only; earlier contents are not kept.
    char* get(size_t size) {
        if (size > m_size) {
            m_data.reset(new char[size]);
            m_size = size;
        }
        return m_data.get();
    }
    void trim() {
        // Buffers above 4 MiB are freed after each test; smaller ones stay for the next archive.
        if (m_size > kKept) {
            m_data.reset();
            m_size = 0;
        }
    }

private:
    static constexpr size_t kKept = 4 * 1024 * 1024;
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
};

} // namespace

std::optional<QByteArray> PlainZip::read(int index) const {
    QByteArray plain;
    if (!readInto(index, plain))
        return std::nullopt;
    return plain;
}

bool PlainZip::readInto(int index, QByteArray& out) const {
    if (index < 0 || index >= m_entries.size())
        return false;
    const Entry& e = m_entries[index];
    // Resized to the declared size before inflating, so out is that long even when the read fails.
    out.resize(qsizetype(e.size));
    return inflateEntry(m_data.constData() + e.dataOffset, e, out.data());
}

bool PlainZip::test() const {
    QByteArray none;
    // keep -1 matches no index.
    return test(-1, none);
}

bool PlainZip::test(int keep, QByteArray& kept) const {
    if (m_entries.isEmpty())
        return false;
    thread_local ScratchBuffer scratch;
    bool sound = true;
    // Stops at the first damaged entry; kept is then untouched if keep was not reached.
    for (int i = 0; i < m_entries.size() && sound; ++i) {
        const Entry& e = m_entries[i];
        const char* packed = m_data.constData() + e.dataOffset;
        if (i == keep) {
            kept.resize(qsizetype(e.size));
            // The kept entry is always copied or inflated into kept, even when stored.
            sound = inflateEntry(packed, e, kept.data());
            continue;
        }
        // A stored entry is its own plain text: only its CRC is checked.
        sound = e.method == 0 ? libdeflate_crc32(0, packed, e.size) == e.crc
                              : inflateEntry(packed, e, scratch.get(qMax<size_t>(e.size, 1)));
    }
    scratch.trim();
    return sound;
}

QByteArray PlainZip::withMember(const QString& name, const QByteArray& data, int level, ZipStamp stamp) const {
    const QByteArray rawName = toCp1252(name);
    const QString folded = name.toCaseFolded();
    // The duplicate check uses case folding, so "Readme" is refused when "README" exists.
    for (const Entry& e : m_entries)
        if (e.name.toCaseFolded() == folded)
            return {};
    // m_end is 0 both before a successful parse and for an archive with no entries; both are
    // refused. Keeping the count below 0xFFFE keeps count+1 under the 0xFFFF value that parse
    // refuses.
    if (m_end == 0 || rawName.size() > 0xFFFF || m_entries.size() >= 0xFFFE || data.size() > qsizetype(kLargestEntry))
        return {};
    // The CRC covers the plain data, whichever method is chosen.
    const quint32 crc = quint32(libdeflate_crc32(0, data.constData(), size_t(data.size())));
    quint16 method = 0;
    QByteArray stored = data;
    if (!data.isEmpty()) {
        if (libdeflate_compressor* c = deflater(level)) {
            QByteArray packed(qsizetype(libdeflate_deflate_compress_bound(c, size_t(data.size()))), Qt::Uninitialized);
            const size_t n = libdeflate_deflate_compress(c, data.constData(), size_t(data.size()), packed.data(),
                                                         size_t(packed.size()));
            // Stored when deflating does not make it smaller.
            if (n > 0 && qsizetype(n) < data.size()) {
                packed.truncate(qsizetype(n));
                stored = packed;
                method = 8;
            }
        }
    }
    const qsizetype cdSize = m_end - m_cdOffset;
    const QByteArray local =
        header(false, rawName, method, stamp, crc, quint32(stored.size()), quint32(data.size()), 0);
    const QByteArray central =
        header(true, rawName, method, stamp, crc, quint32(stored.size()), quint32(data.size()), quint32(m_cdOffset));
    // The end record keeps its size, so this total is the exact output length. It is held to
    // parse's 2^31 limit so the result can be parsed again.
    const qint64 total = qint64(m_data.size()) + local.size() + stored.size() + central.size();
    if (total > 0x7FFFFFFF)
        return {};
    QByteArray out;
    out.reserve(qsizetype(total));
    // Layout: old entries, new local header and data, old directory, new central header, new end
    // record.
    out.append(m_data.constData(), m_cdOffset);
    out += local;
    out += stored;
    out.append(m_data.constData() + m_cdOffset, cdSize);
    out += central;
    appendLe32(out, kEndSignature);
    appendLe16(out, 0);
    appendLe16(out, 0);
    // Entries on this disk and in total, both one more than before.
    appendLe16(out, quint16(m_entries.size() + 1));
    appendLe16(out, quint16(m_entries.size() + 1));
    appendLe32(out, quint32(cdSize + central.size()));
    // Example: with the directory at 1000, a 38-byte local header and 200 data bytes, the
    // directory moves to 1238. The new central header points back at 1000, where its local header
    // now starts.
    appendLe32(out, quint32(m_cdOffset + local.size() + stored.size()));
    out.append(m_data.constData() + m_end + 20, m_data.size() - m_end - 20); // comment length and comment
    return out;
}

bool testZipData(const QByteArray& archive) {
    PlainZip plain;
    // When parse accepts the bytes, its test result is final and libzip is not consulted.
    if (plain.parse(archive))
        return plain.test();
    ZipReader zip;
    return zip.openData(archive) && zip.test();
}

} // namespace vx
