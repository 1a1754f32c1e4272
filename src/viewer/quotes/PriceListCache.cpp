/*
 * Stores a price table as one binary blob and reads it back. encode writes an eight-byte
 * signature, then the format version and the row count as little-endian 32-bit values, then for
 * each row its part, description, price and source as a 32-bit length followed by UTF-8 bytes, and
 * ends with a CRC-32 of everything before it. decode checks the signature, the checksum, the
 * version and every length against the bytes before building the table, and rejects any bytes left
 * over. load and save wrap these two around a file.
 */
#include "viewer/quotes/PriceListCache.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace vx::viewer::quotes {

namespace {

const QByteArray kMagic("VXPLF\x1a\r\n", 8);

void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

quint32 crcOf(const char* data, qsizetype size) {
    // crc32(0, Z_NULL, 0) gives the starting value; zlib takes a uInt length, so large buffers are
    // fed in pieces of at most 2^30 bytes.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(size, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return quint32(crc);
}

// Reads fields front to back within the first m_end bytes; each read checks the bytes left first
// and advances only on success. decode sets m_end before the checksum, so no field reaches into
// it.
class Cursor {
public:
    Cursor(const QByteArray& b, qsizetype end) : m_b(b), m_end(end) {}
    bool get32(quint32& v) {
        if (m_end - m_pos < 4)
            return false;
        v = qFromLittleEndian<quint32>(m_b.constData() + m_pos);
        m_pos += 4;
        return true;
    }
    bool text(QString& s) {
        quint32 len = 0;
        // The length is checked against the bytes left, so a corrupt length fails instead of
        // reading past the body.
        if (!get32(len) || qsizetype(len) > m_end - m_pos)
            return false;
        const char* d = m_b.constData() + m_pos;
        // fromUtf8 drops a leading byte-order mark; a field that starts with one keeps it.
        if (len >= 3 && d[0] == '\xEF' && d[1] == '\xBB' && d[2] == '\xBF')
            s = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
                    .decode(QByteArrayView(d, len));
        else
            s = QString::fromUtf8(d, len);
        m_pos += len;
        return true;
    }
    // A source number: "0" to "10" share one text each instead of one allocation a row.
    bool source(QString& s) {
        quint32 len = 0;
        // Peeks the length without consuming it; six bytes must be left so both digit bytes read
        // below lie inside the body. Every other case goes through text(), which consumes the
        // length itself.
        if (m_end - m_pos < 6 || (len = qFromLittleEndian<quint32>(m_b.constData() + m_pos)) > 2) {
            return text(s);
        }
        static const QString known[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                        QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                        QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                        QStringLiteral("9"), QStringLiteral("10")};
        const char* d = m_b.constData() + m_pos + 4;
        int n = -1;
        if (len == 1 && d[0] >= '0' && d[0] <= '9')
            n = d[0] - '0';
        else if (len == 2 && d[0] == '1' && d[1] == '0')
            n = 10;
        if (n < 0)
            return text(s);
        s = known[n];
        // Consumes the length field and the digits together.
        m_pos += 4 + len;
        return true;
    }
    qsizetype remaining() const { return m_end - m_pos; }
    void skip(qsizetype n) { m_pos += n; }

private:
    const QByteArray& m_b;
    qsizetype m_end;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray PriceListCache::encode(const PriceTable& table) {
    // Room for the longest UTF-8 form (three bytes per UTF-16 unit); the texts are encoded in place.
    qsizetype size = kMagic.size() + 12;
    for (const PriceRow& r : table.rows())
        size += 16 + 3 * (r.part.size() + r.description.size() + r.price.size() + r.source.size());
    QByteArray out(size, Qt::Uninitialized);
    char* p = out.data();
    std::memcpy(p, kMagic.constData(), size_t(kMagic.size()));
    p += kMagic.size();
    qToLittleEndian(kVersion, p);
    qToLittleEndian(quint32(table.rowCount()), p + 4);
    p += 8;
    // Stateless: each field is converted on its own, carrying nothing over from the field before.
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    for (const PriceRow& r : table.rows())
        for (const QString* s : {&r.part, &r.description, &r.price, &r.source}) {
            // Four bytes are left for the length, the UTF-8 text is written after them, then the
            // length is filled in from how far the pointer moved.
            char* length = p;
            p = utf8.appendToBuffer(p + 4, *s);
            qToLittleEndian(quint32(p - length - 4), length);
        }
    // The unused part of the estimate is cut away first, so the checksum covers exactly the
    // written bytes and is appended after them.
    out.truncate(p - out.constData());
    put32(out, crcOf(out.constData(), out.size()));
    return out;
}

std::optional<PriceTable> PriceListCache::decode(const QByteArray& bytes) {
    const qsizetype header = kMagic.size() + 8;
    // Too short for signature, version, row count and checksum, or a different signature: nothing.
    if (bytes.size() < header + 4 || !bytes.startsWith(kMagic))
        return std::nullopt;
    const qsizetype body = bytes.size() - 4;
    if (qFromLittleEndian<quint32>(bytes.constData() + body) != crcOf(bytes.constData(), body))
        return std::nullopt;
    Cursor c(bytes, body);
    c.skip(kMagic.size());
    quint32 version = 0, rows = 0;
    if (!c.get32(version) || version != kVersion || !c.get32(rows))
        return std::nullopt;
    // Every row takes at least 16 bytes of lengths, so a corrupt count fails here before reserve
    // allocates for it.
    if (qint64(rows) * 16 > c.remaining()) // four lengths per row at least
        return std::nullopt;
    PriceTable table;
    table.reserve(int(rows));
    for (quint32 i = 0; i < rows; ++i) {
        PriceRow r;
        // Any field that does not fit aborts the whole table; no partial table is returned.
        if (!c.text(r.part) || !c.text(r.description) || !c.text(r.price) || !c.source(r.source))
            return std::nullopt;
        table.append(std::move(r));
    }
    // Bytes left after the last row mean the row count and the contents disagree.
    if (c.remaining() != 0)
        return std::nullopt;
    return table;
}

std::optional<PriceTable> PriceListCache::load(const QString& path) {
    QFile f(path);
    // A file that cannot be opened or exceeds kMaxFileSize is refused before it is read into
    // memory.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize)
        return std::nullopt;
    return decode(f.readAll());
}

bool PriceListCache::save(const QString& path, const PriceTable& table, QString* error) {
    return atomicWriteFile(path, encode(table), -1, error);
}

} // namespace vx::viewer::quotes
