// The search index and the text search on a generated catalogue, each against a reference tool in
// the same run:
//   1. the index of every data source built from nothing on the worker thread, status on, against
//      the floor: the same members, in the same order, read and inflated in this process (each
//      package file read whole, its directory walked to the member, libdeflate and the CRC check),
//      their tags stripped by the plainest byte scan and the texts kept, on as many threads as the
//      build reads that source on; then each source's index stream (as the build wrote it) deflated
//      by libdeflate at the writer's level and written. With --unzip also against `unzip -p` of the
//      same members (one process per member: minutes). Rounds: each starts every source's index
//      from nothing (untimed), then the build, then the floor; the figures are the medians of the
//      rounds (--rounds, default 5). Goal: the build at most 1.5 x the floor.
//      The run's pauses come only after an index that does not load, which the bench does not
//      meet: there is no real run with pauses to show;
//   2. a second run over the unchanged catalogue as a start makes it (the texts stay in the index
//      file), with the index current and with every manifest newer (every stamp checked), and one
//      run after one package changed, against the floor: the manifests loaded and a stat per
//      package (for the changed package, its text read besides). Goal: at most 2 x the floor;
//   3. a phrase searched in the largest source (Worldwide Tessels) through the search engine,
//      against `LC_ALL=C grep -F -r -i -l` over that source's unpacked members;
//   4. the time from a stop request mid-run to the run's end;
//   5. the largest source's index from nothing and a date search over it once its package files
//      differ in letter case from the manifest, against the same with exact names.
//
//   search_bench [--data DIR] [--documents N] [--phrase TEXT] [--rounds N] [--unzip]
// Without --data a catalogue of N documents (default 3000) is generated into a temporary folder;
// the figures the goals speak of are for `catgen data DIR --documents 30000` given with --data.
// Case 5 renames that source's packages: give a copy of the catalogue.
#include "BenchStats.h"
#include "CatalogGenerator.h"
#include "InflateFloor.h"

#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "viewer/search/IndexerThread.h"
#include "viewer/search/ReadAhead.h"
#include "viewer/search/SearchEngine.h"
#include "viewer/search/SearchGroups.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <libdeflate.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

using namespace vx;
using namespace vx::viewer;

namespace {

struct Source {
    CatalogSource info;
    std::unique_ptr<TQueltTree> tree;
    std::unique_ptr<SearchIndexController> indexer;
    QString dir;
};

// One run of a source's index on the worker thread; returns its seconds. Without wantTexts the
// run a start or an update run makes: texts found current stay in the index file.
double runIndexOf(Source& s, int* statuses = nullptr, bool wantTexts = true) {
    QEventLoop loop;
    const auto ended = QObject::connect(s.indexer.get(), &SearchIndexController::runEnded, &loop, &QEventLoop::quit);
    QMetaObject::Connection counting;
    if (statuses)
        counting = QObject::connect(&s.indexer->Thread(), &TIndexerThread::statusChanged, &loop,
                                    [statuses](const QString&, int) { ++*statuses; });
    QElapsedTimer clock;
    clock.start();
    if (!s.indexer->StartIndexer(wantTexts))
        return -1;
    loop.exec();
    QObject::disconnect(ended);
    QObject::disconnect(counting);
    return double(clock.nsecsElapsed()) / 1e9;
}

// Seconds of a shell command; its standard output in out.
double timeShell(const QString& command, QByteArray* out = nullptr) {
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    p.waitForFinished(-1);
    const double secs = double(clock.nsecsElapsed()) / 1e9;
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitCode() != 0 && !out)
        std::fprintf(stderr, "reference command failed: %s\n", p.readAllStandardError().constData());
    return secs;
}

QString shellQuote(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Processor seconds (user and system) of every thread of this process so far.
double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void line(const char* what, double ours, double reference, const char* referenceName) {
    std::printf("%-46s %9.2f s   %-28s %9.2f s   ratio %.2f\n", what, ours, referenceName, reference,
                reference > 0 ? ours / reference : 0.0);
}

// The member the index reads of a package, as stored; empty when it has none.
QString indexMember(const QString& package, const QString& fileName, bool dataSheets) {
    ZipReader zip;
    if (!zip.open(package))
        return QString();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString wanted =
        (dot > 0 ? fileName.left(dot) : fileName) + (dataSheets ? QStringLiteral(".idx") : QStringLiteral(".html"));
    for (const QString& name : zip.names())
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    return QString();
}

// The threads the build reads a source's packages on: the run's own and its read-ahead helpers.
int buildThreads(size_t reads) {
    if (reads < ReadAhead::kWindow)
        return 1;
    return 1 + std::clamp(QThread::idealThreadCount() - 1, 0, ReadAhead::kMaxThreads);
}

// The plainest tag strip: the bytes outside '<' ... '>'.
void stripTags(const QByteArray& html, QByteArray& text) {
    text.resize(html.size());
    char* o = text.data();
    bool inTag = false;
    for (const char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            *o++ = c;
    }
    text.truncate(o - text.constData());
}

// A source's share of the floor: its members, the threads its build reads them on, and the
// stream its index file holds (read back after a build).
struct FloorSource {
    std::vector<std::pair<QString, QByteArray>> members;
    int threads = 1;
    QByteArray stream;
    QString written;
};

// The same stream written as the zip layer's writer packs it: libdeflate at the level the writer
// uses for its size, the CRC, the bytes to the file. False when it does not write.
bool writeDeflated(const QByteArray& stream, const QString& path) {
    // The writer's levels: 9 up to 64 KB, 7 above.
    const int level = stream.size() <= 64 * 1024 ? 9 : 7;
    libdeflate_compressor* deflater = libdeflate_alloc_compressor(level);
    QByteArray packed(qsizetype(libdeflate_deflate_compress_bound(deflater, size_t(stream.size()))), Qt::Uninitialized);
    const size_t n = libdeflate_deflate_compress(deflater, stream.constData(), size_t(stream.size()), packed.data(),
                                                 size_t(packed.size()));
    libdeflate_free_compressor(deflater);
    const quint32 crc = quint32(libdeflate_crc32(0, stream.constData(), size_t(stream.size())));
    QFile f(path);
    return n > 0 && f.open(QIODevice::WriteOnly) && f.write(packed.constData(), qint64(n)) == qint64(n) &&
           f.write(reinterpret_cast<const char*>(&crc), 4) == 4;
}

// Seconds of the floor over every source: its members read, inflated and their tags stripped on
// the build's threads, the texts kept, then its index stream deflated and written; negative when a
// member did not read. writeSeconds: the part of it spent deflating and writing the streams.
double readFloor(std::vector<FloorSource>& sources, double* writeSeconds) {
    std::atomic<bool> ok = true;
    QElapsedTimer clock;
    clock.start();
    qint64 writing = 0;
    for (FloorSource& s : sources) {
        std::vector<QByteArray> texts(s.members.size());
        std::atomic<size_t> next = 0;
        const auto work = [&] {
            QByteArray zip, member;
            for (size_t k = next++; k < s.members.size(); k = next++) {
                // Not a structured binding: clang before 16 cannot capture one in the lambda below.
                const auto& package = s.members[k].first;
                const auto& name = s.members[k].second;
                bool found = false;
                const bool read =
                    vxbench::readWhole(package, zip) && vxbench::inflateMembers(
                                                            zip, [&](QByteArrayView n) { return !found && n == name; },
                                                            [&](QByteArrayView, const QByteArray& html) {
                                                                found = true;
                                                                stripTags(html, texts[k]);
                                                            },
                                                            member);
                if (!read || !found)
                    ok = false;
            }
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < s.threads; ++t)
            helpers.emplace_back(work);
        work();
        for (std::thread& t : helpers)
            t.join();
        const qint64 before = clock.nsecsElapsed();
        if (!s.stream.isEmpty() && !writeDeflated(s.stream, s.written))
            ok = false;
        writing += clock.nsecsElapsed() - before;
    }
    const double secs = double(clock.nsecsElapsed()) / 1e9;
    *writeSeconds = double(writing) / 1e9;
    return ok ? secs : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption dataOpt("data", "An installed data-sources folder (catgen data DIR).", "DIR");
    QCommandLineOption documentsOpt("documents", "Documents to generate without --data (default 3000).", "N");
    QCommandLineOption phraseOpt("phrase", "The phrase searched (default: a sentence part of the body text).", "TEXT");
    QCommandLineOption roundsOpt("rounds", "Rounds of the index build and its floors (default 5).", "N");
    QCommandLineOption unzipOpt("unzip", "Also time unzip -p of every member (one process each: minutes).");
    parser.addOptions({dataOpt, documentsOpt, phraseOpt, roundsOpt, unzipOpt});
    parser.process(app);

    QTemporaryDir work;
    if (!work.isValid())
        return 2;
    QString data = parser.value(dataOpt);
    if (data.isEmpty()) {
        data = work.path() + "/data";
        catgen::Options o;
        o.documents = parser.isSet(documentsOpt) ? parser.value(documentsOpt).toInt() : 3000;
        QString error;
        QElapsedTimer clock;
        clock.start();
        if (!catgen::generateDataFolder(data, o, nullptr, &error)) {
            std::fprintf(stderr, "catgen: %s\n", qPrintable(error));
            return 2;
        }
        std::printf("generated %d documents in %.1f s (give --data with a 30000-document catalogue for the goals)\n",
                    o.documents, double(clock.elapsed()) / 1000.0);
    }
    const QString phrase =
        parser.isSet(phraseOpt) ? parser.value(phraseOpt) : QStringLiteral("factory imaging and asset tagging");
    const QString appData = work.path() + "/app/";
    QDir().mkpath(appData);

    std::vector<Source> sources;
    for (const char* id : {"2", "3", "4", "5", "9", "7"}) {
        auto info = findCatalogSource(data, QString::fromLatin1(id));
        if (!info)
            continue;
        Source s;
        s.info = *info;
        s.dir = data + "/" + info->folder + "/";
        s.tree = std::make_unique<TQueltTree>();
        if (!loadCatalogueForSearch(s.dir + "Catalog.man", *s.tree))
            continue;
        s.indexer = std::make_unique<SearchIndexController>();
        s.indexer->SetTree(s.tree.get());
        s.indexer->SetSource({appData, s.dir, info->folder, info->id});
        s.indexer->PrepareIndexForSource();
        sources.push_back(std::move(s));
    }
    if (sources.empty()) {
        std::fprintf(stderr, "no data sources in %s\n", qPrintable(data));
        return 2;
    }

    // The reference reads the same members of the same packages, source by source, on as many
    // threads as the build reads that source on.
    const QString list = work.path() + "/members.txt";
    int members = 0;
    std::vector<FloorSource> floorSources(sources.size());
    {
        QFile f(list);
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        for (size_t i = 0; i < sources.size(); ++i) {
            const Source& s = sources[i];
            FloorSource& fs = floorSources[i];
            fs.written = work.path() + "/written" + QString::number(i) + ".idx";
            if (s.info.id == QLatin1String(kPhotoSourceId))
                continue;
            size_t reads = 0;
            for (TDCTreeNode* n = s.tree->Items().GetFirstNode(); n; n = n->GetNext()) {
                const auto* q = AsQuelt(n);
                const auto package = q->Filename.isEmpty() ? std::nullopt : findInFolder(s.dir, q->Filename);
                if (!package)
                    continue;
                ++reads;
                const QString member =
                    indexMember(*package, q->Filename,
                                s.info.id == QLatin1String(kDataSheetSourceId) || q->Text().contains("(Data Sheet)"));
                if (member.isEmpty())
                    continue;
                out << *package << '\t' << member << '\n'; // names as stored: UTF-8 of plain ASCII
                fs.members.emplace_back(*package, member.toUtf8());
                ++members;
            }
            fs.threads = buildThreads(reads);
        }
    }
    int mostThreads = 1;
    for (const FloorSource& fs : floorSources)
        mostThreads = std::max(mostThreads, fs.threads);

    // 1. Every source from nothing, in rounds.
    const int rounds = parser.isSet(roundsOpt) ? qMax(1, parser.value(roundsOpt).toInt()) : 5;
    std::vector<double> builds, floors, ratios, buildCpus, floorCpus;
    int statuses = 0;
    int opened = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Source& s : sources)
            rebuildSearchIndexFile(s.dir + "Catalog.man", *s.indexer->Source().indexPath());
        double build = 0;
        statuses = 0;
        opened = 0;
        const double cpuBefore = processCpuSeconds();
        for (Source& s : sources) {
            build += runIndexOf(s, &statuses);
            opened += s.indexer->Thread().LastResult().packagesOpened;
        }
        const double buildCpu = processCpuSeconds() - cpuBefore;
        // The streams the build wrote, for the floor to write again.
        for (size_t i = 0; i < sources.size(); ++i) {
            floorSources[i].stream.clear();
            if (!floorSources[i].members.empty())
                (void)readTreeFileBytes(*sources[i].indexer->Source().indexPath(), floorSources[i].stream);
        }
        const double floorCpuBefore = processCpuSeconds();
        double floorWrite = 0;
        const double floor = readFloor(floorSources, &floorWrite);
        const double floorCpu = processCpuSeconds() - floorCpuBefore;
        builds.push_back(build);
        floors.push_back(floor);
        buildCpus.push_back(buildCpu);
        floorCpus.push_back(floorCpu);
        ratios.push_back(floor > 0 ? build / floor : 0);
        // Processor time beside the wall time: a side that waits shows less of it than wall time
        // times threads.
        std::printf("round %d: build %.2f s (cpu %.2f s), floor %.2f s (cpu %.2f s; its writes %.2f s), ratio %.2f\n",
                    round, build, buildCpu, floor, floorCpu, floorWrite, ratios.back());
    }
    const double build = vxbench::median(builds);
    const double floor = vxbench::median(floors);
    std::printf("index build: %d packages opened, %d status signals; reference: %d members; medians of %d rounds\n",
                opened, statuses, members, rounds);
    std::printf("threads: the build and the floor read on up to %d (%d cores)\n", mostThreads,
                QThread::idealThreadCount());
    if (parser.isSet(unzipOpt)) {
        const double unzip = timeShell("while IFS=$'\\t' read -r p m; do unzip -p \"$p\" \"$m\"; done < " +
                                       shellQuote(list) + " > /dev/null");
        line("index of every source from nothing", build, unzip, "unzip -p of the members");
    }
    line("index of every source from nothing", build, floor, "floor: inflate, strip, write");
    std::printf("%-46s %9.2f s   %-28s %9.2f s   ratio %.2f\n", "  processor time (all threads)",
                vxbench::median(buildCpus), "floor", vxbench::median(floorCpus),
                vxbench::median(floorCpus) > 0 ? vxbench::median(buildCpus) / vxbench::median(floorCpus) : 0.0);
    std::printf("%-46s goal %.1f x the floor%s (median of the rounds' ratios %.2f)\n", "", 1.5,
                vxbench::median(ratios) <= 1.5 ? "" : "  (missed)", vxbench::median(ratios));

    // 2. Nothing changed, as a start finds it (the index current) and as an update run that
    // brought nothing leaves it (every manifest newer: every stamp checked); then one package
    // changed. The floor: each source's manifest loaded and a stat per package, on one thread as
    // the run; for the changed package, its text read besides.
    const auto unchangedFloor = [&] {
        QElapsedTimer clock;
        clock.start();
        int found = 0;
        for (Source& s : sources) {
            TQueltTree manifest;
            if (!manifest.LoadFromFile(s.dir + "Catalog.man").ok())
                return -1.0;
            if (s.info.id == QLatin1String(kPhotoSourceId))
                continue;
            const QByteArray dir = QFile::encodeName(s.dir);
            for (TDCTreeNode* n = manifest.Items().GetFirstNode(); n; n = n->GetNext()) {
                const QString& file = AsQuelt(n)->Filename;
                struct stat st {};
                if (!file.isEmpty() && ::stat((dir + QFile::encodeName(file)).constData(), &st) == 0)
                    ++found;
            }
        }
        return found > 0 ? double(clock.nsecsElapsed()) / 1e9 : -1.0;
    };
    std::vector<std::pair<QString, TDateTime>> manifestTimes;
    for (Source& s : sources)
        manifestTimes.emplace_back(s.dir + "Catalog.man", GetFileDate(s.dir + "Catalog.man"));
    const auto manifestsNewer = [&] {
        for (const auto& m : manifestTimes)
            SetFileDate(m.first, Now() + 1.0 / 24);
    };
    const auto againRun = [&](int* opened) {
        double secs = 0;
        for (Source& s : sources) {
            secs += runIndexOf(s, nullptr, false);
            *opened += s.indexer->Thread().LastResult().packagesOpened;
        }
        return secs;
    };
    // The first document package of the largest source, dated anew for each round.
    const QString changed = [&] {
        for (TDCTreeNode* n = sources.front().tree->Items().GetFirstNode(); n; n = n->GetNext())
            if (const auto p = AsQuelt(n)->Filename.isEmpty() ? std::nullopt
                                                              : findInFolder(sources.front().dir, AsQuelt(n)->Filename))
                return *p;
        return QString();
    }();
    const QString changedName = QFileInfo(changed).fileName();
    std::vector<double> current, checked, one, floorsAgain, floorsOne, ratiosCurrent, ratiosChecked, ratiosOne;
    int reopened = 0, checkedOpened = 0, oneOpened = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& m : manifestTimes)
            SetFileDate(m.first, m.second);
        current.push_back(againRun(&reopened));
        manifestsNewer();
        checked.push_back(againRun(&checkedOpened));
        const double floorAgain = unchangedFloor();
        floorsAgain.push_back(floorAgain);
        SetFileDate(changed, Now() - 1.0 - round / 24.0);
        manifestsNewer();
        one.push_back(againRun(&oneOpened));
        QElapsedTimer readClock;
        readClock.start();
        const bool read = readIndexText(changed, changedName, false, false).has_value();
        const double floorOne = floorAgain + double(readClock.nsecsElapsed()) / 1e9;
        floorsOne.push_back(read ? floorOne : -1);
        ratiosCurrent.push_back(current.back() / floorAgain);
        ratiosChecked.push_back(checked.back() / floorAgain);
        ratiosOne.push_back(one.back() / floorOne);
        std::printf("round %d: index current %.3f s, every stamp checked %.3f s, one package changed %.3f s; floor "
                    "%.3f s (with the package %.3f s)\n",
                    round, current.back(), checked.back(), one.back(), floorAgain, floorOne);
    }
    for (const auto& m : manifestTimes)
        SetFileDate(m.first, m.second);
    std::printf("runs over the unchanged catalogue, texts left in the index: %d, %d and %d packages opened over %d "
                "rounds; threads: the run and the floor 1\n",
                reopened, checkedOpened, oneOpened, rounds);
    line("second run, the index current", vxbench::median(current), vxbench::median(floorsAgain),
         "floor: manifests and stats");
    line("second run, every stamp checked", vxbench::median(checked), vxbench::median(floorsAgain),
         "floor: manifests and stats");
    line("one package changed", vxbench::median(one), vxbench::median(floorsOne), "floor and that package");
    const double worst =
        std::max({vxbench::median(ratiosCurrent), vxbench::median(ratiosChecked), vxbench::median(ratiosOne)});
    std::printf("%-46s goal %.1f x the floor%s (medians of the rounds' ratios %.2f, %.2f, %.2f)\n", "", 2.0,
                worst <= 2.0 ? "" : "  (missed)", vxbench::median(ratiosCurrent), vxbench::median(ratiosChecked),
                vxbench::median(ratiosOne));

    // 3. A phrase in the largest source.
    Source& ww = sources.front();
    const QString unpacked = work.path() + "/unpacked";
    QDir().mkpath(unpacked);
    {
        QFile f(list);
        f.open(QIODevice::ReadOnly);
        while (!f.atEnd()) {
            const QStringList parts = QString::fromUtf8(f.readLine()).trimmed().split('\t');
            if (parts.size() != 2 || !parts[0].startsWith(ww.dir))
                continue;
            ZipReader zip;
            if (!zip.open(parts[0]))
                continue;
            const auto bytes = zip.read(parts[1]);
            QFile outFile(unpacked + "/" + parts[1]);
            if (bytes && outFile.open(QIODevice::WriteOnly))
                outFile.write(*bytes);
        }
    }
    TQueltTree groups;
    buildGroupTree(*ww.tree, groups, QString());
    markNodesToSearch(*ww.tree, checkedGroupIds(groups));
    std::vector<SearchResultItem> results;
    QElapsedTimer clock;
    clock.start();
    const SearchRunStats stats =
        textSearch(*ww.tree, parseSearchQueryForSearch('"' + phrase + '"'), false, 128, results);
    const double ours = double(clock.nsecsElapsed()) / 1e9;
    QByteArray grepOut;
    const double grep = timeShell(
        "LC_ALL=C grep -F -r -i -l -- " + shellQuote(phrase) + " " + shellQuote(unpacked) + " | wc -l", &grepOut);
    std::printf("search \"%s\" in %s: %d matches of %d items; grep: %d files\n", qPrintable(phrase),
                qPrintable(ww.info.folder), stats.matches, stats.searched, grepOut.trimmed().toInt());
    line("phrase search through the search engine", ours, grep, "grep -F -r -i -l");

    // 4. Stop latency, mid-run of the largest source rebuilt from nothing.
    rebuildSearchIndexFile(ww.dir + "Catalog.man", *ww.indexer->Source().indexPath());
    QElapsedTimer sinceRequest;
    const auto stopper =
        QObject::connect(&ww.indexer->Thread(), &TIndexerThread::statusChanged, ww.indexer.get(),
                         [&](const QString& format, int percent) {
                             if (!sinceRequest.isValid() && format == IndexTexts::Updating && percent >= 30) {
                                 sinceRequest.start();
                                 ww.indexer->Thread().RequestStop();
                             }
                         });
    runIndexOf(ww);
    QObject::disconnect(stopper);
    std::printf("%-46s %9.3f s   (%d packages opened before the end)\n", "stop request to the run's end",
                sinceRequest.isValid() ? double(sinceRequest.nsecsElapsed()) / 1e9 : -1.0,
                ww.indexer->Thread().LastResult().packagesOpened);

    // 5. Package names in another letter case than the manifest's.
    const auto indexAndDates = [&](double* dates) {
        rebuildSearchIndexFile(ww.dir + "Catalog.man", *ww.indexer->Source().indexPath());
        const double index = runIndexOf(ww);
        std::vector<SearchResultItem> found;
        QElapsedTimer dateClock;
        dateClock.start();
        dateSearch(*ww.tree, QDate(2000, 1, 1), QDate(2100, 1, 1), ww.dir, 128, found);
        *dates = double(dateClock.nsecsElapsed()) / 1e9;
        return index;
    };
    double exactDates = 0;
    const double exactIndex = indexAndDates(&exactDates);
    int renamed = 0;
    for (TDCTreeNode* n = ww.tree->Items().GetFirstNode(); n; n = n->GetNext()) {
        const auto* q = AsQuelt(n);
        if (q->Filename.isEmpty())
            continue;
        const QString other = q->Filename.toUpper() != q->Filename ? q->Filename.toUpper() : q->Filename.toLower();
        if (other != q->Filename && QFile::rename(ww.dir + q->Filename, ww.dir + other))
            ++renamed;
    }
    double otherDates = 0;
    const double otherIndex = indexAndDates(&otherDates);
    std::printf("%d package names of %s put in other letter case\n", renamed, qPrintable(ww.info.folder));
    line("index from nothing, names in other case", otherIndex, exactIndex, "the same, exact names");
    line("date search, names in other case", otherDates, exactDates, "the same, exact names");
    return 0;
}
