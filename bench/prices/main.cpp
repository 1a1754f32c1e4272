// Times the price-list rebuild (unzip, parse, merge, cache save) against a Python reference on the
// same generated files, checks both give the same table, then repeats at a quarter of the size to
// show how each time grows, and times a cache load against the rebuild. Each of our rounds runs in
// a process of its own, as each round of the reference does, so no round starts with the heap an
// earlier one left.
//   prices_bench [PARTS] [LISTS] [ROWS]   (default 200000 10 20000)
//   prices_bench --load APP_DIR DATA_DIR LIST...   (one round: prints its seconds and processor seconds)
#include "PriceListGenerator.h"
#include "viewer/quotes/PriceListCache.h"
#include "viewer/quotes/PriceListLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

struct Run {
    double ours = 0, reference = 0, cacheLoad = 0;
    // Processor time of our rebuild and cache load: steadier than the clock on a busy machine.
    double oursCpu = 0, cacheLoadCpu = 0;
    bool same = false;
};

QByteArray tsv(const PriceTable& t) {
    QByteArray out;
    for (const PriceRow& r : t.rows())
        out += (r.part + '\t' + r.description + '\t' + r.price + '\t' + r.source + '\n').toUtf8();
    return out;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool runOnce(int parts, int lists, int rows, Run& run) {
    QTemporaryDir dir;
    catgen::PriceOptions o;
    o.parts = parts;
    o.lists = lists;
    o.rows = rows;
    o.knownPercent = 50;
    QStringList paths;
    QString error;
    if (!catgen::generatePriceLists(dir.path() + "/data", o, &paths, &error)) {
        std::fprintf(stderr, "prices_bench: %s\n", qPrintable(error));
        return false;
    }
    QDir().mkpath(dir.path() + "/app");
    PriceLoadInputs in;
    in.appDataDir = dir.path() + "/app";
    in.dataSourcesDir = dir.path() + "/data";
    in.slotPaths = paths;
    run.ours = run.oursCpu = 1e9;
    for (int round = 0; round < 3; ++round) {
        QFile::remove(in.appDataDir + "/IPL.PLF");
        QProcess self;
        self.start(QCoreApplication::applicationFilePath(),
                   QStringList{"--load", in.appDataDir, in.dataSourcesDir} + paths);
        if (!self.waitForFinished(600000) || self.exitCode() != 0) {
            std::fprintf(stderr, "prices_bench: the load failed: %s\n", self.readAllStandardError().constData());
            return false;
        }
        const QList<QByteArray> times = self.readAllStandardOutput().trimmed().split(' ');
        run.ours = std::min(run.ours, times.value(0).toDouble());
        run.oursCpu = std::min(run.oursCpu, times.value(1).toDouble());
    }
    PriceLoadResult result = PriceListLoader::load(in); // from the cache the last round saved
    if (!result.fromCache)
        return false;

    run.reference = 1e9;
    for (int round = 0; round < 3; ++round) {
        QProcess py;
        py.start("python3", QStringList{PRICES_REFERENCE, in.dataSourcesDir, dir.path() + "/ref.tsv"} + paths);
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            std::fprintf(stderr, "prices_bench: the reference failed: %s\n", py.readAllStandardError().constData());
            return false;
        }
        run.reference = std::min(run.reference, py.readAllStandardOutput().trimmed().toDouble());
    }
    QFile ref(dir.path() + "/ref.tsv");
    run.same = ref.open(QIODevice::ReadOnly) && ref.readAll() == tsv(*result.table);

    run.cacheLoad = run.cacheLoadCpu = 1e9;
    result = PriceLoadResult();
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const double cpu = cpuSeconds();
        const PriceLoadResult cached = PriceListLoader::load(in);
        run.cacheLoad = std::min(run.cacheLoad, t.nsecsElapsed() / 1e9);
        run.cacheLoadCpu = std::min(run.cacheLoadCpu, cpuSeconds() - cpu);
        if (!cached.fromCache)
            return false;
    }
    return true;
}

} // namespace

// One timed rebuild; exit 0 when it rebuilt and saved the cache.
int loadOnce(const QStringList& a) {
    PriceLoadInputs in;
    in.appDataDir = a.value(2);
    in.dataSourcesDir = a.value(3);
    in.slotPaths = a.mid(4);
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    const PriceLoadResult result = PriceListLoader::load(in);
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("%.6f %.6f\n", seconds, cpuSeconds() - cpu);
    return result.rebuilt && result.cacheSaved ? 0 : 1;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.value(1) == "--load")
        return loadOnce(a);
    const int parts = a.size() > 1 ? a[1].toInt() : 200000;
    const int lists = a.size() > 2 ? a[2].toInt() : 10;
    const int rows = a.size() > 3 ? a[3].toInt() : 20000;
    Run full, quarter;
    if (!runOnce(parts, lists, rows, full) || !runOnce(parts / 4, lists, rows / 4, quarter))
        return 1;
    std::printf("rebuild of %d parts and %d lists of %d rows:\n", parts, lists, rows);
    std::printf("  ours %.3f s, python reference %.3f s, ratio %.2f (goal at most 0.5), same table: %s\n", full.ours,
                full.reference, full.ours / full.reference, full.same ? "yes" : "NO");
    std::printf("at a quarter of the size: ours %.3f s, reference %.3f s, same table: %s\n", quarter.ours,
                quarter.reference, quarter.same ? "yes" : "NO");
    std::printf("growth for 4x the size (linear about 4, quadratic about 16): ours %.1f, reference %.1f\n",
                full.ours / quarter.ours, full.reference / quarter.reference);
    std::printf("cache load: %.3f s, rebuild %.3f s (%d parts), ratio %.2f (goal at most 0.33); processor time: "
                "%.3f s and %.3f s, ratio %.2f\n",
                full.cacheLoad, full.ours, parts, full.cacheLoad / full.ours, full.cacheLoadCpu, full.oursCpu,
                full.cacheLoadCpu / full.oursCpu);
    return full.same && quarter.same ? 0 : 1;
}
