// varnex-gateway-update killed with SIGKILL at every checkpoint of a run and during held transfers,
// while a Viewer-like client keeps reading the data folder: no file under its final name is ever
// broken, the next run finishes the work, and a third has none.
#include "GatewayTestSupport.h"

#include "platform/Signature.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <thread>

using namespace vxtest;

namespace {

// Reads the data folder the way Viewers copy from it, over and over, and notes every file it
// finds broken under its final name.
class ClientLoop {
public:
    // The reader thread starts in the constructor body, after every member, m_stop included, is
    // initialised.
    ClientLoop(QString data, QString publicKey) : m_data(std::move(data)), m_key(std::move(publicKey)) {
        m_thread = std::thread([this] {
            while (!m_stop)
                pass();
        });
    }
    // pass checks m_stop between files, so the join waits for at most the current file's check.
    ~ClientLoop() {
        m_stop = true;
        m_thread.join();
    }
    QStringList problems() const {
        QMutexLocker lock(&m_mutex);
        return m_problems;
    }
    // A count above zero shows the reader made at least one full pass while the tool ran.
    int passes() const { return m_passes; }

private:
    void note(const QString& problem) {
        QMutexLocker lock(&m_mutex);
        // Each problem is noted once, although every pass may find it again.
        if (!m_problems.contains(problem))
            m_problems << problem;
    }
    // A file renamed or replaced between the listing and the read is no broken file.
    static bool gone(const QString& path) { return !QFileInfo::exists(path); }

    void pass() {
        // Lists every file under the data folder, subfolders included, afresh on each pass.
        QDirIterator it(m_data, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && !m_stop) {
            const QString path = it.next();
            const QString name = it.fileName();
            const QString lower = name.toLower();
            // Names with '~' or a leading dot are not final names for this check and are skipped.
            if (name.contains('~') || name.startsWith('.'))
                continue;
            // Each kind of file is checked with its own reader; a failure counts only if the file
            // still exists afterwards.
            if (lower.endsWith(".kv")) {
                if (!vx::testZipFile(path) && !gone(path))
                    note(path + " fails the archive test");
            } else if (lower == "catalog.man" || lower == "catalogs.dat") {
                if (!vx::TQueltTree().LoadFromFile(path).ok() && !gone(path))
                    note(path + " does not load");
            } else if (lower == "info.tavro") {
                if (!vx::TKVIniFile(path).SectionExists("Application") && !gone(path))
                    note(path + " has no [Application]");
            } else if (lower == "tavroupdater.exe") {
                // The signature moves just before the program: give that moment a little time.
                bool valid = false;
                // Up to 20 tries 5 ms apart give the signature about 100 ms to catch up.
                for (int i = 0; i < 20 && !valid; ++i) {
                    valid = vx::verifyFileSignature(path, m_key) == vx::SignatureCheck::Valid;
                    if (!valid)
                        QThread::msleep(5);
                }
                if (!valid && !gone(path))
                    note(path + " does not verify");
            }
        }
        ++m_passes;
    }

    QString m_data;
    QString m_key;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_passes{0};
    mutable QMutex m_mutex;
    QStringList m_problems;
    std::thread m_thread;
};

class GatewayKillTest : public GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        // The setup stops if the base fixture failed fatally.
        if (HasFatalFailure())
            return;
        installMirror();
        bumpServer(3, 1);
        setServedInfo("Varnex", "99.1.0.0");
        setServedInfo("Internet Price List", "600");
        m_template = Sandbox::current()->path("template");
        // Each profile starts from a copy of these data and machine folders, so every run has the
        // same work to do.
        ASSERT_TRUE(copyTree(m_data, m_template + "/data"));
        ASSERT_TRUE(copyTree(Sandbox::current()->machine(), m_template + "/machine"));
    }

    QStringList toolArgs(const QString& profile) const {
        return {profile,      "--base", baseUrl(),   "--updater-key", QString(VARNEX_TEST_KEYS) + "/varnex-sign.pub",
                "--location", "Test",   "--timeout", "3000",          "--quick"};
    }

    ToolResult runTool(const QString& profile, const QStringList& extra = {}) const {
        return runProgram(VARNEX_GATEWAY_UPDATE_PROGRAM, toolArgs(profile) + extra);
    }

    // A fresh copy for each run keeps one killed run's leftovers out of the next.
    QString freshProfile(const QString& name) const {
        const QString profile = Sandbox::current()->path("profiles/" + name);
        EXPECT_TRUE(copyTree(m_template, profile));
        return profile;
    }

    // Recovery means a second run exits 0, leaves the data matching the server with nothing
    // staged, and a third run requests no packages.
    void expectRecovery(const QString& profile) const {
        const ToolResult second = runTool(profile);
        EXPECT_EQ(second.exitCode, 0) << second.out.toStdString();
        const QString data = profile + "/data";
        EXPECT_TRUE(packagesDifferingFromServer(data, catalogBase(), true).isEmpty())
            << packagesDifferingFromServer(data, catalogBase(), true).join(" ").toStdString();
        EXPECT_TRUE(stagedFiles(data).isEmpty()) << stagedFiles(data).join(" ").toStdString();
        const ToolResult third = runTool(profile);
        // The newlines on both sides match the whole output line, so a count such as 10 does not
        // pass.
        EXPECT_TRUE(third.out.contains("\npackages requested: 0\n")) << third.out.toStdString();
    }

    QString key() const { return QString::fromLatin1(testKeyFile("varnex-sign.pub")); }

    QString m_template;
};

class GatewayKillAtCheckpoint : public GatewayKillTest, public testing::WithParamInterface<const char*> {};

TEST_P(GatewayKillAtCheckpoint, EveryReport) {
    const QString point = QString::fromUtf8(GetParam());
    // The tool dies at the n-th report of the point; n grows until a run has fewer reports than
    // that and exits normally.
    for (int n = 1;; ++n) {
        SCOPED_TRACE((point + ":" + QString::number(n)).toStdString());
        const QString profile = freshProfile(point + "-" + QString::number(n));
        {
            // The reader is scoped to one profile, so its thread stops before the next copy is
            // made.
            ClientLoop client(profile + "/data", key());
            const ToolResult killed = runTool(profile, {"--die-at", point + ":" + QString::number(n)});
            if (!killed.crashed) {
                // The run has fewer reports of this point: it went through.
                EXPECT_EQ(killed.exitCode, 0) << killed.out.toStdString();
                // If n is still 1, the run never reported the point at all.
                EXPECT_GT(n, 1) << "the run never reached " << point.toStdString();
                EXPECT_TRUE(client.problems().isEmpty()) << client.problems().join("\n").toStdString();
                break;
            }
            expectRecovery(profile);
            EXPECT_TRUE(client.problems().isEmpty()) << client.problems().join("\n").toStdString();
            EXPECT_GT(client.passes(), 0);
        }
        // Stops at the first failure instead of repeating it for every later n.
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, GatewayKillAtCheckpoint,
                         testing::Values("download-start", "download-end", "staged", "component", "install",
                                         "install-move", "log-saved"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             QString name = QString::fromLatin1(info.param);
                             // Hyphens are removed from the point names to form the test names.
                             return name.remove('-').toStdString();
                         });

TEST_F(GatewayKillTest, ARunWhoseListReachesNoServerExitsNonZeroAndTheNextRunFinishes) {
    const QString profile = freshProfile("unreachable");
    expectListFailuresExitNonZero(m_server, [&] { return runTool(profile); });
    expectRecovery(profile);
}

TEST_F(GatewayKillTest, DuringAHeldTransfer) {
    const QStringList held = {"*/catalogs.dat",           "*/info.tavro",
                              "*/tavroupdater.exe",       "*/us_tessels/catalog.man",
                              "*/worldwide_tessels/*.kv", "*/ipl.kv"};
    // Each mask in turn gets a stalling fault, so the tool is killed while that transfer is held
    // open.
    for (const QString& mask : held) {
        SCOPED_TRACE(mask.toStdString());
        vx::Fault fault;
        fault.pattern = mask;
        fault.kind = vx::FaultKind::StallAfter;
        fault.cutAfter = 64;
        m_server.clearFaults();
        m_server.addFault(fault);
        m_server.clearRequests();
        // The mask's hash gives each loop its own profile folder.
        const QString profile = freshProfile("held-" + QString::number(qHash(mask)));
        ClientLoop client(profile + "/data", key());
        QProcess p;
        p.start(VARNEX_GATEWAY_UPDATE_PROGRAM, toolArgs(profile));
        QElapsedTimer clock;
        clock.start();
        // Waits up to 20 seconds for the held file to be requested.
        while (m_server.requestCount(mask) == 0 && clock.elapsed() < 20000)
            QThread::msleep(10);
        ASSERT_GT(m_server.requestCount(mask), 0);
        // A pause of 100 ms lets the held transfer begin before the kill.
        QThread::msleep(100);
        p.kill();
        p.waitForFinished();
        // A kill is reported as a crash exit.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        // The fault is cleared so that the recovery runs can download the file.
        m_server.clearFaults();
        expectRecovery(profile);
        EXPECT_TRUE(client.problems().isEmpty()) << client.problems().join("\n").toStdString();
    }
}

} // namespace
