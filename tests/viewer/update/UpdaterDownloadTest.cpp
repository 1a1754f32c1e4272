// The updater download against the update server: version check, fetch with its signature,
// placing only complete and verified programs, the start and the share copy.
#include "RunTestSupport.h"

#include "common/MessageBoxes.h"
#include "platform/AtomicFile.h"
#include "viewer/update/SignedProgram.h"
#include "viewer/update/UpdaterDownload.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

using namespace vxtest;
using vx::viewer::UpdaterDownloadOutcome;

namespace {

// Test double for the download host. Every start request is recorded as "path arguments" even when
// startWorks is false, so a test can check what would have run. The real start only happens while
// startWorks is true.
class RecordingHost : public vx::viewer::UpdaterDownloadHost {
public:
    bool ctrlHeld() const override { return ctrl; }
    bool startProgram(const QString& path, const QStringList& arguments) override {
        started << path + " " + arguments.join(" ");
        // The && short-circuits, so setting startWorks to false makes the start fail without
        // launching anything.
        return startWorks && UpdaterDownloadHost::startProgram(path, arguments);
    }
    void endProgram() override { ended = true; }
    bool ctrl = false;
    bool startWorks = true;
    bool ended = false;
    QStringList started;
};

class UpdaterDownloadTest : public RunFixture {
protected:
    // Points VARNEX_UPDATER_LOG at a sandbox file before each test so waitForUpdaterLog can find
    // what a started updater writes. TearDown removes the variable so later tests do not see it.
    void SetUp() override {
        RunFixture::SetUp();
        m_updaterLog = Sandbox::current()->path("updater.log");
        qputenv("VARNEX_UPDATER_LOG", m_updaterLog.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("VARNEX_UPDATER_LOG"); }

    QString rcFolder() const { return m_serverRoot + "/" + vx::catgen::kReleaseCandidateFolder; }
    QString placed() const { return context().engine.appDataDir + "TavroUpdater.exe"; }

    // Runs one complete download pass. The answers are queued on the recording message boxes and
    // used in the order the boxes appear; for example {mbNo, mbYes} leads to Started when a newer
    // release is served. The optional during hook gets the download object before the run, so
    // timers it schedules can fire while Timer1Timer is running.
    UpdaterDownloadOutcome runDownload(QList<int> answers,
                                       const std::function<void(vx::viewer::UpdaterDownload&)>& during = {}) {
        vx::viewer::UpdaterDownloadContext c;
        c.engine = context().engine;
        c.releaseCandidateBase = m_server.baseUrl() + vx::catgen::kReleaseCandidateFolder + "/";
        c.publicKeyHex = QString::fromLatin1(testKeyFile("varnex-sign.pub"));
        m_boxes.answers = answers;
        // Clears the boxes from the previous run so asked() and texts() only see this run's
        // messages.
        m_boxes.shown.clear();
        vx::viewer::UpdaterDownload download(c, &m_boxes, &m_host);
        download.engine().http().setTimeout(3000);
        // Request counts are reset here, after setup, so requestCount only sees traffic from this
        // run.
        m_server.clearRequests();
        if (during)
            during(download);
        // Timer1Timer returns only when the flow has finished, with its outcome. Any cancel has to
        // come from a timer set up in the during hook.
        return download.Timer1Timer();
    }

    QStringList texts() const {
        QStringList out;
        for (const auto& s : m_boxes.shown)
            out << s.text;
        return out;
    }
    // Matches a substring across all shown texts joined by newlines, so a partial sentence is
    // enough.
    bool asked(const QString& part) const { return texts().join("\n").contains(part); }

    // Polls every 20 ms, for at most 5 s, until the log ends in a newline, so a half-written line
    // is never read. Returns an empty string on timeout, which then fails the comparison.
    QString waitForUpdaterLog() const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            const QByteArray text = readFile(m_updaterLog);
            if (text.endsWith('\n'))
                return QString::fromUtf8(text).trimmed();
            QThread::msleep(20);
        }
        return QString();
    }

    vx::RecordingMessageBoxes m_boxes;
    RecordingHost m_host;
    QString m_updaterLog;
};

TEST_F(UpdaterDownloadTest, ANewerReleaseIsFetchedVerifiedAndStartedAndTheProgramEnds) {
    setServedInfo("Varnex", "99.1.0.0");
    EXPECT_EQ(runDownload({vx::mbNo, vx::mbYes}), UpdaterDownloadOutcome::Started);
    ASSERT_TRUE(QFileInfo(placed()).isExecutable());
    EXPECT_EQ(vx::verifyFileSignature(placed(), QString::fromLatin1(testKeyFile("varnex-sign.pub"))),
              vx::SignatureCheck::Valid);
    // The started updater logs its name and its argument list; this is the proof that it ran with
    // -silent.
    EXPECT_EQ(waitForUpdaterLog(), "TavroUpdater.exe [-silent]");
    EXPECT_TRUE(m_host.ended);
    // The signature is fetched exactly once, from the general release catalog path.
    EXPECT_EQ(m_server.requestCount("*/products/tessels/tavro_catalogs/TavroUpdater.exe.sig"), 1);
    // Nothing is left in the work folder.
    EXPECT_FALSE(QFileInfo::exists(context().engine.tempDir + "TavroUpdater.exe"));
}

TEST_F(UpdaterDownloadTest, AnEqualReleaseOnlyTellsAndAnOlderOneAsksBeforeTheDowngrade) {
    setServedInfo("Varnex", VARNEX_FILE_VERSION);
    EXPECT_EQ(runDownload({vx::mbNo}), UpdaterDownloadOutcome::UpToDate);
    EXPECT_TRUE(asked("You are currently running the latest release of the Quelt Varnex!"));
    EXPECT_EQ(m_server.requestCount("*updater.exe*"), 0);
    EXPECT_FALSE(QFileInfo::exists(placed()));

    setServedInfo("Varnex", "1.0.0.0");
    // The second answer No declines the downgrade question, so no updater file is requested.
    EXPECT_EQ(runDownload({vx::mbNo, vx::mbNo}), UpdaterDownloadOutcome::Declined);
    EXPECT_TRUE(asked("You are running a newer version than the general release version.  Would you like to "
                      "downgrade to version 1.0.0.0?"));
    EXPECT_EQ(m_server.requestCount("*updater.exe*"), 0);

    // Accepting the downgrade and declining the last question leaves the program in place but not
    // started, and the viewer keeps running.
    EXPECT_EQ(runDownload({vx::mbNo, vx::mbYes, vx::mbNo}), UpdaterDownloadOutcome::Declined);
    EXPECT_TRUE(QFileInfo(placed()).isFile());
    EXPECT_FALSE(m_host.ended);
}

TEST_F(UpdaterDownloadTest, TheCandidateWithCtrlComesFromTheReleaseCandidateFolder) {
    setServedInfo("Varnex Release Candidate", "99.2.0.0");
    vxtest::setServedInfo(rcFolder(), "Varnex Release Candidate", "99.2.0.0");
    m_host.ctrl = true;
    // With ctrlHeld true, every request goes to the release-candidate folder; the product catalog
    // is never contacted.
    EXPECT_EQ(runDownload({vx::mbYes, vx::mbNo}), UpdaterDownloadOutcome::Declined);
    EXPECT_EQ(m_server.requestCount("/quelt/release_candidate/Info.Tavro"), 1);
    EXPECT_EQ(m_server.requestCount("/quelt/release_candidate/RCTavroUpdater.exe"), 1);
    EXPECT_EQ(m_server.requestCount("/quelt/release_candidate/RCTavroUpdater.exe.sig"), 1);
    EXPECT_EQ(m_server.requestCount("/products/*"), 0);
    EXPECT_TRUE(QFileInfo(placed()).isFile());
}

TEST_F(UpdaterDownloadTest, NothingUnverifiedOrUnknownIsPlaced) {
    // The server holds the program under both spellings.
    const QStringList served = {catalogBase() + "/TavroUpdater.exe", catalogBase() + "/tavroupdater.exe"};
    const QByteArray program = readFile(served[0]);
    const QByteArray signature = readFile(served[0] + ".sig");
    struct Case {
        const char* name;
        std::function<void(const QString& file)> spoil;
        // The part of the message the run is expected to show for this case.
        QString text;
    } cases[] = {
        {"signature missing", [](const QString& file) { QFile::remove(file + ".sig"); },
         "The download of the \"TavroUpdater.exe\" failed!"},
        {"signature of another key",
         [](const QString& file) { ASSERT_TRUE(vx::signFile(file, QByteArray(32, '\x42'))); },
         "The download of the \"TavroUpdater.exe\" failed!"},
        {"Info.Tavro 404",
         [&](const QString&) {
             // This lambda runs once per served file, so the same fault is added twice;
             // clearFaults removes both after the case.
             m_server.addFault({"*/Info.Tavro", vx::FaultKind::NotFoundHtml});
         },
         "The download of the \"TavroUpdater.exe\" failed!"},
        {"refused port", [&](const QString&) { ASSERT_TRUE(m_server.setRefusing(true)); },
         vx::viewer::kUpdaterUnreachableText},
    };
    setServedInfo("Varnex", "99.1.0.0");
    // Each case spoils the server state, runs with answers that would otherwise get as far as a
    // start, and then restores both spellings of the program and signature, so the cases do not
    // affect each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& file : served)
            c.spoil(file);
        EXPECT_EQ(runDownload({vx::mbNo, vx::mbYes, vx::mbYes}), UpdaterDownloadOutcome::Failed);
        EXPECT_FALSE(QFileInfo::exists(placed()));
        EXPECT_FALSE(QFileInfo::exists(placed() + ".sig"));
        EXPECT_FALSE(QFileInfo::exists(context().engine.tempDir + "TavroUpdater.exe"));
        EXPECT_TRUE(asked(c.text)) << texts().join("|").toStdString();
        // The served version is newer, so reaching a downgrade question would mean the wrong
        // branch was taken.
        EXPECT_FALSE(asked("downgrade"));
        EXPECT_TRUE(m_host.started.isEmpty());
        m_server.setRefusing(false);
        m_server.clearFaults();
        for (const QString& file : served) {
            ASSERT_TRUE(vx::atomicWriteFile(file, program));
            ASSERT_TRUE(vx::atomicWriteFile(file + ".sig", signature));
        }
    }
}

TEST_F(UpdaterDownloadTest, ACancelledStalledTransferLeavesNoFileAndAFailedStartKeepsTheProgram) {
    setServedInfo("Varnex", "99.1.0.0");
    // The fault stalls the updater transfer partway through, so the cancel below arrives
    // mid-download.
    m_server.addFault({"*/TavroUpdater.exe", vx::FaultKind::StallAfter, 100});
    const auto outcome = runDownload({vx::mbNo, vx::mbYes}, [](vx::viewer::UpdaterDownload& d) {
        // Fires 400 ms into the blocking Timer1Timer call; this works because the download
        // processes events while it waits.
        QTimer::singleShot(400, [&d] { d.CancelDownloadBtnClick(); });
    });
    EXPECT_EQ(outcome, UpdaterDownloadOutcome::Cancelled);
    EXPECT_TRUE(asked("The download was cancelled"));
    EXPECT_FALSE(QFileInfo::exists(placed()));
    EXPECT_FALSE(QFileInfo::exists(context().engine.tempDir + "TavroUpdater.exe"));

    m_server.clearFaults();
    // The second run downloads normally, but the start fails. The outcome must be StartFailed, and
    // the viewer must not end.
    m_host.startWorks = false;
    EXPECT_EQ(runDownload({vx::mbNo, vx::mbYes}), UpdaterDownloadOutcome::StartFailed);
    EXPECT_TRUE(asked("An error occured while starting the Quelt Varnex Updater!"));
    EXPECT_FALSE(m_host.ended);
}

TEST_F(UpdaterDownloadTest, TheShareModeCopiesTheCandidateWithItsSignature) {
    const QString share = Sandbox::current()->path("share");
    QDir().mkpath(share);
    // Turns off Internet Update, so the candidate is copied from the share folder instead of being
    // fetched.
    m_settings.writeBool("Update", "Internet Update", false);
    m_settings.writeString("Update", "Alternate File Location", share + "/");
    // The share is still empty, so the copy fails before any question that places a file.
    EXPECT_EQ(runDownload({vx::mbNo, vx::mbNo}), UpdaterDownloadOutcome::Failed);
    EXPECT_TRUE(asked("Unabled to copy the Release Candidate version of the TavroUpdater.exe?"));

    ASSERT_TRUE(QFile::copy(catalogBase() + "/RCTavroUpdater.exe", share + "/RCTavroUpdater.exe"));
    ASSERT_TRUE(QFile::copy(catalogBase() + "/RCTavroUpdater.exe.sig", share + "/RCTavroUpdater.exe.sig"));
    EXPECT_EQ(runDownload({vx::mbNo, vx::mbNo}), UpdaterDownloadOutcome::Declined);
    EXPECT_TRUE(asked("The \"TavroUpdater.exe\" was saved to your application data directory."));
    EXPECT_EQ(readFile(placed()), readFile(share + "/RCTavroUpdater.exe"));
    // Share mode makes no request to the update server at all.
    EXPECT_EQ(m_server.requestCount(), 0);

    // A signature of another key: nothing placed.
    QFile::remove(placed());
    ASSERT_TRUE(vx::signFile(share + "/RCTavroUpdater.exe", QByteArray(32, '\x42')));
    EXPECT_EQ(runDownload({vx::mbNo, vx::mbYes}), UpdaterDownloadOutcome::Failed);
    EXPECT_FALSE(QFileInfo::exists(placed()));
}

TEST_F(UpdaterDownloadTest, LeftoverUpdatersGoWithTheirSignatures) {
    const QString a = Sandbox::current()->path("app"), b = context().engine.appDataDir;
    for (const QString& folder : {a, b}) {
        QDir().mkpath(folder);
        // writeFile takes a path relative to the sandbox root, so both folder paths are converted
        // first.
        Sandbox::current()->writeFile(QDir(Sandbox::current()->root()).relativeFilePath(folder + "/TavroUpdater.exe"),
                                      "x");
        Sandbox::current()->writeFile(
            QDir(Sandbox::current()->root()).relativeFilePath(folder + "/TavroUpdater.exe.sig"), "y");
    }
    vx::viewer::DeleteLeftoverUpdater({a, b});
    for (const QString& folder : {a, b}) {
        EXPECT_FALSE(QFileInfo::exists(folder + "/TavroUpdater.exe"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/TavroUpdater.exe.sig"));
    }
}

} // namespace
