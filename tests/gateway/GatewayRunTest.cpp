// The Gateway's run against a generated catalogue on the loopback update server.
#include "GatewayTestSupport.h"

#include "common/KVCipher.h"
#include "platform/DateTime.h"
#include "update/UpdateEngine.h"

using namespace vxtest;

namespace {

class GatewayRunTest : public GatewayFixture {};

bool isEnciphered(const QString& path) {
    const QByteArray bytes = readFile(path);
    return !bytes.isEmpty() && !bytes.contains("[Application");
}

const char* const kGoldenEmptyMirrorLog =
    " Update started on Monday, July 9th, 2012 at 10:30 am [0.06 MB of data transferred in this update.] {active} #7\n"
    "  Quelt Varnex Updater version V [Varnex Updater - Version V] {active} #8\n"
    "  Quelt Varnex Help version V [Varnex Help Document was missing.  Downloaded Version V] {active} #9\n"
    "  Internet Price List Updated [Internet Priice List file was missing.  Downloaded Version 500] {active} #6\n"
    "  U.S. Tessels {active}\n"
    "    U.S. Home [New File - Version 2 ] {active} #1\n"
    "    Servers {active} #0\n"
    "      Stratel Servers {active} #0\n"
    "        Stratel 3260 G2 Server [New File - Version 2 ] {active} #1\n"
    "        Stratel 910 G3 Server [New File - Version 2 ] {active} #1\n"
    "      Halvor Servers {active} #0\n"
    "        Halvor 7410 X Server [New File - Version 1 ] {active} #1\n"
    "    Storage {active} #0\n"
    "      Quindar Storage Arrays {active} #0\n"
    "        Quindar 6420 G2 Storage Array [New File - Version 3 ] {active} #1\n"
    "        Quindar 8250 G3 Storage Array [New File - Version 4 ] {active} #1\n"
    "  Worldwide Product Data Sheets {active}\n"
    "    Worldwide Product Data Sheets Home [New File - Version 2 ] {active} #1\n"
    "    Servers {active} #0\n"
    "      Stratel Servers {active} #0\n"
    "        Stratel 3260 G2 Server (Data Sheet) [New File - Version 2 ] {active} #1\n"
    "        Stratel 910 G3 Server (Data Sheet) [New File - Version 2 ] {active} #1\n"
    "    Accessories {active} #0\n"
    "      Nesso Docking Stations {active} #0\n"
    "        Nesso 9020 G2 Docking Station (Data Sheet) [New File - Version 1 ] {active} #1\n"
    " Update completed on Monday, July 9th, 2012 at 10:31 am [0.06 MB of data transferred in this update.] #7\n";

TEST_F(GatewayRunTest, EmptyMirrorReceivesEverySubscribedPackageAndEveryComponent) {
    emptyMirror();
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 9, 10, 31, 0)); });
    runOnce([](vx::gateway::GatewayUpdateRun& run) { subscribeOnly(run, {"3", "9"}); });
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    // The component versions are this build's.
    EXPECT_EQ(QString(m_logText).replace(VARNEX_FILE_VERSION, "V").toStdString(), kGoldenEmptyMirrorLog);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty()) << stagedFiles(m_data).join(" ").toStdString();
    // Every package carries a plain-text index member; names follow the source's letter case.
    int packages = 0;
    QDirIterator it(m_data, {"*.KV"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = QFileInfo(path).dir().dirName();
        if (folder == "data")
            continue;
        ++packages;
        const QString name = it.fileName();
        const QString base = name.left(name.size() - 3);
        EXPECT_TRUE(name.endsWith(".KV")) << path.toStdString();
        const bool upper = folder == "Worldwide Product Data Sheets" || folder == "Product Photos";
        EXPECT_EQ(base, upper ? base.toUpper() : base.toLower()) << path.toStdString();
        vx::ZipReader zip;
        ASSERT_TRUE(zip.open(path));
        EXPECT_TRUE(zip.contains(base.toLower() + ".idx")) << path.toStdString();
    }
    EXPECT_EQ(packages, 10);
    for (const char* name : {"Catalogs.dat", "Info.Tavro", "IPL.KV", "Tavro_Help.KV", "american.adm",
                             "TavroUpdater.exe", "TavroUpdater.exe.sig"})
        EXPECT_TRUE(QFileInfo(m_data + "/" + QLatin1String(name)).isFile()) << name;
    EXPECT_TRUE(isEnciphered(m_data + "/Info.Tavro"));
    EXPECT_EQ(
        vx::verifyFileSignature(m_data + "/TavroUpdater.exe", QString::fromLatin1(testKeyFile("varnex-sign.pub"))),
        vx::SignatureCheck::Valid);
    EXPECT_TRUE(QFileInfo(sourceFolder("3") + "/Catalog.man").isFile());
    EXPECT_TRUE(QFileInfo(sourceFolder("9") + "/Catalog.man").isFile());
    EXPECT_FALSE(QFileInfo::exists(sourceFolder("2")));
    // The log was saved under the run's start.
    EXPECT_TRUE(QFileInfo(vx::UpdateLogsFolder(context().engine.appDataDir) + "/" +
                          vx::UpdateLogFileName(vx::EncodeDateTime(2012, 7, 9, 10, 30, 0)))
                    .isFile());
}

TEST_F(GatewayRunTest, NothingChangedRequestsNoPackage) {
    installMirror();
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_EQ(packageRequests(), 0);
    EXPECT_EQ(m_logText.count("All subscribed to files are current!"), 6) << m_logText.toStdString();
    EXPECT_EQ(m_server.requestCount("*/catalogs.dat"), 1);
    EXPECT_EQ(m_server.requestCount("*/info.tavro"), 1);
    EXPECT_EQ(m_server.requestCount("*/catalog.man"), 6);
    // Every request went out in lower case.
    for (const vx::RequestRecord& r : m_server.requests()) {
        if (r.method == "GET") {
            EXPECT_EQ(r.path, r.path.toLower());
        }
    }
}

} // namespace
