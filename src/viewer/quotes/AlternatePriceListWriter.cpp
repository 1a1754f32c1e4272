#include "viewer/quotes/AlternatePriceListWriter.h"

#include "common/RegUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/PriceTable.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vx::viewer::quotes {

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
    const CsvReader::Decoded decoded = CsvReader::decodeLines(bytes);
    const QString& text = decoded.text;
    const bool utf8 = decoded.utf8;
    const QString lineEnd = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n")
                            : text.contains(QLatin1Char('\n'))    ? QStringLiteral("\n")
                            : text.contains(QLatin1Char('\r'))    ? QStringLiteral("\r")
                                                                  : QStringLiteral("\r\n");
    // Read as the loader reads it, so the line found is the part the loader finds; a list the
    // loader refuses is not guessed at.
    const CsvReader::Detection found = CsvReader::detect(text);
    if (found.ambiguous) {
        if (error)
            *error = QStringLiteral("The list's lines read as prices with more than one separator.");
        return false;
    }
    const QChar sep = found.separator;
    const QString wanted = part.trimmed();
    auto lineOf = [&](const QString& linePart) {
        return CsvReader::quoteField(linePart) + sep + CsvReader::quoteField(oneLineDescription(description)) + sep +
               CsvReader::quoteField(QStringLiteral("$") + dotText(price, decimals));
    };
    // Only the changed or added line is written; every other line keeps its bytes, each in the
    // code page it was read in (a list mixing UTF-8 and Windows-1252 lines gets a UTF-8 line).
    auto byteAt = [&](qsizetype pos) { return decoded.byteAt(pos); };
    qsizetype from = bytes.size(), to = bytes.size();
    QString line, linePart = wanted;
    for (const CsvReader::Record& r : CsvReader::records(text, sep, 1)) {
        if (r.fields.value(0).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            from = byteAt(r.begin);
            to = byteAt(r.end);
            linePart = r.fields.value(0);
            line = lineOf(linePart);
            break;
        }
    }
    QString before, after;
    if (line.isEmpty()) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
            before = lineEnd;
        line = lineOf(wanted);
        after = lineEnd;
    }
    const QString added = before + line + after;
    QByteArray out;
    if (utf8 || std::all_of(added.cbegin(), added.cend(), [](QChar c) { return hasCp1252Byte(c); })) {
        const QByteArray encoded = utf8 ? added.toUtf8() : toCp1252(added);
        out = bytes.first(from) + encoded + bytes.sliced(to);
    } else if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; })) {
        // Plain ASCII reads the same as UTF-8: the mark tells spreadsheets the new line's code page.
        out = QByteArray("\xEF\xBB\xBF") + bytes.first(from) + added.toUtf8() + bytes.sliced(to);
    } else {
        // A Windows-1252 list has no byte for a character of the new line: the list becomes UTF-8
        // with a mark, every line keeping its text.
        const QString whole = text.first(from) + added + text.sliced(to);
        out = QByteArray("\xEF\xBB\xBF") + whole.toUtf8();
    }
    // The list as the loader will read it must hold the line: a quote left open at the list's end
    // would take the line into its field.
    const QString written = CsvReader::decode(out);
    const CsvReader::Detection again = CsvReader::detect(written);
    const QStringList fields{linePart, oneLineDescription(description), QStringLiteral("$") + dotText(price, decimals)};
    const QList<CsvReader::Record> records =
        again.ambiguous || again.separator != sep ? QList<CsvReader::Record>() : CsvReader::records(written, sep, 3);
    if (std::none_of(records.cbegin(), records.cend(),
                     [&](const CsvReader::Record& r) { return r.fields == fields; })) {
        if (error)
            *error = QStringLiteral("The list would not read the part's line back as written.");
        return false;
    }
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
