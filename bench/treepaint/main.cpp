// Paints and scrolls a fully expanded tree of 100,000 nodes in the tree window and prints the
// time per full-viewport paint; QTreeWidget paints the same tree in the same run for reference.
#include "catalog/ui/dcTreeWidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>

using namespace vx;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

constexpr int kGroups = 100, kFolders = 10, kDocs = 99; // 100 + 1000 + 99,000 nodes
constexpr int kPaints = 200;

void line(const char* tool, const char* what, int count, double total) {
    std::printf("%-12s %-38s %6d x %10.3f ms  (%.1f ms total)\n", tool, what, count, total / count, total);
}

void benchOurs() {
    TDCTreeWidget widget;
    TDCCustomTreeView& tree = widget.Tree();
    widget.resize(800, 600);
    auto start = Clock::now();
    TDCTreeNodes& items = tree.Items();
    items.BeginUpdate();
    for (int g = 0; g < kGroups; ++g) {
        TDCTreeNode* top = items.AddChild(nullptr, QStringLiteral("Group %1").arg(g));
        for (int f = 0; f < kFolders; ++f) {
            TDCTreeNode* folder = items.AddChild(top, QStringLiteral("Folder %1 of group %2").arg(f).arg(g));
            for (int d = 0; d < kDocs; ++d)
                items.AddChild(folder, QStringLiteral("Document %1 in folder %2").arg(d).arg(f));
        }
    }
    items.EndUpdate();
    tree.FullExpand();
    line("TDCTree", "build and expand (one time)", 1, ms(start));
    std::printf("%-12s %d nodes, %d rows\n", "TDCTree", items.GetCount(), items.VisibleRowCount());

    widget.show();
    QImage canvas(widget.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QRect all = widget.viewport()->rect();
    start = Clock::now();
    widget.UpdateScrollBars(); // the widest row is kept from the last layout
    line("TDCTree", "scroll bars again (widest row kept)", 1, ms(start));
    std::printf("%-12s viewport %dx%d, %zu drawing steps per paint\n", "TDCTree", all.width(), all.height(),
                tree.Paint(all).size());

    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        QPainter p(&canvas);
        widget.PaintSteps(p, tree.Paint(all));
    }
    line("TDCTree", "full-viewport paint", kPaints, ms(start));

    start = Clock::now();
    for (int i = 0; i < kPaints; ++i)
        tree.Paint(all);
    line("TDCTree", "drawing steps only", kPaints, ms(start));

    QScrollBar* bar = widget.verticalScrollBar();
    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        bar->setValue((i * 997) % bar->maximum());
        QPainter p(&canvas);
        widget.PaintSteps(p, tree.Paint(all));
    }
    line("TDCTree", "jump scroll + full-viewport paint", kPaints, ms(start));

    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        tree.ScrollVertical(1);
        QPainter p(&canvas);
        widget.PaintSteps(p, tree.Paint(QRect(0, all.height() - 40, all.width(), 40)));
    }
    line("TDCTree", "line scroll + strip paint", kPaints, ms(start));
}

void benchReference() {
    QTreeWidget widget;
    widget.setHeaderHidden(true);
    widget.setUniformRowHeights(true);
    widget.resize(800, 600);
    auto start = Clock::now();
    QList<QTreeWidgetItem*> tops;
    for (int g = 0; g < kGroups; ++g) {
        auto* top = new QTreeWidgetItem(QStringList(QStringLiteral("Group %1").arg(g)));
        for (int f = 0; f < kFolders; ++f) {
            auto* folder = new QTreeWidgetItem(top, QStringList(QStringLiteral("Folder %1 of group %2").arg(f).arg(g)));
            for (int d = 0; d < kDocs; ++d)
                new QTreeWidgetItem(folder, QStringList(QStringLiteral("Document %1 in folder %2").arg(d).arg(f)));
        }
        tops << top;
    }
    widget.addTopLevelItems(tops);
    widget.expandAll();
    widget.show();
    QCoreApplication::processEvents();
    line("QTreeWidget", "build and expand (one time)", 1, ms(start));
    QImage canvas(widget.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    start = Clock::now();
    for (int i = 0; i < kPaints; ++i)
        widget.viewport()->render(&canvas);
    line("QTreeWidget", "full-viewport paint", kPaints, ms(start));
    QScrollBar* bar = widget.verticalScrollBar();
    start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
        bar->setValue((i * 997) % qMax(1, bar->maximum()));
        widget.viewport()->render(&canvas);
    }
    line("QTreeWidget", "jump scroll + full-viewport paint", kPaints, ms(start));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchOurs();
    benchReference();
    return 0;
}
