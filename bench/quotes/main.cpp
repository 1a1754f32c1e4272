// Times the quote outputs that grow with the quote: the PDF of a quote whose description is one
// unbroken run, then words with blanks (128 KB to 1 MB) and the Excel export of 1,250 to 10,000 items (the format's
// maximum), each size twice the one before, and prints how each time grows per doubling (linear
// about 2, quadratic about 4). Where python3-xlrd is installed the largest workbook is read back.
// Then the JPG export of a quote of 25 items with 4 KB descriptions (an image of about 40,000
// pixels) and of one too long for an image (100 items of 55 KB), which is refused.
//   quotes_bench [MAX_KB] [MAX_ITEMS]   (default 1024 10000)
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/QuoteExcelExport.h"
#include "viewer/quotes/QuoteExportData.h"
#include "viewer/quotes/QuoteOfficeTemplates.h"
#include "viewer/quotes/QuoteOutput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    const long maxKb = a.size() > 1 ? a[1].toLong() : 1024;
    const int maxItems = a.size() > 2 ? a[2].toInt() : 10000;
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
    return 0;
}
