// The information step: updater, help archive, price list and the saved information file.
#include "RunTestSupport.h"

#include "platform/FileKey.h"
#include "viewer/update/InfoFile.h"

using namespace vxtest;

namespace {

class InfoStepTest : public RunFixture {
protected:
    QString appData() const { return context().engine.appDataDir; }
    // Reads a key of the "Application 7.0" section from the information file kept in the data
    // folder. The "-" default tells a missing key apart from an empty value.
    QString savedInfo(const QString& key) {
        vx::viewer::TInfoFile info(m_data + "/Info.Tavro");
        return info.ini().ReadString("Application 7.0", key, "-");
    }
};

TEST_F(InfoStepTest, ANewerUpdaterIsFetchedVerifiedAndMadeExecutable) {
    // The served updater version is above the running one, so this run must fetch the updater.
    setServedInfo("Varnex", "99.1.0.0");
    auto run = runOnce();
    const QString exe = appData() + "TavroUpdater.exe";
    ASSERT_TRUE(QFileInfo(exe).isFile());
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    EXPECT_EQ(vx::verifyFileSignature(exe, QString::fromLatin1(testKeyFile("varnex-sign.pub"))),
              vx::SignatureCheck::Valid);
    EXPECT_TRUE(run->engine().updaterFetched);
    // For this run's listChanged and updaterFetched flags the notice tag is 2.
    EXPECT_EQ(vx::viewer::noticeTagAfterRun(run->engine().listChanged, run->engine().updaterFetched), 2);
    EXPECT_TRUE(vx::UpdateLogText(run->log())
                    .contains("  Quelt Varnex Updater version 99.1.0.0 [Application Updater - Version 99.1.0.0] "));
    EXPECT_EQ(savedInfo("Varnex"), "99.1.0.0");
    // The copy a Viewer keeps names no gateway version.
    vx::viewer::TInfoFile info(m_data + "/Info.Tavro");
    EXPECT_FALSE(info.ini().ValueExists("Application", "Varnex Gateway"));
}

TEST_F(InfoStepTest, AnUpdaterWithoutAValidSignatureIsNotKept) {
    // Each case spoils the served program or its signature in one way after both copies have been
    // restored whole.
    struct Case {
        const char* name;
        std::function<void(const QString& served)> spoil;
    } cases[] = {
        {"no signature", [](const QString& served) { QFile::remove(served + ".sig"); }},
        {"signature of another key",
         [](const QString& served) {
             // A made-up 32-byte key: the signature file is well formed but does not match the
             // test public key.
             const QByteArray otherKey(32, '\x42');
             ASSERT_TRUE(vx::signFile(served, otherKey));
         }},
        {"program changed after signing",
         [](const QString& served) {
             QFile f(served);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("tampered");
         }},
    };
    setServedInfo("Varnex", "99.1.0.0");
    // The server holds the program under both spellings; the client asks for the lower-case one.
    const QStringList served = {catalogBase() + "/tavroupdater.exe", catalogBase() + "/TavroUpdater.exe"};
    // Program and signature are read once, before any case spoils them, and written back at the
    // start of each case, so no case sees an earlier case's changes.
    const QByteArray program = readFile(served[0]);
    const QByteArray signature = readFile(served[0] + ".sig");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& path : served) {
            // writeFile takes a path relative to the sandbox root, hence the relativeFilePath
            // conversion.
            Sandbox::current()->writeFile(QDir(Sandbox::current()->root()).relativeFilePath(path), program);
            Sandbox::current()->writeFile(QDir(Sandbox::current()->root()).relativeFilePath(path + ".sig"), signature);
            c.spoil(path);
        }
        auto run = runOnce();
        EXPECT_FALSE(QFileInfo::exists(appData() + "TavroUpdater.exe"));
        EXPECT_FALSE(run->engine().updaterFetched);
        // The saved information keeps the running version, because a rejected updater is not
        // recorded as fetched.
        EXPECT_EQ(savedInfo("Varnex"), VARNEX_FILE_VERSION);
        EXPECT_TRUE(vx::UpdateLogText(run->log()).contains("[Download was unsuccessful] {active} #8"));
    }
}

TEST_F(InfoStepTest, MissingHelpAndPriceListAreFetchedWithTheirTexts) {
    QFile::remove(m_data + "/Tavro_Help.KV");
    QFile::remove(m_data + "/IPL.KV");
    // The help version is read from the saved information before the run, and the run must fetch
    // and record that same version.
    const QString helpVersion = savedInfo("Varnex Help");
    auto run = runOnce();
    const QString text = vx::UpdateLogText(run->log());
    EXPECT_TRUE(text.contains("  Quelt Varnex Help version " + helpVersion +
                              " [Varnex Help Document was missing.  Downloaded Version " + helpVersion + "] "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("  Internet Price List Updated [Internet Priice List file was missing.  Downloaded "
                              "Version 500] "))
        << text.toStdString();
    EXPECT_EQ(readFile(m_data + "/Tavro_Help.KV"), readFile(catalogBase() + "/tavro_help.kv"));
    EXPECT_EQ(readFile(m_data + "/IPL.KV"), readFile(catalogBase() + "/ipl.kv"));
    EXPECT_EQ(m_settings.readString("App Settings", "Help Version", ""), helpVersion);
    EXPECT_EQ(m_settings.readInteger("Internet Pricing", "File Version", 0), 500);
    // The dictionary shipped in the data folder moves to the application data folder.
    EXPECT_GT(QFileInfo(appData() + "american.adm").size(), 0);
}

TEST_F(InfoStepTest, AFailedPriceListLeavesTheInstalledOneAndRollsItsNumberBack) {
    // The stored number 400 is below the served 500, so the price list is due, and IPL.PLF stands
    // for a price cache that a fetch removes.
    m_settings.writeInteger("Internet Pricing", "File Version", 400);
    QFile::remove(m_data + "/IPL.PLF");
    Sandbox::current()->writeFile("data/IPL.PLF", "cache");
    const QByteArray installed = readFile(m_data + "/IPL.KV");
    vx::Fault fault;
    // Every request whose path ends in /ipl.kv gets the injected failure.
    fault.pattern = "*/ipl.kv";
    m_server.addFault(fault);
    auto run = runOnce();
    EXPECT_EQ(readFile(m_data + "/IPL.KV"), installed);
    EXPECT_TRUE(QFileInfo::exists(m_data + "/IPL.PLF"));
    EXPECT_TRUE(vx::UpdateLogText(run->log()).contains("  Internet Price List Updated [Download was unsuccessful] "));
    // After the failure the number stays 400 in both the saved information and the settings.
    EXPECT_EQ(savedInfo("Internet Price List"), "400");
    EXPECT_EQ(m_settings.readInteger("Internet Pricing", "File Version", 0), 400);

    // Fetched: the number is stored and the price cache goes.
    m_server.clearFaults();
    runOnce();
    // The second run, with the server healthy, stores the served number and removes the cache.
    EXPECT_EQ(m_settings.readInteger("Internet Pricing", "File Version", 0), 500);
    EXPECT_FALSE(QFileInfo::exists(m_data + "/IPL.PLF"));
}

TEST_F(InfoStepTest, TheSavedInformationFileIsRewrittenOnlyWhenItChanges) {
    const QString installed = m_data + "/Info.Tavro";
    runOnce();
    const QByteArray first = readFile(installed);
    // The file key of the installed copy is taken after the first run, and must be valid to be
    // worth comparing.
    const vx::FileKey key = vx::fileKey(installed);
    ASSERT_TRUE(key.valid());
    // The same server file again: the copy keeps its inode and time, and nothing stays behind.
    runOnce();
    EXPECT_EQ(vx::fileKey(installed), key);
    EXPECT_EQ(readFile(installed), first);
    // The downloaded copy in the temporary folder is removed even when the installed copy is left
    // alone.
    EXPECT_FALSE(QFileInfo::exists(context().engine.tempDir + "Info.Tavro"));
    // A changed one is saved.
    setServedInfo("Message Number", "42");
    runOnce();
    EXPECT_NE(readFile(installed), first);
    EXPECT_EQ(savedInfo("Message Number"), "42");
}

TEST_F(InfoStepTest, AnEmptyDictionaryCountsAsMissing) {
    // The dictionary is gone from the data folder and empty in the application data folder, and
    // the run replaces the empty copy with the catalogue's.
    QFile::remove(m_data + "/american.adm");
    Sandbox::current()->writeFile("appdata/american.adm", "");
    runOnce();
    EXPECT_EQ(readFile(appData() + "american.adm"), readFile(catalogBase() + "/american.adm"));
}

} // namespace
