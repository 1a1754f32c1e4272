#include "viewer/quotes/QuoteWordExport.h"

#include "platform/CompoundFile.h"
#include "platform/RtfDocument.h"

namespace vx::viewer::quotes {

std::variant<QByteArray, QString> QuoteWordExport::fill(const QByteArray& templateBytes, const QuoteExportData& data) {
    if (CompoundFile::hasSignature(templateBytes))
        return QStringLiteral("it is a binary Word document; save it as Rich Text Format (RTF)");
    QString error;
    auto doc = RtfDocument::parse(templateBytes, &error);
    if (!doc)
        return error;
    if (doc->tags().contains(kBand)) {
        const bool filled = doc->fillBand(
            kBand, int(data.table2.size()),
            [&data](int record, const QString& name) -> std::optional<QString> {
                if (!name.startsWith(QLatin1Char('_')))
                    return std::nullopt;
                return QuoteExportData::bandField(data.table2[record], name);
            },
            &error);
        if (!filled)
            return error;
    }
    doc->replaceTags([&data](const QString& name) -> std::optional<QString> { return data.wordTag(name); });
    return doc->toBytes();
}

} // namespace vx::viewer::quotes
