// Crafted inputs that once made the programs take time growing with the square of their size (a
// few kilobytes took seconds) or inflate hundreds of megabytes: each is run at size n and 4n, and
// the growth of its time is printed. Linear code grows about 4 times; the goal is at most 5.
// The first table runs each input through the path a user takes: the programs themselves (kvpdf's
// export, kvprep's page opening, kvsearch's index run, treedump's tree load), each as its own
// process, timed by its processor time (user and system, which a busy machine disturbs far less
// than the wall clock) with its peak memory, and the data-source switch's load and prune, timed in
// this process. A program's growth is taken over its start (the same program on an empty input).
// A run longer than the cap (wall clock) is stopped and printed as "over cap". The second table
// runs the rewrites and readers alone, function by function. The shapes of the HTML growth test
// (tests/support/HtmlShapes.h) run through kvpdf and through the page (the Viewer's document view
// laid out, in this process) at 2,000 and 8,000 units.
//   crafted_bench [ROUNDS] [--scale K] [--cap SECONDS] [--only TEXT] [--functions-only | --paths-only]
// Each function figure is the median of ROUNDS rounds (default 5); a round repeats the work until
// it took 50 ms and counts the time of one run; work in this process is timed by this thread's
// processor time. --scale multiplies every n; --only TEXT runs the whole-path cases whose input
// names hold TEXT.
#include "BenchStats.h"
#include "HtmlShapes.h"
#include "catalog/KVSections.h"
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "catalog/dcTreeNodes.h"
#include "catalog/ui/HtmlPDFView.h"
#include "common/VersionInfo.h"
#include "common/scUtils.h"
#include "platform/HtmlRewrite.h"
#include "platform/ZipArchive.h"
#include "viewer/main/DataSourceList.h"
#include "viewer/pages/MarkupRewrite.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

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

// This thread's processor time, in nanoseconds: other processes on a busy machine take the
// processor away from it without adding to it.
qint64 threadNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double msPerRun(const std::function<void()>& run, int rounds) {
    run(); // patterns compile on their first use
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const qint64 start = threadNanoseconds();
        int runs = 0;
        do {
            run();
            ++runs;
        } while (threadNanoseconds() - start < 50'000'000);
        times.push_back(double(threadNanoseconds() - start) / 1e6 / runs);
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

// ------------------------------------------------------------------------------------------------
// Whole paths: the programs as processes, and the data-source switch's load and prune.

struct ToolRun {
    double seconds = -1; // processor time, user and system; below 0: the program did not start
    double wall = 0;
    long peakKb = 0;
    int exitCode = -1;
    bool overCap = false;
};

// The peak memory of a spawned process would include this process's own (a child starts from
// its parent's pages): /usr/bin/time, a small process, starts the program and writes its peak.
const char* const kTimeProgram = "/usr/bin/time";

ToolRun runTool(const QString& program, const QStringList& args, double cap) {
    const bool timed = ::access(kTimeProgram, X_OK) == 0;
    const QString peakFile = QDir::temp().filePath(QStringLiteral("crafted-bench-peak-%1").arg(::getpid()));
    std::vector<QByteArray> texts;
    if (timed)
        texts = {kTimeProgram, "-f", "%U %S %M", "-o", QFile::encodeName(peakFile)};
    texts.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        texts.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ToolRun out;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawn(&pid, texts[0].constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return out;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) != pid) {
        if (t.nsecsElapsed() > qint64(cap * 1e9)) {
            kill(-pid, SIGKILL); // the program and /usr/bin/time: a process group of their own
            wait4(pid, &status, 0, &usage);
            out.overCap = true;
            break;
        }
        usleep(1000);
    }
    out.wall = double(t.nsecsElapsed()) / 1e9;
    out.seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    out.peakKb = usage.ru_maxrss;
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (timed) {
        // The last line: for a program ended by a signal a line saying so comes first.
        QFile f(peakFile);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
            const QList<QByteArray> figures = lines.isEmpty() ? QList<QByteArray>() : lines.last().split(' ');
            if (figures.size() == 3) {
                out.seconds = figures[0].toDouble() + figures[1].toDouble();
                out.peakKb = figures[2].toLong();
            }
        }
        f.remove();
    }
    return out;
}

// The median of three runs for quick ones; one run for runs of a second or more.
ToolRun measureTool(const QString& program, const QStringList& args, double cap) {
    std::vector<ToolRun> runs{runTool(program, args, cap)};
    if (runs[0].seconds >= 0 && runs[0].seconds < 1.0) {
        runs.push_back(runTool(program, args, cap));
        runs.push_back(runTool(program, args, cap));
        std::sort(runs.begin(), runs.end(), [](const ToolRun& a, const ToolRun& b) { return a.seconds < b.seconds; });
        return runs[1];
    }
    return runs[0];
}

struct ToolCall {
    QString program;
    QStringList args;
};

// One crafted input through a whole path, at size n: a program run on files written into a
// folder, or work done in this process.
struct PathCase {
    const char* name;
    const char* unit;
    qsizetype n;
    std::function<ToolCall(qsizetype n, const QString& folder)> tool;
    std::function<std::function<void()>(qsizetype n, const QString& folder)> inProcess;
    const char* process = "switch"; // what an in-process case runs
};

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray htmlOf(qsizetype n, const std::function<QByteArray(qsizetype)>& unit) {
    QByteArray h = "<html><body>\r\n";
    for (qsizetype i = 0; i < n; ++i)
        h += unit(i);
    return h + "</body></html>\r\n";
}

// The crafted documents of the export and the page opening.
struct Document {
    const char* name;
    std::function<QByteArray(qsizetype)> unit;
};
const Document kDocuments[] = {
    {"NotInPDF blocks", [](qsizetype) { return QByteArray("<div id=NotInPDF>x</div>\r\n"); }},
    {"NotInPDF blocks without an end", [](qsizetype) { return QByteArray("<div id=NotInPDF>x\r\n"); }},
    {"distinct ids", [](qsizetype i) { return "<div id=X" + QByteArray::number(i) + ">x</div>\r\n"; }},
    {"blocks without an end, nested", [](qsizetype) { return QByteArray("<div>x\r\n"); }},
};

// A catalogue manifest of n nodes of class TQueltTreeNode with empty texts and records: 79 bytes
// of stream each, deflated to about 1/300.
QByteArray emptyRecords(qsizetype n) {
    const QByteArray node =
        QByteArray("\x0eTQueltTreeNode", 15) + int32(0) + QByteArray("\x0c\x0a\x00\xfe", 4) + QByteArray(56, '\0');
    QByteArray s = QByteArray("\x00\x01", 2) + int32(qint32(n));
    s.reserve(s.size() + n * node.size() + 1);
    for (qsizetype i = 0; i < n; ++i)
        s += node;
    return s + QByteArray("\xfe", 1);
}

// A data-sources folder whose one source "Worldwide Tessels" has the given manifest stream.
bool writeDataFolder(const QString& folder, const QByteArray& manifest) {
    TQueltTree list;
    TQueltTreeNode* source = list.AddChild(nullptr, QStringLiteral("Worldwide Tessels"));
    source->Record_ID = QStringLiteral("2");
    source->Filename = QStringLiteral("Worldwide Tessels\\");
    source->Subscribe_To = true;
    return QDir().mkpath(folder + "/data/Worldwide Tessels") && QDir().mkpath(folder + "/appdata") &&
           list.SaveToFile(folder + "/data/Catalogs.dat", QStringLiteral("1.0")) &&
           writeZipFile(folder + "/data/Worldwide Tessels/Catalog.man", {{QStringLiteral("Catalog.man"), manifest}},
                        QStringLiteral("1.0"));
}

std::vector<PathCase> pathCases(const QString& tools) {
    std::vector<PathCase> cases;
    for (const Document& d : kDocuments) {
        const auto unit = d.unit;
        cases.push_back({nullptr,
                         "blocks",
                         1500,
                         [tools, unit](qsizetype n, const QString& folder) {
                             writeBytes(folder + "/doc.htm", htmlOf(n, unit));
                             return ToolCall{tools + "/kvpdf", {folder + "/doc.htm", folder + "/doc.pdf"}};
                         },
                         {}});
        cases.back().name = d.name;
    }
    for (const Document& d : kDocuments) {
        const auto unit = d.unit;
        cases.push_back({nullptr,
                         "blocks",
                         32000,
                         [tools, unit](qsizetype n, const QString& folder) {
                             writeZipFile(folder + "/doc.KV", {{QStringLiteral("doc.htm"), htmlOf(n, unit)}},
                                          QStringLiteral("01022012.1"));
                             return ToolCall{tools + "/kvprep", {"--package", folder + "/doc.KV", "doc.htm"}};
                         },
                         {}});
        cases.back().name = d.name;
    }
    // Every shape of the growth test, at full size, through the export.
    for (const vxtest::HtmlShape& shape : vxtest::htmlShapes()) {
        const auto document = shape.document;
        cases.push_back({shape.name,
                         "units",
                         2000,
                         [tools, document](qsizetype n, const QString& folder) {
                             writeBytes(folder + "/doc.htm", document(n));
                             return ToolCall{tools + "/kvpdf", {folder + "/doc.htm", folder + "/doc.pdf"}};
                         },
                         {}});
    }
    // And through the page: the document view of the Viewer, laid out to its end, in this process.
    for (const vxtest::HtmlShape& shape : vxtest::htmlShapes()) {
        const auto document = shape.document;
        cases.push_back({shape.name,
                         "units",
                         2000,
                         {},
                         [document](qsizetype n, const QString&) {
                             const QByteArray html = document(n);
                             return std::function<void()>([html] {
                                 static THtmlPDFViewer* view = [] {
                                     auto* v = new THtmlPDFViewer;
                                     v->resize(900, 700);
                                     v->show();
                                     return v;
                                 }();
                                 TKVInfo info;
                                 view->LoadTaggedText(html, info, {});
                                 g_sink = qsizetype(view->document()->size().height());
                             });
                         },
                         "page"});
    }
    cases.push_back(
        {"manifest of unsubscribed items: load and prune", "nodes", 10000, {}, [](qsizetype n, const QString& folder) {
             TQueltTree manifest;
             TQueltTreeNode* top = manifest.AddChild(nullptr, QStringLiteral("Notebooks"));
             top->Subscribe_To = true;
             for (qsizetype i = 0; i < n; ++i) {
                 TQueltTreeNode* item = manifest.AddChild(top, QStringLiteral("Notebook %1").arg(i));
                 item->Record_ID = QStringLiteral("c%1").arg(i, 8, 10, QLatin1Char('0'));
                 item->Filename = item->Record_ID + QStringLiteral(".KV");
                 item->Primary_Filename = item->Record_ID + QStringLiteral(".htm");
             }
             const QString path = folder + "/Catalog.man";
             manifest.SaveToFile(path, QStringLiteral("1.0"));
             return std::function<void()>([path, folder] {
                 TQueltTree tree;
                 tree.LoadFromFile(path);
                 viewer::CataloguePruneOptions o;
                 o.sourceDir = folder;
                 o.deletePackages = true;
                 {
                     TTreeUpdate update(tree.Items());
                     viewer::pruneCatalogue(tree, o);
                 }
                 g_sink = tree.GetCount();
             });
         }});
    cases.push_back({"Catalog.man of empty records",
                     "k nodes",
                     1225,
                     [tools](qsizetype n, const QString& folder) {
                         writeDataFolder(folder, emptyRecords(n * 1000));
                         return ToolCall{tools + "/kvsearch",
                                         {"index", folder + "/appdata", folder + "/data", QStringLiteral("2")}};
                     },
                     {}});
    cases.push_back({"Catalog.man of empty records",
                     "k nodes",
                     1225,
                     [tools](qsizetype n, const QString& folder) {
                         writeZipFile(folder + "/Catalog.man",
                                      {{QStringLiteral("Catalog.man"), emptyRecords(n * 1000)}}, QStringLiteral("1.0"));
                         return ToolCall{tools + "/treedump", {folder + "/Catalog.man"}};
                     },
                     {}});
    cases.push_back(
        {"a first child claiming 2 M nodes over zeros",
         "MiB",
         32,
         [tools](qsizetype n, const QString& folder) {
             const QByteArray stream = n == 0 ? QByteArray("\x00\x01\x00\x00\x00\x00\xfe", 7)
                                              : QByteArray("\x00\x01", 2) + int32(1) + QByteArray(1, '\0') +
                                                    int32(2'000'000) + QByteArray(n << 20, '\0');
             writeZipFile(folder + "/Catalog.man", {{QStringLiteral("Catalog.man"), stream}}, QStringLiteral("1.0"));
             return ToolCall{tools + "/treedump", {folder + "/Catalog.man"}};
         },
         {}});
    return cases;
}

// Runs the whole-path cases; false when a growth goal is missed.
bool runPaths(const QString& tools, qsizetype scale, int rounds, double cap, const QString& only) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::printf("whole paths at n and 4n: processor seconds of a program (its start: on an empty input) or seconds "
                "in this process; growth over the start; cap %.0f s a run\n",
                cap);
    std::printf("%-10s %-46s %8s %-7s %9s %9s %9s %8s %8s\n", "path", "input", "n", "", "start: s", "n: s", "4n: s",
                "4n: MB", "growth");
    bool met = true;
    for (const PathCase& c : pathCases(tools)) {
        if (!only.isEmpty() && !QString::fromUtf8(c.name).contains(only))
            continue;
        const qsizetype n = c.n * scale;
        QTemporaryDir dir;
        const QString folder = dir.path();
        double start = 0;
        double times[2] = {0, 0};
        long peakKb = 0;
        bool overCap = false;
        bool failed = false;
        bool refused = false;
        QString path;
        if (c.tool) {
            const ToolCall empty = c.tool(0, folder);
            path = QFileInfo(empty.program).fileName();
            start = measureTool(empty.program, empty.args, cap).seconds;
            for (int k = 0; k < 2 && !overCap; ++k) {
                const ToolCall call = c.tool(k == 0 ? n : 4 * n, folder);
                const ToolRun r = measureTool(call.program, call.args, cap);
                failed = failed || r.seconds < 0 || r.exitCode == 127;
                overCap = r.overCap;
                times[k] = r.seconds;
                peakKb = r.peakKb;
                refused = refused || (k == 0 && r.exitCode != 0);
            }
        } else {
            path = QString::fromLatin1(c.process);
            times[0] = msPerRun(c.inProcess(n, folder), rounds) / 1e3;
            times[1] = msPerRun(c.inProcess(4 * n, folder), rounds) / 1e3;
        }
        if (failed) {
            std::printf("%-10s %-46s: the program did not start\n", qPrintable(path), c.name);
            met = false;
            continue;
        }
        // A refused input (the bombs) and work hidden in the noise of the start are judged by the
        // whole times.
        const bool startBound = refused || times[0] - start < 0.05;
        const double base = startBound ? 0 : start;
        const double growth = (times[1] - base) / std::max(times[0] - base, 0.001);
        const bool good = !overCap && growth <= 5;
        met = met && good;
        char large[32];
        char mb[32];
        std::snprintf(large, sizeof large, overCap ? "over cap" : "%.3f", times[1]);
        std::snprintf(mb, sizeof mb, c.tool ? "%.0f" : "-", double(peakKb) / 1024);
        char grown[32];
        std::snprintf(grown, sizeof grown, overCap ? "-" : "%.2f", growth);
        std::printf("%-10s %-46s %8lld %-7s %9.3f %9.3f %9s %8s %8s%s%s\n", qPrintable(path), c.name, (long long)n,
                    c.unit, start, times[0], large, mb, grown,
                    !c.tool || !startBound ? ""
                    : refused              ? "  (refused: whole times)"
                                           : "  (start-bound: whole times)",
                    good ? "" : "  (goal: at most 5)");
        std::fflush(stdout);
    }
    return met;
}

} // namespace

int main(int argc, char** argv) {
    // The page cases lay documents out in a window of this process.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 5;
    qsizetype scale = 1;
    double cap = 30;
    bool paths = true;
    bool functions = true;
    QString only;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--scale") && i + 1 < args.size())
            scale = std::max<qsizetype>(1, args[++i].toLongLong());
        else if (args[i] == QLatin1String("--cap") && i + 1 < args.size())
            cap = std::max(1.0, args[++i].toDouble());
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == QLatin1String("--functions-only"))
            paths = false;
        else if (args[i] == QLatin1String("--paths-only"))
            functions = false;
        else if (args[i].toInt() > 0)
            rounds = args[i].toInt();
    }
    bool met = true;
    if (paths) {
        met = runPaths(QDir(QCoreApplication::applicationDirPath() + "/../tools").absolutePath(), scale, rounds, cap,
                       only);
        std::printf("\n");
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

    if (functions) {
        std::printf("crafted inputs, function by function, time per run at n and 4n (median of %d rounds)\n", rounds);
        std::printf("%-52s %10s %12s %12s %7s\n", "input", "n", "n: ms", "4n: ms", "growth");
    }
    for (const Case& c : functions ? cases : std::vector<Case>{}) {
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
