// The installation-CD packager's two heavy steps on a generated data folder: the stored zip of
// each source's "*.KV" packages against "zip -0 -j", and the ISO 9660 image against
// "xorriso -as mkisofs -R -J", the same files in the same run.
//   cdpack_bench [DOCUMENTS] [ROUNDS]
#include "CatalogGenerator.h"

#include "platform/IsoImageWriter.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vx;

namespace {

// Sorts a copy and takes the element at index size/2, which for an even count is the upper middle:
// for four rounds {10, 20, 30, 40} it gives 30. The vector must not be empty, which holds because
// rounds is at least 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Merging stdout into stderr lets a failure print everything the tool said; waitForFinished(-1)
// has no timeout, and it returns false if the program never started, which counts as a failure.
bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAll().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A missing or non-numeric argument gives atoi 0, which is raised to the minimum: 10
    // documents, or 1 round for ROUNDS.
    const int documents = argc > 1 ? std::max(10, atoi(argv[1])) : 30000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    catgen::Options options;
    options.documents = documents;
    options.textKb = 4;
    QString error;
    QElapsedTimer t;
    t.start();
    if (!catgen::generateDataFolder(data, options, nullptr, &error)) {
        std::fprintf(stderr, "catgen: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("generated %d documents in %.1f s\n", documents, t.elapsed() / 1000.0);

    // Per source: its packages.
    std::vector<std::pair<QString, QStringList>> sources;
    qint64 bytes = 0;
    int files = 0;
    // Folders are visited in name order, and a folder without any "*.KV" file is left out, so
    // neither zip step ever writes an empty archive.
    for (const QString& folder : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QStringList kv;
        for (const QFileInfo& f : QDir(data + "/" + folder).entryInfoList({"*.KV"}, QDir::Files, QDir::Name)) {
            kv << f.absoluteFilePath();
            bytes += f.size();
        }
        files += int(kv.size());
        if (!kv.isEmpty())
            sources.emplace_back(folder, kv);
    }
    std::printf("%d packages in %zu sources, %.1f MB\n", files, sources.size(), bytes / 1048576.0);

    std::vector<double> ours, theirs, oursIso, theirsIso;
    for (int round = 0; round < rounds; ++round) {
        // Each round writes into new folders named after the round. They are deleted at the end of
        // the round, so a later round never finds files left from an earlier one.
        const QString cd = dir.filePath(QString("cd%1").arg(round));
        const QString ref = dir.filePath(QString("ref%1").arg(round));
        QDir().mkpath(cd + "/Catalogs");
        QDir().mkpath(ref + "/Catalogs");
        t.restart();
        for (const auto& [folder, kv] : sources) {
            QList<ZipFileMember> members;
            for (const QString& f : kv)
                members << ZipFileMember{QFileInfo(f).fileName(), f, true};
            if (!updateZipFromFiles(cd + "/Catalogs/" + folder + ".zip", members, nullptr, &error)) {
                std::fprintf(stderr, "zip: %s\n", qPrintable(error));
                return 1;
            }
        }
        // QElapsedTimer::elapsed() counts whole milliseconds, so the medians and ratios are in
        // milliseconds.
        ours.push_back(t.elapsed());
        t.restart();
        for (const auto& [folder, kv] : sources)
            if (!run("zip", QStringList{"-q", "-0", "-j", ref + "/Catalogs/" + folder + ".zip"} + kv))
                return 1;
        theirs.push_back(t.elapsed());

        t.restart();
        // The image is built from the cd tree, which holds only the Catalogs zips just written, so
        // this step must run after our zip step.
        const Result image = writeIsoImage(cd, cd + ".iso", isoVolumeId("QUELT_VARNEX_", "7.40"));
        if (!image.ok()) {
            std::fprintf(stderr, "image: %s\n", qPrintable(image.error));
            return 1;
        }
        oursIso.push_back(t.elapsed());
        t.restart();
        // The same tree (our zips) for both images.
        if (!run("xorriso",
                 {"-as", "mkisofs", "-quiet", "-R", "-J", "-V", "QUELT_VARNEX_7_40", "-o", ref + ".iso", cd}))
            return 1;
        theirsIso.push_back(t.elapsed());
        // Both trees and images are removed only after both images are built, because xorriso
        // reads the cd tree too.
        QDir(ref).removeRecursively();
        QFile::remove(ref + ".iso");
        QFile::remove(cd + ".iso");
        QDir(cd).removeRecursively();
    }
    // A ratio below 1 means our step was faster; a zero reference median prints 0 instead of
    // dividing by zero.
    const double z = median(ours), zr = median(theirs), i = median(oursIso), ir = median(theirsIso);
    std::printf("zips:  ours %.0f ms, zip -0 -j %.0f ms, ratio %.2f\n", z, zr, zr > 0 ? z / zr : 0.0);
    std::printf("image: ours %.0f ms, xorriso -as mkisofs -R -J %.0f ms, ratio %.2f\n", i, ir, ir > 0 ? i / ir : 0.0);
    return 0;
}
