// The folder chores of every update run on a data folder of six sources: removing what a killed
// run left (RemoveStagedUpdateFiles) and finding a package in each source by a name in another
// letter case, which lists the folder (FolderListing).
// In the same run, find(1) doing the first chore over the same folders is the reference tool.
//   runfiles_bench [PACKAGES] [ROUNDS]     (default 6000 packages over the six sources)
#include "BenchStats.h"
#include "update/FolderListing.h"
#include "update/UpdateRunFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vx;
using vxbench::median;

namespace {

const char* const kSources[] = {"WW", "US", "Canada", "EMEA", "DataSheets", "Photos"};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int packages = argc > 1 ? std::max(6, atoi(argv[1])) : 6000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data")) + QLatin1Char('/');
    for (int i = 0; i < packages; ++i) {
        const QString folder = data + QString::fromLatin1(kSources[i % 6]) + QLatin1Char('/');
        if (i < 6) {
            QDir().mkpath(folder);
            QFile(folder + QStringLiteral("Catalog.man")).open(QIODevice::WriteOnly);
        }
        QFile(folder + QStringLiteral("DOC%1.KV").arg(i)).open(QIODevice::WriteOnly);
    }
    const bool haveFind = !QStandardPaths::findExecutable(QStringLiteral("find")).isEmpty();
    std::vector<double> removed, indexed, find;
    qint64 found = 0;
    for (int r = 0; r < rounds; ++r) {
        // A few leftovers each round, so that both sides remove something.
        for (const char* source : kSources)
            QFile(data + QString::fromLatin1(source) + QStringLiteral("/DOC0.~KV")).open(QIODevice::WriteOnly);
        QElapsedTimer t;
        t.start();
        RemoveStagedUpdateFiles(data, QString());
        removed.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        for (const char* source : kSources) {
            const FolderListing files(data + QString::fromLatin1(source));
            found += files.find(QStringLiteral("doc6.kv")).has_value();
        }
        indexed.push_back(t.nsecsElapsed() / 1e6);

        if (haveFind) {
            for (const char* source : kSources)
                QFile(data + QString::fromLatin1(source) + QStringLiteral("/DOC0.~KV")).open(QIODevice::WriteOnly);
            QProcess p;
            t.restart();
            p.start(QStringLiteral("find"), {data, QStringLiteral("-mindepth"), QStringLiteral("2"),
                                             QStringLiteral("-maxdepth"), QStringLiteral("2"), QStringLiteral("-iname"),
                                             QStringLiteral("*.~kv"), QStringLiteral("-delete")});
            if (p.waitForFinished(60000) && p.exitCode() == 0)
                find.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double rm = median(removed), ix = median(indexed);
    std::printf("packages: %d in 6 sources, rounds: %d (medians)\n", packages, rounds);
    std::printf("RemoveStagedUpdateFiles: %8.2f ms\n", rm);
    std::printf("FolderListing, 6 sources: %7.2f ms\n", ix);
    if (!find.empty()) {
        std::printf("find -iname -delete:     %8.2f ms  (reference tool, one process)\n", median(find));
        std::printf("remove / find:           %8.2f\n", rm / median(find));
    }
    return found == 0 ? 1 : 0;
}
