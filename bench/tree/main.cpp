// Builds, walks and indexes trees of about 100,000 nodes and prints nodes per second.
// Shapes: a catalogue-like tree (100 x 10 x 100) and a flat list under the root, the worst case
// for index walks over long sibling lists.
#include "catalog/dcTreeView.h"

#include <chrono>
#include <cstdio>
#include <random>

using namespace vx;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Prints one row; a zero duration reports 0 nodes/s instead of dividing by zero, and 100,000 nodes
// in 0.05 s report 2,000,000 nodes/s.
void report(const char* shape, const char* what, long long nodes, double secs) {
    std::printf("%-10s %-34s %9lld nodes %10.3f ms %14.0f nodes/s\n", shape, what, nodes, secs * 1000.0,
                secs > 0 ? double(nodes) / secs : 0.0);
}

// Makes 100 groups, each with 10 folders of 99 documents: 100 + 1,000 + 99,000 = 100,100 nodes.
void buildCatalogue(TDCTree& tree) {
    TDCTreeNodes& items = tree.Items();
    for (int t = 0; t < 100; ++t) {
        TDCTreeNode* top = items.AddChild(nullptr, QStringLiteral("Group %1").arg(t));
        for (int c = 0; c < 10; ++c) {
            TDCTreeNode* folder = items.AddChild(top, QStringLiteral("Folder %1").arg(c));
            for (int l = 0; l < 99; ++l)
                items.AddChild(folder, QStringLiteral("Document %1").arg(l));
        }
    }
}

// Puts 100,000 siblings directly under the root, with no nesting.
void buildFlat(TDCTree& tree) {
    TDCTreeNodes& items = tree.Items();
    for (int i = 0; i < 100000; ++i)
        items.AddChild(nullptr, QStringLiteral("Item %1").arg(i));
}

// Every phase after the first runs on the tree built first, in this order; Clear empties it, so
// the build without an update uses a second tree.
void run(const char* shape, void (*build)(TDCTree&)) {
    TDCTree tree;
    TDCTreeNodes& items = tree.Items();

    auto start = Clock::now();
    // The update bracket is inside the timed span, so whatever EndUpdate does is counted in the
    // build row.
    items.BeginUpdate();
    build(tree);
    items.EndUpdate();
    const long long count = items.GetCount();
    report(shape, "build in an update", count, seconds(start));

    start = Clock::now();
    long long walked = 0;
    for (TDCTreeNode* n = items.GetFirstNode(); n; n = n->GetNext())
        ++walked;
    report(shape, "walk (GetNext)", walked, seconds(start));

    start = Clock::now();
    long long sum = 0;
    for (TDCTreeNode* n = items.GetFirstNode(); n; n = n->GetNext())
        sum += n->GetAbsoluteIndex();
    report(shape, "walk + GetAbsoluteIndex", count, seconds(start));

    start = Clock::now();
    for (int i = 0; i < count; ++i)
        sum += items.GetItem(i)->GetLevel();
    // Ascending and descending rows use the same lookups in opposite orders, so they show whether
    // GetItem's cost depends on the direction of access.
    report(shape, "GetItem(i) ascending", count, seconds(start));

    start = Clock::now();
    for (int i = int(count) - 1; i >= 0; --i)
        sum += items.GetItem(i)->GetLevel();
    report(shape, "GetItem(i) descending", count, seconds(start));

    // The fixed seed gives every run the same 2,000 indexes, each in 0 to count - 1.
    std::mt19937 rng(1);
    const int randomCount = 2000;
    start = Clock::now();
    for (int i = 0; i < randomCount; ++i)
        sum += items.GetItem(int(rng() % unsigned(count)))->GetLevel();
    report(shape, "GetItem(random)", randomCount, seconds(start));

    start = Clock::now();
    // The expansion is timed together with the row count and the walk over visible rows.
    tree.FullExpand();
    long long rows = items.VisibleRowCount();
    for (TDCTreeNode* n = items.GetFirstNode(); n; n = n->GetNextVisible())
        sum += n->GetVisibleIndex();
    report(shape, "FullExpand + walk rows + row index", rows, seconds(start));

    start = Clock::now();
    items.Clear();
    report(shape, "Clear", count, seconds(start));

    // Building outside an update, as small trees are filled.
    TDCTree plain;
    start = Clock::now();
    build(plain);
    report(shape, "build without an update", plain.Items().GetCount(), seconds(start));

    // The printf uses sum, so the loops that feed it have an observable result and cannot be
    // dropped as dead work.
    if (sum == 42)
        std::printf("\n");
}

} // namespace

int main() {
    std::printf("node size: %zu bytes\n", sizeof(TDCTreeNode));
    {
        // Warm the allocator so that the first figures do not count the process's page faults.
        TDCTree warm;
        buildCatalogue(warm);
    }
    // Both shapes run in one process, after the warm-up build above.
    run("catalogue", buildCatalogue);
    run("flat", buildFlat);
    return 0;
}
