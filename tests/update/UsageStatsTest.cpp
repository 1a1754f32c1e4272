// Usage statistics: the statistics file, the monthly purge, the upload body and the share copy.
#include "UpdateTestSupport.h"

#include "common/scUtils.h"
#include "platform/Paths.h"
#include "update/UsageStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace vxtest;

namespace {

// Twenty-five letters, used both as the ID value in the registry and as the stem of the uploaded
// zip's name.
const QString kId = "ABCDEFGHIJKLMNOPQRSTUVWXY";

// The clock is pinned to 2009-05-04 10:30, so "today" and every logged usage time are fixed.
// TearDown hands back an empty function so later tests get the real clock again.
class StatsTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        vx::setClock([] { return QDateTime(QDate(2009, 5, 4), QTime(10, 30)); });
    }
    void TearDown() override { vx::setClock({}); }

    void fillRegistry() {
        const QString user = "Stats\\User Data";
        vx::WriteRegString(user, "ID", kId);
        vx::WriteRegString(user, "OS", "Windows 7");
        vx::WriteRegString(user, "App Version", "7.40.2.5");
        vx::WriteRegInteger(user, "Skin", 2);
        vx::WriteRegInteger(user, "Date", 39937);
        vx::WriteRegString(user, "Location", "Springfield, IL");
        vx::WriteRegString(user, "Latitude", "39.78");
        vx::WriteRegString(user, "Longitude", "-89.65");
        // The golden text expects this as "a/|/b": each line break becomes "/|/" and the trailing
        // one is dropped.
        vx::WriteRegString(user, "Search Data", "a\r\nb\r\n");
        vx::WriteRegFloat(user, "Average Run Time", 1.5);
        vx::WriteRegString(user, "Update Connection", "Internet");
        // Counter values are named by a day number with its fraction of the day, written as text.
        vx::WriteRegString("Stats\\Searches", "39936.5", "notebook [Text]");
        vx::WriteRegString("Stats\\Searches", "39937.25", "desktop [Date]");
        vx::WriteRegString("Stats\\Sales Quotes", "39937.3", "Q-1");
        // Kinds 0 and 2 come out as [View] and [Export], and kind 1 as [Print] in the next test.
        // The golden text holds nothing for kind 3.
        vx::LogUsage("A100 Datasheet", 0);
        vx::LogUsage("A100 Datasheet", 2);
        vx::LogUsage("ignored", 3);
        // This Help Finds value is older than the others but still appears in the file.
        vx::WriteRegString("Stats\\Help Finds", "39900.1", "install");
    }

    // The sections come in a fixed order, and Finds stays as an empty heading. App Version is
    // written last in User Data. Start Date is absent from the registry and comes out as today.
    // Both usage values carry 39937.4375, the pinned 10:30 as 10.5 / 24 of a day.
    static QByteArray golden() {
        return "[User Data]\r\n"
               "ID=ABCDEFGHIJKLMNOPQRSTUVWXY\r\n"
               "Start Date=39937\r\n" // missing: today
               "OS=Windows 7\r\n"
               "Skin=2\r\n"
               "Date=39937\r\n"
               "Location=Springfield, IL\r\n"
               "Latitude=39.78\r\n"
               "Longitude=-89.65\r\n"
               "Search Data=a/|/b\r\n"
               "Average Run Time=1.5\r\n"
               "Update Connection=Internet\r\n"
               "App Version=7.40.2.5\r\n"
               "\r\n[Searches]\r\n"
               "39936.5=notebook [Text]\r\n"
               "39937.25=desktop [Date]\r\n"
               "\r\n[Finds]\r\n"
               "\r\n[Sales Quotes]\r\n"
               "39937.3=Q-1\r\n"
               "\r\n[Views-Prints-Exports]\r\n"
               "39937.4375=A100 Datasheet [View]\r\n"
               "39937.4375=A100 Datasheet [Export]\r\n"
               "\r\n[Help Finds]\r\n"
               "39900.1=install\r\n";
    }
};

TEST_F(StatsTest, StatisticsFileMatchesTheGoldenText) {
    // Two usage values in the same instant share a name: the later one wins, as in the registry.
    fillRegistry();
    QByteArray expected = golden();
    // Both usage values get the same name 39937.4375, so only the later [Export] survives.
    expected.replace("39937.4375=A100 Datasheet [View]\r\n", "");
    // The file is built in the temp folder. An empty path would mean it could not be made.
    const QString path = vx::BuildStatsFile(m_engine->context().tempDir);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).fileName(), "Varnex.dat");
    EXPECT_EQ(readFile(path), expected);
}

// A view does not wait for the settings file: the values come a moment later, all of them, in
// the order logged, and a reader of the statistics never misses one.
TEST_F(StatsTest, UsageIsWrittenShortlyAfterInOrderAndBeforeAnyReader) {
    // Reads every value of the usage section in the order ReadRegValueNames gives the names.
    const auto values = [] {
        QStringList names, texts;
        vx::ReadRegValueNames("Stats\\Views-Prints-Exports", names);
        for (const QString& n : names)
            texts << vx::ReadRegString("Stats\\Views-Prints-Exports", n, {});
        return texts;
    };
    int minute = 0;
    // The clock advances one minute per call, so each usage gets a distinct name instead of
    // overwriting the previous one as in the golden test.
    vx::setClock([&minute] { return QDateTime(QDate(2009, 5, 4), QTime(10, minute++)); });
    vx::LogUsage("A", 0);
    vx::LogUsage("B", 1);
    vx::LogUsage("C", 2);
    // Right after logging nothing is stored yet, which shows the writes are deferred.
    EXPECT_TRUE(values().isEmpty());
    QElapsedTimer clock;
    clock.start();
    // Pumps events for up to ten seconds until all three deferred writes have landed.
    while (values().size() < 3 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(values(), QStringList({"A [View]", "B [Print]", "C [Export]"}));

    vx::LogUsage("D", 0);
    // The statistics text already holds D although no events were pumped, so building the text
    // must first write any pending usage.
    EXPECT_TRUE(vx::StatsFileText().contains("D [View]"));
    vx::LogUsage("E", 0);
    // The count of five shows E was written before the purge and that the purge kept this month's
    // values.
    vx::PurgeStatsCounters(); // this month's values stay
    EXPECT_EQ(values().size(), 5);
}

TEST_F(StatsTest, EmptyRegistryGivesDefaults) {
    const QByteArray text = vx::StatsFileText();
    // With nothing stored, Skin defaults to 4, the dates to today and Average Run Time to 0. Empty
    // sections still appear as headings.
    EXPECT_TRUE(text.startsWith("[User Data]\r\nID=\r\nStart Date=39937\r\nOS=\r\nSkin=4\r\nDate=39937\r\n"));
    EXPECT_TRUE(text.contains("Average Run Time=0\r\n"));
    EXPECT_TRUE(text.endsWith("\r\n\r\n[Help Finds]\r\n"));
}

TEST_F(StatsTest, UploadBodyIsTheZipNameAndTheZipInHex) {
    fillRegistry();
    m_server.setCaptureFolder(Sandbox::current()->path("captured"));
    const QString url = m_server.baseUrl() + "tavro/tavrou.dll";
    EXPECT_TRUE(vx::SendStatsToServer(m_engine->http(), url, m_engine->context().tempDir));
    EXPECT_EQ(vx::ReadRegString(S::kSection, S::kSendStatsResponse.name, "?"), "Success");
    const auto uploads = m_server.uploads();
    ASSERT_EQ(uploads.size(), 1);
    ASSERT_EQ(uploads[0].parts.size(), 1);
    const vx::FormPart& part = uploads[0].parts[0];
    EXPECT_EQ(part.name, kId.toLatin1() + ".zip");
    EXPECT_EQ(part.fileName, "Varnex.dat");
    // The form part holds two lines: the zip's name ending in CR, then the zip in uppercase hex
    // starting as every zip does.
    const QList<QByteArray> lines = part.content.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], kId.toLatin1() + ".zip\r");
    const QByteArray hex = lines[1].trimmed();
    EXPECT_TRUE(hex.startsWith("504B0304"));
    EXPECT_EQ(hex, hex.toUpper());
    vx::ZipReader zip;
    ASSERT_TRUE(zip.openData(QByteArray::fromHex(hex)));
    EXPECT_EQ(zip.names(), QStringList{"Varnex.dat"});
    // The zip's one member must equal the text StatsFileText produces, so the upload and the file
    // builder agree.
    EXPECT_EQ(zip.read("Varnex.dat").value_or(""), vx::StatsFileText());
    // The zip is gone; the captured body is the request's.
    EXPECT_FALSE(QFileInfo::exists(m_engine->context().tempDir + kId + ".zip"));
    EXPECT_EQ(readFile(uploads[0].savedPath), uploads[0].body);
}

TEST_F(StatsTest, UploadAnswersLandInTheResponseValue) {
    fillRegistry();
    const QString url = m_server.baseUrl() + "tavro/tavrou.dll";
    // A single 404 makes the upload fail and stores "Error: <code>" as the last answer.
    m_server.addFault({"/tavro/tavrou.dll", vx::FaultKind::NotFoundPlain, 0, 1});
    EXPECT_FALSE(vx::SendStatsToServer(m_engine->http(), url, m_engine->context().tempDir));
    EXPECT_EQ(vx::ReadRegString(S::kSection, S::kSendStatsResponse.name, "?"), "Error: 404");
    // A short timeout lets the stall end quickly, and that failure is stored as "Timeout".
    m_engine->http().setTimeout(150);
    m_server.addFault({"/tavro/tavrou.dll", vx::FaultKind::Stall, 0, 1});
    EXPECT_FALSE(vx::SendStatsToServer(m_engine->http(), url, m_engine->context().tempDir));
    EXPECT_EQ(vx::ReadRegString(S::kSection, S::kSendStatsResponse.name, "?"), "Timeout");
    // Any reply text other than the success answer fails the upload and is stored as it stands.
    m_server.setStatsReply("Rejected: unknown ID");
    EXPECT_FALSE(vx::SendStatsToServer(m_engine->http(), url, m_engine->context().tempDir));
    EXPECT_EQ(vx::ReadRegString(S::kSection, S::kSendStatsResponse.name, "?"), "Rejected: unknown ID");
}

TEST_F(StatsTest, AnIdThatIsNoSafeFileNameUploadsNothingAndClearsTheLastAnswer) {
    fillRegistry();
    const QString url = m_server.baseUrl() + "tavro/tavrou.dll";
    // IDs with path separators or ".." must be refused before anything is sent, and the stored
    // last answer is cleared to empty.
    for (const char* id : {"../up", "a\\b", "x/y"}) {
        SCOPED_TRACE(id);
        vx::WriteRegString(S::kSection, S::kSendStatsResponse.name, "Success");
        vx::WriteRegString("Stats\\User Data", "ID", QString::fromUtf8(id));
        EXPECT_FALSE(vx::SendStatsToServer(m_engine->http(), url, m_engine->context().tempDir));
        EXPECT_EQ(vx::ReadRegString(S::kSection, S::kSendStatsResponse.name, "?"), "");
    }
    EXPECT_TRUE(m_server.uploads().isEmpty());
}

TEST_F(StatsTest, UploadLeavesNeitherTheFileNorTheZipInTheTempFolder) {
    fillRegistry();
    const QString url = m_server.baseUrl() + "tavro/tavrou.dll";
    const QString temp = m_engine->context().tempDir;
    m_engine->http().setTimeout(150);
    struct Case {
        const char* name;
        std::optional<vx::FaultKind> fault;
    } cases[] = {{"answered", std::nullopt}, {"404", vx::FaultKind::NotFoundPlain}, {"stall", vx::FaultKind::Stall}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearFaults();
        if (c.fault)
            m_server.addFault({"/tavro/tavrou.dll", *c.fault, 0, 1});
        EXPECT_EQ(vx::SendStatsToServer(m_engine->http(), url, temp), !c.fault);
        // Neither the statistics file nor the zip may stay in the temp folder, whether the upload
        // succeeded or failed.
        EXPECT_FALSE(QFileInfo::exists(temp + "Varnex.dat"));
        EXPECT_FALSE(QFileInfo::exists(temp + kId + ".zip"));
    }
}

TEST_F(StatsTest, PurgeOnThirdOfMarchKeepsThisMonthAndHelpFinds) {
    vx::setClock([] { return QDateTime(QDate(2010, 3, 3), QTime(9, 0)); });
    // The names are made the same way the program writes them, so the purge parses them as dates.
    const QString feb28 = vx::FloatToDotStr(vx::EncodeDateTime(2010, 2, 28, 18, 0, 0));
    const QString mar1 = vx::FloatToDotStr(vx::EncodeDateTime(2010, 3, 1, 0, 0, 0));
    for (const QString& key : vx::kStatsCounterKeys) {
        vx::WriteRegString(key, feb28, "old");
        vx::WriteRegString(key, mar1, "new");
        vx::WriteRegString(key, "not a date", "junk");
    }
    vx::PurgeStatsCounters();
    for (const QString& key : vx::kStatsCounterKeys) {
        SCOPED_TRACE(key.toStdString());
        QStringList names;
        vx::ReadRegValueNames(key, names);
        // Help Finds is never purged: all three values stay, the name that is no date included.
        // Every other counter keeps only the March value.
        if (key == "Stats\\Help Finds")
            EXPECT_EQ(names.size(), 3);
        else
            EXPECT_EQ(names, QStringList{mar1});
    }
}

// Fills the registry and points the alternate file location at a sandbox share, given in system
// path form.
class StatsShareTest : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        fillRegistry();
        vx::WriteRegString(S::kSection, S::kAlternateFileLocation.name,
                           vx::toSystemPath(Sandbox::current()->path("share")));
        QDir().mkpath(Sandbox::current()->path("share"));
    }
    bool upload(bool diagnostics = false) {
        // The callback counts how often the user is asked and answers with m_ignore.
        return vx::UploadStatsToGateway(m_engine->context().tempDir, false, diagnostics, [this] {
            ++m_asked;
            return m_ignore;
        });
    }
    int m_asked = 0;
    bool m_ignore = false;
};

TEST_F(StatsShareTest, CopiesTheZipIntoClients) {
    // The folder is spelled in upper case here and in mixed case elsewhere, so its lookup does not
    // depend on case.
    QDir().mkpath(Sandbox::current()->path("share/CLIENTS"));
    EXPECT_TRUE(upload());
    EXPECT_EQ(m_asked, 0);
    const QByteArray zip = readFile(Sandbox::current()->path("share/CLIENTS/" + kId + ".zip"));
    vx::ZipReader reader;
    ASSERT_TRUE(reader.openData(zip));
    EXPECT_EQ(reader.read("Varnex.dat").value_or(""), vx::StatsFileText());
    EXPECT_FALSE(QFileInfo::exists(m_engine->context().tempDir + "Varnex.dat"));
    EXPECT_FALSE(QFileInfo::exists(m_engine->context().tempDir + kId + ".zip"));
}

// A missing Clients folder fails the upload and asks once. Diagnostics never ask. Answering
// "ignore" switches UploadStatsToGateway off, after which uploads fail without asking.
TEST_F(StatsShareTest, MissingClientsWarnsUntilIgnored) {
    EXPECT_FALSE(upload());
    EXPECT_EQ(m_asked, 1);
    EXPECT_FALSE(upload(true)); // the diagnostics ask nothing
    EXPECT_EQ(m_asked, 1);
    m_ignore = true;
    EXPECT_FALSE(upload());
    EXPECT_EQ(m_asked, 2);
    EXPECT_FALSE(vx::ReadRegBool(S::kSection, S::kUploadStatsToGateway.name, true));
    EXPECT_FALSE(upload());
    EXPECT_EQ(m_asked, 2);
}

TEST_F(StatsShareTest, NetworkDataUsesTheDataSourcesDirectory) {
    QDir().mkpath(Sandbox::current()->path("netdata/Clients"));
    vx::WriteRegString("", "Data Sources Directory", vx::toSystemPath(Sandbox::current()->path("netdata")) + "\\");
    // Passing true takes the share from the root "Data Sources Directory" value instead of the
    // alternate location.
    EXPECT_TRUE(vx::UploadStatsToGateway(m_engine->context().tempDir, true, false, {}));
    EXPECT_TRUE(QFileInfo::exists(Sandbox::current()->path("netdata/Clients/" + kId + ".zip")));
}

TEST_F(StatsShareTest, UnsafeIdMakesNoFile) {
    QDir().mkpath(Sandbox::current()->path("share/Clients"));
    vx::WriteRegString("Stats\\User Data", "ID", "../../escape");
    // Even with the share present, an ID that climbs out of the folder fails and leaves no file
    // outside it.
    EXPECT_FALSE(upload(true));
    EXPECT_FALSE(QFileInfo::exists(Sandbox::current()->path("escape.zip")));
}

} // namespace
