// The quote renderer on a template and a quote file from outside: the template is the part of the
// input before the first NUL (Windows-1252), the ".QTE" file the rest. Every value must reach the
// page escaped, and collapsing blanks twice must change nothing more.
// fuzz target links: vx_viewer_quotes
#include "FuzzSupport.h"

#include "platform/Cp1252.h"
#include "viewer/quotes/QuoteFile.h"
#include "viewer/quotes/QuoteFolders.h"
#include "viewer/quotes/QuoteRenderer.h"

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

constexpr size_t kMaxInput = 64 * 1024;

SalesQuote sample() {
    SalesQuote q;
    q.preparedBy = "Pat & <Seller>";
    q.description = "Line one\r\nLine  two \r";
    q.salesTaxPercentage = "8.000";
    q.freight = "10.00";
    q.miscLabel = "Misc.";
    q.misc = "1.50";
    q.rows = {QuoteRow::headerRow("Towers"), QuoteRow::item("3", "VT4410", "Tower <b>", "$100.00", "12.50 %"),
              QuoteRow::item("1", "X", "Y", "Call", "100 %")};
    return q;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QByteArray quote = QuoteFile::write(sample(), QuoteFile::Mode::Save);
        return vxfuzz::Seeds{
            {"built-in-template", toCp1252(QuoteFolders::builtInTemplate()) + '\0' + quote},
            {"placeholders",
             QByteArray("<p><!-Quote Description-!> <!-legal-!>\r \r<!- Quote Items -!>  \r") + '\0' + quote}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput)
        return 0;
    const QByteArray bytes = vxfuzz::input(data, size);
    const qsizetype split = bytes.indexOf('\0');
    const QString templateText = fromCp1252(split < 0 ? bytes : bytes.left(split));
    const QuoteMoney money(LocaleValues::english());
    SalesQuote quote = sample();
    if (split >= 0) {
        auto read = QuoteFile::read(bytes.mid(split + 1), "fuzz.QTE", money.locale(), QString());
        if (auto* q = std::get_if<SalesQuote>(&read))
            quote = *q;
    }

    QuoteRenderer::Input in;
    in.templateText = templateText;
    in.quote = quote;
    in.money = money;
    in.totals = money.recalculate(in.quote);
    in.companyInfo = quote.preparedBy;
    const QString html = QuoteRenderer::render(in);
    VX_FUZZ_CHECK(QuoteRenderer::CollapseBlanks(html.left(2000)) ==
                  QuoteRenderer::CollapseBlanks(QuoteRenderer::CollapseBlanks(html.left(2000))));

    // Values alone in a template: no markup but the line breaks.
    in.templateText = QStringLiteral("<!-Quote Description-!>|<!-Prepared By Name-!>|<!-Company Info-!>");
    in.quote.description = templateText;
    QString values = QuoteRenderer::render(in);
    values.remove(QStringLiteral("<br>"));
    VX_FUZZ_CHECK(!values.contains(QLatin1Char('<')) && !values.contains(QLatin1Char('>')));

    for (const QuoteRow& row : quote.rows) {
        const QString shown = QuoteRenderer::renderedDiscount(row.cell(ColDiscount), QLatin1Char('.'));
        VX_FUZZ_CHECK(shown.size() <= row.cell(ColDiscount).size() + 3);
    }
    return 0;
}
