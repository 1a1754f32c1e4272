// A whole update run against nginx on 127.0.0.1, compared with curl fetching the same files on one
// connection in the same run: (1) a catalogue with changed packages, (2) a run with nothing to
// fetch. Two catalogue sizes show how both grow.
//   update_bench [DOCUMENTS [CHANGED]]     (default 3000 and 1000; the second size is twice both)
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
    double runMs = 0;
    double curlMs = 0;
    int requests = 0;
    int packages = 0;
};

bool runSize(int documents, int changed, Measure& changedRun, Measure& quietRun) {
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    catgen::Options options;
    options.documents = documents;
    options.textKb = 4;
    QString error;
    const QString serverRoot = work.filePath("server");
    const QString data = work.filePath("data");
    if (!catgen::generateServerTree(serverRoot, options, nullptr, &error) ||
        !catgen::generateDataFolder(data, options, nullptr, &error)) {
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
        m.runMs = double(clock.nsecsElapsed()) / 1e6;
        m.packages = run.packagesStaged();
        QStringList paths = nginx.requestsSinceLast();
        m.requests = paths.size();
        return paths;
    };
    const QStringList first = oneRun(changedRun);
    QStringList packages;
    for (const QString& p : first)
        if (p.endsWith(".kv") && p.count('/') > 4)
            packages << p;
    changedRun.curlMs = curlFetch(host, packages, work.filePath("curl1"));
    nginx.requestsSinceLast(); // past curl's own requests
    const QStringList second = oneRun(quietRun);
    quietRun.curlMs = curlFetch(host, second, work.filePath("curl2"));

    return changedRun.packages == int(bumped.changed.size()) && quietRun.packages == 0 && changedRun.curlMs > 0 &&
           quietRun.curlMs > 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int documents = argc > 1 ? qMax(10, atoi(argv[1])) : 3000;
    const int changed = argc > 2 ? qMax(1, atoi(argv[2])) : 1000;
    int status = 0;
    std::printf("%-34s %10s %10s %7s %9s %9s\n", "case", "run ms", "curl ms", "ratio", "requests", "packages");
    for (int scale = 1; scale <= 2; ++scale) {
        Measure changedRun, quietRun;
        const bool ok = runSize(documents * scale, changed * scale, changedRun, quietRun);
        const QString size = QStringLiteral("%1 items").arg(documents * scale);
        std::printf("%-34s %10.1f %10.1f %7.2f %9d %9d%s\n",
                    qPrintable(size + QStringLiteral(", %1 changed").arg(changed * scale)), changedRun.runMs,
                    changedRun.curlMs, changedRun.runMs / changedRun.curlMs, changedRun.requests, changedRun.packages,
                    ok ? "" : "  FAILED");
        std::printf("%-34s %10.1f %10.1f %7.2f %9d %9d\n", qPrintable(size + QStringLiteral(", nothing changed")),
                    quietRun.runMs, quietRun.curlMs, quietRun.runMs / quietRun.curlMs, quietRun.requests,
                    quietRun.packages);
        if (!ok)
            status = 1;
    }
    return status;
}
