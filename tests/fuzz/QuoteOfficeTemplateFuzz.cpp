// The Word and Excel exports fed templates from outside: any workbook or RTF document that reads
// fills without harm, and what comes out reads again.
// fuzz target links: vx_viewer_quotes
#include "FuzzSupport.h"

#include "platform/RtfDocument.h"
#include "platform/XlsWorkbook.h"
#include "viewer/quotes/QuoteExcelExport.h"
#include "viewer/quotes/QuoteOfficeTemplates.h"
#include "viewer/quotes/QuoteWordExport.h"

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

// The export data is built once in a function-local static, so every input is filled against the
// same quote; the lambda runs only on the first call.
const QuoteExportData& data() {
    static const QuoteExportData d = [] {
        SalesQuote q;
        q.preparedBy = QStringLiteral("Pat");
        q.salesTaxPercentage = QStringLiteral("8.125");
        q.rows = {QuoteRow::headerRow(QStringLiteral("Group")),
                  QuoteRow::item(QStringLiteral("3"), QStringLiteral("SKU-1"), QStringLiteral("Item {1}"),
                                 QStringLiteral("$10.00"), QStringLiteral("10 %")),
                  QuoteRow::item(QStringLiteral("1"), QStringLiteral("SKU-2"), QStringLiteral("Item \u4e2d"),
                                 QStringLiteral("$1,000.50"), QString())};
        // Totals and amounts in the export data come from English locale values and a fixed date,
        // so a filled result depends only on the template bytes.
        const QuoteMoney money(LocaleValues::english());
        return QuoteExportData::from(q, money, QString(), EncodeDate(2012, 6, 29));
    }();
    return d;
}

} // namespace

// Both seeds come from the templates module's own defaults, so the corpus starts from a workbook
// and an RTF document the fills accept.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QuoteMoney money(LocaleValues::english());
        return vxfuzz::Seeds{
            {"template.xls", QuoteOfficeTemplates::defaultWorkbook(money)},
            {"template.rtf", QuoteOfficeTemplates::defaultDocument(QByteArray("\xFF\xD8\xFF\xD9", 4))},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    // The qualified name is needed because the parameter called data hides the helper function of
    // that name.
    auto book = QuoteExcelExport::fill(bytes, ::data());
    // Only a filled workbook is checked; its written bytes must read again as a workbook, and any
    // other alternative of the result ends the check.
    if (auto* filled = std::get_if<XlsWorkbook>(&book))
        VX_FUZZ_CHECK(XlsWorkbook::read(filled->write()));
    // The same bytes are offered as a Word template, so each input is tried as both formats.
    auto doc = QuoteWordExport::fill(bytes, ::data());
    if (auto* filled = std::get_if<QByteArray>(&doc))
        VX_FUZZ_CHECK(RtfDocument::parse(*filled));
    return 0;
}
