// Every shape of document the HTML reader and the view's rewrites know, repeated and nested, at n
// and 4n, through the export (the paginator's PDF) and through the page (the document view laid
// out): a shape whose work grows more than 5 times for 4 times its size fails. The work is this
// thread's processor time, the least of a few runs: another process on a busy machine takes the
// processor away from this one, but does not add to its count. At the small n of a test run the
// limit has a margin (8: a shape that grows with the square of its size grows about 16 times);
// VX_GROWTH_N sets n (default 300) and VX_GROWTH_LIMIT the limit, for a run at full size;
// VX_GROWTH_SHAPE (a part of a shape's name) and VX_GROWTH_PATH ("export" or "page") pick cases.
#include "HtmlShapes.h"
#include "Sandbox.h"

#include "catalog/KVSections.h"
#include "catalog/ui/HtmlPDFView.h"
#include "platform/PageSetup.h"
#include "platform/ui/PrinterSetup.h"

#include <QPageSize>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace vx;

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double leastTime(const std::function<void()>& run, int runs) {
    double least = 1e30;
    for (int r = 0; r < runs; ++r) {
        const double start = threadSeconds();
        run();
        least = std::min(least, threadSeconds() - start);
    }
    return least;
}

void exportDocument(const QByteArray& html, const QString& pdf) {
    TDocumentPaginator view;
    view.PageSetupProvider = [] { return paperPageSetup(QPageSize::A4); };
    TKVInfo info;
    view.LoadTaggedText(html, info, {});
    view.ExportToPDF(pdf, QStringLiteral("Growth"), {}, {}, {});
}

// One shown view, as the document page keeps one.
void openPage(THtmlPDFViewer& view, const QByteArray& html) {
    TKVInfo info;
    view.LoadTaggedText(html, info, {});
    (void)view.document()->size(); // laid out to its end
}

struct Path {
    const char* name;
    std::function<void(const QByteArray&)> run;
};

// The growth between n and 4n; measured again with more runs when it looks too large, so that one
// slow stretch of a busy machine does not fail the test.
double growth(const Path& path, const QByteArray& small, const QByteArray& large, double limit, double* largeSeconds) {
    // Fonts, patterns and caches on their first use; a short run is repeated, so that each figure
    // holds at least 20 ms of work.
    const double first = leastTime([&] { path.run(small); }, 1);
    const int repeats = std::clamp(int(0.02 / std::max(first, 1e-5)) + 1, 1, 50);
    const auto time = [&](const QByteArray& html, int runs) {
        return leastTime(
                   [&] {
                       for (int r = 0; r < repeats; ++r)
                           path.run(html);
                   },
                   runs) /
               repeats;
    };
    double g = 0;
    for (int runs : {1, 3}) {
        *largeSeconds = time(large, runs);
        g = *largeSeconds / std::max(time(small, runs), 1e-6);
        if (g <= limit)
            break;
    }
    return g;
}

} // namespace

TEST(HtmlGrowth, EveryShapeGrowsWithItsSize) {
    ResetBookmarkCounter();
    setIgnorePrinters(true);
    const qsizetype n =
        qEnvironmentVariableIntValue("VX_GROWTH_N") > 0 ? qEnvironmentVariableIntValue("VX_GROWTH_N") : 300;
    const QByteArray only = qgetenv("VX_GROWTH_SHAPE");    // a part of the shapes' names
    const QByteArray onlyPath = qgetenv("VX_GROWTH_PATH"); // "export" or "page"
    const double limit = qEnvironmentVariableIsSet("VX_GROWTH_LIMIT") ? qgetenv("VX_GROWTH_LIMIT").toDouble() : 8.0;
    const QString pdf = vxtest::Sandbox::current()->path("growth.pdf");
    THtmlPDFViewer view;
    view.resize(900, 700);
    view.show();
    const Path paths[] = {
        {"export", [&](const QByteArray& html) { exportDocument(html, pdf); }},
        {"page", [&](const QByteArray& html) { openPage(view, html); }},
    };
    for (const vxtest::HtmlShape& shape : vxtest::htmlShapes()) {
        if (!only.isEmpty() && !QByteArray(shape.name).contains(only))
            continue;
        const QByteArray small = shape.document(n);
        const QByteArray large = shape.document(4 * n);
        for (const Path& path : paths) {
            if (!onlyPath.isEmpty() && onlyPath != path.name)
                continue;
            double seconds = 0;
            const double g = growth(path, small, large, limit, &seconds);
            std::printf("%-32s %-7s %6.2f  (4n: %.1f ms)\n", shape.name, path.name, g, seconds * 1e3);
            EXPECT_LE(g, limit) << shape.name << " through the " << path.name << ": " << g
                                << " times the work for 4 times the size";
        }
    }
    setIgnorePrinters(false);
}
