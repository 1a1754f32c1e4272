// The company network end to end, every part a real process on 127.0.0.1: the update server, a
// Gateway run mirroring it into a Gateway profile, then a Viewer run copying from that Gateway's
// data folder.
#include "GatewayTestSupport.h"

#include "catalog/QueltTree.h"
#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

using namespace vxtest;

namespace {

// The update server as a program of its own.
class ServerProcess {
public:
    explicit ServerProcess(const QString& root) {
        m_process.start(VARNEX_UPDATE_SERVER_PROGRAM, {root, "--port", "0"});
        QElapsedTimer clock;
        clock.start();
        while (m_url.isEmpty() && clock.elapsed() < 30000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            m_out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m =
                QRegularExpression(" at (http://127\\.0\\.0\\.1:\\d+/)").match(QString::fromUtf8(m_out));
            if (m.hasMatch())
                m_url = m.captured(1);
        }
    }
    ~ServerProcess() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString url() const { return m_url; }
    QString base() const { return m_url + vx::catgen::kCatalogBase + "/"; }
    // Request lines served so far ("GET /path 200 1234").
    QStringList requests() {
        m_out += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_out).split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^GET "));
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_out;
    QString m_url;
};

// The package names each installed manifest of a data folder lists, by source folder.
QStringList listedPackages(const QString& data) {
    QStringList out;
    int count = 0;
    const vx::catgen::SourceInfo* sources = vx::catgen::sources(count);
    for (int i = 0; i < count; ++i) {
        const QString folder = data + "/" + QString::fromLatin1(sources[i].localFolder);
        vx::TQueltTree manifest;
        if (!manifest.LoadFromFile(folder + "/Catalog.man").ok())
            continue;
        for (vx::TDCTreeNode* n = manifest.Items().GetFirstNode(); n; n = n->GetNext()) {
            const vx::TQueltTreeNode* q = vx::AsQuelt(n);
            if (q && !n->GetFirstChild() && q->Filename.size() > 6)
                out << folder + "/" + q->Filename;
        }
    }
    return out;
}

QByteArray readWhole(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ChainTest : public testing::Test {
protected:
    void SetUp() override {
        auto* box = Sandbox::current();
        QString error;
        ASSERT_TRUE(vx::catgen::generateServerTree(box->path("server"), catalogueOptions(m_documents), nullptr, &error))
            << error.toStdString();
        m_server = std::make_unique<ServerProcess>(box->path("server"));
        ASSERT_FALSE(m_server->url().isEmpty()) << "the update server did not start";
    }

    // A profile as an installation leaves it: the list and the manifests, no package.
    QString installedProfile(const QString& name, bool gateway) const {
        const QString profile = Sandbox::current()->path(name);
        auto o = catalogueOptions(m_documents);
        o.gatewayFolder = gateway;
        o.noPackages = true;
        QString error;
        EXPECT_TRUE(vx::catgen::generateDataFolder(profile + "/data", o, nullptr, &error)) << error.toStdString();
        return profile;
    }
    static QStringList common(const QString& profile) {
        return {profile, "--updater-key", QString(VARNEX_TEST_KEYS) + "/varnex-sign.pub", "--quick"};
    }

    int m_documents = 40;
    std::unique_ptr<ServerProcess> m_server;
};

TEST_F(ChainTest, AViewerOnAGatewaysShareGetsEveryPackageAndADamagedOneFailsItsRun) {
    const QString gateway = installedProfile("gateway", true);
    const ToolResult mirrored = runProgram(
        VARNEX_GATEWAY_UPDATE_PROGRAM, common(gateway) + QStringList{"--base", m_server->base(), "--subscribe", "all"});
    ASSERT_EQ(mirrored.exitCode, 0) << mirrored.out.toStdString();
    const QStringList onShare = listedPackages(gateway + "/data");
    ASSERT_GT(onShare.size(), 30);
    // What a Gateway writes: each package carries its search text beside what the server sent.
    int indexed = 0;
    for (const QString& path : onShare) {
        vx::ZipReader zip;
        ASSERT_TRUE(zip.open(path)) << path.toStdString();
        if (zip.names().filter(".idx", Qt::CaseInsensitive).size() == 1)
            ++indexed;
    }
    EXPECT_EQ(indexed, onShare.size());

    const QString share = gateway + "/data";
    const QString viewer = installedProfile("viewer", false);
    const ToolResult copied = runProgram(VARNEX_UPDATE_PROGRAM, common(viewer) + QStringList{"--share", share});
    EXPECT_EQ(copied.exitCode, 0) << copied.out.toStdString();
    EXPECT_TRUE(copied.out.contains("\nresult: ok\n")) << copied.out.toStdString();
    const QStringList installed = listedPackages(viewer + "/data");
    ASSERT_EQ(installed.size(), onShare.size());
    for (int i = 0; i < installed.size(); ++i) {
        const auto local = vx::resolveCaseInsensitive(installed[i]);
        ASSERT_TRUE(local.has_value()) << installed[i].toStdString();
        EXPECT_EQ(readWhole(*local), readWhole(*vx::resolveCaseInsensitive(onShare[i]))) << installed[i].toStdString();
    }
    EXPECT_TRUE(stagedFiles(viewer + "/data").isEmpty());

    // One package on the share damaged: every other arrives, and the run is no success.
    const QString damaged = *vx::resolveCaseInsensitive(onShare[onShare.size() / 2]);
    const QByteArray whole = readWhole(damaged);
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(whole.size() / 2));
    }
    const QString second = installedProfile("viewer2", false);
    const ToolResult partly = runProgram(VARNEX_UPDATE_PROGRAM, common(second) + QStringList{"--share", share});
    EXPECT_EQ(partly.exitCode, 1) << partly.out.toStdString();
    EXPECT_FALSE(partly.out.contains("result: ok")) << partly.out.toStdString();
    EXPECT_TRUE(partly.out.contains("\nresult: failed\nitems failed: 1\n")) << partly.out.toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(partly.out).contains(QRegularExpression("\n Update completed on [^\n]*, 1 item failed \\[")))
        << partly.out.toStdString();
    int arrived = 0;
    for (const QString& path : listedPackages(second + "/data")) {
        const auto local = vx::resolveCaseInsensitive(path);
        if (local &&
            readWhole(*local) == readWhole(*vx::resolveCaseInsensitive(share + path.mid((second + "/data").size()))))
            ++arrived;
    }
    EXPECT_EQ(arrived, onShare.size() - 1);
    EXPECT_TRUE(stagedFiles(second + "/data").isEmpty());
}

class FrozenServerTest : public ChainTest {
protected:
    FrozenServerTest() { m_documents = 150; }
};

// SIGSTOP: the system still takes connections into the server's backlog; nothing answers.
TEST_F(FrozenServerTest, AViewerRunEndsWithinAFewTimeOutsTellingTheServerDoesNotAnswer) {
    const QString viewer = installedProfile("viewer", false);
    QProcess run;
    run.start(VARNEX_UPDATE_PROGRAM,
              common(viewer) + QStringList{"--base", m_server->base(), "--timeout", "1000", "--location", "Test"});
    ASSERT_TRUE(run.waitForStarted());
    bool frozen = false;
    QElapsedTimer clock;
    clock.start();
    while (!frozen && run.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        m_server->process().waitForReadyRead(50);
        if (m_server->requests()
                .filter(QRegularExpression("\\.kv 200 ", QRegularExpression::CaseInsensitiveOption))
                .size() >= 30) {
            ASSERT_EQ(::kill(pid_t(m_server->process().processId()), SIGSTOP), 0);
            frozen = true;
        }
    }
    ASSERT_TRUE(frozen) << "the run ended before the server froze";
    ASSERT_TRUE(run.waitForFinished(180000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("\nUpdate stopped: the update server does not answer. [")) << out.toStdString();
    EXPECT_TRUE(out.contains(vx::kErrNotAnswered)) << out.toStdString();
    // Each time-out mark is one time-out period; a slow machine may add one before the freeze.
    EXPECT_LE(out.count(vx::kErrConnectionTimeout), 20) << out.toStdString();
    // Items the freeze cost: one caught mid-transfer and the silent ones that stop the run. An
    // item that timed out earlier and then arrived is no loss.
    int timedOutItems = 0;
    for (const QString& line : out.split('\n'))
        if (line.contains(vx::kErrConnectionTimeout) && line.contains("{failed}"))
            ++timedOutItems;
    EXPECT_LE(timedOutItems, 4) << out.toStdString();
    EXPECT_TRUE(stagedFiles(viewer + "/data").isEmpty());
}

} // namespace
