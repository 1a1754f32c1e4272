// The price-list cache "IPL.PLF". An input whose first byte is odd gets its CRC-32 put right before
// it is read, so the reader behind the checksum is reached too. What reads must encode to bytes
// that read as the same table, and every row's part must find its first row.
// fuzz target links: vx_viewer_quotes
#include "FuzzSupport.h"

#include "viewer/quotes/PriceListCache.h"

#include <QtEndian>

#include <zlib.h>

using namespace vx::viewer::quotes;

namespace {

PriceTable sampleTable() {
    PriceTable t;
    t.append({QStringLiteral("VT4410-A2"), QStringLiteral("Halvor 4410 Server"), QStringLiteral("$1,234.00"),
              QStringLiteral("0")});
    t.append({QStringLiteral("VT4410-A2#ABA"), QStringLiteral("Halvor 4410 \"US\""), QStringLiteral("$1,299.50"),
              QStringLiteral("0")});
    t.append({QStringLiteral("KB-100"), QStringLiteral("Keyboard, caf\u00e9"), QStringLiteral("$12.5"),
              QStringLiteral("3")});
    t.append({QStringLiteral("KB-100"), QString(), QStringLiteral("EUR 12"), QStringLiteral("3")});
    return t;
}

QByteArray withCrc(QByteArray bytes) {
    if (bytes.size() < 4)
        return bytes;
    const qsizetype body = bytes.size() - 4;
    const quint32 crc =
        quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(body)));
    qToLittleEndian(crc, bytes.data() + body);
    return bytes;
}

void checkFirstRows(const PriceTable& t) {
    for (int i = 0; i < t.rowCount(); ++i) {
        const int first = t.find(t.row(i).part);
        VX_FUZZ_CHECK(first >= 0 && first <= i && t.row(first).part == t.row(i).part);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"table", '\0' + PriceListCache::encode(sampleTable())},
                             {"table-crc", '\1' + PriceListCache::encode(sampleTable())},
                             {"empty", '\0' + PriceListCache::encode(PriceTable())}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    QByteArray bytes = vxfuzz::input(data + 1, size - 1);
    if (data[0] & 1)
        bytes = withCrc(bytes);
    const auto table = PriceListCache::decode(bytes);
    if (!table)
        return 0;
    checkFirstRows(*table);
    const auto again = PriceListCache::decode(PriceListCache::encode(*table));
    VX_FUZZ_CHECK(again && *again == *table);
    // The file path as the loader reads it.
    const QString path = vxfuzz::writeScratch(QStringLiteral("cache/IPL.PLF"), bytes);
    const auto loaded = PriceListCache::load(path);
    VX_FUZZ_CHECK(loaded && *loaded == *table);
    return 0;
}
