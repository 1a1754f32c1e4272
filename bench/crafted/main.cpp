// Crafted documents that once made text rewrites and readers take time growing with the square of
// their size (a few kilobytes took seconds) or inflate hundreds of megabytes: each is run at size n
// and 4n, and the growth of its time is printed. Linear code grows about 4 times; the goal is at
// most 5. The sizes are large enough that memory, not start-up, is what the smaller one measures.
//   crafted_bench [ROUNDS] [--scale K]
// Each figure is the median of ROUNDS rounds (default 5); a round repeats the work until it took
// 50 ms and counts the time of one run. --scale multiplies every n.
#include "BenchStats.h"
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "common/VersionInfo.h"
#include "common/scUtils.h"
#include "platform/HtmlRewrite.h"
#include "platform/ZipArchive.h"
#include "viewer/pages/MarkupRewrite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <vector>

using namespace vx;

namespace {

// The work of one crafted input of size n (whatever unit the case counts in): made once, run
// many times.
struct Case {
    const char* name;
    const char* unit;
    qsizetype n;
    std::function<std::function<void()>(qsizetype)> make;
};

double msPerRun(const std::function<void()>& run, int rounds) {
    run(); // patterns compile on their first use
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        int runs = 0;
        do {
            run();
            ++runs;
        } while (t.nsecsElapsed() < 50'000'000);
        times.push_back(double(t.nsecsElapsed()) / 1e6 / runs);
    }
    return vxbench::median(times);
}

QByteArray int32(qint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

// Keeps the compiler from dropping a result.
volatile qsizetype g_sink = 0;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 5;
    qsizetype scale = 1;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--scale") && i + 1 < args.size())
            scale = std::max<qsizetype>(1, args[++i].toLongLong());
        else if (args[i].toInt() > 0)
            rounds = args[i].toInt();
    }

    const QByteArray emptyBlock = EncodeVersionBlock({});
    const QByteArray beginMarker = emptyBlock.left(emptyBlock.indexOf('\0') + 1);

    const std::vector<Case> cases = {
        {"prepareHtmlForView: empty anchors, blanks, no block", "anchors", 8000,
         [](qsizetype n) {
             QString html;
             for (qsizetype i = 0; i < n; ++i)
                 html += QStringLiteral("<a name=\"KVBookmark_%1\"></a>  ").arg(i);
             html += QString(200, QLatin1Char(' ')) + QStringLiteral("text");
             return [html] { g_sink = prepareHtmlForView(html).size(); };
         }},
        {"prepareHtmlForView: style tags without an end", "tags", 8000,
         [](qsizetype n) {
             QString html;
             for (qsizetype i = 0; i < n; ++i)
                 html += QStringLiteral("<style type=\"text/css\"><!-- p {} -->");
             return [html] { g_sink = prepareHtmlForView(html).size(); };
         }},
        {"wingdingsCheckMarks: one font tag without an end", "KB", 256,
         [](qsizetype n) {
             QString html = QStringLiteral("<p>x</p><font face=");
             while (html.size() < n * 1024)
                 html += QStringLiteral("Wingdings ");
             return [html] { g_sink = wingdingsCheckMarks(html).size(); };
         }},
        {"removeBlocksById: div blocks without an end", "blocks", 8000,
         [](qsizetype n) {
             QString html;
             for (qsizetype i = 0; i < n; ++i)
                 html += QStringLiteral("<div id=NotInPDF>x");
             return [html] { g_sink = removeBlocksById(html, {QStringLiteral("NotInPDF")}).size(); };
         }},
        {"removeBlocksById: one tag of ids without an end", "KB", 256,
         [](qsizetype n) {
             QString html = QStringLiteral("<div ");
             while (html.size() < n * 1024)
                 html += QStringLiteral("id=NotInPDF ");
             return [html] { g_sink = removeBlocksById(html, {QStringLiteral("NotInPDF")}).size(); };
         }},
        {"HtmlToText: \"&\" without \";\"", "KB", 256,
         [](qsizetype n) {
             QString html = QStringLiteral("<p>");
             while (html.size() < n * 1024)
                 html += QStringLiteral("R&D ");
             return [html] {
                 QString text = html;
                 HtmlToText(text);
                 g_sink = text.size();
             };
         }},
        {"replaceNavigationBlocks: navigation blocks", "blocks", 20000,
         [](qsizetype n) {
             QByteArray html = "<body>";
             for (qsizetype i = 0; i < n; ++i)
                 html += "<TSNav Heading=\"Section\"></TSNav><p>text</p>";
             return [html] { g_sink = viewer::replaceNavigationBlocks(html).size(); };
         }},
        {"FindVersionBlock: a file dense with markers", "KiB", 1024,
         [beginMarker](qsizetype n) {
             QByteArray data;
             const QByteArray unit = QByteArray("A", 2) + beginMarker;
             while (data.size() < n * 1024)
                 data += unit;
             return [data] { g_sink = FindVersionBlock(data) ? 1 : 0; };
         }},
        {"tree file: 80 million nodes claimed over zeros", "MiB", 32,
         [](qsizetype n) {
             const QByteArray stream = QByteArray("\x00\x01", 2) + int32(80'000'000) + QByteArray(n << 20, '\0');
             const QByteArray file = writeZipData({{QStringLiteral("Catalog.man"), stream}}, QStringLiteral("1.0"));
             return [file] {
                 QByteArray bytes;
                 TQueltTree tree;
                 g_sink = readTreeDataBytes(file, bytes).ok() && tree.LoadFromStream(bytes).ok ? 1 : 0;
             };
         }},
    };

    std::printf("crafted inputs, time per run at n and 4n (median of %d rounds)\n", rounds);
    std::printf("%-52s %10s %12s %12s %7s\n", "input", "n", "n: ms", "4n: ms", "growth");
    bool met = true;
    for (const Case& c : cases) {
        const qsizetype n = c.n * scale;
        const double small = msPerRun(c.make(n), rounds);
        const double large = msPerRun(c.make(4 * n), rounds);
        const double growth = large / small;
        met = met && growth <= 5;
        std::printf("%-52s %6lld %-3s %12.3f %12.3f %7.2f%s\n", c.name, (long long)n, c.unit, small, large, growth,
                    growth <= 5 ? "" : "  (goal: at most 5)");
    }
    std::printf("goal, growth at most 5 for 4 x the size: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
