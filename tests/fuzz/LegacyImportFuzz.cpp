// The import of the legacy settings and statistics files ("Varnex.ini", "Varnex.DAT", plain or
// enciphered) into the settings store. The input's first byte picks the file (bit 1) and whether it
// is enciphered before it is stored (bit 0). A file imports exactly when it holds one of the
// sections the import reads, and every statistics entry reads back from the store as the file
// gives it.
// fuzz target links: vx_viewer_main
#include "LegacySeeds.h"

#include "BuildSettings.h"

#include "common/KVIniFiles.h"
#include "common/LegacyIniImport.h"
#include "common/RegUtils.h"
#include "viewer/main/LegacyImport.h"

using namespace vx;
using namespace vx::viewer;

namespace {

const QByteArray kSettings = "[Update]\r\nProgramID=LEGACY0123456789ABCDEFGHI\r\nInternetUpdate=0\r\n"
                             "ProxyServer=proxy.example.test\r\nProxyPort=3128\r\nProxyUsername=walker\r\n"
                             "ProxyPassword=s3cret pass\r\n\r\n[App Settings]\r\nMaximized=1\r\nLeft=120\r\n"
                             "Run Time=0.75\r\nAutoSize Toolbar Images=1\r\n\r\n[AutoUpdate]\r\nMonday=1\r\n"
                             "AutoUpdateTime=0.5\r\n\r\n[Error Log]\r\nPassword=mailpass\r\n";
const QByteArray kStatistics = "[User Data]\r\nID=LEGACY0123456789ABCDEFGHI\r\nStart Date=38000\r\nSkin=3\r\n"
                               "Average Run Time=12.5\r\n\r\n[Searches]\r\nprinter=4\r\nlaptop bag=1\r\n\r\n"
                               "[Sales Quotes]\r\n2012-06-29=2\r\n";

LegacyDefaults defaults() {
    LegacyDefaults d;
    d.programFolder = QStringLiteral("/opt/varnex/");
    d.appDataDefault = QStringLiteral("/var/lib/varnex/Quelt Varnex/");
    d.updateBaseUrl = QStringLiteral("http://127.0.0.1:8080/products/tessels/tavro_catalogs/");
    d.buildDate = 46000;
    d.today = 46005.5;
    d.fileVersion = QStringLiteral("7.40.2.5");
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::legacySeeds(QStringLiteral("Varnex.ini"), kSettings, QStringLiteral("Varnex.DAT"), kStatistics);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const vxfuzz::LegacyInput in = vxfuzz::legacyInput(data, size);
    const QByteArray& bytes = in.bytes;
    const bool statistics = in.statistics;
    const QString path = vxfuzz::writeScratch(statistics ? "legacy/Varnex.DAT" : "legacy/Varnex.ini", bytes);
    DeleteRegKey(QString()); // each input starts from an empty store

    TKVIniFile ini{QString()};
    VX_FUZZ_CHECK(readLegacyIni(path, ini));
    const auto holds = [&ini](const QStringList& sections) {
        QStringList found;
        ini.ReadSections(found);
        for (const QString& s : found)
            if (sections.contains(s, Qt::CaseInsensitive))
                return true;
        return false;
    };
    if (!statistics) {
        VX_FUZZ_CHECK(ImportIniSettings(path, defaults()) ==
                      holds({"Update", "App Settings", "Sales Quote", "AutoUpdate", "Internet Pricing", "Favorites",
                             "Search Settings", "ImageViewer", "Error Log"}));
        return 0;
    }
    const QStringList counted{"Searches", "Finds", "Sales Quotes", "Views-Prints-Exports", "Help Finds"};
    VX_FUZZ_CHECK(ImportStatisticsFile(path, defaults()) == holds(QStringList{"User Data"} + counted));
    for (const char* name : {"Searches", "Finds", "Sales Quotes", "Views-Prints-Exports", "Help Finds"}) {
        const QString section = QLatin1String(name);
        QStringList keys;
        ini.ReadSection(section, keys);
        for (const QString& key : keys)
            VX_FUZZ_CHECK(ReadRegString(QStringLiteral("Stats\\") + section, key, QStringLiteral("<missing>")) ==
                          ini.ReadString(section, key, QString()));
    }
    return 0;
}
