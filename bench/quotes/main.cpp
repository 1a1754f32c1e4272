// Times the quote outputs that grow with the quote: the PDF of a quote whose description is one
// unbroken run, then words with blanks (128 KB to 1 MB) and the Excel export of 1,250 to 10,000 items (the format's
// maximum), each size twice the one before, and prints how each time grows per doubling (linear
// about 2, quadratic about 4). Where python3-xlrd is installed the largest workbook is read back.
// Then the JPG export of a quote of 25 items with 4 KB descriptions (an image of about 40,000
// pixels) and of one too long for an image (100 items of 55 KB), which is refused.
// Last, the PDF of a long quote as a user makes it, "kvquote render FILE.QTE --pdf OUT" on a saved
// quote of a quarter of MAX_ITEMS and of MAX_ITEMS items, in turns, each program on its own: the
// growth of its time and of its peak memory for four times the items, against the goals (time at
// most 5x, memory at most linear).
//   quotes_bench [MAX_KB] [MAX_ITEMS] [ROUNDS]   (default 1024 10000 3)
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/QuoteExcelExport.h"
#include "viewer/quotes/QuoteExportData.h"
#include "viewer/quotes/QuoteFile.h"
#include "viewer/quotes/QuoteOfficeTemplates.h"
#include "viewer/quotes/QuoteOutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

const QuoteMoney kMoney(LocaleValues::english());

// A description of words, as long as asked.
QString words(qsizetype chars) {
    static const QString some = QStringLiteral("chassis with a rack mount kit, two power supplies and warranty ");
    QString t = some.repeated(chars / some.size() + 1);
    t.truncate(chars);
    return t;
}

SalesQuote quoteOf(int items, qsizetype descriptionChars, bool wordsOfText = false) {
    SalesQuote q;
    q.preparedBy = QStringLiteral("Pat Seller");
    q.validFor = QStringLiteral("For 14 Days");
    q.salesTaxPercentage = QStringLiteral("8.000");
    q.freight = QStringLiteral("10.00");
    q.misc = QStringLiteral("0.00");
    q.rows.clear();
    for (int i = 1; i <= items; ++i)
        q.rows << QuoteRow::item(
            QStringLiteral("2"), QStringLiteral("SKU-%1").arg(i),
            i == 1 && descriptionChars > 0
                ? (wordsOfText ? words(descriptionChars) : QString(descriptionChars, QLatin1Char('X')))
                : QStringLiteral("Item %1").arg(i),
            kMoney.format(i * 100), QStringLiteral("10 %"));
    kMoney.recalculate(q);
    return q;
}

// The best of three rounds, in seconds.
double best(const std::function<bool()>& round) {
    double t = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!round())
            return -1;
        t = std::min(t, timer.nsecsElapsed() / 1e9);
    }
    return t;
}

void report(const char* what, const std::vector<std::pair<long, double>>& times, const char* unit) {
    std::printf("%s:\n", what);
    for (size_t i = 0; i < times.size(); ++i) {
        std::printf("  %8ld %s  %.3f s", times[i].first, unit, times[i].second);
        if (i > 0)
            std::printf("  growth for 2x %.2f", times[i].second / times[i - 1].second);
        std::printf("\n");
    }
}

// A quote as salespeople build them: distinct parts, descriptions of a line or two, varied prices,
// a header row before every 249 items; rows in all, as many as a quote file holds at most.
SalesQuote longQuote(int rows) {
    SalesQuote q = quoteOf(1, 0);
    q.rows.clear();
    for (int i = 1; i <= rows; ++i) {
        if (i % 250 == 1) {
            q.rows << QuoteRow::headerRow(QStringLiteral("Site %1").arg(i / 250 + 1));
            continue;
        }
        q.rows << QuoteRow::item(QString::number(1 + i % 7), QStringLiteral("KX-%1-%2").arg(4000 + i).arg(i % 13),
                                 QStringLiteral("Kestrin %1 rack mount chassis, %2 GB memory, two power supplies "
                                                "and a three-year next-day warranty")
                                     .arg(8100 + i % 900)
                                     .arg(8 << (i % 5)),
                                 kMoney.format(qint64(1999 + (i * 37) % 250000)), QStringLiteral("%1 %").arg(i % 20));
    }
    kMoney.recalculate(q);
    return q;
}

struct ChildRun {
    double seconds = -1; // -1: the run failed
    double peakMb = 0;
};

// Runs a program to its end; its wall time and its own peak resident memory.
ChildRun runChild(const QStringList& args) {
    std::vector<std::string> a;
    for (const QString& s : args)
        a.push_back(s.toStdString());
    std::vector<char*> argv;
    for (std::string& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {t.nsecsElapsed() / 1e9, use.ru_maxrss / 1024.0};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    const long maxKb = a.size() > 1 ? a[1].toLong() : 1024;
    const int maxItems = a.size() > 2 ? a[2].toInt() : 10000;
    const int rounds = a.size() > 3 ? std::max(1, a[3].toInt()) : 3;
    QTemporaryDir dir;
    QuoteOutput output(dir.path() + "/app", dir.path() + "/docs");

    for (const bool text : {false, true}) {
        std::vector<std::pair<long, double>> pdf;
        for (long kb = maxKb / 8; kb <= maxKb; kb *= 2) {
            const SalesQuote q = quoteOf(3, kb * 1024, text);
            const QString path = dir.path() + QStringLiteral("/long-%1.pdf").arg(kb);
            const double t = best([&] { return output.exportPdf(q, kMoney, path).ok(); });
            if (t < 0) {
                std::fprintf(stderr, "quotes_bench: the PDF of %ld KB failed\n", kb);
                return 1;
            }
            pdf.push_back({kb, t});
        }
        report(text ? "PDF of a quote with one description of words" : "PDF of a quote with one unbroken description",
               pdf, "KB");
    }

    for (const auto& [items, chars] : {std::pair{25, 4096}, std::pair{100, 55000}}) {
        SalesQuote q = quoteOf(items, 0);
        for (QuoteRow& row : q.rows)
            row.setCell(ColDescription, words(chars));
        const QString path = dir.path() + QStringLiteral("/quote-%1.JPG").arg(items);
        bool written = false;
        const double t = best([&] {
            written = output.exportJpeg(q, kMoney, path).ok();
            return true;
        });
        std::printf("JPG of %d items with %d-character descriptions: %s in %.3f s\n", items, int(chars),
                    written ? "written" : "refused", t);
    }

    const QByteArray templ = QuoteOfficeTemplates::defaultWorkbook(kMoney, QByteArray());
    std::vector<std::pair<long, double>> xls;
    QByteArray largest;
    for (int n = maxItems / 8; n <= maxItems; n *= 2) {
        const QuoteExportData data = QuoteExportData::from(quoteOf(n, 0), kMoney, QString(), 41000);
        QByteArray bytes;
        const double t = best([&] {
            auto book = QuoteExcelExport::fill(templ, data);
            if (!std::holds_alternative<XlsWorkbook>(book))
                return false;
            bytes = std::get<XlsWorkbook>(book).write();
            return true;
        });
        if (t < 0) {
            std::fprintf(stderr, "quotes_bench: the Excel export of %d items failed\n", n);
            return 1;
        }
        xls.push_back({n, t});
        largest = bytes;
    }
    report("Excel export", xls, "items");

    const QString xlsPath = dir.path() + "/largest.xls";
    QFile f(xlsPath);
    if (f.open(QIODevice::WriteOnly) && f.write(largest) == largest.size()) {
        f.close();
        QProcess py;
        py.start("/usr/bin/python3", {"-c",
                                      "import sys, xlrd\n"
                                      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                      "print('xlrd reads %d rows; last item %s in row %d' % (s.nrows, s.cell_value(7 + "
                                      "int(sys.argv[2]) - 1, 1), 7 + int(sys.argv[2])))",
                                      xlsPath, QString::number(xls.back().first)});
        if (py.waitForFinished(300000) && py.exitCode() == 0)
            std::printf("%s", py.readAllStandardOutput().constData());
        else
            std::printf("xlrd did not read the workbook (python3-xlrd installed?): %s\n",
                        py.readAllStandardError().constData());
    }

    // The long quote's PDF through the tool, as a user makes it from a saved quote. The tool reads
    // its settings from a home of its own.
    const QString kvquote = QDir(QCoreApplication::applicationDirPath() + "/../tools").absoluteFilePath("kvquote");
    const QString home = dir.path() + "/home";
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    const int sizes[] = {std::max(1, maxItems / 4), maxItems};
    std::vector<double> times[2], memory[2];
    for (int i = 0; i < 2; ++i) {
        QFile qte(dir.path() + QStringLiteral("/long-%1.QTE").arg(sizes[i]));
        if (!qte.open(QIODevice::WriteOnly) || !qte.write(QuoteFile::write(longQuote(sizes[i]), QuoteFile::Mode::Save)))
            return 1;
    }
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < 2; ++i) {
            const ChildRun run =
                runChild({kvquote, "render", dir.path() + QStringLiteral("/long-%1.QTE").arg(sizes[i]), "--pdf",
                          dir.path() + QStringLiteral("/long-%1.pdf").arg(sizes[i]), "--date", "2012-06-29"});
            if (run.seconds < 0) {
                std::fprintf(stderr, "quotes_bench: %s failed on %d items\n", qPrintable(kvquote), sizes[i]);
                return 1;
            }
            std::printf("round %d: %5d items %.3f s, peak %.1f MB\n", r, sizes[i], run.seconds, run.peakMb);
            times[i].push_back(run.seconds);
            memory[i].push_back(run.peakMb);
        }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double timeGrowth = median(times[1]) / std::max(1e-6, median(times[0]));
    const double memoryGrowth = median(memory[1]) / std::max(1e-6, median(memory[0]));
    std::printf("PDF of a long quote (kvquote render --pdf, medians of %d rounds): %d items %.3f s %.1f MB, %d items "
                "%.3f s %.1f MB\n",
                rounds, sizes[0], median(times[0]), median(memory[0]), sizes[1], median(times[1]), median(memory[1]));
    std::printf("growth for 4x items: time %.2f (goal <= 5.0)%s, peak memory %.2f (goal <= 4.0)%s\n", timeGrowth,
                timeGrowth <= 5.0 ? "" : "  (missed)", memoryGrowth, memoryGrowth <= 4.0 ? "" : "  (missed)");
    return 0;
}
