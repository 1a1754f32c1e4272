// The newer-installer check against the update server on 127.0.0.1, and the start of the
// installed program.
#include "SetupFixture.h"

#include "setup/NewerInstaller.h"

#include "UpdateServer.h"
#include "common/KVIniFiles.h"
#include "common/UrlLauncher.h"

#include <QElapsedTimer>
#include <QThread>

using namespace vx;
using namespace vx::setup;
using namespace setuptest;

namespace {

// Records the text of every message it is asked to show and answers each one with `answer`, so a
// case can count the prompts and pick Yes or No.
class AskingHost : public InstallerHost {
public:
    // The message type, buttons and default button are ignored: every message gets the same reply,
    // whatever it asks.
    int message(const QString& text, MsgType type, int buttons, int defaultButton) override {
        (void)type, (void)buttons, (void)defaultButton;
        shown << text;
        return answer;
    }
    QStringList shown;
    // Yes unless a case sets otherwise, so a prompt that is not expected still reads as accepted.
    int answer = mbYes;
};

// Serves a sandbox folder through a local UpdateServer and swaps the URL opener for a recorder, so
// the check can be run against real HTTP without starting a browser.
class NewerCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Asking for a child "x" and chopping that last character gives the folder path with a
        // trailing slash, which `publish` and the case loop rely on when they append
        // "products/...".
        m_root = vxtest::Sandbox::current()->path("server/x").chopped(1);
        m_server.setRoot(m_root);
        ASSERT_TRUE(m_server.start());
        m_old = TURL::setOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    // Restores the opener so later tests get the real one back.
    void TearDown() override { TURL::setOpener(m_old); }
    // Writes the version the server offers under section "Application 7.0", key "Varnex", in the
    // info file below the server base that `check` uses.
    void publish(const QString& version) {
        QDir().mkpath(m_root + "products/tessels/tavro_catalogs");
        TKVIniFile ini(m_root + "products/tessels/tavro_catalogs/info.tavro");
        ini.WriteString("Application 7.0", "Varnex", version);
        // Encryption is switched on before UpdateFile, so the file lands on disk in its encrypted
        // form.
        ini.SetEncrypted(true);
        ini.UpdateFile();
    }
    NewerCheckOutcome check(AskingHost& host) {
        NewerCheck c;
        c.serverBase = m_server.baseUrl() + "products/tessels/";
        c.workFolder = vxtest::Sandbox::current()->path("work/x").chopped(1);
        c.fileVersion = "7.40.2.5";
        return CheckForNewerInstaller(c, host);
    }
    QString m_root;
    UpdateServer m_server;
    TURL::Opener m_old;
    QStringList opened;
};

TEST_F(NewerCheckTest, AskesOnlyWhenTheServerHasANewerInstaller) {
    struct Case {
        const char* name;
        const char* published; // null: nothing published (404)
        int answer;
        NewerCheckOutcome outcome;
        bool asked;
    } cases[] = {
        {"newer, yes", "7.41.0.0", mbYes, NewerCheckOutcome::Opened, true},
        {"newer, no", "7.40.2.6", mbNo, NewerCheckOutcome::Declined, true},
        {"equal", "7.40.2.5", mbYes, NewerCheckOutcome::NotNewer, false},
        {"older", "7.4", mbYes, NewerCheckOutcome::NotNewer, false},
        {"404", nullptr, mbYes, NewerCheckOutcome::NoFile, false},
    };
    for (const Case& c : cases) {
        // Each case first removes the previous case's file, so the "404" case really finds nothing
        // rather than the last published version.
        QFile::remove(m_root + "products/tessels/tavro_catalogs/info.tavro");
        if (c.published)
            publish(QString::fromLatin1(c.published));
        opened.clear();
        AskingHost host;
        host.answer = c.answer;
        EXPECT_EQ(check(host), c.outcome) << c.name;
        EXPECT_EQ(host.shown.size(), c.asked ? 1 : 0) << c.name;
        if (c.asked) {
            EXPECT_EQ(host.shown[0], "There appears to be a newer version of the installer available!\r\n\r\nWould you "
                                     "like to browse to the Quelt Varnex website to check for a newer installer?");
        }
        // Only an accepted prompt opens the site; the page is derived from the server base plus
        // "varnex.html#cd_files". Every other outcome must open nothing.
        if (c.outcome == NewerCheckOutcome::Opened)
            EXPECT_EQ(opened, QStringList{m_server.baseUrl() + "products/tessels/varnex.html#cd_files"}) << c.name;
        else
            EXPECT_TRUE(opened.isEmpty()) << c.name;
    }
    // The agent the server saw.
    bool agentSeen = false;
    // The requests of all five cases are scanned together; one request carrying the installer's
    // agent is enough.
    for (const auto& r : m_server.requests())
        agentSeen = agentSeen || r.header("User-Agent") == "Quelt Varnex Installer";
    EXPECT_TRUE(agentSeen);
}

// Polls every 20 ms for up to 10 s and returns whether the file exists at the end, so a file that
// appears on the last poll still counts.
bool waitForFile(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(path) && clock.elapsed() < 10000)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

TEST(LaunchInstalledProgram, StartsOnlyASignedProgramWithSilent) {
    const QString log = vxtest::Sandbox::current()->path("launch.log");
    const QByteArray script = standIn(log);
    const QString program = vxtest::Sandbox::current()->writeFile("opt/Quelt Varnex/varnex", script);
    // Owner read, write and execute only: the script must be executable for the launch to succeed.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    AskingHost host;
    // A path that does not exist gives Missing before any signature is looked at.
    EXPECT_EQ(LaunchInstalledProgram(program + "-missing", testKeyHex(), host), LaunchOutcome::Missing);
    // Signed with another key: refused, and said so.
    vxtest::Sandbox::current()->writeFile("opt/Quelt Varnex/varnex.sig", ed25519Sign(otherKey(), script).toHex());
    EXPECT_EQ(LaunchInstalledProgram(program, testKeyHex(), host), LaunchOutcome::Refused);
    ASSERT_EQ(host.shown.size(), 1);
    EXPECT_TRUE(host.shown[0].contains("does not carry the publisher's signature"));
    // No log proves the refused program never ran.
    EXPECT_FALSE(QFileInfo::exists(log));
    vxtest::Sandbox::current()->writeFile("opt/Quelt Varnex/varnex.sig", ed25519Sign(testKey(), script).toHex());
    EXPECT_EQ(LaunchInstalledProgram(program, testKeyHex(), host), LaunchOutcome::Started);
    // The shell creates the log when it opens the redirection, before printf writes to it, so the
    // test waits for the file and then sleeps briefly before reading.
    ASSERT_TRUE(waitForFile(log));
    QThread::msleep(50);
    // "-silent" is the only argument the program receives.
    EXPECT_EQ(vxtest::readFile(log), "-silent\n");
}

} // namespace
