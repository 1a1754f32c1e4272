// A whole update run against nginx on 127.0.0.1, compared with curl fetching the same files on one
// connection in the same run: (1) a catalogue with changed packages, (2) a run with nothing to
// fetch. Two catalogue sizes show how both grow. Each round starts from a copy of the data as
// generated, runs the changed case, then the quiet case after it (a run after a run), each followed
// by curl; the figures are the medians of the rounds.
//   update_bench [DOCUMENTS [CHANGED [ROUNDS]]]   (default 3000, 1000 and 3; the second size is
//                                                  twice the first)
#include "BenchStats.h"
#include "CatalogGenerator.h"
#include "NginxBench.h"

#include "update/UpdateSettings.h"
#include "viewer/update/ViewerUpdateRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>

using namespace vx;
using vxbench::median;

namespace {

// Settings in memory, direct connections: the benchmark leaves the user's settings alone.
class MemorySettings : public UpdateSettings {
public:
    bool readBool(const QString& s, const QString& n, bool fallback) const override {
        if (n == QLatin1String("Auto Configure"))
            return false;
        return m_values.contains(s + '/' + n) ? m_values[s + '/' + n] == QLatin1String("1") : fallback;
    }
    qint32 readInteger(const QString& s, const QString& n, qint32 fallback) const override {
        return m_values.contains(s + '/' + n) ? m_values[s + '/' + n].toInt() : fallback;
    }
    QString readString(const QString& s, const QString& n, const QString& fallback) const override {
        return m_values.value(s + '/' + n, fallback);
    }
    void writeBool(const QString& s, const QString& n, bool v) override { m_values[s + '/' + n] = v ? "1" : "0"; }
    void writeString(const QString& s, const QString& n, const QString& v) override { m_values[s + '/' + n] = v; }

private:
    QHash<QString, QString> m_values;
};

struct Measure {
    std::vector<double> runMs;
    std::vector<double> curlMs;
    int requests = 0;
    int packages = 0;
    double run() const { return median(runMs); }
    double curl() const { return median(curlMs); }
};

// cp -a keeps the files' times, which the run's decisions read.
bool copyTree(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QProcess cp;
    cp.start("cp", {"-a", from, to});
    return cp.waitForFinished(600000) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
}

bool runSize(int documents, int changed, int rounds, Measure& changedRun, Measure& quietRun) {
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    catgen::Options options;
    options.documents = documents;
    options.textKb = 4;
    QString error;
    const QString serverRoot = work.filePath("server");
    const QString data = work.filePath("data");
    const QString generated = work.filePath("generated");
    if (!catgen::generateServerTree(serverRoot, options, nullptr, &error) ||
        !catgen::generateDataFolder(generated, options, nullptr, &error)) {
        std::fprintf(stderr, "catgen: %s\n", qPrintable(error));
        return false;
    }
    catgen::BumpOptions bump;
    bump.changed = changed;
    catgen::BumpResult bumped;
    if (!catgen::bumpCatalogue(serverRoot, bump, &bumped, &error)) {
        std::fprintf(stderr, "bump: %s\n", qPrintable(error));
        return false;
    }
    NginxBench nginx(serverRoot);
    if (!nginx.running()) {
        std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(nginx.error()));
        return false;
    }
    const QString host = nginx.host();

    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        // The data as generated, and a user who has not run an update yet.
        QDir(work.filePath("appdata")).removeRecursively();
        QDir(work.filePath("temp")).removeRecursively();
        if (!copyTree(generated, data)) {
            std::fprintf(stderr, "cannot copy the data folder\n");
            return false;
        }
        MemorySettings settings;
        settings.writeString("Internet Pricing", "File Version", QString::number(options.priceListNumber));
        viewer::ViewerUpdateContext context;
        context.engine.dataSourcesDir = data + "/";
        context.engine.tempDir = work.filePath("temp") + "/";
        context.engine.appDataDir = work.filePath("appdata") + "/";
        context.engine.updateBaseUrl = host + "/" + catgen::kCatalogBase + "/";
        context.engine.settings = &settings;
        context.engine.ownVersion = VARNEX_FILE_VERSION;
        context.statsUrl = host + "/tavro/tavrou.dll";

        auto oneRun = [&](Measure& m) {
            viewer::ViewerUpdateRun run(context);
            run.engine().setWaiter([](int, const std::function<bool()>&) {});
            QElapsedTimer clock;
            clock.start();
            run.BeginLog(Now());
            run.RunUpdate();
            run.FinishLog();
            run.InstallUpdatedFiles();
            run.SaveLog();
            m.runMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            m.packages = run.packagesStaged();
            QStringList paths = nginx.requestsSinceLast();
            m.requests = paths.size();
            return paths;
        };
        const QStringList first = oneRun(changedRun);
        ok = ok && changedRun.packages == int(bumped.changed.size());
        QStringList packages;
        for (const QString& p : first)
            if (p.endsWith(".kv") && p.count('/') > 4)
                packages << p;
        const QString roundTag = QString::number(round);
        changedRun.curlMs.push_back(curlFetch(host, packages, work.filePath("curl1-" + roundTag)));
        nginx.requestsSinceLast(); // past curl's own requests
        const QStringList second = oneRun(quietRun);
        ok = ok && quietRun.packages == 0;
        quietRun.curlMs.push_back(curlFetch(host, second, work.filePath("curl2-" + roundTag)));
        nginx.requestsSinceLast();
        ok = ok && changedRun.curlMs.back() > 0 && quietRun.curlMs.back() > 0;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int documents = argc > 1 ? qMax(10, atoi(argv[1])) : 3000;
    const int changed = argc > 2 ? qMax(1, atoi(argv[2])) : 1000;
    const int rounds = argc > 3 ? qMax(1, atoi(argv[3])) : 3;
    // The statistics step writes settings: into a folder of the benchmark's own, never the user's.
    QTemporaryDir settingsHome;
    if (!settingsHome.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.filePath("config")));
    qputenv("VARNEX_MACHINE_DIR", QFile::encodeName(settingsHome.filePath("machine")));
    int status = 0;
    std::printf("median of %d rounds\n", rounds);
    std::printf("%-34s %10s %10s %7s %9s %9s\n", "case", "run ms", "curl ms", "ratio", "requests", "packages");
    for (int scale = 1; scale <= 2; ++scale) {
        Measure changedRun, quietRun;
        const bool ok = runSize(documents * scale, changed * scale, rounds, changedRun, quietRun);
        const QString size = QStringLiteral("%1 items").arg(documents * scale);
        std::printf("%-34s %10.1f %10.1f %7.2f %9d %9d%s\n",
                    qPrintable(size + QStringLiteral(", %1 changed").arg(changed * scale)), changedRun.run(),
                    changedRun.curl(), changedRun.run() / changedRun.curl(), changedRun.requests, changedRun.packages,
                    ok ? "" : "  FAILED");
        std::printf("%-34s %10.1f %10.1f %7.2f %9d %9d\n", qPrintable(size + QStringLiteral(", nothing changed")),
                    quietRun.run(), quietRun.curl(), quietRun.run() / quietRun.curl(), quietRun.requests,
                    quietRun.packages);
        if (!ok)
            status = 1;
    }
    return status;
}
