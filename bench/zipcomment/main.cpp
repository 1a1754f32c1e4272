// Reads the archive comment of a folder of generated packages, as a no-change run compares one per
// package, and in the same run times the floor (open, read the last 4 KB, close: what any comment
// reader must do) and Info-ZIP's `unzip -z` over the same archives in one process.
//   zipcomment_bench [PACKAGES] [ROUNDS]
#include "BenchStats.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vx;
using vxbench::median;

// Builds a folder of packages, then times three comment readers over all of them each round:
// readZipComment, a raw tail read, and one unzip process.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Bad or non-numeric arguments turn into 0 through atoi and are raised to 1.
    const int packages = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < packages; ++i) {
        // A document package: the HTML member, two images and the comment "mmddyyyy.version".
        QByteArray html;
        // The row count varies with i, so package sizes differ: package 0 gets 40 rows, package 59
        // gets 99, and package 60 gets 40 again.
        for (int row = 0; row < 40 + i % 60; ++row)
            html += "<tr><td>Feature " + QByteArray::number(row) + "</td><td>Value " + QByteArray::number(i) +
                    "</td></tr>\r\n";
        const QString name = QStringLiteral("DOC%1").arg(i);
        const QString path = dir.filePath(name + QStringLiteral(".KV"));
        // The comment for i = 13 is "01302001.5" (year 2000 + 13 % 12, version 1 + 13 % 9).
        if (!writeZipFile(path,
                          {{name + QStringLiteral(".htm"), html},
                           {QStringLiteral("logo.gif"), QByteArray(300 + i % 500, 'g'), true},
                           {QStringLiteral("photo.jpg"), QByteArray(900 + i % 700, 'j'), true}},
                          QStringLiteral("0130%1.%2").arg(2000 + i % 12).arg(1 + i % 9))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    // Each series gets one entry per round; unzip gets one only when it is found and finishes
    // within two minutes.
    std::vector<double> ours, floor, unzip;
    // Adds up comment lengths and bytes read; its only reader is the exit status test at the end.
    qint64 checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (const QString& path : paths)
            checksum += readZipComment(path).size();
        ours.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        char tail[4096];
        for (const QString& path : paths) {
            const QByteArray name = QFile::encodeName(path);
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            // A failed open gives size -1, so the read is skipped, and an empty file is skipped
            // too.
            const off_t size = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
            if (size > 0)
                checksum +=
                    ::pread(fd, tail, std::min<off_t>(size, sizeof tail), size - std::min<off_t>(size, sizeof tail));
            if (fd >= 0)
                ::close(fd);
        }
        floor.push_back(t.nsecsElapsed() / 1e6);

        // This time includes unzip's own start-up; the series stays empty when unzip is not on the
        // PATH.
        if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
            QProcess p;
            p.setStandardOutputFile(QStringLiteral("/dev/null"));
            t.restart();
            // No shell is involved, so the pattern reaches unzip unexpanded and unzip matches it
            // against the folder itself.
            p.start(QStringLiteral("unzip"), {QStringLiteral("-zq"), dir.filePath(QStringLiteral("*.KV"))});
            if (p.waitForFinished(120000))
                unzip.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    // The ratios use these medians, so one slow round does not move them.
    const double o = median(ours), f = median(floor);
    std::printf("packages: %d, rounds: %d (medians)\n", packages, rounds);
    std::printf("readZipComment:        %8.1f ms  (%.2f us a package)\n", o, o * 1000 / packages);
    std::printf("open + 4 KB tail read: %8.1f ms  (the floor)\n", f);
    if (!unzip.empty())
        std::printf("unzip -z (Info-ZIP):   %8.1f ms  (reference tool, one process)\n", median(unzip));
    std::printf("ours / floor:          %8.2f\n", o / f);
    if (!unzip.empty())
        std::printf("ours / unzip -z:       %8.2f\n", o / median(unzip));
    return checksum == 42 ? 2 : 0;
}
