// A whole update run against nginx on 127.0.0.1, compared in the same run with two fetches of the
// files the run fetched, on one connection: curl (a process of its own, so its start-up is part of
// its time) and the floor, libcurl inside this process on a kept connection, each file written to a
// file of its own where the run writes it: a source's manifest in that source's folder, the rest
// (the list, the information file, the packages) in the temp folder (but for the changed case's
// list and information file, in a folder of their own: see references), for where a file is
// created is part of the work (see FloorFiles.h). A changed package replaces the installed one, and
// so it does in the floor: each package the run installed is fetched again into the temp folder,
// where the run writes what it fetches, and once all are in, renamed over a copy of the package the
// run replaced, made when the round's data was (a new inode made in the temp folder, an old one let
// go), work a run into an empty folder would not pay.
// Cases: (1) a catalogue with changed packages, (2) a run with nothing to fetch (the
// list, the information file and the manifests). Two catalogue sizes show how both grow. Each round
// starts from a copy of the data as generated, runs the changed case, then the quiet case after it
// (a run after a run), each followed by curl and the floor; the figures are the medians of the
// rounds. The quiet run's floor also does the rest of what such a run must do, in the plainest way:
// the installed list and manifests and the fetched ones loaded by the tree reader, and each
// subscribed package's file time asked. One thread throughout (the run's transfers and the
// floor's). Goals: a changed run at most 1.3 x the floor, a quiet run at most 1.5 x.
// Left out: the run's fixed pauses (the waits the log window gives the user to read a step) are
// switched off; one quiet run with them is timed at the end for comparison. The Viewer's own update
// settings are held in memory (a real run reads and writes them in the settings file); the
// statistics step writes a settings file of the benchmark's own.
// Where a run's time goes: UPDATE_BENCH_STEPS=1 prints each step's time (begin, run, finish, install,
// save) and the floor's to stderr, with the CPU time of the run's thread and of the whole process;
// UPDATE_BENCH_QUIET_REPEAT=N adds N untimed quiet runs after each round's, so that a profiler (perf record) sees
// mostly quiet runs.
//   update_bench [DOCUMENTS [CHANGED [ROUNDS]]]   (default 3000, 1000 and 5; the second size is
//                                                  twice the first)
#include "BenchStats.h"
#include "CatalogGenerator.h"
#include "CurlFloor.h"
#include "FloorFiles.h"
#include "NginxBench.h"
#include "QuietFloor.h"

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

#include <sys/resource.h>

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
    std::vector<double> floorMs; // fetch, and for a quiet run the required work
    std::vector<double> fetchMs;
    int requests = 0;
    int packages = 0;
    double run() const { return median(runMs); }
    double curl() const { return median(curlMs); }
    double floor() const { return median(floorMs); }
    double fetch() const { return median(fetchMs); }
};

// CPU time in ms (user and system) of this thread or of the whole process.
double cpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The installed package that path (a request for a package of a source) names below dataDir,
// whatever its letter case there, or nothing. listings: each source folder's names by their lower
// case, read once.
QString installedPackage(const QString& dataDir, const QString& path,
                         QHash<QString, QHash<QString, QString>>& listings) {
    if (!path.endsWith(QLatin1String(".kv"), Qt::CaseInsensitive))
        return {};
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    int count = 0;
    const catgen::SourceInfo* sources = catgen::sources(count);
    for (int s = 0; s < count && parts.size() >= 2; ++s) {
        if (parts[parts.size() - 2].compare(QLatin1String(sources[s].serverFolder), Qt::CaseInsensitive) != 0)
            continue;
        const QString folder = dataDir + QLatin1String(sources[s].localFolder) + '/';
        if (!listings.contains(folder)) {
            QHash<QString, QString>& names = listings[folder];
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                names.insert(name.toLower(), name);
        }
        const QString name = listings[folder].value(parts.last().toLower());
        return name.isEmpty() ? QString() : folder + name;
    }
    return {};
}

// cp -a keeps the files' times, which the run's decisions read.
bool copyTree(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QProcess cp;
    cp.start("cp", {"-a", from, to});
    return cp.waitForFinished(600000) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
}

bool runSize(int documents, int changed, int rounds, Measure& changedRun, Measure& quietRun, double* pausedMs) {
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
    CurlFloor floor;

    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        // The data as generated, and a user who has not run an update yet.
        QDir(work.filePath("appdata")).removeRecursively();
        QDir(work.filePath("temp")).removeRecursively();
        // The packages the changed case replaces, once more, for the floor to replace: copied with
        // the data, so that they are as old as the ones the run replaces when they go.
        const QString replacedCopies = work.filePath("replaced");
        if (!copyTree(generated, data) || !copyTree(generated, replacedCopies)) {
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

        auto oneRun = [&](Measure& m, bool paused = false) {
            viewer::ViewerUpdateRun run(context);
            if (!paused)
                run.engine().setWaiter([](int, const std::function<bool()>&) {});
            QElapsedTimer clock;
            clock.start();
            QElapsedTimer part;
            part.start();
            const bool show = qEnvironmentVariableIsSet("UPDATE_BENCH_STEPS");
            double threadCpu = cpuMs(RUSAGE_THREAD), processCpu = cpuMs(RUSAGE_SELF);
            auto step = [&](const char* what) {
                if (show) {
                    const double thread = cpuMs(RUSAGE_THREAD), process = cpuMs(RUSAGE_SELF);
                    std::fprintf(stderr, "%-30s %7.2f ms  cpu: this thread %7.2f, process %7.2f\n", what,
                                 double(part.nsecsElapsed()) / 1e6, thread - threadCpu, process - processCpu);
                    threadCpu = thread;
                    processCpu = process;
                }
                part.restart();
            };
            run.BeginLog(Now());
            step("BeginLog");
            run.RunUpdate();
            step("RunUpdate");
            run.FinishLog();
            step("FinishLog");
            run.InstallUpdatedFiles();
            step("InstallUpdatedFiles");
            run.SaveLog();
            step("SaveLog");
            m.runMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            m.packages = run.packagesStaged();
            QStringList paths = nginx.requestsSinceLast();
            m.requests = paths.size();
            return paths;
        };
        // The references fetch what the run fetched, into folders of their own.
        const QString roundTag = QString::number(round);
        auto references = [&](Measure& m, const QStringList& paths, const QString& tag, bool quiet) {
            m.curlMs.push_back(curlFetch(host, paths, work.filePath("curl" + tag + "-" + roundTag)));
            // The floor writes beside the files the run creates (see FloorFiles.h), but for the
            // changed case's packages, which replace the installed ones, and what it cannot place
            // so: its references come between the two runs, and a thousand files left in the temp
            // folder would take the free inodes there that the quiet run's creations find.
            const QString others = quiet ? work.filePath("temp") : work.filePath("floor" + tag + "-" + roundTag);
            const QStringList fetched = vxbench::floorFiles(paths, data + "/", others, tag + "-" + roundTag);
            // The changed packages are written in the temp folder and replace copies of the ones the
            // run replaced (the data stays as the run left it for the quiet run after).
            QStringList written = fetched, targets = fetched;
            int replaced = 0;
            if (!quiet) {
                const QStringList inTemp =
                    vxbench::floorFiles(paths, data + "/", work.filePath("temp"), tag + "-" + roundTag);
                QHash<QString, QHash<QString, QString>> listings;
                for (int i = 0; i < paths.size(); ++i) {
                    if (const QString installed = installedPackage(data + "/", paths[i], listings);
                        !installed.isEmpty()) {
                        // The copy of the package the run replaced, made with the run's data.
                        const QString copy = replacedCopies + '/' + installed.mid(data.size() + 1);
                        if (!QFileInfo(copy).isFile())
                            continue;
                        written[i] = inTemp[i];
                        targets[i] = copy;
                        ++replaced;
                    }
                }
            }
            const double floorCpu = cpuMs(RUSAGE_THREAD);
            const double fetch =
                quiet ? floor.fetch(host, paths, fetched) : floor.fetchReplacing(host, paths, written, targets);
            nginx.requestsSinceLast(); // past the references' own requests
            const double rest = quiet ? vxbench::quietWork(data + "/", paths, fetched).ms : 0;
            if (qEnvironmentVariableIsSet("UPDATE_BENCH_STEPS"))
                std::fprintf(stderr, "%-30s %7.2f ms  cpu: this thread %7.2f\n", "floor", fetch + rest,
                             cpuMs(RUSAGE_THREAD) - floorCpu);
            vxbench::removeFromData(fetched, {}, data + "/");
            m.fetchMs.push_back(fetch);
            m.floorMs.push_back(fetch > 0 && rest >= 0 ? fetch + rest : -1);
            // Every package the run installed is replaced in the floor.
            return m.curlMs.back() > 0 && m.floorMs.back() > 0 && (quiet || replaced == m.packages);
        };
        const QStringList first = oneRun(changedRun);
        ok = ok && changedRun.packages == int(bumped.changed.size());
        ok = references(changedRun, first, "1", false) && ok;
        const QStringList second = oneRun(quietRun);
        for (int k = qEnvironmentVariableIntValue("UPDATE_BENCH_QUIET_REPEAT"); k > 0; --k) {
            Measure extra;
            oneRun(extra);
        }
        ok = ok && quietRun.packages == 0;
        ok = references(quietRun, second, "2", true) && ok;
        if (round == rounds - 1 && pausedMs) {
            Measure paused;
            oneRun(paused, true);
            *pausedMs = paused.run();
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int documents = argc > 1 ? qMax(10, atoi(argv[1])) : 3000;
    const int changed = argc > 2 ? qMax(1, atoi(argv[2])) : 1000;
    const int rounds = argc > 3 ? qMax(1, atoi(argv[3])) : 5;
    // The statistics step writes settings: into a folder of the benchmark's own, never the user's.
    QTemporaryDir settingsHome;
    if (!settingsHome.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.filePath("config")));
    qputenv("VARNEX_MACHINE_DIR", QFile::encodeName(settingsHome.filePath("machine")));
    int status = 0;
    std::printf("median of %d rounds; threads: 1; floor: the same files through libcurl in this process, for a quiet "
                "run with the manifests loaded and the subscribed packages' times asked\n",
                rounds);
    std::printf("%-34s %10s %10s %10s %10s %7s %7s %5s %9s %9s\n", "case", "run ms", "curl ms", "floor ms",
                "of it fetch", "/curl", "/floor", "goal", "requests", "packages");
    auto row = [](const QString& name, const Measure& m, double goal, bool ok) {
        const double ratio = m.floor() > 0 ? m.run() / m.floor() : 0;
        std::printf("%-34s %10.1f %10.1f %10.1f %10.1f %7.2f %7.2f %5.1f %9d %9d%s%s\n", qPrintable(name), m.run(),
                    m.curl(), m.floor(), m.fetch(), m.curl() > 0 ? m.run() / m.curl() : 0, ratio, goal, m.requests,
                    m.packages, ratio <= goal ? "" : "  (missed)", ok ? "" : "  FAILED");
    };
    double pausedMs = 0;
    for (int scale = 1; scale <= 2; ++scale) {
        Measure changedRun, quietRun;
        const bool ok =
            runSize(documents * scale, changed * scale, rounds, changedRun, quietRun, scale == 1 ? &pausedMs : nullptr);
        const QString size = QStringLiteral("%1 items").arg(documents * scale);
        row(size + QStringLiteral(", %1 changed").arg(changed * scale), changedRun, 1.3, ok);
        row(size + QStringLiteral(", nothing changed"), quietRun, 1.5, true);
        if (!ok)
            status = 1;
    }
    std::printf("%-34s %10.1f   (one run, %d items, the fixed pauses on)\n", "nothing changed, with pauses", pausedMs,
                documents);
    return status;
}
