// A Gateway run against nginx on 127.0.0.1, compared with curl fetching the same files on one
// connection in the same run: (1) an empty mirror receiving the whole catalogue, the install
// step timed apart; (2) a run with nothing to fetch, against curl fetching the list, the
// information file and the six manifests, once right after the mirror was filled (the manifests
// lose the marks of that run) and once more.
//   gateway_bench [DOCUMENTS]     (default 994: with the six home pages, 1,000 packages)
#include "CatalogGenerator.h"
#include "NginxBench.h"

#include "gateway/GatewaySettings.h"
#include "gateway/GatewayUpdateRun.h"
#include "platform/Signature.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace vx;

namespace {

struct Measure {
    double runMs = 0;
    double installMs = 0;
    double indexMs = 0;
    double curlMs = 0;
    int requests = 0;
    int packages = 0;
};

void printRow(const QString& name, double ours, double curl, int requests, int packages, double goal) {
    const double ratio = curl > 0 ? ours / curl : 0;
    std::printf("%-44s %10.1f %10.1f %7.2f %9d %9d  goal %.1f%s\n", qPrintable(name), ours, curl, ratio, requests,
                packages, goal, ratio <= goal ? "" : "  (missed)");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int documents = argc > 1 ? qMax(10, atoi(argv[1])) : 994;
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // The Gateway's settings in the work folder, never the machine's.
    qputenv("VARNEX_MACHINE_DIR", QFile::encodeName(work.filePath("machine")));
    catgen::Options options;
    options.documents = documents;
    options.textKb = 4;
    // Signed programs, so that the client updater is mirrored once and not tried again.
    QFile keyFile(QStringLiteral(VARNEX_TEST_KEYS "/varnex-sign.key"));
    if (keyFile.open(QIODevice::ReadOnly))
        options.signingKey = parseHexBytes(keyFile.readAll().trimmed(), kEd25519KeySize).value_or(QByteArray());
    QFile publicKey(QStringLiteral(VARNEX_TEST_KEYS "/varnex-sign.pub"));
    QString error;
    const QString serverRoot = work.filePath("server");
    const QString full = work.filePath("full");
    const QString data = work.filePath("data");
    catgen::Summary summary;
    if (!catgen::generateServerTree(serverRoot, options, &summary, &error) ||
        !catgen::generateDataFolder(full, options, nullptr, &error)) {
        std::fprintf(stderr, "catgen: %s\n", qPrintable(error));
        return 1;
    }
    // An empty mirror: only the list of what it subscribes to.
    QDir().mkpath(data);
    QFile::copy(full + "/Catalogs.dat", data + "/Catalogs.dat");

    NginxBench nginx(serverRoot);
    if (!nginx.running()) {
        std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(nginx.error()));
        return 1;
    }
    const QString host = nginx.host();

    gateway::GatewaySettings settings;
    settings.writeBool("Update", "Auto Configure", false);
    settings.writeString("Application", "Location", "Bench");
    gateway::GatewayContext context;
    context.engine.dataSourcesDir = data + "/";
    context.engine.tempDir = work.filePath("staging") + "/";
    context.engine.appDataDir = work.filePath("appdata") + "/";
    context.engine.updateBaseUrl = host + "/" + catgen::kCatalogBase + "/";
    context.engine.settings = &settings;
    context.engine.ownVersion = VARNEX_FILE_VERSION;
    context.statsUrl = host + "/tavro/tavrou.dll";
    if (publicKey.open(QIODevice::ReadOnly))
        context.updaterPublicKeyHex = QString::fromLatin1(publicKey.readAll().trimmed());

    auto oneRun = [&](Measure& m) {
        gateway::GatewayUpdateRun run(context);
        run.engine().setWaiter([](int, const std::function<bool()>&) {});
        QElapsedTimer clock;
        clock.start();
        run.BeginLog(Now());
        run.RunGatewayUpdate();
        run.FinishLog();
        run.SaveLog();
        // The index members belong to the install step, though added as each package arrives.
        m.runMs = double(clock.nsecsElapsed()) / 1e6 - run.indexMilliseconds();
        clock.restart();
        run.FinalizeData();
        m.installMs = double(clock.nsecsElapsed()) / 1e6 + run.indexMilliseconds();
        m.indexMs = run.indexMilliseconds();
        m.packages = run.packagesStaged();
        const QStringList paths = nginx.requestsSinceLast();
        m.requests = paths.size();
        return paths;
    };

    Measure empty, quiet, steady;
    const QStringList first = oneRun(empty);
    empty.curlMs = curlFetch(host, first, work.filePath("curl1"));
    nginx.requestsSinceLast(); // past curl's own requests
    const QStringList second = oneRun(quiet);
    QStringList lists;
    for (const QString& p : second)
        if (p.endsWith("/catalogs.dat") || p.endsWith("/info.tavro") || p.endsWith("/catalog.man"))
            lists << p;
    quiet.curlMs = curlFetch(host, lists, work.filePath("curl2"));
    nginx.requestsSinceLast();
    // The common case of a Gateway that runs every day: nothing new since a run with nothing new.
    oneRun(steady);
    steady.curlMs = curlFetch(host, lists, work.filePath("curl3"));

    std::printf("%-44s %10s %10s %7s %9s %9s\n", "case", "ours ms", "curl ms", "ratio", "requests", "packages");
    const QString size = QStringLiteral("%1 packages, empty mirror").arg(empty.packages);
    printRow(size + ", run", empty.runMs, empty.curlMs, empty.requests, empty.packages, 1.2);
    printRow(size + ", run + install", empty.runMs + empty.installMs, empty.curlMs, empty.requests, empty.packages,
             1.5);
    std::printf("%-44s %10.1f\n", "  of which the install step", empty.installMs);
    std::printf("%-44s %10.1f\n", "    of which the index members", empty.indexMs);
    printRow(QStringLiteral("nothing changed, run + install"), quiet.runMs + quiet.installMs, quiet.curlMs,
             quiet.requests, quiet.packages, 1.5);
    printRow(QStringLiteral("nothing changed again, run + install"), steady.runMs + steady.installMs, steady.curlMs,
             steady.requests, steady.packages, 1.5);
    const bool ok = empty.curlMs > 0 && quiet.curlMs > 0 && steady.curlMs > 0 && quiet.packages == 0 &&
                    steady.packages == 0 && empty.packages > 0;
    if (!ok)
        std::printf("FAILED: a transfer did not complete\n");
    return ok ? 0 : 1;
}
