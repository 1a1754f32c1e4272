#pragma once
// The quote as a spreadsheet workbook: the template's placeholders filled, the band row removed,
// one row per grid row (copied from the item row with its formats), the totals' formulas with the
// addresses they have at the end, header rows merged, column B fitted, every result calculated.
#include "platform/XlsWorkbook.h"
#include "viewer/quotes/QuoteExportData.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace vx::viewer::quotes {

class QuoteExcelExport {
public:
    static constexpr int kItemRow = 7; // row 8: the first item once the band row is gone
    static constexpr int kMaxColumnWidth = 10000;

    // The filled workbook from the template's bytes, or why the template does not read.
    static std::variant<XlsWorkbook, QString> fill(const QByteArray& templateBytes, const QuoteExportData& data);
    // Steps on a workbook read already.
    static void fill(XlsWorkbook& book, const QuoteExportData& data);
};

} // namespace vx::viewer::quotes
