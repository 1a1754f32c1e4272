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
    if (!doc->tags().contains(kBand)) {
        doc->replaceTags([&data](const QString& name) -> std::optional<QString> { return data.wordTag(name); });
        return doc->toBytes();
    }
    // The quote's own tags first, the band's fields last: what goes into a row is never read for
    // tags again (a description holding "<#Total>" prints as written). A quote value holding "<#"
    // gets an invisible word joiner in it, so the band's search cannot take it for a mark.
    doc->replaceTags([&data](const QString& name) -> std::optional<QString> {
        if (name.startsWith(QLatin1Char('_')) || name == kBand || name.startsWith(QStringLiteral("/table")))
            return std::nullopt;
        return data.wordTag(name).replace(QStringLiteral("<#"), QStringLiteral("<\u2060#"));
    });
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
    return doc->toBytes();
}

} // namespace vx::viewer::quotes
