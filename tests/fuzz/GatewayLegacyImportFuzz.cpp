// The import of the Gateway's legacy files ("Gateway.ini", "Gateway.dat") into its settings key,
// as the start-up step runs it. The input's first byte picks the file (bit 1: "Gateway.dat", with
// a small "Gateway.ini" beside it) and whether it is enciphered before it is stored (bit 0). A file
// that holds one of the sections the import reads imports and goes, any other stays; a legacy
// proxy password reads back deciphered, and the client count is stored as a number.
// fuzz target links: vx_gateway
#include "LegacySeeds.h"

#include "BuildSettings.h"

#include "common/KVCipher.h"
#include "common/KVIniFiles.h"
#include "common/LegacyIniImport.h"
#include "gateway/GatewayLegacyImport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace vx;
using namespace vx::gateway;

namespace {

const QByteArray kIni = "[Update]\r\nProgramID=GW-LEGACY-0001\r\nDataStorageDirectory=D:\\Gateway Data\\\r\n"
                        "ProxyServer=proxy.example.test\r\nProxyPort=3128\r\nProxyPassword=pr0xy pass\r\n"
                        "Password=m@il secret\r\nLastUpdatePerformed=40912.5\r\n\r\n[Application]\r\nService=1\r\n"
                        "Start Date=39000\r\n\r\n[AutoUpdate]\r\nMonday=1\r\nAutoUpdateTime=0.75\r\n";
const QByteArray kDat = "[Stats\\User Data]\r\nID=GW-LEGACY-0001\r\nStart Date=39001\r\nOS=Windows Server 2003\r\n"
                        "Clients=17\r\n";

GatewayLegacyDefaults defaults() {
    GatewayLegacyDefaults d;
    d.programFolder = QStringLiteral("\\opt\\Quelt Varnex Gateway\\");
    d.appDataDefault = QStringLiteral("\\var\\lib\\varnex\\Quelt Varnex Gateway\\");
    d.today = 46005.5;
    d.fileVersion = QStringLiteral("7.40.2.5");
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::legacySeeds(QStringLiteral("Gateway.ini"), kIni, QStringLiteral("Gateway.dat"), kDat);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const vxfuzz::LegacyInput in = vxfuzz::legacyInput(data, size);
    const QByteArray& bytes = in.bytes;
    const bool statistics = in.statistics;
    const QString folder = vxfuzz::sandbox().path(QStringLiteral("gateway-legacy"));
    QDir(folder).removeRecursively();
    const QString path = vxfuzz::writeScratch(statistics ? QStringLiteral("gateway-legacy/Gateway.dat")
                                                         : QStringLiteral("gateway-legacy/Gateway.ini"),
                                              bytes);
    if (statistics)
        vxfuzz::writeScratch(QStringLiteral("gateway-legacy/Gateway.ini"), "[Update]\r\nProgramID=GW-1\r\n");
    GatewaySettings settings;
    settings.reg().DeleteSection(QString()); // each input starts from an empty key

    TKVIniFile read{QString()};
    VX_FUZZ_CHECK(readLegacyIni(path, read));
    QStringList found;
    read.ReadSections(found);
    const QStringList expected = statistics ? QStringList{"Stats\\User Data"}
                                            : QStringList{"Update", "Application", "AutoUpdate", "Internet Pricing"};
    const bool ours = std::any_of(found.begin(), found.end(),
                                  [&](const QString& s) { return expected.contains(s, Qt::CaseInsensitive); });
    const GatewayLegacyReport report = importGatewayLegacyFiles(folder + QLatin1Char('/'), settings, defaults());
    // A file with none of its sections stays, not imported; any other goes.
    VX_FUZZ_CHECK((statistics ? report.dat : report.ini) ==
                  (ours ? LegacyImportOutcome::Imported : LegacyImportOutcome::Failed));
    VX_FUZZ_CHECK(QFileInfo::exists(path) == !ours);
    if (!ours)
        return 0;

    if (statistics) {
        bool number = false;
        settings.readString(QStringLiteral("Stats\\User Data"), QStringLiteral("Clients"), QString()).toInt(&number);
        VX_FUZZ_CHECK(number);
        return 0;
    }
    // What the file said, read again from the bytes the import saw.
    const QString copy = vxfuzz::writeScratch(QStringLiteral("gateway-legacy-copy/Gateway.ini"), bytes);
    TKVIniFile again{QString()};
    readLegacyIni(copy, again);
    const QString password = again.ReadString(QStringLiteral("Update"), QStringLiteral("ProxyPassword"), QString());
    if (!password.isEmpty())
        VX_FUZZ_CHECK(DecryptText(QLatin1String(TextKeyString) + settings.readString(QStringLiteral("Update"),
                                                                                     QStringLiteral("Proxy Password"),
                                                                                     QString())) == password);
    return 0;
}
