/*
 * Parses and builds compound files. Reader::run checks the header, pads the bytes to whole
 * sectors, loads the FAT through the header's list and the DIFAT chain, reads the directory chain,
 * and loads the mini stream and mini FAT when the root has a size. It then walks the root's
 * sibling tree and copies each stream's bytes; the first failure stores its reason and stops the
 * run. CompoundFile::read uses one Reader per call. write lays out a version 3 file with 512-byte
 * sectors in this order: header, FAT, directory, then each stream in contiguous sectors, with the
 * sorted names arranged as a balanced sibling tree.
 */
#include "platform/CompoundFile.h"

#include "platform/LittleEndian.h"

#include <QtEndian>

#include <algorithm>
#include <functional>
#include <vector>

namespace vx {

namespace {

// Marks stored in FAT slots. kFreeSect and kNoStream share a value but are used apart: one in FAT
// slots, the other in directory links.
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kNoStream = 0xFFFFFFFF;
// The number of FAT sector ids the header itself holds, from offset 76. The writer refuses layouts
// that need more, since it writes no DIFAT sectors.
constexpr int kHeaderDifat = 109;
constexpr int kDirEntry = 128;
constexpr int kMiniSector = 64;
// Streams smaller than this live in the mini stream. The reader also requires the header to state
// this exact cutoff.
constexpr quint32 kMiniCutoff = 4096;
const QByteArray kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// One decoded 128-byte directory record. left and right are sibling links, child is the first
// entry below a storage, and start is the first sector, mini or regular depending on size.
struct DirEntry {
    QString name;
    int type = 0;
    quint32 left = kNoStream, right = kNoStream, child = kNoStream;
    quint32 start = kEndOfChain;
    quint64 size = 0;
};

// Holds a reference to the caller's bytes, so it must not outlive them. Each read uses a fresh
// Reader for one run.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    // Appends each root-level stream in directory-entry order, or returns false with m_error set.
    // Streams appended before a failing one stay in the list.
    bool run(QList<CompoundFile::Stream>& streams) {
        if (m_bytes.size() < 512 || !m_bytes.startsWith(kSignature))
            return fail(QStringLiteral("not a compound file"));
        if (le16(m_bytes, 28) != 0xFFFE)
            return fail(QStringLiteral("bad byte order mark"));
        m_major = le16(m_bytes, 26);
        const int shift = le16(m_bytes, 30);
        if (!((m_major == 3 && shift == 9) || (m_major == 4 && shift == 12)))
            return fail(QStringLiteral("unsupported sector size"));
        if (le16(m_bytes, 32) != 6 || le32(m_bytes, 56) != kMiniCutoff)
            return fail(QStringLiteral("unsupported mini sector layout"));
        // Sector ids count from the sector after the header, and the header itself takes one
        // sector (512 or 4096 bytes).
        m_sectorSize = qsizetype(1) << shift;
        // A last sector cut short by the writer reads as if padded with zeros.
        const qsizetype body = m_bytes.size() - m_sectorSize;
        if (body < 0)
            return fail(QStringLiteral("truncated header"));
        // Example: a 1000-byte version 3 file has a body of 488 bytes, so one sector. m_padded
        // grows to 1024 bytes, so sector(0) can read all 512.
        m_sectorCount = quint32((body + m_sectorSize - 1) / m_sectorSize);
        m_padded = m_bytes;
        m_padded.append(QByteArray(qsizetype(m_sectorCount) * m_sectorSize + m_sectorSize - m_bytes.size(), '\0'));

        if (!readFat())
            return false;
        std::vector<quint32> dirChain;
        // The directory may occupy every sector, so both the area and the length limit are the
        // sector count.
        if (!chain(le32(m_bytes, 48), m_fat, m_sectorCount, m_sectorCount, dirChain))
            return fail(QStringLiteral("broken directory chain: ") + m_error);
        const QByteArray dir = gather(dirChain, m_sectorSize);
        // A trailing partial record is dropped. Entry 0 must be the root, with type 5.
        const qsizetype entryCount = dir.size() / kDirEntry;
        std::vector<DirEntry> entries;
        entries.reserve(size_t(entryCount));
        for (qsizetype i = 0; i < entryCount; ++i)
            entries.push_back(entry(dir, i * kDirEntry));
        if (entries.empty() || entries[0].type != 5)
            return fail(QStringLiteral("no root entry"));

        // The mini stream and its FAT, only when some stream lives there.
        const DirEntry& root = entries[0];
        if (root.size > 0) {
            // Rejects impossible sizes before any chain is followed.
            if (root.size > quint64(m_padded.size()))
                return fail(QStringLiteral("mini stream larger than the file"));
            std::vector<quint32> miniChain;
            if (!chain(root.start, m_fat, m_sectorCount, m_sectorCount, miniChain) ||
                quint64(miniChain.size()) * quint64(m_sectorSize) < root.size)
                return fail(QStringLiteral("broken mini stream"));
            // Cut to the root's size, so a mini sector id past it falls outside the area that
            // streamData allows.
            m_miniStream = gather(miniChain, m_sectorSize).left(qsizetype(root.size));
            const quint32 miniFatStart = le32(m_bytes, 60);
            if (miniFatStart != kEndOfChain) {
                std::vector<quint32> miniFatChain;
                if (!chain(miniFatStart, m_fat, m_sectorCount, m_sectorCount, miniFatChain))
                    return fail(QStringLiteral("broken mini FAT chain"));
                const QByteArray table = gather(miniFatChain, m_sectorSize);
                for (qsizetype at = 0; at + 4 <= table.size(); at += 4)
                    m_miniFat.push_back(le32(table, at));
            }
        }

        // Root-level streams, found through the sibling tree below the root.
        std::vector<quint32> found;
        // seen catches an entry reached twice, as in a cycle or a shared subtree. Id 0 is the root
        // and may never appear as a sibling.
        std::vector<bool> seen(entries.size(), false);
        std::vector<quint32> todo{root.child};
        // Depth-first over left and right links with an explicit stack, so a deep, lopsided tree
        // grows the vector rather than the call stack.
        while (!todo.empty()) {
            const quint32 id = todo.back();
            todo.pop_back();
            if (id == kNoStream)
                continue;
            if (id >= entries.size() || id == 0 || seen[id])
                return fail(QStringLiteral("broken directory tree"));
            seen[id] = true;
            todo.push_back(entries[id].left);
            todo.push_back(entries[id].right);
            // Storages (type 1) are accepted, but their children are not followed, so only streams
            // directly below the root are returned. Any other type fails the whole read.
            if (entries[id].type == 2)
                found.push_back(id);
            else if (entries[id].type != 1)
                return fail(QStringLiteral("unknown directory entry type"));
        }
        // Sorting the ids gives directory-entry order, whatever the tree's shape.
        std::sort(found.begin(), found.end());
        for (quint32 id : found) {
            const DirEntry& e = entries[id];
            QByteArray data;
            if (!streamData(e, data))
                return fail(QStringLiteral("stream \"") + e.name + QStringLiteral("\": ") + m_error);
            streams.append({e.name, data});
        }
        return true;
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString& why) {
        m_error = why;
        return false;
    }

    // Id 0 starts right after the header. Callers check the id against m_sectorCount first, and
    // the padding makes even the last sector fully readable.
    const char* sector(quint32 id) const { return m_padded.constData() + (qsizetype(id) + 1) * m_sectorSize; }

    // Collects FAT sector ids, first from the header (up to 109) and then from the DIFAT chain,
    // and concatenates those sectors into m_fat. Each DIFAT sector holds sectorSize/4 - 1 ids plus
    // a link to the next, so with 512-byte sectors that is 127 ids.
    bool readFat() {
        const quint32 fatCount = le32(m_bytes, 44);
        // Each FAT sector is itself a sector of the file, so more of them than the file has
        // sectors cannot be right. This also bounds the loops below.
        if (fatCount > m_sectorCount)
            return fail(QStringLiteral("FAT larger than the file"));
        std::vector<quint32> fatSectors;
        for (int i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(le32(m_bytes, 76 + 4 * i));
        quint32 difat = le32(m_bytes, 68);
        std::vector<bool> seen(m_sectorCount, false);
        const qsizetype perSector = m_sectorSize / 4 - 1;
        while (fatSectors.size() < fatCount) {
            if (difat >= m_sectorCount || seen[difat])
                return fail(QStringLiteral("broken DIFAT chain"));
            seen[difat] = true;
            const char* s = sector(difat);
            for (qsizetype i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(qFromLittleEndian<quint32>(s + 4 * i));
            difat = qFromLittleEndian<quint32>(s + 4 * perSector);
        }
        m_fat.reserve(fatSectors.size() * size_t(m_sectorSize / 4));
        for (quint32 id : fatSectors) {
            if (id >= m_sectorCount)
                return fail(QStringLiteral("FAT sector outside the file"));
            const char* s = sector(id);
            for (qsizetype i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(qFromLittleEndian<quint32>(s + 4 * i));
        }
        return true;
    }

    // Follows a chain to its end mark; every link must lie inside both the table and the area.
    bool chain(quint32 start, const std::vector<quint32>& table, quint32 area, quint32 maxLength,
               std::vector<quint32>& out) {
        out.clear();
        // seen is sized to the tighter of the two bounds, which is why the range check comes
        // before it is indexed.
        std::vector<bool> seen(std::min<size_t>(table.size(), area), false);
        // A start equal to kEndOfChain gives an empty chain and success.
        for (quint32 cur = start; cur != kEndOfChain; cur = table[cur]) {
            if (cur >= table.size() || cur >= area)
                return fail(QStringLiteral("chain leaves the file"));
            if (seen[cur])
                return fail(QStringLiteral("chain loops"));
            if (out.size() >= maxLength)
                return fail(QStringLiteral("chain too long"));
            seen[cur] = true;
            out.push_back(cur);
        }
        return true;
    }

    QByteArray gather(const std::vector<quint32>& sectors, qsizetype size) const {
        QByteArray out;
        out.reserve(qsizetype(sectors.size()) * size);
        for (quint32 id : sectors)
            out.append(sector(id), size);
        return out;
    }

    DirEntry entry(const QByteArray& dir, qsizetype at) const {
        DirEntry e;
        // nameBytes counts the terminating null, so 22 gives 10 characters. An odd, zero or
        // oversized count leaves the name empty.
        const int nameBytes = le16(dir, at + 64);
        const int chars = nameBytes >= 2 && nameBytes <= 64 && nameBytes % 2 == 0 ? nameBytes / 2 - 1 : 0;
        for (int i = 0; i < chars; ++i)
            e.name += QChar(le16(dir, at + 2 * i));
        e.type = quint8(dir[at + 66]);
        e.left = le32(dir, at + 68);
        e.right = le32(dir, at + 72);
        e.child = le32(dir, at + 76);
        e.start = le32(dir, at + 116);
        e.size = le32(dir, at + 120);
        // Version 3 files may leave garbage in the high half of the size.
        if (m_major == 4)
            e.size |= quint64(le32(dir, at + 124)) << 32;
        return e;
    }

    bool streamData(const DirEntry& e, QByteArray& data) {
        // Checks the declared size against the cap and the file before anything is allocated.
        if (e.size > quint64(CompoundFile::kMaxStreamSize) || e.size > quint64(m_padded.size()))
            return fail(QStringLiteral("larger than the file"));
        std::vector<quint32> sectors;
        // Size alone picks the table. Under 4096 bytes the chain runs through the mini FAT over
        // 64-byte mini sectors; otherwise it runs through the FAT.
        if (e.size < kMiniCutoff) {
            const quint32 miniCount = quint32(m_miniStream.size() / kMiniSector);
            // An empty stream has no chain to follow, whatever its start says.
            if (e.size == 0)
                return true;
            if (!chain(e.start, m_miniFat, miniCount, miniCount, sectors))
                return false;
            if (quint64(sectors.size()) * kMiniSector < e.size)
                return fail(QStringLiteral("chain shorter than the stream"));
            for (quint32 id : sectors)
                data.append(m_miniStream.constData() + qsizetype(id) * kMiniSector, kMiniSector);
        } else {
            if (!chain(e.start, m_fat, m_sectorCount, m_sectorCount, sectors))
                return false;
            if (quint64(sectors.size()) * quint64(m_sectorSize) < e.size)
                return fail(QStringLiteral("chain shorter than the stream"));
            data = gather(sectors, m_sectorSize);
        }
        // Chains cover whole sectors, so the tail past the declared size is dropped.
        data.truncate(qsizetype(e.size));
        return true;
    }

    const QByteArray& m_bytes;
    QByteArray m_padded;
    int m_major = 3;
    qsizetype m_sectorSize = 512;
    quint32 m_sectorCount = 0;
    std::vector<quint32> m_fat, m_miniFat;
    QByteArray m_miniStream;
    QString m_error;
};

// Directory order of siblings: shorter names first, then by upper-case code units.
bool siblingLess(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

} // namespace

bool CompoundFile::hasSignature(const QByteArray& bytes) {
    return bytes.startsWith(kSignature);
}

std::optional<CompoundFile> CompoundFile::read(const QByteArray& bytes, QString* error) {
    Reader reader(bytes);
    CompoundFile file;
    if (!reader.run(file.m_streams)) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return file;
}

QStringList CompoundFile::streamNames() const {
    QStringList names;
    for (const Stream& s : m_streams)
        names << s.name;
    return names;
}

// Linear scan; when names differ only in case, the first in directory order wins.
std::optional<QByteArray> CompoundFile::stream(const QString& name) const {
    for (const Stream& s : m_streams)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.data;
    return std::nullopt;
}

QByteArray CompoundFile::write(const QList<Stream>& input) {
    constexpr int kSector = 512;
    // Copied so that padding and sorting leave the caller's list unchanged.
    QList<Stream> streams = input;
    qint64 total = 0;
    for (Stream& s : streams) {
        if (s.name.isEmpty() || s.name.size() > 31)
            return {};
        // Padding every stream to 4096 bytes keeps all of them out of the mini stream, so no mini
        // FAT is written. The stored size, and what a reader gets back, is the padded size.
        if (s.data.size() < qsizetype(kMiniCutoff))
            s.data.append(QByteArray(qsizetype(kMiniCutoff) - s.data.size(), '\0'));
        total += s.data.size();
    }
    if (total > kMaxStreamSize)
        return {};
    std::sort(streams.begin(), streams.end(),
              [](const Stream& a, const Stream& b) { return siblingLess(a.name, b.name); });

    // Four 128-byte records fit per 512-byte sector, plus one for the root. Two streams need
    // (2+1+3)/4 = 1 directory sector.
    const quint32 dirSectors = quint32((streams.size() + 1 + 3) / 4);
    quint32 dataSectors = 0;
    for (const Stream& s : streams)
        dataSectors += quint32((s.data.size() + kSector - 1) / kSector);
    // Grows the FAT until its 128 slots per sector cover every sector, its own included. Example:
    // two 4096-byte streams need 16 data sectors and 1 directory sector; 1 FAT sector suffices
    // because 128 >= 18.
    quint32 fatSectors = 1;
    while (fatSectors * (kSector / 4) < fatSectors + dirSectors + dataSectors)
        ++fatSectors;
    if (fatSectors > kHeaderDifat)
        return {};
    const quint32 sectorCount = fatSectors + dirSectors + dataSectors;

    // One header sector plus all the others, zero-filled, so unset fields and padding read as
    // zero.
    QByteArray out(qsizetype(sectorCount + 1) * kSector, '\0');
    // Header.
    out.replace(0, 8, kSignature);
    putLe16(out, 24, 0x003E);
    putLe16(out, 26, 3);
    putLe16(out, 28, 0xFFFE);
    putLe16(out, 30, 9);
    putLe16(out, 32, 6);
    putLe32(out, 44, fatSectors);
    // The directory starts right after the FAT sectors.
    putLe32(out, 48, fatSectors);
    putLe32(out, 56, kMiniCutoff);
    putLe32(out, 60, kEndOfChain);
    putLe32(out, 68, kEndOfChain);
    // The header lists FAT sectors 0 to fatSectors-1, and its remaining slots are marked free.
    for (int i = 0; i < kHeaderDifat; ++i)
        putLe32(out, 76 + 4 * i, quint32(i) < fatSectors ? quint32(i) : kFreeSect);

    // FAT.
    std::vector<quint32> fat(size_t(fatSectors) * (kSector / 4), kFreeSect);
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[i] = kFatSect;
    // Links count consecutive sectors starting at first into one chain ending in kEndOfChain. The
    // directory and each stream are contiguous.
    auto link = [&fat](quint32 first, quint32 count) {
        for (quint32 i = 0; i < count; ++i)
            fat[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
    };
    link(fatSectors, dirSectors);
    std::vector<quint32> starts;
    quint32 next = fatSectors + dirSectors;
    for (const Stream& s : streams) {
        const quint32 count = quint32((s.data.size() + kSector - 1) / kSector);
        starts.push_back(next);
        link(next, count);
        // Sector id next lies at file offset (next + 1) * 512 because of the header.
        out.replace(qsizetype(next + 1) * kSector, s.data.size(), s.data);
        next += count;
    }
    // FAT slot i describes sector i, and the table is written from sector 0 on.
    for (size_t i = 0; i < fat.size(); ++i)
        putLe32(out, qsizetype(kSector + 4 * i), fat[i]);

    // Directory: the root, then the streams as a balanced tree of siblings.
    const qsizetype dirAt = qsizetype(fatSectors + 1) * kSector;
    auto writeEntry = [&](int index, const QString& name, int type, quint32 left, quint32 right, quint32 child,
                          quint32 start, quint32 size) {
        const qsizetype at = dirAt + qsizetype(index) * kDirEntry;
        for (int i = 0; i < name.size(); ++i)
            putLe16(out, at + 2 * i, name[i].unicode());
        putLe16(out, at + 64, quint16((name.size() + 1) * 2));
        out[at + 66] = char(type);
        out[at + 67] = 1; // black
        putLe32(out, at + 68, left);
        putLe32(out, at + 72, right);
        putLe32(out, at + 76, child);
        putLe32(out, at + 116, start);
        putLe32(out, at + 120, size);
    };
    // Unused records in the last directory sector get no-stream links, so a reader does not follow
    // zeros to entry 0.
    for (quint32 i = streams.size() + 1; i < dirSectors * 4; ++i) {
        const qsizetype at = dirAt + qsizetype(i) * kDirEntry;
        putLe32(out, at + 68, kNoStream);
        putLe32(out, at + 72, kNoStream);
        putLe32(out, at + 76, kNoStream);
    }
    // Builds the sibling tree from the sorted list by making the middle element the parent. Entry
    // ids are index + 1, since entry 0 is the root. With three streams, entry 2 is the top, with
    // entry 1 on the left and entry 3 on the right.
    std::function<quint32(int, int)> subtree = [&](int from, int to) -> quint32 {
        if (from >= to)
            return kNoStream;
        const int mid = (from + to) / 2;
        writeEntry(mid + 1, streams[mid].name, 2, subtree(from, mid), subtree(mid + 1, to), kNoStream,
                   starts[size_t(mid)], quint32(streams[mid].data.size()));
        return quint32(mid + 1);
    };
    const quint32 top = subtree(0, int(streams.size()));
    // The root has no start sector, since there is no mini stream. Its child is the tree's top, or
    // kNoStream when there are no streams.
    writeEntry(0, QStringLiteral("Root Entry"), 5, kNoStream, kNoStream, top, kEndOfChain, 0);
    return out;
}

} // namespace vx
