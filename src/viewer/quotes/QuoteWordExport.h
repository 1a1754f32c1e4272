#pragma once
// The quote as a word-processor document: the RTF template's tags filled, its item band (the
// table row holding "<#table:D1>", removed) repeated as the row below it, once per grid row.
#include "viewer/quotes/QuoteExportData.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace vx::viewer::quotes {

class QuoteWordExport {
public:
    inline static const QString kBand = QStringLiteral("table:D1");

    // The filled document, or why the template cannot be used.
    static std::variant<QByteArray, QString> fill(const QByteArray& templateBytes, const QuoteExportData& data);
};

} // namespace vx::viewer::quotes
