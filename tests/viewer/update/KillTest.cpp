// varnex-update killed with SIGKILL at every checkpoint of a run and during a held transfer: the
// files under their final names stay whole, the next run finishes the work, a third has none.
#include "RunTestSupport.h"

#include "update/UpdateEngine.h"

#include <QElapsedTimer>
#include <QThread>

using namespace vxtest;

namespace {

class KillTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before the server is changed.
        if (HasFatalFailure())
            return;
        // The bumped server and the newer updater give the run packages, manifests and an updater
        // to fetch.
        bumpServer(3, 1);
        setServedInfo("Varnex", "99.1.0.0");
        m_template = Sandbox::current()->path("template");
        // The data is copied into the template first; the config tree is copied only after the
        // price list number is written, so every profile starts with 400.
        ASSERT_TRUE(copyTree(m_data, m_template + "/data"));
        // An installed price list of an older number: the information step has work too.
        vx::ViewerRegistrySettings().writeInteger("Internet Pricing", "File Version", 400);
        ASSERT_TRUE(copyTree(Sandbox::current()->home() + "/.config", m_template + "/config"));
    }

    // The profile comes first, then the catalogue base URL, the running version, the public key
    // for the updater signature, the location, a 3000 ms time-out and --quick.
    QStringList toolArgs(const QString& profile) const {
        return {profile,
                "--base",
                m_server.baseUrl() + vx::catgen::kCatalogBase + "/",
                "--own-version",
                VARNEX_FILE_VERSION,
                "--updater-key",
                QString(VARNEX_TEST_KEYS) + "/varnex-sign.pub",
                "--location",
                "Test",
                "--timeout",
                "3000",
                "--quick"};
    }

    ToolResult runTool(const QString& profile, const QStringList& extra = {}) const {
        return runProgram(VARNEX_UPDATE_PROGRAM, toolArgs(profile) + extra);
    }

    QString freshProfile(const QString& name) const {
        const QString profile = Sandbox::current()->path("profiles/" + name);
        // Each profile is a fresh copy of the template. EXPECT is used instead of ASSERT because
        // ASSERT can only be used in a function returning void.
        EXPECT_TRUE(copyTree(m_template, profile));
        return profile;
    }

    // Every file under its final name is whole; an updater has a valid signature.
    void expectWholeFiles(const QString& profile) const {
        QDirIterator it(profile + "/data", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            // Names with '~' are staged files, not final names, and may be cut short by the kill.
            if (name.contains('~'))
                continue;
            const QString ext = QFileInfo(name).suffix().toLower();
            // Only these four extensions are checked with CheckFetchedFile.
            if (ext == "kv" || ext == "dat" || ext == "man" || ext == "tavro") {
                EXPECT_TRUE(vx::CheckFetchedFile(path, name)) << path.toStdString();
            }
        }
        const QString updater = profile + "/appdata/TavroUpdater.exe";
        if (QFileInfo::exists(updater)) {
            EXPECT_EQ(vx::verifyFileSignature(updater, QString::fromLatin1(testKeyFile("varnex-sign.pub"))),
                      vx::SignatureCheck::Valid);
        }
    }

    // The next run finishes the work, the one after it has none.
    void expectRecovery(const QString& profile) const {
        const ToolResult second = runTool(profile);
        // Exit code 0 shows the recovering run succeeded; its output is printed if not.
        EXPECT_EQ(second.exitCode, 0) << second.out.toStdString();
        EXPECT_TRUE(packagesDifferingFromServer(profile + "/data", catalogBase()).isEmpty())
            << packagesDifferingFromServer(profile + "/data", catalogBase()).join(" ").toStdString();
        EXPECT_TRUE(stagedFiles(profile + "/data").isEmpty()) << stagedFiles(profile + "/data").join(" ").toStdString();
        expectWholeFiles(profile);
        const ToolResult third = runTool(profile);
        // The third run must report that no packages were requested, proving the second left no
        // work behind.
        EXPECT_TRUE(third.out.contains("\npackages requested: 0\n")) << third.out.toStdString();
    }

    QString m_template;
};

// Each point of the run, at each of its reports in turn.
class KillAtCheckpoint : public KillTest, public testing::WithParamInterface<const char*> {};

TEST_P(KillAtCheckpoint, EveryReport) {
    const QString point = QString::fromUtf8(GetParam());
    // n counts the reports of one checkpoint, and --die-at point:n kills the tool at the nth. If a
    // run reaches "staged" three times, n = 1, 2 and 3 crash, n = 4 runs through, and the loop
    // ends.
    for (int n = 1;; ++n) {
        SCOPED_TRACE((point + ":" + QString::number(n)).toStdString());
        const QString profile = freshProfile(point + "-" + QString::number(n));
        const ToolResult killed = runTool(profile, {"--die-at", point + ":" + QString::number(n)});
        if (!killed.crashed) {
            // The run has fewer reports of this point: it went through.
            EXPECT_EQ(killed.exitCode, 0);
            // n above 1 proves the checkpoint was reached at least once.
            EXPECT_GT(n, 1) << "the run never reached " << point.toStdString();
            break;
        }
        expectWholeFiles(profile);
        expectRecovery(profile);
        // The loop stops at the first failing n, so one failure is not repeated for every later
        // report.
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, KillAtCheckpoint,
                         testing::Values("download-start", "download-end", "staged", "install", "install-move",
                                         "log-saved"));

TEST_F(KillTest, ARunWhoseListReachesNoServerExitsNonZeroAndTheNextRunFinishes) {
    const QString profile = freshProfile("unreachable");
    // The helper runs the tool on this profile through the lambda.
    expectListFailuresExitNonZero(m_server, [&] { return runTool(profile); });
    expectRecovery(profile);
}

TEST_F(KillTest, DuringAHeldTransfer) {
    const QStringList held = {"*/catalogs.dat", "*/info.tavro", "*/tavroupdater.exe", "*/us_tessels/catalog.man",
                              "*/worldwide_tessels/*.kv"};
    for (const QString& mask : held) {
        SCOPED_TRACE(mask.toStdString());
        vx::Fault fault;
        fault.pattern = mask;
        // StallAfter with cutAfter 64 sends 64 bytes of the file and then holds the transfer open.
        fault.kind = vx::FaultKind::StallAfter;
        fault.cutAfter = 64;
        m_server.clearFaults();
        m_server.addFault(fault);
        m_server.clearRequests();
        // The mask holds '*' and '/', so the profile folder is named by its hash instead.
        const QString profile = freshProfile("held-" + QString::number(qHash(mask)));
        QProcess p;
        p.start(VARNEX_UPDATE_PROGRAM, toolArgs(profile));
        QElapsedTimer clock;
        clock.start();
        // Polls every 10 ms until the server has seen a request for the held file, for at most 20
        // seconds.
        while (m_server.requestCount(mask) == 0 && clock.elapsed() < 20000)
            QThread::msleep(10);
        ASSERT_GT(m_server.requestCount(mask), 0);
        // The extra 100 ms lets the held transfer get under way before the kill.
        QThread::msleep(100);
        // QProcess::kill sends SIGKILL on Unix, so the tool gets no chance to clean up, and a
        // crash exit is expected.
        p.kill();
        p.waitForFinished();
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        expectWholeFiles(profile);
        // The hold is lifted before recovery so the next runs can finish the transfer.
        m_server.clearFaults();
        expectRecovery(profile);
    }
}

} // namespace
