#include "viewer/quotes/AlternatePriceListWriter.h"

#include "common/RegUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QFile>
#include <QFileInfo>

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
    const QString text = fromCp1252(bytes);
    const QString lineEnd = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n")
                            : text.contains(QLatin1Char('\n'))    ? QStringLiteral("\n")
                            : text.contains(QLatin1Char('\r'))    ? QStringLiteral("\r")
                                                                  : QStringLiteral("\r\n");
    QStringList lines = CsvReader::lines(bytes);
    QStringList nonBlank = lines;
    nonBlank.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
    const QChar sep = CsvReader::detectSeparator(nonBlank);
    const QString wanted = part.trimmed();
    auto lineOf = [&](const QString& linePart) {
        return CsvReader::quoteField(linePart) + sep + CsvReader::quoteField(oneLine(description)) + sep +
               CsvReader::quoteField(QStringLiteral("$") + dotText(price, decimals));
    };
    bool replaced = false;
    for (QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QString linePart = CsvReader::splitLine(line, sep).value(0);
        if (linePart.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            line = lineOf(linePart);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines << lineOf(wanted);
    return atomicWriteFile(local, toCp1252(lines.join(lineEnd) + lineEnd), -1, error);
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
