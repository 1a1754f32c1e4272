// Loads and saves a generated 100,000-node "Catalog.man" and, in the same run, times merely
// inflating the same zip entry: the ratio shows what the tree stream costs beyond the zip layer.
//   treefile_bench [NODES] [ROUNDS]
#include "catalog/QueltTree.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vx;

namespace {

// Folders of families holding documents, shaped like a real catalogue.
void build(TQueltTree& tree, int nodes) {
    tree.Items().BeginUpdate();
    int made = 0, family = 0;
    while (made < nodes) {
        TQueltTreeNode* folder = tree.AddChild(nullptr, QString("Product family %1").arg(++family));
        folder->Record_ID = QString("F%1").arg(family);
        ++made;
        for (int d = 0; d < 99 && made < nodes; ++d, ++made) {
            TQueltTreeNode* doc =
                tree.AddChild(folder, QString("Model %1-%2 technical specifications").arg(family).arg(d));
            doc->Record_ID = QString("DOC%1_%2").arg(family).arg(d);
            doc->Version = 1 + d % 7;
            doc->Last_Modified = 39000 + (family * 37 + d) % 2500 + 0.25;
            doc->Filename = doc->Record_ID + ".KV";
            doc->Primary_Filename = doc->Record_ID + ".htm";
            doc->Download = true;
            doc->Search = true;
            doc->Subscribe_To = d % 3 == 0;
            doc->Signature = QString::number(20000 + d * 311);
            doc->Viewer_Version = 7;
        }
    }
    tree.Items().EndUpdate();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int nodes = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath("Catalog.man");

    TQueltTree tree;
    build(tree, nodes);
    std::vector<double> save, load, inflate;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        if (!tree.SaveToFile(path, "1.0")) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        save.push_back(t.nsecsElapsed() / 1e6);

        TQueltTree loaded;
        t.restart();
        if (!loaded.LoadFromFile(path).ok() || loaded.GetCount() != nodes) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        load.push_back(t.nsecsElapsed() / 1e6);

        // The reference: open, test and inflate the same entry, as the loader's zip step does.
        t.restart();
        ZipReader z;
        if (!z.open(path) || !z.test() || !z.readAt(0)) {
            std::fprintf(stderr, "inflate failed\n");
            return 1;
        }
        inflate.push_back(t.nsecsElapsed() / 1e6);
    }
    const double s = median(save), l = median(load), i = median(inflate);
    std::printf("nodes: %d, file: %lld bytes, rounds: %d (medians)\n", nodes,
                static_cast<long long>(QFileInfo(path).size()), rounds);
    std::printf("save:            %8.1f ms  (%.0f nodes/s)\n", s, nodes / (s / 1000));
    std::printf("load:            %8.1f ms  (%.0f nodes/s)\n", l, nodes / (l / 1000));
    std::printf("test + inflate:  %8.1f ms\n", i);
    std::printf("load / inflate:  %8.2f\n", l / i);
    return 0;
}
