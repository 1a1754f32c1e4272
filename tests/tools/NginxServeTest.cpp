// tools/nginx-serve.sh: Debian's nginx serving a folder on 127.0.0.1, started and stopped on request.
#include "HttpClient.h"
#include "Sandbox.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

namespace {

// Runs the script under bash, so it need not be executable, and the arguments follow the script's
// path.
vxtest::ToolRun runScript(const QStringList& args) {
    return vxtest::runTool("bash", QStringList{VARNEX_NGINX_SERVE} + args, 20000);
}

// Listening on port 0 makes the system pick a free loopback port; the probe closes on return,
// leaving the number for the script to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool haveNginx() {
    // /usr/sbin is checked as well, since it is often not on an ordinary user's PATH.
    return !QStandardPaths::findExecutable("nginx").isEmpty() || QFileInfo::exists("/usr/sbin/nginx");
}

TEST(NginxServe, ServesAFolderAndStops) {
    if (!haveNginx())
        GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
    auto* box = vxtest::Sandbox::current();
    // The body is 100004 bytes and starts with the ZIP local-header signature, so a large binary
    // file must come back byte for byte.
    const QByteArray package = QByteArray("PK\x03\x04", 4) + QByteArray(100000, 'p');
    box->writeFile("tree/products/tessels/tavro_catalogs/catalogs.dat", "list");
    box->writeFile("tree/products/tessels/tavro_catalogs/us_tessels/b200.kv", package);
    const quint16 port = freePort();
    const vxtest::ToolRun started = runScript({box->path("tree"), QString::number(port)});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    // On success the script prints only its state folder, which holds the generated nginx.conf and
    // must be passed back to stop the server.
    const QString state = QString::fromUtf8(started.out).trimmed();
    ASSERT_TRUE(QFileInfo(state + "/nginx.conf").isFile()) << state.toStdString();
    EXPECT_TRUE(state.startsWith(box->temp())) << "state folder belongs in TMPDIR";

    QNetworkAccessManager http;
    const QString base = QStringLiteral("http://127.0.0.1:%1/products/tessels/tavro_catalogs/").arg(port);
    const auto list = vxtest::httpGet(http, base + "catalogs.dat");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, "list");
    EXPECT_EQ(vxtest::httpGet(http, base + "us_tessels/b200.kv").body, package);
    EXPECT_EQ(vxtest::httpGet(http, base + "us_tessels/missing.kv").status, 404);
    // The folder itself must give 404, so the server never lists a directory.
    EXPECT_EQ(vxtest::httpGet(http, base + "us_tessels/").status, 404); // no folder listings

    const vxtest::ToolRun stopped = runScript({"stop", state});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(state));
    // A refused connection after stop shows that the server process has ended, not just that its
    // state folder is gone.
    EXPECT_EQ(vxtest::httpGet(http, base + "catalogs.dat").error, QNetworkReply::ConnectionRefusedError);
}

TEST(NginxServe, RefusesBadArgumentsAndForeignFolders) {
    auto* box = vxtest::Sandbox::current();
    const QString root = box->path("tree");
    QDir().mkpath(root);
    const QString foreign = box->path("foreign");
    box->writeFile("foreign/keep.txt", "x");
    // Each case must exit with 2: no arguments, a missing root, ports 0 and 70000 outside 1 to
    // 65535, a port with a letter, and stop on a folder the script did not make.
    for (const QStringList& args :
         {QStringList{}, QStringList{box->path("absent"), "8080"}, QStringList{root, "0"}, QStringList{root, "70000"},
          QStringList{root, "80a"}, QStringList{"stop", foreign}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(runScript(args).exitCode, 2);
    }
    // Stopping never removes a folder the script did not make.
    EXPECT_TRUE(QFileInfo::exists(foreign + "/keep.txt"));
}

} // namespace
