// The self-test against the update server and the sandbox's folders: every check's caption,
// picture, hint and explanation.
#include "RunTestSupport.h"

#include "common/UninstallEntry.h"
#include "platform/SettingsStore.h"
#include "viewer/update/DiagnosticsRun.h"

using namespace vxtest;
using namespace vx::viewer;

namespace {

class DiagnosticsTest : public RunFixture {
protected:
    // Every test starts from the prepared installation, with a geocoder reply only for "Austin"; a
    // query for any other place gets no reply.
    void SetUp() override {
        RunFixture::SetUp();
        prepare();
        m_server.addGeocodeReply("Austin", vx::UpdateServer::geocodeReply("Austin", vx::GeoPlace{}));
    }
    // The installation's folders and values as the installer leaves them.
    void prepare() {
        // Both folders live in the sandbox and are created each time, so prepare() also restores
        // them after a case deletes one.
        m_program = Sandbox::current()->path("program");
        m_appData = Sandbox::current()->path("appdata");
        QDir().mkpath(m_program);
        QDir().mkpath(m_appData);
        // Stored with a trailing slash, as the captions checked below show them.
        vx::WriteRegString("", "Application Data Directory", m_appData + "/");
        vx::WriteRegString("", "Data Sources Directory", m_data + "/");
        vx::WriteRegString("", "ID", "4711");
        vx::Registry reg;
        reg.SetRootKey(vx::HKEY_CURRENT_USER);
        // Opened with create set to true, so prepare() recreates the uninstall key after the case
        // that deletes it.
        ASSERT_TRUE(reg.OpenKey(vx::kViewerUninstallKey, true));
        // Compared without regard to case.
        reg.WriteString("UninstallString", vx::UninstallCommand(m_program + "/").toUpper());
    }

    // The stats URL is the upload target and the geocoder query drives the location check. The
    // key's mixed case lets a test see whether it is kept, and pauseMs 0 removes the pauses
    // between checks.
    DiagnosticsContext diagContext() const {
        DiagnosticsContext c;
        c.engine = context().engine;
        c.programFolder = m_program + "/";
        c.statsUrl = m_server.baseUrl() + "tavro/tavrou.dll";
        c.geocoderQuery = m_server.baseUrl() + "maps/geo?q=Austin&output=json&key=AbCdEf";
        c.pauseMs = 0;
        return c;
    }
    // Recorded requests are cleared first, so request counts cover only this run; the tests read
    // the results as soon as StartTimer returns.
    std::unique_ptr<DiagnosticsRun> runChecks(const DiagnosticsContext& c) {
        auto run = std::make_unique<DiagnosticsRun>(c);
        run->engine().http().setTimeout(3000);
        m_server.clearRequests();
        run->StartTimer();
        return run;
    }

    QString m_program, m_appData;
};

TEST_F(DiagnosticsTest, AllGoodLeavesEveryButtonDisabled) {
    auto run = runChecks(diagContext());
    for (const DiagnosticCheck& c : run->checks()) {
        EXPECT_TRUE(c.visible);
        EXPECT_FALSE(c.failed) << c.name.toStdString() << ": " << c.hint.toStdString();
        // A passing check shows picture 0, and its hint ends with the "|" separator because there
        // is no detail after it.
        EXPECT_EQ(c.picture, 0);
        EXPECT_TRUE(c.hint.endsWith("|"));
    }
    EXPECT_FALSE(run->anyFailed());
    EXPECT_EQ(run->checks()[kDiagAppDataPath].caption, "Application Data Path: \"" + m_appData + "/\"");
    EXPECT_EQ(run->checks()[kDiagDownload].hint, "Successfully downloaded the Varnex catalog file|");
    // One upload reaches the stats URL per run.
    EXPECT_EQ(m_server.uploads().size(), 1);
    // The update server is asked in lower case; the geocoder's key keeps its case.
    EXPECT_EQ(m_server.requestCount("/products/tessels/tavro_catalogs/catalogs.dat"), 1);
    bool keyKept = false;
    for (const auto& r : m_server.requests())
        keyKept = keyKept || r.query.contains("key=AbCdEf");
    EXPECT_TRUE(keyKept);
    // The results text lines are the caption and the hint without the bar, separated by a tab and
    // ending in CRLF.
    EXPECT_TRUE(run->resultsText().contains("Download Files\tSuccessfully downloaded the Varnex catalog file\r\n"));
    // The write tests leave nothing behind.
    EXPECT_FALSE(QFileInfo::exists(m_appData + "/Test.txt"));
    EXPECT_FALSE(QFileInfo::exists(m_program + "/Test.txt"));
    // A folder stored the Windows way is shown the way this system writes it.
    vx::WriteRegString("", "Application Data Directory", vx::toSystemPath(m_appData) + "\\");
    EXPECT_EQ(runChecks(diagContext())->checks()[kDiagAppDataPath].caption,
              "Application Data Path: \"" + m_appData + "/\"");
}

TEST_F(DiagnosticsTest, RegistryAndFolderFailuresReportTheirTexts) {
    // One spoiled setting per case: spoil changes a single thing, index selects the check expected
    // to fail, and the rest are that check's expected texts and picture.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        int index;
        QString caption, hint, explanationStart;
        int picture;
    } cases[] = {
        {"data folder empty", [] { vx::WriteRegString("", "Data Sources Directory", ""); }, kDiagDataSourcesPath,
         "Data Sources Path: [Empty]", "No directory is specified|", "There is no specified data sources directory.",
         1},
        {"application data empty", [] { vx::WriteRegString("", "Application Data Directory", ""); }, kDiagAppDataPath,
         "Application Data Path: \"Empty\"", "No directory is specified|",
         "There is no specified application data directory.", 1},
        {"application data missing", [&] { QDir(m_appData).removeRecursively(); }, kDiagAppDataPath,
         "Application Data Path: \"" + m_appData + "/\"", "The directory does not exists|",
         "The specified application data directory does not exit.", 1},
        {"data blocked by a folder named Test.txt", [&] { QDir().mkpath(m_data + "/Test.txt"); }, kDiagDataSourcesPath,
         "Data Sources Path: \"" + m_data + "/\"", "Reading and Writing to the directory was unsuccessful|",
         "You do not have Read and Write access to the data sources directory.", 1},
        {"program folder blocked", [&] { QDir().mkpath(m_program + "/Test.txt"); }, kDiagAppPath,
         "Application Path: \"" + m_program + "/\"", "Writing to the directory was unsuccessful|",
         "You do not have Write access to the application directory.", 2},
        {"uninstall entry missing",
         [] {
             vx::Registry reg;
             reg.SetRootKey(vx::HKEY_CURRENT_USER);
             reg.DeleteKey(vx::kViewerUninstallKey);
         },
         kDiagUninstall, "Uninstal Registry Settings and Values", "The Varnex Uninstall values are not set correctly|",
         "The Quelt Varnex Uninstall registry information is missing or incorrect.", 1},
        {"settings folder replaced by a plain file",
         [] {
             // The settings folder is deleted and a plain file of the same name is created, so the
             // settings store can no longer write its values.
             const QString folder = QFileInfo(vx::SettingsStore::filePathFor(vx::HKEY_CURRENT_USER)).absolutePath();
             ASSERT_TRUE(QDir(folder).removeRecursively());
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         kDiagRegistry, "Registry Settings and Values", "Write to the Varnex values was unsuccessful|",
         "You do not have \"Full Control\" of the registry key\r\nHKEY_CURRENT_USER\\Software\\Quelt Varnex.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // prepare() rewrites the registry values and folders before each case, undoing the
        // previous case's registry and folder changes.
        prepare();
        c.spoil();
        auto run = runChecks(diagContext());
        const DiagnosticCheck& check = run->checks()[c.index];
        EXPECT_TRUE(check.failed);
        EXPECT_EQ(check.caption, c.caption);
        EXPECT_EQ(check.hint, c.hint);
        EXPECT_EQ(check.picture, c.picture);
        EXPECT_TRUE(check.explanation.startsWith(c.explanationStart)) << check.explanation.toStdString();
        EXPECT_TRUE(run->anyFailed());
        // Restore for the next case.
        const QString folder = QFileInfo(vx::SettingsStore::filePathFor(vx::HKEY_CURRENT_USER)).absolutePath();
        if (QFileInfo(folder).isFile())
            QFile::remove(folder);
        QDir(m_data + "/Test.txt").removeRecursively();
        QDir(m_program + "/Test.txt").removeRecursively();
    }
}

TEST_F(DiagnosticsTest, ConnectionFailuresAndTheShareMode) {
    // The catalog download gets a not-found HTML page and the stats upload a plain not-found
    // reply. The upload hint then carries " Error: 404" after the bar.
    m_server.addFault({"*/catalogs.dat", vx::FaultKind::NotFoundHtml});
    m_server.addFault({"*/tavrou.dll", vx::FaultKind::NotFoundPlain});
    auto c = diagContext();
    // No geocoder reply exists for "Nowhere", so the location check fails.
    c.geocoderQuery = m_server.baseUrl() + "maps/geo?q=Nowhere&output=json&key=AbCdEf";
    auto run = runChecks(c);
    EXPECT_EQ(run->checks()[kDiagDownload].hint, "Unable to download the Varnex catalog file|");
    EXPECT_TRUE(run->checks()[kDiagDownload].explanation.endsWith(
        "\r\n\r\nCheck your Update Settings to verify your internet connection."));
    EXPECT_EQ(run->checks()[kDiagUpload].hint, "Unable to upload the Varnex statistical file| Error: 404");
    EXPECT_EQ(run->checks()[kDiagLocation].hint, "Location Verification test failed|");
    // The location check stays visible while a geocoder query is set, even when it fails.
    EXPECT_TRUE(run->checks()[kDiagLocation].visible);

    // Without a geocoder the location test is not shown.
    m_server.clearFaults();
    c.geocoderQuery.clear();
    EXPECT_FALSE(runChecks(c)->checks()[kDiagLocation].visible);

    // Share mode: "Copy Files", no location test, no "Clients" folder for the statistics.
    const QString share = Sandbox::current()->path("share");
    ASSERT_TRUE(copyTree(m_data, share));
    // Turning Internet Update off and setting an alternate location switches to share mode: files
    // are copied from the share and statistics go to its "Clients" folder.
    m_settings.writeBool("Update", "Internet Update", false);
    m_settings.writeString("Update", "Alternate File Location", share + "/");
    c.geocoderQuery = m_server.baseUrl() + "maps/geo?q=Austin&output=json&key=AbCdEf";
    run = runChecks(c);
    EXPECT_EQ(run->checks()[kDiagDownload].caption, "Copy Files");
    EXPECT_EQ(run->checks()[kDiagDownload].hint, "Successfully copied the Varnex catalog file|");
    EXPECT_FALSE(run->checks()[kDiagLocation].visible);
    // Without a "Clients" folder the upload fails with no error code after the bar.
    EXPECT_EQ(run->checks()[kDiagUpload].hint, "Unable to upload the Varnex statistical file|");
    EXPECT_TRUE(run->checks()[kDiagUpload].explanation.startsWith(
        "Unable to upload a statistical file to network \"Clients\" directory."));
    // In share mode no HTTP request is made at all, not even the geocoder query set above.
    EXPECT_EQ(m_server.requestCount(), 0);

    QDir().mkpath(share + "/Clients");
    EXPECT_FALSE(runChecks(c)->checks()[kDiagUpload].failed);
}

} // namespace
