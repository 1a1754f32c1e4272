// The Internet price list: "IPL.DAI" text as the loader splits it into rows, and (for inputs whose
// first byte is odd) the whole load from an "IPL.KV" archive holding the text, with an alternate
// list, through the cache save and a second load from that cache, which must give the same table.
// fuzz target links: vx_viewer_quotes
#include "FuzzSupport.h"

#include "platform/ZipArchive.h"
#include "viewer/quotes/PriceListLoader.h"

#include <QDir>
#include <QFile>

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

const QByteArray kList = "PartNumber\tDescription\tListPrice\r\n"
                         "vt4410-a2\tHalvor 4410 Server\t$1,234.00\r\n"
                         "VT4410-A2#ABA\tHalvor\t4410 \"US\"\t$1,299.50\r\n"
                         "\r\n"
                         "NOTAB$12\r\n"
                         "KB-100\tKeyboard\t12.00\r\n";

void checkFirstRows(const PriceTable& t) {
    for (int i = 0; i < t.rowCount(); ++i) {
        const PriceRow& r = t.row(i);
        const int first = t.find(r.part);
        VX_FUZZ_CHECK(first >= 0 && first <= i);
        VX_FUZZ_CHECK(r.part == r.part.toUpper());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{
            {"text", '\0' + kList}, {"load", '\1' + kList}, {"header-only", '\0' + QByteArray("P\tD\tL")}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes = vxfuzz::input(data + 1, size - 1);
    PriceTable table;
    PriceListLoader::parseInternetList(bytes, table);
    checkFirstRows(table);
    for (const PriceRow& r : table.rows())
        VX_FUZZ_CHECK(r.source == QLatin1String("0") && r.price.size() <= 255);
    if (!(data[0] & 1))
        return 0;

    const QString data0 = vxfuzz::writeScratch(QStringLiteral("load/data/placeholder"), QByteArray());
    const QString dataDir = QFileInfo(data0).absolutePath();
    const QString appDir =
        QFileInfo(vxfuzz::writeScratch(QStringLiteral("load/app/placeholder"), QByteArray())).absolutePath();
    QFile::remove(appDir + QStringLiteral("/IPL.PLF"));
    VX_FUZZ_CHECK(
        writeZipFile(dataDir + QStringLiteral("/IPL.KV"), {{QStringLiteral("IPL.DAI"), bytes, false, {}}}, QString()));
    PriceLoadInputs in;
    in.appDataDir = appDir;
    in.dataSourcesDir = dataDir;
    in.slotPaths = QStringList{vxfuzz::writeScratch(QStringLiteral("load/alt.csv"), bytes.left(2048))};
    const PriceLoadResult first = PriceListLoader::load(in);
    VX_FUZZ_CHECK(first.rebuilt && first.table);
    checkFirstRows(*first.table);
    if (first.cacheSaved && first.table->hasPrices()) {
        const PriceLoadResult second = PriceListLoader::load(in);
        VX_FUZZ_CHECK(second.fromCache && *second.table == *first.table);
    }
    return 0;
}
