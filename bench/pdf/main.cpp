// Exports a generated catalogue document (about 50 pages) to PDF with kvpdf (the programs' export
// path) and, where wkhtmltopdf is installed (an optional tool: `apt-get install wkhtmltopdf`), the
// same HTML after the mark-up pre-processor with it, in the same run, on the same paper (Letter)
// and margins (half an inch). The tools are compared per document, not per page (each breaks the
// same HTML into its own number of pages): each tool's start-up is its time for an empty document
// with the same header and footer (one dot on one page), printed apart, and the engines are
// compared on the time beyond it. Goals: kvpdf's engine at most wkhtmltopdf's time per document,
// and its file at most twice the size of wkhtmltopdf's.
// The machine may be shared: each round runs every tool once, one after the other, so that a busy
// spell weighs on all of them, and the medians of the rounds are compared.
// A wkhtmltopdf built on an unpatched Qt (Debian's) ignores the header and footer files, so it
// draws less than kvpdf.
//   pdf_bench [PAGES] [ROUNDS]
#include "catalog/DocumentPaginator.h"
#include "catalog/KVTagParser.h"
#include "platform/PageSetup.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vx;

namespace {

// Sections of a product data sheet: a heading, an image, a feature table and paragraphs.
QByteArray makeDocument(int sections) {
    QByteArray s = "<html><body><kvHeader src=\"Header.htm\"/><kvFooter src=\"Footer.htm\"/>\r\n";
    for (int i = 0; i < sections; ++i) {
        s += "<kvSection name=\"Model " + QByteArray::number(i) + " specifications\"><h2>Model " +
             QByteArray::number(i) +
             "</h2><p><img src=\"photo.png\" width=\"160\" height=\"90\"> A workstation for "
             "engineering and design work, shown with its optional monitor stand.</p>\r\n"
             "<table border=\"1\" cellpadding=\"3\" width=\"100%\">";
        for (int r = 0; r < 8; ++r)
            s += "<tr><td>Feature " + QByteArray::number(r) + "</td><td>Value " + QByteArray::number(i * 8 + r) +
                 " with a longer description of what the option provides</td></tr>";
        s += "</table>\r\n";
        for (int p = 0; p < 3; ++p)
            s += "<p>Paragraph " + QByteArray::number(p) + " of model " + QByteArray::number(i) +
                 ": the system supports several processors, memory up to the stated limit, and storage in "
                 "front bays; see <a href=\"http://example.invalid/models/" +
                 QByteArray::number(i) + "\">the product page</a> for current prices.</p>\r\n";
        s += "<p ID=\"NotInPDF\">Click here to open the configurator.</p></kvSection>\r\n";
    }
    return s + "</body></html>";
}

QByteArray png() {
    QImage img(160, 90, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x, y * 2, 128));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

int pdfPages(const QString& path) {
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData());
        return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (...) {
        return 0;
    }
}

// Pages the export gives for a document, counted in-process, on the paper the tools are timed on.
int exportPages(const QString& folder, const QByteArray& doc, const QString& out) {
    TDocumentPaginator view;
    view.PageSetupProvider = [] { return paperPageSetup(QPageSize::Letter); }; // as kvpdf --page Letter
    TKVInfo info;
    view.LoadTaggedText(doc, info, folder + "/Doc.htm");
    return view.ExportToPDF(out, "Benchmark", "Tessel", "Quelt", "Quelt Varnex");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double childCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = -1; // -1: the run failed
    double cpu = 0;   // user and system time of the process
};

// Runs a program and returns its wall and processor time in seconds.
Timing timeRun(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpu = childCpuSeconds();
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return {t.nsecsElapsed() / 1e9, childCpuSeconds() - cpu};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int targetPages = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir dir;
    const QString folder = dir.path();
    writeFile(folder + "/Header.htm", "<p><b>Quelt Varnex</b> data sheet</p>");
    writeFile(folder + "/Footer.htm", "<p>Page <kvPageNumber/></p>");
    writeFile(folder + "/photo.png", png());

    // Sections for the wanted page count, found from a small sample and then adjusted.
    const QString probe = folder + "/probe.pdf";
    int sections = std::max(1, targetPages * 4 / std::max(1, exportPages(folder, makeDocument(4), probe)));
    for (int i = 0; i < 20; ++i) {
        const int pages = exportPages(folder, makeDocument(sections), probe);
        if (pages == targetPages)
            break;
        sections += pages < targetPages ? 1 : -1;
        if (sections < 1)
            break;
    }
    const QByteArray doc = makeDocument(sections);
    writeFile(folder + "/Doc.htm", doc);

    const QString kvpdf = QDir(QCoreApplication::applicationDirPath() + "/../tools").absoluteFilePath("kvpdf");
    // The least a tool exports: one page holding the header, the footer and a dot.
    const QByteArray empty = makeDocument(0).replace("</body>", "<p>.</p></body>");
    writeFile(folder + "/Empty.htm", empty);
    const QString out = folder + "/Doc.pdf";

    // wkhtmltopdf, where installed, gets the same HTML after the mark-up pre-processor, with the
    // same header and footer.
    const QString wk = QStandardPaths::findExecutable("wkhtmltopdf");
    TKVInfo info;
    TKVTagParser parser(&info);
    writeFile(folder + "/Plain.htm", parser.Parse(doc));
    TKVInfo emptyInfo;
    TKVTagParser emptyParser(&emptyInfo);
    writeFile(folder + "/PlainEmpty.htm", emptyParser.Parse(empty));
    writeFile(folder + "/WkHeader.htm", "<html><body><p><b>Quelt Varnex</b> data sheet</p></body></html>");
    writeFile(folder + "/WkFooter.htm",
              "<html><head><script>function subst(){var v=document.location.search.substring(1).split('&');"
              "for(var i in v){var z=v[i].split('=',2);if(z[0]=='page')document.getElementById('p').textContent="
              "decodeURIComponent(z[1]);}}</script></head><body onload=\"subst()\"><p>Page <span id=\"p\"></span></p>"
              "</body></html>");
    const auto wkArgs = [&](const QString& in, const QString& pdf) {
        return QStringList{"-q",
                           "--enable-local-file-access",
                           "--page-size",
                           "Letter",
                           "--margin-top",
                           "12.7mm",
                           "--margin-bottom",
                           "12.7mm",
                           "--margin-left",
                           "12.7mm",
                           "--margin-right",
                           "12.7mm",
                           "--header-html",
                           folder + "/WkHeader.htm",
                           "--footer-html",
                           folder + "/WkFooter.htm",
                           in,
                           pdf};
    };
    const QString wkOut = folder + "/Wk.pdf";

    // Every round runs each tool on the document and on the empty one.
    struct Run {
        QString program;
        QStringList args;
        std::vector<double> times, cpu;
    };
    std::vector<Run> runs{
        {kvpdf, {folder + "/Doc.htm", out, "--title", "Benchmark", "--page", "Letter"}, {}},
        {kvpdf, {folder + "/Empty.htm", folder + "/Empty.pdf", "--title", "Benchmark", "--page", "Letter"}, {}},
    };
    if (!wk.isEmpty()) {
        runs.push_back({wk, wkArgs(folder + "/Plain.htm", wkOut), {}});
        runs.push_back({wk, wkArgs(folder + "/PlainEmpty.htm", folder + "/WkEmpty.pdf"), {}});
    }
    bool wkFailed = false;
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < runs.size(); ++i) {
            if (i >= 2 && wkFailed)
                break;
            const Timing t = timeRun(runs[i].program, runs[i].args);
            if (t.wall < 0 && i < 2) {
                std::fprintf(stderr, "pdf_bench: %s failed\n", qPrintable(kvpdf));
                return 1;
            }
            wkFailed = wkFailed || t.wall < 0;
            runs[i].times.push_back(t.wall);
            runs[i].cpu.push_back(t.cpu);
        }
    }
    // Each round's figures: a wide spread of the ratio shows in which rounds and which runs the
    // machine was busy. The engine is a difference of two runs, so a slow start-up moves it too.
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d: kvpdf %.3f - %.3f = %.3f s", r, runs[0].times[size_t(r)], runs[1].times[size_t(r)],
                    runs[0].times[size_t(r)] - runs[1].times[size_t(r)]);
        if (runs.size() > 2 && runs[3].times.size() > size_t(r)) {
            const double wkEngine = runs[2].times[size_t(r)] - runs[3].times[size_t(r)];
            std::printf(", wkhtmltopdf %.3f - %.3f = %.3f s, engines %.2f", runs[2].times[size_t(r)],
                        runs[3].times[size_t(r)], wkEngine,
                        (runs[0].times[size_t(r)] - runs[1].times[size_t(r)]) / std::max(1e-6, wkEngine));
        }
        std::printf("\n");
    }
    const double ours = median(runs[0].times);
    const double oursEmpty = median(runs[1].times);
    const int pages = pdfPages(out);
    std::printf(
        "document: %d sections, %lld bytes of HTML; Letter, half-inch margins; kvpdf on 1 thread; medians of %d "
        "rounds, the tools taking turns\n",
        sections, static_cast<long long>(doc.size()), rounds);
    // Processor time (user and system, all threads) beside the wall time: it does not count the
    // waits of a busy machine, nor a tool's own.
    const double oursCpu = median(runs[0].cpu) - median(runs[1].cpu);
    std::printf("%-12s %10s %10s %10s %10s %6s %10s\n", "tool", "document s", "start-up s", "engine s", "engine cpu",
                "pages", "bytes");
    std::printf("%-12s %10.3f %10.3f %10.3f %10.3f %6d %10lld\n", "kvpdf", ours, oursEmpty, ours - oursEmpty, oursCpu,
                pages, static_cast<long long>(QFileInfo(out).size()));

    // The export alone, without program start-up.
    std::vector<double> inProcess;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        exportPages(folder, doc, folder + "/InProcess.pdf");
        inProcess.push_back(t.nsecsElapsed() / 1e9);
    }
    std::printf("%-12s %10.3f   (the same export in this process)\n", "in-process", median(inProcess));

    if (wk.isEmpty()) {
        std::printf("wkhtmltopdf: not installed; no comparison\n");
        return 0;
    }
    if (wkFailed) {
        std::printf("wkhtmltopdf: failed; no comparison\n");
        return 0;
    }
    const double theirs = median(runs[2].times);
    const double theirsEmpty = median(runs[3].times);
    const double theirsCpu = median(runs[2].cpu) - median(runs[3].cpu);
    std::printf("%-12s %10.3f %10.3f %10.3f %10.3f %6d %10lld\n", "wkhtmltopdf", theirs, theirsEmpty,
                theirs - theirsEmpty, theirsCpu, pdfPages(wkOut), static_cast<long long>(QFileInfo(wkOut).size()));
    const double engines = (ours - oursEmpty) / std::max(1e-6, theirs - theirsEmpty);
    const double sizes = double(QFileInfo(out).size()) / double(std::max<qint64>(1, QFileInfo(wkOut).size()));
    std::printf("ratio kvpdf/wkhtmltopdf per document: %.2f whole runs, %.2f engine against engine (goal <= 1.0)%s; "
                "%.2f engine processor time; %.2f file size (goal <= 2.0)%s\n",
                ours / theirs, engines, engines <= 1.0 ? "" : "  (missed)", oursCpu / std::max(1e-6, theirsCpu), sizes,
                sizes <= 2.0 ? "" : "  (missed)");
    return 0;
}
