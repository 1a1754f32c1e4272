#include "viewer/quotes/AlternatePriceListWriter.h"

#include "common/RegUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vx::viewer::quotes {

namespace {

// A description with a line break would split its line.
QString oneLine(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

} // namespace

bool AlternatePriceListWriter::addPart(const QString& path, const QString& part, const QString& description,
                                       const Decimal& price, int decimals, QString* error) {
    const QString local = toNativePath(path);
    QByteArray bytes;
    if (QFile::exists(local)) {
        QFile f(local);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = f.errorString();
            return false;
        }
        bytes = f.readAll();
    }
    bool utf8 = false;
    QString text = CsvReader::decode(bytes, &utf8);
    const QString lineEnd = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n")
                            : text.contains(QLatin1Char('\n'))    ? QStringLiteral("\n")
                            : text.contains(QLatin1Char('\r'))    ? QStringLiteral("\r")
                                                                  : QStringLiteral("\r\n");
    // Read as the loader reads it, so the line found is the part the loader finds.
    const QChar sep = CsvReader::detectSeparator(text);
    const QString wanted = part.trimmed();
    auto lineOf = [&](const QString& linePart) {
        return CsvReader::quoteField(linePart) + sep + CsvReader::quoteField(oneLine(description)) + sep +
               CsvReader::quoteField(QStringLiteral("$") + dotText(price, decimals));
    };
    bool replaced = false;
    for (const CsvReader::Record& r : CsvReader::records(text, sep, 1)) {
        const QString linePart = r.fields.value(0);
        if (linePart.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            text.replace(r.begin, r.end - r.begin, lineOf(linePart));
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
            text += lineEnd;
        text += lineOf(wanted) + lineEnd;
    }
    // A list keeps its code page unless the new line needs characters it has none for: then it
    // becomes UTF-8 with a byte-order mark, which the loader and spreadsheets read.
    if (!utf8)
        utf8 = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !hasCp1252Byte(c); });
    const QByteArray out = utf8 ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : toCp1252(text);
    return atomicWriteFile(local, out, -1, error);
}

int AlternatePriceListWriter::registerNewList(const QString& path) {
    for (int n = 1; n <= kAlternateSlots; ++n) {
        const QString slot = QString::number(n);
        if (!ReadRegString(kPricingSection, kAlternateDescriptionValue + slot, QString()).isEmpty())
            continue;
        WriteRegString(kPricingSection, kAlternateDescriptionValue + slot, QFileInfo(path).completeBaseName());
        WriteRegString(kPricingSection, kAlternateFileValue + slot, path);
        return n;
    }
    return 0;
}

} // namespace vx::viewer::quotes
