// A Gateway run against nginx on 127.0.0.1, compared in the same run with two fetches of the same
// files on one connection: curl (a process of its own, so its start-up is part of its time) and the
// floor, libcurl inside this process on a kept connection. For the empty mirror the floor writes
// each file to a file of its own where the run writes it (a source's manifest in that source's
// folder, the packages in a folder of their own: see referencesTimed), for where a file is created
// is part of the work (see FloorFiles.h), and adds to each package, before writing it, the index
// member that the Gateway's share must carry (the plain text of the package's HTML member, packed
// at the level the run packs it): work the run cannot leave out, done here the plainest way,
// without the archive test or any fallback, on as many workers as the run prepares packages on
// while the next one is in transfer. Cases: (1) an empty mirror receiving the whole catalogue,
// the install step timed apart; (2) a run with nothing to fetch, against the fetch of the list, the
// information file and the six manifests into memory, where the run keeps them, once right after
// the mirror was filled (the manifests lose the marks of that run) and once more. The machine may
// be busy with other work: each round starts from an empty mirror, the sides take turns at going
// first, and the figures are the medians of the rounds, with the range of the ratios to the floor.
// A run with nothing to fetch has the rest of what it must do in its floor, in the plainest way:
// the mirror's list and manifests loaded by the tree reader, the fetched ones loaded from their
// bytes as the run loads them, each subscribed package's file asked, and what a Gateway must do
// more (see gatewayQuietWork: the information file read, the manifests compared, the packages'
// archive comments checked). The transfers on one thread (the run's and the floor's), the fetched
// packages prepared and written on two workers (the run's placer and the floor's). Goals against
// the floor: the empty mirror's run with its install step at most 1.3 x, a run with nothing to
// fetch at most 1.5 x.
// Left out: the run's fixed pauses (the waits the log window gives the user to read a step) are
// switched off; one run with nothing to fetch is timed with them at the end for comparison.
//   gateway_bench [DOCUMENTS]     (default 994: with the six home pages, 1,000 packages)
//   GATEWAY_BENCH_ROUNDS=N        rounds (default 5)
//   GATEWAY_BENCH_QUIET_REPEAT=N  N runs with nothing to fetch after each round, so that a
//                                 profiler (perf record) sees mostly such runs; their median is
//                                 printed apart, outside the table, to compare two builds
#include "BenchStats.h"
#include "CatalogGenerator.h"
#include "CurlFloor.h"
#include "FloorFiles.h"
#include "NginxBench.h"
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "common/scUtils.h"

#include "catalog/PackageComment.h"
#include "common/HtmlBytesToText.h"
#include "common/KVIniFiles.h"
#include "gateway/GatewaySettings.h"
#include "gateway/GatewayUpdateRun.h"
#include "platform/Cp1252.h"
#include "platform/FileKey.h"
#include "platform/PlainZip.h"
#include "platform/Signature.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace vx;

namespace {

struct Measure {
    double runMs = 0;
    double installMs = 0;
    double indexMs = 0;
    double curlMs = 0;
    double floorMs = 0;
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

// One case over the rounds: the medians of the times and of the ratios, and the ratios' range.
struct Row {
    std::vector<double> ours, curl, floor, curlRatio, ratio, cpu, curlCpu;
    int requests = 0;
    int packages = 0;
    void add(double oursMs, const Measure& m, bool withCpu) {
        ours.push_back(oursMs);
        curl.push_back(m.curlMs);
        floor.push_back(m.floorMs);
        curlRatio.push_back(m.curlMs > 0 ? oursMs / m.curlMs : 0);
        ratio.push_back(m.floorMs > 0 ? oursMs / m.floorMs : 0);
        if (withCpu) {
            cpu.push_back(m.cpuMs);
            curlCpu.push_back(m.curlCpuMs);
        }
        requests = m.requests;
        packages = m.packages;
    }
};

// goal: against the floor; none when 0.
void printRow(const QString& name, const Row& row, double goal) {
    const double ratio = vxbench::median(row.ratio);
    std::printf("%-38s %9.1f %9.1f %9.1f %6.2f %6.2f %8d %8d", qPrintable(name), vxbench::median(row.ours),
                vxbench::median(row.curl), vxbench::median(row.floor), vxbench::median(row.curlRatio), ratio,
                row.requests, row.packages);
    if (!row.cpu.empty())
        std::printf(" %8.1f %8.1f", vxbench::median(row.cpu), vxbench::median(row.curlCpu));
    else
        std::printf(" %8s %8s", "", "");
    const auto [low, high] = std::minmax_element(row.ratio.begin(), row.ratio.end());
    std::printf("  %.2f-%.2f", *low, *high);
    if (goal > 0)
        std::printf("  goal %.1f%s", goal, ratio <= goal ? "" : "  (missed)");
    std::printf("\n");
}

// The threads on which a Gateway run prepares fetched packages (its placer's).
constexpr int kRunsWorkers = 2;

// The index member of a package named name (the last part of its path), as a Gateway adds it: a
// package that has one already is left alone. False when the package is no plain archive.
bool addIndexMemberPlainly(QByteArray& package, const QString& name, ZipStamp stamp) {
    if (!name.endsWith(QLatin1String(".kv"), Qt::CaseInsensitive))
        return true; // no package
    PlainZip zip;
    if (!zip.parse(package))
        return false;
    for (const PlainZip::Entry& e : zip.entries())
        if (e.name.contains(QLatin1String(".idx"), Qt::CaseInsensitive))
            return true;
    const QString base = name.left(name.lastIndexOf(QLatin1Char('.'))).toLower();
    QString text;
    if (const std::optional<QByteArray> html = zip.read(zip.indexOf(base + QLatin1String(".html"))))
        text = HtmlBytesToText(*html);
    constexpr int kRunsLevel = 1; // the Gateway's level for the index member
    package = zip.withMember(base + QLatin1String(".idx"), toCp1252(text), kRunsLevel, stamp);
    return !package.isEmpty();
}

// What a Gateway run with nothing to fetch must do beyond the fetches, in the plainest way: what
// quietWork does (the mirror's list and manifests loaded by the tree reader, the fetched ones from
// their bytes, each subscribed package's file asked), and more that a Gateway's run cannot leave
// out: the information file deciphered and the versions it names read (the run checks its own
// updater, the Viewers' updater, the help archive and the price list against them); each fetched
// manifest streamed again and compared with the stream of the installed one (nothing new: nothing
// staged or installed); and the archive comment of each subscribed package, from the store of
// comments the Gateway keeps by file key, compared with the installed manifest's entry (a package
// whose comment differs is fetched again). The ms, negative when a file did not load.
double gatewayQuietWork(const QString& dataDir, const QString& appDataDir, const QStringList& paths,
                        const QList<QByteArray>& bodies) {
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    int count = 0;
    const catgen::SourceInfo* sources = catgen::sources(count);
    QHash<QString, std::shared_ptr<TQueltTree>> fetchedManifests; // by local folder
    for (int i = 0; i < paths.size(); ++i) {
        const QStringList parts = paths[i].split('/', Qt::SkipEmptyParts);
        const QString name = parts.isEmpty() ? QString() : parts.last().toLower();
        if (name == QLatin1String("info.tavro")) {
            const TKVIniFile info(QString(), TKVIniFile::fromBytes, bodies[i]);
            const QString section = QStringLiteral("Application 7.0");
            ok = info.SectionExists(QStringLiteral("Application")) && ok;
            for (const char* key : {"Varnex Gateway", "Varnex", "Varnex Help"})
                info.ReadString(section, QLatin1String(key), QString());
            info.ReadInteger(section, QStringLiteral("Internet Price List"), 0);
            continue;
        }
        if (!name.endsWith(QLatin1String(".man")) && !name.endsWith(QLatin1String(".dat")))
            continue;
        auto tree = std::make_shared<TQueltTree>();
        QByteArray stream;
        ok = readTreeDataBytes(bodies[i], stream).ok() && tree->LoadFromStream(stream).ok && ok;
        for (int k = 0; k < count && parts.size() >= 2; ++k)
            if (parts[parts.size() - 2].compare(QLatin1String(sources[k].serverFolder), Qt::CaseInsensitive) == 0)
                fetchedManifests.insert(dataDir + QLatin1String(sources[k].localFolder) + '/', tree);
    }
    // The comments store: a line per file, its key (device, inode, size, time) and its comment.
    QHash<FileKey, QByteArray> comments;
    QFile store(appDataDir + "Package Comments.txt");
    if (store.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : store.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 5)
                comments.insert(FileKey{fields[0].toULongLong(), fields[1].toULongLong(), fields[2].toLongLong(),
                                        fields[3].toLongLong()},
                                fields[4]);
        }
    }
    TQueltTree list;
    ok = list.LoadFromFile(dataDir + "Catalogs.dat").ok() && ok;
    for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
        const auto* source = AsQuelt(n);
        if (!source || n->GetCount() > 0 || source->Filename.isEmpty())
            continue;
        const QString folder = dataDir + StripTrailingBackslash(source->Filename) + '/';
        TQueltTree manifest;
        QByteArray installedStream;
        if (!readTreeFileBytes(folder + "Catalog.man", installedStream).ok() ||
            !manifest.LoadFromStream(installedStream).ok)
            continue; // a source not installed
        if (const auto fetched = fetchedManifests.value(folder))
            (void)(fetched->SaveToStream() == installedStream);
        for (TDCTreeNode* m = manifest.Items().GetFirstNode(); m; m = m->GetNext()) {
            const auto* q = AsQuelt(m);
            if (!q || m->GetCount() > 0 || !q->Subscribe_To || q->Filename.isEmpty())
                continue;
            struct stat st {};
            if (::stat(QFile::encodeName(folder + q->Filename).constData(), &st) != 0)
                continue;
            const QByteArray comment = comments.value(fileKeyOf(st));
            (void)(QString::fromUtf8(comment) == packageCommentText(q->Last_Modified, q->Version));
        }
    }
    return ok ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

// Both references, curl first. dataDir: the mirror (ending in '/'); quiet: a run with nothing to
// fetch, whose required work the floor adds, on the fetched bytes in memory as the run keeps them.
// Otherwise the floor writes beside the files the run creates (see FloorFiles.h), each package with
// the index member the run adds to it.
void referencesTimed(CurlFloor& floor, const QString& host, const QStringList& paths, const QString& folder, Measure& m,
                     const QString& dataDir, const QString& appDataDir, bool quiet) {
    const double before = cpuMs(RUSAGE_CHILDREN);
    m.curlMs = curlFetch(host, paths, folder + "-curl");
    m.curlCpuMs = cpuMs(RUSAGE_CHILDREN) - before;
    if (quiet) {
        // A run with nothing to fetch keeps the list, the information file and the manifests in
        // memory and loads them from their bytes: so does the floor.
        QList<QByteArray> bodies;
        m.floorMs = floor.fetchToMemory(host, paths, bodies);
        if (m.floorMs > 0) {
            const double rest = gatewayQuietWork(dataDir, appDataDir, paths, bodies);
            m.floorMs = rest >= 0 ? m.floorMs + rest : -1;
        }
        return;
    }
    // The empty mirror's packages in a folder of their own: the references of that case come
    // between two runs, and a thousand files staged in the staging folder would take the free
    // inodes there that the next run's creations find.
    const QStringList fetched = vxbench::floorFiles(paths, dataDir, folder + "-floor", QFileInfo(folder).fileName());
    const QStringList made = vxbench::missingFolders(fetched);
    const ZipStamp stamp = ZipStamp::of(QDateTime::currentDateTime());
    m.floorMs = floor.fetchPrepared(
        host, paths, fetched,
        [&](int i, QByteArray& body) {
            return addIndexMemberPlainly(body, paths[i].section(QLatin1Char('/'), -1), stamp);
        },
        kRunsWorkers);
    vxbench::removeFromData(fetched, made, dataDir);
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
    catgen::Summary summary;
    if (!catgen::generateServerTree(serverRoot, options, &summary, &error) ||
        !catgen::generateDataFolder(full, options, nullptr, &error)) {
        std::fprintf(stderr, "catgen: %s\n", qPrintable(error));
        return 1;
    }
    NginxBench nginx(serverRoot);
    if (!nginx.running()) {
        std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(nginx.error()));
        return 1;
    }
    const QString host = nginx.host();
    CurlFloor floor;

    gateway::GatewaySettings settings;
    settings.writeBool("Update", "Auto Configure", false);
    settings.writeString("Application", "Location", "Bench");
    gateway::GatewayContext context;
    context.engine.tempDir = work.filePath("staging") + "/";
    context.engine.updateBaseUrl = host + "/" + catgen::kCatalogBase + "/";
    context.engine.settings = &settings;
    context.engine.ownVersion = VARNEX_FILE_VERSION;
    context.statsUrl = host + "/tavro/tavrou.dll";
    if (publicKey.open(QIODevice::ReadOnly))
        context.updaterPublicKeyHex = QString::fromLatin1(publicKey.readAll().trimmed());

    auto oneRun = [&](Measure& m, bool paused = false) {
        gateway::GatewayUpdateRun run(context);
        if (!paused)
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

    const int rounds = qMax(1, qEnvironmentVariableIntValue("GATEWAY_BENCH_ROUNDS") > 0
                                   ? qEnvironmentVariableIntValue("GATEWAY_BENCH_ROUNDS")
                                   : 5);
    Row emptyRun, emptyInstall, quietRow, steadyRow;
    std::vector<double> installMs, indexMs;
    std::vector<double> repeatMs, repeatCpuMs; // the untimed runs with nothing to fetch, for comparing builds
    QStringList first, lists;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        // An empty mirror: only the list of what it subscribes to.
        const QString data = work.filePath(QStringLiteral("data%1").arg(round));
        QDir().mkpath(data);
        QFile::copy(full + "/Catalogs.dat", data + "/Catalogs.dat");
        context.engine.dataSourcesDir = data + "/";
        context.engine.appDataDir = work.filePath(QStringLiteral("appdata%1").arg(round)) + "/";
        // From the second round on, curl goes first every other round: the paths are known.
        const bool curlFirst = round % 2 == 1;
        Measure empty, quiet, steady;
        // paths: what curl fetches; empty in the first round: what the run requested, of which
        // only the lists when onlyLists.
        auto measure = [&](Measure& m, QStringList& paths, bool onlyLists, const QString& folder) {
            if (curlFirst) {
                referencesTimed(floor, host, paths, folder, m, data + "/", context.engine.appDataDir, onlyLists);
                nginx.requestsSinceLast(); // past curl's own requests
                oneRun(m);
                return;
            }
            const QStringList requested = oneRun(m);
            if (paths.isEmpty()) {
                for (const QString& p : requested)
                    if (!onlyLists || p.endsWith("/catalogs.dat") || p.endsWith("/info.tavro") ||
                        p.endsWith("/catalog.man"))
                        paths << p;
            }
            referencesTimed(floor, host, paths, folder, m, data + "/", context.engine.appDataDir, onlyLists);
            nginx.requestsSinceLast();
        };
        measure(empty, first, false, work.filePath(QStringLiteral("curl1-%1").arg(round)));
        measure(quiet, lists, true, work.filePath(QStringLiteral("curl2-%1").arg(round)));
        // The common case of a Gateway that runs every day: nothing new since a run with nothing new.
        measure(steady, lists, true, work.filePath(QStringLiteral("curl3-%1").arg(round)));
        for (int k = qEnvironmentVariableIntValue("GATEWAY_BENCH_QUIET_REPEAT"); k > 0; --k) {
            Measure extra;
            oneRun(extra);
            repeatMs.push_back(extra.runMs + extra.installMs);
            repeatCpuMs.push_back(extra.cpuMs);
        }
        nginx.requestsSinceLast();

        ok = ok && empty.curlMs > 0 && quiet.curlMs > 0 && steady.curlMs > 0 && empty.floorMs > 0 &&
             quiet.floorMs > 0 && steady.floorMs > 0 && quiet.packages == 0 && steady.packages == 0 &&
             empty.packages > 0;
        std::printf("round %d%s (ours/curl/floor): empty %.1f/%.1f/%.1f (install %.1f), nothing changed "
                    "%.1f/%.1f/%.1f, again %.1f/%.1f/%.1f\n",
                    round, curlFirst ? " (references first)" : "", empty.runMs, empty.curlMs, empty.floorMs,
                    empty.installMs, quiet.runMs + quiet.installMs, quiet.curlMs, quiet.floorMs,
                    steady.runMs + steady.installMs, steady.curlMs, steady.floorMs);
        emptyRun.add(empty.runMs, empty, false);
        emptyInstall.add(empty.runMs + empty.installMs, empty, true);
        installMs.push_back(empty.installMs);
        indexMs.push_back(empty.indexMs);
        quietRow.add(quiet.runMs + quiet.installMs, quiet, true);
        steadyRow.add(steady.runMs + steady.installMs, steady, true);
    }

    // A real run with nothing to fetch: the fixed pauses on.
    Measure paused;
    oneRun(paused, true);

    std::printf("%d rounds: medians of the times and of each round's ratios (the range of those to the floor under "
                "\"ratios\"); threads: 1 for the transfers, %d preparing the fetched packages (run and floor); "
                "floor: the same files through libcurl in this process, each package with its index member, for "
                "nothing changed with the manifests loaded and the subscribed packages' times asked\n",
                rounds, kRunsWorkers);
    std::printf("%-38s %9s %9s %9s %6s %6s %8s %8s %8s %8s  %s\n", "case", "ours ms", "curl ms", "floor ms", "/curl",
                "/floor", "requests", "packages", "ours cpu", "curl cpu", "ratios");
    const QString size = QStringLiteral("%1 packages, empty mirror").arg(emptyRun.packages);
    printRow(size + ", run", emptyRun, 0);
    printRow(size + ", run + install", emptyInstall, 1.3);
    std::printf("%-38s %9.1f\n", "  of which the install step", vxbench::median(installMs));
    std::printf("%-38s %9.1f\n", "  index members (worker, during run)", vxbench::median(indexMs));
    printRow(QStringLiteral("nothing changed, run + install"), quietRow, 1.5);
    printRow(QStringLiteral("nothing changed again, run + install"), steadyRow, 1.5);
    std::printf("%-38s %9.1f   (one run, the fixed pauses on)\n", "nothing changed, with pauses",
                paused.runMs + paused.installMs);
    if (!repeatMs.empty()) {
        // No reference ran beside these: for comparing two builds of ours in the same minutes.
        std::printf("%-38s %9.2f   (median of %zu repeated runs; fastest %.2f; cpu median %.2f)\n",
                    "nothing changed, repeated", vxbench::median(repeatMs), repeatMs.size(),
                    *std::min_element(repeatMs.begin(), repeatMs.end()), vxbench::median(repeatCpuMs));
    }
    if (!ok)
        std::printf("FAILED: a transfer did not complete\n");
    return ok ? 0 : 1;
}
