// Builds, expands, paints and scrolls a fully expanded tree of 100,000 and of 1,000,000 nodes in
// the tree window, and does the same with QTreeWidget in the same run for reference: the time of
// the build (from captions made beforehand, as a tree file's reader hands them over), of expanding
// every node (with the first layout that follows), and per full-viewport paint, jump scroll and
// line scroll. The font database is loaded before either side. One thread. Goals against QTreeWidget: paint at most 0.3
// x, build and expand at most 0.5 x each. Every node has a caption of its own, as in a generated catalogue (nearly all
// distinct), the worst case for measuring them; --repeating gives captions that repeat (a caption naming only a
// document's number and folder: about 20,000 distinct in a million nodes).
//   treepaint_bench [--small] [--repeating] [--rounds N]
//     --small: only the 100,000-node tree; --rounds: rounds of the build alone (default 5), whose
//     medians judge the build
// With TREEPAINT_DUMP=<prefix> the tree window's viewport is written at four scroll places as
// <prefix><folders>-<n>.png, for comparing the pixels of two builds.
#include "catalog/ui/dcTreeWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vx;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

constexpr int kGroups = 100, kDocs = 99;
constexpr int kPaints = 200;
constexpr int kStrip = 40; // the strip a line scroll paints

// groups x folders x documents: 100 x 10 x 99 (100,000 nodes) or 100 x 100 x 99 (1,000,100).
struct Shape {
    int folders = 10;
    int nodes() const { return kGroups + kGroups * folders + kGroups * folders * kDocs; }
};

QString groupText(int g) {
    return QStringLiteral("Group %1").arg(g);
}
QString folderText(int f, int g) {
    return QStringLiteral("Folder %1 of group %2").arg(f).arg(g);
}
bool distinctCaptions = true;

QString docText(int d, int f, int g) {
    if (distinctCaptions)
        return QStringLiteral("Document %1 in folder %2.%3").arg(d).arg(g).arg(f);
    return QStringLiteral("Document %1 in folder %2").arg(d).arg(f);
}

// Every caption of a shape, made before either side is timed: making them (QString::arg, some
// thousands of instructions a caption) is the same for both and would otherwise be most of either
// build.
struct Captions {
    std::vector<QString> groups, folders, documents;
    explicit Captions(const Shape& shape) {
        for (int g = 0; g < kGroups; ++g) {
            groups.push_back(groupText(g));
            for (int f = 0; f < shape.folders; ++f) {
                folders.push_back(folderText(f, g));
                for (int d = 0; d < kDocs; ++d)
                    documents.push_back(docText(d, f, g));
            }
        }
    }
};

// The builds, in ms.
double buildOurs(TDCCustomTreeView& tree, const Shape& shape, const Captions& captions) {
    auto start = Clock::now();
    TDCTreeNodes& items = tree.Items();
    items.BeginUpdate();
    auto folderCaption = captions.folders.begin();
    auto documentCaption = captions.documents.begin();
    for (int g = 0; g < kGroups; ++g) {
        TDCTreeNode* top = items.AddChild(nullptr, captions.groups[size_t(g)]);
        for (int f = 0; f < shape.folders; ++f) {
            TDCTreeNode* folder = items.AddChild(top, *folderCaption++);
            for (int d = 0; d < kDocs; ++d)
                items.AddChild(folder, *documentCaption++);
        }
    }
    items.EndUpdate();
    return ms(start);
}

double buildReference(QTreeWidget& widget, const Shape& shape, const Captions& captions) {
    auto start = Clock::now();
    QList<QTreeWidgetItem*> tops;
    auto folderCaption = captions.folders.begin();
    auto documentCaption = captions.documents.begin();
    for (int g = 0; g < kGroups; ++g) {
        auto* top = new QTreeWidgetItem(QStringList(captions.groups[size_t(g)]));
        for (int f = 0; f < shape.folders; ++f) {
            auto* folder = new QTreeWidgetItem(top, QStringList(*folderCaption++));
            for (int d = 0; d < kDocs; ++d)
                new QTreeWidgetItem(folder, QStringList(*documentCaption++));
        }
        tops << top;
    }
    widget.addTopLevelItems(tops);
    return ms(start);
}

// The builds alone in rounds, the sides taking turns at going first (each freed outside the
// clock): on a shared machine one slow stretch moves one round, not the medians. Ours, the
// reference's and the rounds' ratios.
struct BuildRounds {
    std::vector<double> ours, reference, ratios;
};

BuildRounds buildRounds(const Shape& shape, const Captions& captions, int rounds) {
    BuildRounds out;
    const auto oneOurs = [&] {
        TDCTreeWidget widget;
        widget.resize(800, 600);
        return buildOurs(widget.Tree(), shape, captions);
    };
    const auto oneReference = [&] {
        QTreeWidget widget;
        widget.setHeaderHidden(true);
        widget.setUniformRowHeights(true);
        widget.resize(800, 600);
        return buildReference(widget, shape, captions);
    };
    for (int r = 0; r < rounds; ++r) {
        double ours = 0, reference = 0;
        if (r % 2 == 0) {
            ours = oneOurs();
            reference = oneReference();
        } else {
            reference = oneReference();
            ours = oneOurs();
        }
        out.ours.push_back(ours);
        out.reference.push_back(reference);
        out.ratios.push_back(reference > 0 ? ours / reference : 0);
    }
    return out;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Times in ms; the paints per paint.
struct Figures {
    double build = 0, expand = 0, paint = 0, jump = 0, line = 0;
};

Figures benchOurs(const Shape& shape, const Captions& captions) {
    Figures out;
    TDCTreeWidget widget;
    TDCCustomTreeView& tree = widget.Tree();
    widget.resize(800, 600);
    TDCTreeNodes& items = tree.Items();
    out.build = buildOurs(tree, shape, captions);

    auto start = Clock::now();
    tree.FullExpand();
    widget.show();
    QCoreApplication::processEvents();
    out.expand = ms(start);
    std::printf("%-12s %d nodes, %d rows\n", "TDCTree", items.GetCount(), items.VisibleRowCount());

    QImage canvas(widget.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QRect all = widget.viewport()->rect();
    start = Clock::now();
    widget.UpdateScrollBars(); // the widest row is kept from the last layout
    std::printf("%-12s scroll bars again (widest row kept): %.3f ms; viewport %dx%d, %zu drawing steps per paint\n",
                "TDCTree", ms(start), all.width(), all.height(), tree.Paint(all).size());

    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        QPainter p(&canvas);
        widget.PaintSteps(p, tree.Paint(all));
    }
    out.paint = ms(start) / kPaints;
    if (const char* dump = std::getenv("TREEPAINT_DUMP")) {
        for (int i = 0; i < 4; ++i) {
            widget.verticalScrollBar()->setValue(i * 38);
            widget.horizontalScrollBar()->setValue(i);
            canvas.fill(Qt::white);
            QPainter p(&canvas);
            widget.PaintSteps(p, tree.Paint(all));
            p.end();
            canvas.save(QString::fromUtf8(dump) + QString::number(shape.folders) + QStringLiteral("-") +
                        QString::number(i) + QStringLiteral(".png"));
        }
        widget.verticalScrollBar()->setValue(0);
        widget.horizontalScrollBar()->setValue(0);
    }

    start = Clock::now();
    for (int i = 0; i < kPaints; ++i)
        tree.Paint(all);
    std::printf("%-12s drawing steps only: %.3f ms per paint\n", "TDCTree", ms(start) / kPaints);

    QScrollBar* bar = widget.verticalScrollBar();
    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        bar->setValue((i * 997) % bar->maximum());
        QPainter p(&canvas);
        widget.PaintSteps(p, tree.Paint(all));
    }
    out.jump = ms(start) / kPaints;

    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        tree.ScrollVertical(1);
        QPainter p(&canvas);
        widget.PaintSteps(p, tree.Paint(QRect(0, all.height() - kStrip, all.width(), kStrip)));
    }
    out.line = ms(start) / kPaints;
    return out;
}

Figures benchReference(const Shape& shape, const Captions& captions) {
    Figures out;
    QTreeWidget widget;
    widget.setHeaderHidden(true);
    widget.setUniformRowHeights(true);
    widget.resize(800, 600);
    out.build = buildReference(widget, shape, captions);

    // expandAll lays out on the next event: the first layout is part of it.
    auto start = Clock::now();
    widget.expandAll();
    widget.show();
    QCoreApplication::processEvents();
    out.expand = ms(start);

    QImage canvas(widget.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    start = Clock::now();
    for (int i = 0; i < kPaints; ++i)
        widget.viewport()->render(&canvas);
    out.paint = ms(start) / kPaints;

    QScrollBar* bar = widget.verticalScrollBar();
    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        bar->setValue((i * 997) % qMax(1, bar->maximum()));
        widget.viewport()->render(&canvas);
    }
    out.jump = ms(start) / kPaints;

    // One row down (a scroll-bar step is a row with uniform heights), the strip at the bottom.
    const QRect all = widget.viewport()->rect();
    const QRect strip(0, all.height() - kStrip, all.width(), kStrip);
    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        bar->setValue(bar->value() + 1);
        widget.viewport()->render(&canvas, strip.topLeft(), QRegion(strip));
    }
    out.line = ms(start) / kPaints;
    return out;
}

void row(const char* what, double ours, double reference, double goal) {
    const double ratio = reference > 0 ? ours / reference : 0;
    std::printf("  %-34s %12.3f %12.3f %7.2f", what, ours, reference, ratio);
    if (goal > 0)
        std::printf("  goal %.1f%s", goal, ratio <= goal ? "" : "  (missed)");
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool small = false;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) {
            small = true;
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--repeating") == 0) {
            distinctCaptions = false;
        } else if (std::strcmp(argv[i], "--distinct") == 0) {
            distinctCaptions = true; // the default, still accepted
        } else {
            std::fprintf(stderr, "usage: %s [--small] [--repeating] [--rounds N]\n", argv[0]);
            return 2;
        }
    }
    // The first text measured in the process loads the font database (fontconfig's whole list of
    // fonts), whichever window measures it: a program has it loaded before it builds a tree, and
    // the side that runs first would otherwise pay it in its build.
    (void)QFontMetrics(QApplication::font()).height();
    for (const Shape& shape : {Shape{10}, Shape{100}}) {
        if (small && shape.folders > 10)
            break;
        const Captions captions(shape);
        const Figures ours = benchOurs(shape, captions);
        const Figures reference = benchReference(shape, captions);
        const BuildRounds builds = buildRounds(shape, captions, rounds);
        std::printf("%d nodes (%s captions), fully expanded; paints: %d each, ms per paint; threads: 1\n",
                    shape.nodes(), distinctCaptions ? "distinct" : "repeating", kPaints);
        std::printf("  %-34s %12s %12s %7s\n", "", "TDCTree ms", "QTreeWidget", "ratio");
        std::printf("  %-34s %12.3f %12.3f %7.2f  (one time, before the expansion below)\n", "build, first", ours.build,
                    reference.build, reference.build > 0 ? ours.build / reference.build : 0);
        const double buildRatio = median(builds.ratios);
        const auto [low, high] = std::minmax_element(builds.ratios.begin(), builds.ratios.end());
        std::printf("  %-34s %12.3f %12.3f %7.2f  goal 0.5%s  (ratios %.2f-%.2f)\n",
                    qPrintable(QStringLiteral("build, median of %1 rounds").arg(rounds)), median(builds.ours),
                    median(builds.reference), buildRatio, buildRatio <= 0.5 ? "" : "  (missed)", *low, *high);
        row("expand all + first layout (one time)", ours.expand, reference.expand, 0.5);
        row("full-viewport paint", ours.paint, reference.paint, 0.3);
        row("jump scroll + full-viewport paint", ours.jump, reference.jump, 0);
        row("line scroll + strip paint", ours.line, reference.line, 0);
    }
    return 0;
}
