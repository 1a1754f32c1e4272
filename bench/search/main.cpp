// The search index and the text search on a generated catalogue, each against a reference tool in
// the same run:
//   1. the index of every data source built from nothing on the worker thread, status on, against
//      the floor: the same members, in the same order, read and inflated in this process (each
//      package file read whole, its directory walked to the member, libdeflate and the CRC check);
//      with --unzip also against `unzip -p` of the same members (one process per member: minutes).
//      Rounds: each starts every source's index from nothing (untimed), then the build, then the
//      floor; the figures are the medians of the rounds (--rounds, default 5). Goal: the build at
//      most 1.5 x the floor.
//      What the floor leaves out that the build must do: HTML to text and lower-casing of every
//      text, one file-time query per package, loading the manifest and the index, and writing the
//      index (its tree stream encoded and deflated at the zip layer's level: the index of a
//      30,000-document catalogue holds over 100 MB of text). Deflating alone costs more than the
//      floor's inflating, so the raw ratio cannot reach 1.5 with the index file unchanged; the
//      bench also prints the ratio to a fair floor, the floor plus writing the same index files
//      (their streams, read back after the build, written by the same writer);
//      The run's pauses come only after an index that does not load, which the bench does not
//      meet: there is no real run with pauses to show;
//   2. a second run over the unchanged catalogue;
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

#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "viewer/search/IndexerThread.h"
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

#include <libdeflate.h>

#include <cstdio>
#include <memory>

using namespace vx;
using namespace vx::viewer;

namespace {

struct Source {
    CatalogSource info;
    std::unique_ptr<TQueltTree> tree;
    std::unique_ptr<SearchIndexController> indexer;
    QString dir;
};

// One run of a source's index on the worker thread; returns its seconds.
double runIndexOf(Source& s, int* statuses = nullptr) {
    QEventLoop loop;
    const auto ended = QObject::connect(s.indexer.get(), &SearchIndexController::runEnded, &loop, &QEventLoop::quit);
    QMetaObject::Connection counting;
    if (statuses)
        counting = QObject::connect(&s.indexer->Thread(), &TIndexerThread::statusChanged, &loop,
                                    [statuses](const QString&, int) { ++*statuses; });
    QElapsedTimer clock;
    clock.start();
    if (!s.indexer->StartIndexer())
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

quint32 le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}

// The floor's read of one member: the package file read whole, the end record and the central
// directory walked to the member, its data inflated and its CRC checked. False on anything else
// than a plain archive with the member stored or deflated.
bool inflateMember(const QString& package, const QByteArray& member, libdeflate_decompressor* inflater,
                   QByteArray& out) {
    QFile file(package);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray zip = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(zip.constData());
    const qsizetype size = zip.size();
    qsizetype end = size - 22;
    while (end >= 0 && le32(data + end) != 0x06054b50)
        --end;
    if (end < 0)
        return false;
    qsizetype at = le32(data + end + 16);
    for (int n = le16(data + end + 10); n > 0 && at + 46 <= size; --n) {
        const qsizetype nameLength = le16(data + at + 28);
        const qsizetype next = at + 46 + nameLength + le16(data + at + 30) + le16(data + at + 32);
        if (QByteArray::fromRawData(zip.constData() + at + 46, nameLength) != member) {
            at = next;
            continue;
        }
        const int method = le16(data + at + 10);
        const quint32 crc = le32(data + at + 16);
        const qsizetype packed = le32(data + at + 20);
        const qsizetype unpacked = le32(data + at + 24);
        const qsizetype local = le32(data + at + 42);
        if (local + 30 > size)
            return false;
        const qsizetype start = local + 30 + le16(data + local + 26) + le16(data + local + 28);
        if (start + packed > size)
            return false;
        out.resize(unpacked);
        if (method == 0)
            memcpy(out.data(), data + start, size_t(unpacked));
        else if (method != 8 || libdeflate_deflate_decompress(inflater, data + start, size_t(packed), out.data(),
                                                              size_t(unpacked), nullptr) != LIBDEFLATE_SUCCESS)
            return false;
        return libdeflate_crc32(0, out.constData(), size_t(unpacked)) == crc;
    }
    return false;
}

// Seconds of the floor over the list's members, in its order; negative when one did not read.
double inflateFloor(const QString& list) {
    QFile f(list);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    std::vector<std::pair<QString, QByteArray>> members;
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split('\t');
        if (parts.size() == 2)
            members.emplace_back(QString::fromUtf8(parts[0]), parts[1]);
    }
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    QByteArray out;
    bool ok = true;
    QElapsedTimer clock;
    clock.start();
    for (const auto& [package, member] : members)
        ok = inflateMember(package, member, inflater, out) && ok;
    const double secs = double(clock.nsecsElapsed()) / 1e9;
    libdeflate_free_decompressor(inflater);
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

    // The reference reads the same members of the same packages.
    const QString list = work.path() + "/members.txt";
    int members = 0;
    {
        QFile f(list);
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        for (const Source& s : sources) {
            if (s.info.id == QLatin1String(kPhotoSourceId))
                continue;
            for (TDCTreeNode* n = s.tree->Items().GetFirstNode(); n; n = n->GetNext()) {
                const auto* q = AsQuelt(n);
                const auto package = q->Filename.isEmpty() ? std::nullopt : findInFolder(s.dir, q->Filename);
                if (!package)
                    continue;
                const QString member =
                    indexMember(*package, q->Filename,
                                s.info.id == QLatin1String(kDataSheetSourceId) || q->Text().contains("(Data Sheet)"));
                if (member.isEmpty())
                    continue;
                out << *package << '\t' << member << '\n'; // names as stored: UTF-8 of plain ASCII
                ++members;
            }
        }
    }

    // 1. Every source from nothing, in rounds.
    const int rounds = parser.isSet(roundsOpt) ? qMax(1, parser.value(roundsOpt).toInt()) : 5;
    std::vector<double> builds, floors, writes, ratios, fairRatios;
    int statuses = 0;
    int opened = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Source& s : sources)
            rebuildSearchIndexFile(s.dir + "Catalog.man", *s.indexer->Source().indexPath());
        double build = 0;
        statuses = 0;
        opened = 0;
        for (Source& s : sources) {
            build += runIndexOf(s, &statuses);
            opened += s.indexer->Thread().LastResult().packagesOpened;
        }
        const double floor = inflateFloor(list);
        // The same index files written again by the same writer, from their streams.
        double write = 0;
        for (Source& s : sources) {
            QByteArray stream;
            if (!readTreeFileBytes(*s.indexer->Source().indexPath(), stream).ok())
                continue;
            QElapsedTimer clock;
            clock.start();
            writeTreeFileBytes(work.path() + "/written.idx", stream, QStringLiteral("1.0"));
            write += double(clock.nsecsElapsed()) / 1e9;
        }
        builds.push_back(build);
        floors.push_back(floor);
        writes.push_back(write);
        ratios.push_back(floor > 0 ? build / floor : 0);
        fairRatios.push_back(floor > 0 ? build / (floor + write) : 0);
        std::printf("round %d: build %.2f s, floor %.2f s, index write %.2f s, ratio %.2f, to the fair floor %.2f\n",
                    round, build, floor, write, ratios.back(), fairRatios.back());
    }
    const double build = vxbench::median(builds);
    const double floor = vxbench::median(floors);
    const double write = vxbench::median(writes);
    std::printf("index build: %d packages opened, %d status signals; reference: %d members; medians of %d rounds\n",
                opened, statuses, members, rounds);
    if (parser.isSet(unzipOpt)) {
        const double unzip = timeShell("while IFS=$'\\t' read -r p m; do unzip -p \"$p\" \"$m\"; done < " +
                                       shellQuote(list) + " > /dev/null");
        line("index of every source from nothing", build, unzip, "unzip -p of the members");
    }
    line("index of every source from nothing", build, floor, "floor: inflate in-process");
    std::printf("%-46s goal %.1f x the floor%s (median of the rounds' ratios %.2f)\n", "", 1.5,
                vxbench::median(ratios) <= 1.5 ? "" : "  (missed)", vxbench::median(ratios));
    line("index of every source from nothing", build, floor + write, "fair: floor + index write");
    std::printf("%-46s (median of the rounds' ratios to the fair floor %.2f)\n", "", vxbench::median(fairRatios));

    // 2. Nothing changed.
    double again = 0;
    int reopened = 0;
    for (Source& s : sources) {
        again += runIndexOf(s);
        reopened += s.indexer->Thread().LastResult().packagesOpened;
    }
    std::printf("%-46s %9.2f s   (%d packages opened)\n", "second run over the unchanged catalogue", again, reopened);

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
