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

#include <sys/resource.h>

using namespace vx;

namespace {

struct Measure {
    double runMs = 0;
    double installMs = 0;
    double indexMs = 0;
    double curlMs = 0;
    double cpuMs = 0;     // ours: run and install
    double curlCpuMs = 0; // the curl process
    int requests = 0;
    int packages = 0;
};

// Processor time of this process or of its waited-for children, in ms: on a machine shared with
// builds the wall times swing, these much less.
double cpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void printRow(const QString& name, double ours, double curl, int requests, int packages, double goal, double cpu = -1,
              double curlCpu = -1) {
    const double ratio = curl > 0 ? ours / curl : 0;
    std::printf("%-44s %10.1f %10.1f %7.2f %9d %9d", qPrintable(name), ours, curl, ratio, requests, packages);
    if (cpu >= 0)
        std::printf(" %9.1f %9.1f", cpu, curlCpu);
    else
        std::printf(" %9s %9s", "", "");
    std::printf("  goal %.1f%s\n", goal, ratio <= goal ? "" : "  (missed)");
}

double curlFetchTimed(const QString& host, const QStringList& paths, const QString& folder, Measure& m) {
    const double before = cpuMs(RUSAGE_CHILDREN);
    m.curlMs = curlFetch(host, paths, folder);
    m.curlCpuMs = cpuMs(RUSAGE_CHILDREN) - before;
    return m.curlMs;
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
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        clock.start();
        run.BeginLog(Now());
        run.RunGatewayUpdate();
        run.FinishLog();
        run.SaveLog();
        // The index members belong to the install step, though added as each package arrives, on
        // a worker while the next one is in transfer: the run's time holds whatever of them the
        // transfers do not hide, the install step's time only the renames.
        m.runMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        run.FinalizeData();
        m.installMs = double(clock.nsecsElapsed()) / 1e6;
        m.indexMs = run.indexMilliseconds();
        m.cpuMs = cpuMs(RUSAGE_SELF) - cpuBefore;
        m.packages = run.packagesStaged();
        const QStringList paths = nginx.requestsSinceLast();
        m.requests = paths.size();
        return paths;
    };

    Measure empty, quiet, steady;
    const QStringList first = oneRun(empty);
    curlFetchTimed(host, first, work.filePath("curl1"), empty);
    nginx.requestsSinceLast(); // past curl's own requests
    const QStringList second = oneRun(quiet);
    QStringList lists;
    for (const QString& p : second)
        if (p.endsWith("/catalogs.dat") || p.endsWith("/info.tavro") || p.endsWith("/catalog.man"))
            lists << p;
    curlFetchTimed(host, lists, work.filePath("curl2"), quiet);
    nginx.requestsSinceLast();
    // The common case of a Gateway that runs every day: nothing new since a run with nothing new.
    oneRun(steady);
    curlFetchTimed(host, lists, work.filePath("curl3"), steady);

    std::printf("%-44s %10s %10s %7s %9s %9s %9s %9s\n", "case", "ours ms", "curl ms", "ratio", "requests", "packages",
                "ours cpu", "curl cpu");
    const QString size = QStringLiteral("%1 packages, empty mirror").arg(empty.packages);
    printRow(size + ", run", empty.runMs, empty.curlMs, empty.requests, empty.packages, 1.2);
    printRow(size + ", run + install", empty.runMs + empty.installMs, empty.curlMs, empty.requests, empty.packages, 1.5,
             empty.cpuMs, empty.curlCpuMs);
    std::printf("%-44s %10.1f\n", "  of which the install step", empty.installMs);
    std::printf("%-44s %10.1f\n", "  index members (worker, during the run)", empty.indexMs);
    printRow(QStringLiteral("nothing changed, run + install"), quiet.runMs + quiet.installMs, quiet.curlMs,
             quiet.requests, quiet.packages, 1.5, quiet.cpuMs, quiet.curlCpuMs);
    printRow(QStringLiteral("nothing changed again, run + install"), steady.runMs + steady.installMs, steady.curlMs,
             steady.requests, steady.packages, 1.5, steady.cpuMs, steady.curlCpuMs);
    const bool ok = empty.curlMs > 0 && quiet.curlMs > 0 && steady.curlMs > 0 && quiet.packages == 0 &&
                    steady.packages == 0 && empty.packages > 0;
    if (!ok)
        std::printf("FAILED: a transfer did not complete\n");
    return ok ? 0 : 1;
}
