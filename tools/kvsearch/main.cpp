// kvsearch: the Viewer's search index and text search without a window.
//   kvsearch index APPDATA DATADIR SOURCE         runs the index run of a source, printing its status
//   kvsearch query APPDATA DATADIR SOURCE TEXT    brings the index up to date, then prints the matches
// SOURCE is a data source's Record_ID, folder name or caption in DATADIR's "Catalogs.dat". The
// index lives in APPDATA's "Search Indexes" as the Viewer keeps it. Debug lines (the index run's
// timings) only when asked for, through QT_LOGGING_RULES (for example "vx.*.debug=true").
#include "catalog/QueltTree.h"
#include "platform/Progress.h"
#include "viewer/search/IndexerThread.h"
#include "viewer/search/SearchEngine.h"
#include "viewer/search/SearchGroups.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>

#include <cstdio>

using namespace vx;
using namespace vx::viewer;

namespace {

int usage() {
    std::fprintf(stderr, "usage: kvsearch index APPDATA DATADIR SOURCE\n"
                         "       kvsearch query APPDATA DATADIR SOURCE TEXT\n");
    return 2;
}

int fail(const QString& text) {
    std::fprintf(stderr, "kvsearch: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The output is the status or the matches; QT_LOGGING_RULES, read after these, turns debug back on.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4 || (args[0] == "index" && args.size() != 4) || (args[0] == "query" && args.size() != 5) ||
        (args[0] != "index" && args[0] != "query"))
        return usage();
    const bool query = args[0] == "query";
    const QString appData = args[1];
    const QString dataDir = args[2];

    const auto source = findCatalogSource(dataDir, args[3]);
    if (!source)
        return fail("no data source \"" + args[3] + "\" in " + dataDir + "/Catalogs.dat");
    IndexSource where{appData, dataDir + "/" + source->folder + "/", source->folder, source->id};
    const auto indexPath = where.indexPath();
    if (!indexPath)
        return fail("the source's folder is no plain name: " + source->folder);

    TQueltTree tree;
    if (!loadCatalogueForSearch(where.manifestPath(), tree))
        return fail("cannot load " + where.manifestPath());

    SearchIndexController indexer;
    indexer.SetTree(&tree);
    indexer.SetSource(where);
    const QString notice = indexer.PrepareIndexForSource();
    if (!notice.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(notice));

    // A line when the step changes, and every ten per cent within a step.
    LogProgressSink progress([](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    QString lastFormat;
    QObject::connect(&indexer.Thread(), &TIndexerThread::statusChanged, &indexer,
                     [&](const QString& format, int percent) {
                         if (query)
                             return;
                         if (format != lastFormat) {
                             lastFormat = format;
                             progress.setTotal(100);
                             progress.setText(formatIndexerStatus(format, percent));
                         }
                         if (format.contains(QLatin1String("%d")))
                             progress.setPosition(percent);
                     });
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(&indexer, &SearchIndexController::runEnded, &loop, &QEventLoop::quit);
    // "index" is the run a start or an update run makes: the texts stay in the index file when
    // they are current. "query" searches them.
    if (!indexer.StartIndexer(query))
        return fail("the index run did not start");
    loop.exec();
    const IndexRunResult& r = indexer.Thread().LastResult();
    if (!query) {
        std::printf("%s: %d packages opened, %d texts updated, %s%s%s in %.2f s\n", qPrintable(source->folder),
                    r.packagesOpened, r.reindexed, r.verified ? "verified" : "not verified", r.saved ? ", saved" : "",
                    r.stopped ? ", stopped" : "", double(clock.elapsed()) / 1000.0);
        if (!r.error.isEmpty())
            std::printf("%s\n", qPrintable(r.error));
        return r.verified ? 0 : 1;
    }
    if (!indexer.FIndexVerified)
        return fail("the index is not verified" + (r.error.isEmpty() ? QString() : ": " + r.error));

    // Every group of the source, as a search with all files checked.
    TQueltTree groups;
    buildGroupTree(tree, groups, QString());
    markNodesToSearch(tree, checkedGroupIds(groups));
    std::vector<SearchResultItem> results;
    clock.restart();
    const SearchRunStats stats =
        textSearch(tree, parseSearchQueryForSearch(args[4]), source->id == kPhotoSourceId, 128, results);
    for (const SearchResultItem& item : results)
        std::printf("%s\t%s\n", qPrintable(item.recordId), qPrintable(item.caption));
    std::printf("%d matches, %d items searched, %.3f s\n", stats.matches, stats.searched,
                double(clock.elapsed()) / 1000.0);
    return 0;
}
