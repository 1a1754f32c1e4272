// The Gateway's own statistics and the forwarding of its clients' files, against the loopback
// statistics script.
#include "GatewayTestSupport.h"

#include "gateway/GatewayStats.h"
#include "update/UpdateHttp.h"
#include "update/UsageStats.h"

#include <QFile>

#include <unistd.h>

using namespace vxtest;

namespace {

// Adds client-file helpers to the fixture's served catalogue and settings, and calls the
// forwarding directly instead of through a full run.
class GatewayStatsTest : public GatewayFixture {
protected:
    QString clients() const { return m_data + "/Clients"; }
    // This is the same address the fixture's context() gives the runner, so direct calls and
    // runOnce reach the same loopback script.
    QString statsUrl() const { return m_server.baseUrl() + "tavro/tavrou.dll"; }
    // A client zip as a Viewer leaves it; its modification time age days ago.
    QString writeClientFile(const QString& name, double ageDays = 0, qint64 size = 0) {
        QDir().mkpath(clients());
        const QString path = clients() + "/" + name;
        // With a size given, the file is that many 'x' bytes and not a zip at all. Otherwise it is
        // a one-member zip whose Varnex.dat uses the file name as its ID.
        QByteArray bytes =
            size > 0 ? QByteArray(size, 'x')
                     : vx::writeZipData(
                           {vx::ZipMember{"Varnex.dat", "[User Data]\r\nID=" + name.toLatin1() + "\r\n", false, {}}},
                           QString());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The age is applied after the content is written and closed, so the write cannot move the
        // time. For example, 31 days sets it 31 × 86400 = 2678400 seconds back.
        if (ageDays > 0) {
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addSecs(qint64(-ageDays * 86400)),
                          QFileDevice::FileModificationTime);
        }
        return path;
    }
    // The 800 ms timeout keeps the stalled-script cases short. The returned names are the files
    // this call tried to send, whether or not the host accepted them.
    QStringList forward(vx::TDateTime now = vx::Now()) {
        vx::THttpClient http;
        http.setTimeout(800);
        return vx::gateway::ForwardClientStats(http, statsUrl(), m_data, m_settings, now);
    }
};

// Upload content is the member name on the first line and the zip as hex on the second. This
// decodes the second line and reads one member. It gives an empty result for fewer than two lines,
// an unreadable zip or a missing member.
QByteArray unhexZipMember(const QByteArray& content, const QString& member) {
    const QList<QByteArray> lines = content.split('\n');
    if (lines.size() < 2)
        return {};
    vx::ZipReader zip;
    if (!zip.openData(QByteArray::fromHex(lines[1].trimmed())))
        return {};
    return zip.read(member).value_or(QByteArray());
}

TEST_F(GatewayStatsTest, GatewayUploadCarriesItsFileAndTheClientCount) {
    installMirror();
    writeClientFile("client-a.zip");
    // client_b, at 31 days, is removed before counting, while client-c, at 29.9 days, stays. That
    // is why the expected text ends with Clients=2.
    writeClientFile("client_b.zip", 31);
    writeClientFile("client-c.zip", 29.9);
    m_settings.writeString("Stats\\User Data", "OS", "Linux");
    m_settings.writeString("Stats\\User Data", "Location", "Springfield");
    // The Gateway's own file goes first and the two remaining client files follow, so three
    // uploads are expected.
    runOnce();
    const QList<vx::StatsUpload> uploads = m_server.uploads();
    ASSERT_FALSE(uploads.isEmpty());
    const vx::StatsUpload& own = uploads.first();
    ASSERT_EQ(own.parts.size(), 1);
    EXPECT_EQ(own.parts[0].name, "Gateway - GW-1.zip");
    EXPECT_EQ(own.parts[0].fileName, "Gateway Stats.dat");
    EXPECT_TRUE(own.parts[0].content.startsWith("Gateway - GW-1.zip\r\n504B0304"))
        << own.parts[0].content.left(40).toStdString();
    const QByteArray dat = unhexZipMember(own.parts[0].content, "Gateway.dat");
    // Start Date and Date both carry today's day number, so the expected text is built when the
    // test runs.
    const QByteArray day = QByteArray::number(qint64(vx::Today()));
    const QByteArray expected = "[User Data]\r\nID=GW-1\r\nStart Date=" + day +
                                "\r\nOS=Linux\r\nApp Version=\r\nDate=" + day +
                                "\r\nLocation=Springfield\r\nLatitude=\r\nLongitude=\r\nClients=2\r\n";
    EXPECT_EQ(dat.toStdString(), expected.toStdString());
    // The 31-day-old file went before the count; the staging folder keeps nothing.
    EXPECT_FALSE(QFileInfo::exists(clients() + "/client_b.zip"));
    EXPECT_TRUE(QDir(Sandbox::current()->path("staging")).isEmpty());
    EXPECT_EQ(m_settings.readString("Update", "Send Stats Response", ""), "Success");
    // The two client files followed, each as its Viewer would have sent it.
    ASSERT_EQ(uploads.size(), 3);
    EXPECT_EQ(uploads[1].parts[0].name, "client-a.zip");
    EXPECT_EQ(uploads[1].parts[0].fileName, "Varnex.dat");
    // The forwarded content must equal what StatsUploadContent builds from the file's own bytes
    // under its name.
    EXPECT_EQ(uploads[1].parts[0].content,
              vx::StatsUploadContent("client-a.zip", readFile(clients() + "/client-a.zip")));
    EXPECT_EQ(m_settings.readString("Update", "Client Send Stats Response", ""), "Success");
}

// An empty ID leaves nothing between the dash and .zip in the upload name. A missing Clients
// folder counts as 0 clients rather than failing the send.
TEST_F(GatewayStatsTest, MissingIdAndMissingClientsFolder) {
    installMirror();
    QDir(clients()).removeRecursively();
    m_settings.writeString("Stats\\User Data", "ID", "");
    EXPECT_EQ(vx::gateway::CountClientStatFiles(m_data, vx::Now()), 0);
    vx::THttpClient http;
    ASSERT_TRUE(vx::gateway::SendGatewayStats(http, statsUrl(), m_data, m_settings, vx::Now()));
    const vx::StatsUpload upload = m_server.uploads().last();
    EXPECT_EQ(upload.parts[0].name, "Gateway - .zip");
    EXPECT_TRUE(unhexZipMember(upload.parts[0].content, "Gateway.dat").endsWith("\r\nClients=0\r\n"));
}

TEST_F(GatewayStatsTest, TwentyFilesPerRunInNameOrderThenOnlyChangedOnes) {
    QStringList names;
    // Zero-padded numbers make name order match creation order. The first call takes client00 to
    // client19, the second client20 to client24, and the third finds nothing unchanged to send.
    for (int i = 0; i < 25; ++i)
        names << writeClientFile(QStringLiteral("client%1.zip").arg(i, 2, 10, QLatin1Char('0'))).section('/', -1);
    const QStringList first = forward();
    EXPECT_EQ(first, names.mid(0, 20));
    EXPECT_EQ(forward(), names.mid(20));
    EXPECT_TRUE(forward().isEmpty());
    // A Viewer replaced one file.
    QFile f(clients() + "/client07.zip");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Moving one file's time two minutes ahead marks only it as changed. The uploads then total 20
    // + 5 + 1 = 26.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(forward(), QStringList{"client07.zip"});
    EXPECT_EQ(m_server.uploads().size(), 26);
}

TEST_F(GatewayStatsTest, AFileTheHostNeverTookGoesAgainAtTheNextRun) {
    writeClientFile("client.zip");
    struct Case {
        const char* name;
        vx::FaultKind kind;
    } cases[] = {{"stalled", vx::FaultKind::Stall}, {"refused by an error", vx::FaultKind::NotFoundPlain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearFaults();
        m_server.addFault({"/tavro/tavrou.dll", c.kind, 0, -1});
        // Under either fault the file is still attempted, but nothing is recorded for it under
        // Clients.
        EXPECT_EQ(forward(), QStringList{"client.zip"});
        EXPECT_TRUE(m_settings.readString("Clients", "client.zip", "").isEmpty());
    }
    m_server.clearFaults();
    const int before = m_server.uploads().size();
    // Once the host takes the file, one more upload arrives and the file is recorded, so the next
    // call sends nothing.
    EXPECT_EQ(forward(), QStringList{"client.zip"});
    EXPECT_EQ(m_server.uploads().size(), before + 1);
    EXPECT_FALSE(m_settings.readString("Clients", "client.zip", "").isEmpty());
    EXPECT_TRUE(forward().isEmpty());
}

TEST_F(GatewayStatsTest, LinksStrangeNamesAndLargeFilesAreSkipped) {
    const QString outside = Sandbox::current()->writeFile("secret.zip", "not for the statistics server");
    QDir().mkpath(clients());
    // The link points to a file outside the data folder. The loop below checks that its content,
    // in the upper-case hex of a body, never reached the server.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(clients() + "/link.zip").constData()),
              0);
    writeClientFile("quoted\"name.zip");
    writeClientFile("big.zip", 0, 2 * 1024 * 1024);
    writeClientFile("plain.zip");
    // The quoted name, the 2 MiB file and the link are all left out of sending, so only plain.zip
    // goes.
    EXPECT_EQ(forward(), QStringList{"plain.zip"});
    for (const vx::StatsUpload& u : m_server.uploads())
        EXPECT_FALSE(u.body.contains(QByteArray("not for the statistics server").toHex().toUpper()));
    // Links are neither counted nor deleted by the clean-up.
    EXPECT_EQ(vx::gateway::CountClientStatFiles(m_data, vx::Now()), 3);
    EXPECT_TRUE(QFileInfo(outside).isFile());
}

TEST_F(GatewayStatsTest, StalledScriptGivesTimeout) {
    writeClientFile("client.zip");
    vx::Fault fault;
    fault.pattern = "/tavro/tavrou.dll";
    fault.kind = vx::FaultKind::Stall;
    m_server.addFault(fault);
    vx::THttpClient http;
    http.setTimeout(500);
    // After the stall, both response keys read Timeout, and the client file is still listed as
    // attempted.
    EXPECT_FALSE(vx::gateway::SendGatewayStats(http, statsUrl(), m_data, m_settings, vx::Now()));
    EXPECT_EQ(m_settings.readString("Update", "Send Stats Response", ""), "Timeout");
    EXPECT_EQ(forward(), QStringList{"client.zip"});
    EXPECT_EQ(m_settings.readString("Update", "Client Send Stats Response", ""), "Timeout");
}

} // namespace
