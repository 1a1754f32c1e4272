#include "viewer/quotes/QuoteFile.h"

#include "platform/Cp1252.h"
#include "viewer/quotes/NumberText.h"

namespace vx::viewer::quotes {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool readNonNegative(QStringView text, qint64 limit, int& out) {
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const qint64 v = text.toLongLong();
    if (v > limit)
        return false;
    out = int(v);
    return true;
}

QString joinBars(const QString& text) {
    QString t = text;
    t.replace(kCrLf, QStringLiteral("|"));
    t.replace(QLatin1Char('\n'), QLatin1Char('|'));
    return t;
}

} // namespace

QString QuoteFile::escapeCell(const QString& text) {
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char('\t'));
    t.replace(QLatin1Char('\n'), QChar(8));
    t.replace(QChar(0), QChar(1));
    return t;
}

QString QuoteFile::unescapeCell(const QString& text) {
    if (!text.contains(QChar(8)))
        return text;
    QString t = text;
    t.replace(QLatin1Char('\t'), QLatin1Char('\r'));
    t.replace(QChar(8), QLatin1Char('\n'));
    t.replace(QChar(1), QChar(0));
    return t;
}

QString QuoteFile::corruptMessage(const QString& path) {
    return QStringLiteral("File contains no data or corrupt file ") + path;
}

QByteArray QuoteFile::write(const SalesQuote& q, Mode mode) {
    QString out;
    out += QStringLiteral("7,%1").arg(kHeaderRows + q.rows.size()) + kCrLf;
    for (int c = 0; c < kQuoteColumns; ++c)
        out += QStringLiteral("cw %1,%2").arg(c).arg(q.columnWidths[size_t(c)]) + kCrLf;
    auto cell = [&](int column, qsizetype row, const QString& text) {
        if (!text.isEmpty())
            out += QStringLiteral("%1,%2,").arg(column).arg(row) + escapeCell(text) + kCrLf;
    };
    const QString header[kHeaderRows] = {kSignature,           q.pdfTitle,   q.pdfAuthor, q.pdfSubject,
                                         q.templateName,       q.preparedBy, q.validFor,  joinBars(q.description),
                                         q.salesTaxPercentage, q.freight,    q.miscLabel, q.misc};
    for (int r = 0; r < kHeaderRows; ++r)
        cell(1, r, header[r]);
    for (qsizetype i = 0; i < q.rows.size(); ++i) {
        const QuoteRow& row = q.rows[i];
        QString label = row.label;
        if (row.header && label.isEmpty() && mode == Mode::Save)
            label = kEmptyCell;
        for (int c = ColQuantity; c <= ColTotal; ++c)
            cell(c, kHeaderRows + i, row.header ? label : row.cell(c));
    }
    return toCp1252(out);
}

std::variant<QuoteFile::Content, QString> QuoteFile::parse(const QByteArray& bytes, const QString& path) {
    const QString corrupt = corruptMessage(path);
    // A file cut short ends without its line end.
    if (bytes.isEmpty() || !bytes.endsWith("\r\n"))
        return corrupt;
    const QString text = fromCp1252(bytes.left(bytes.size() - 2));
    const QStringList lines = text.split(kCrLf);

    // The count line.
    const qsizetype comma = lines[0].indexOf(QLatin1Char(','));
    int columns = 0, rowCount = 0;
    if (comma < 0 || !readNonNegative(QStringView(lines[0]).left(comma), kMaxColumns, columns) ||
        !readNonNegative(QStringView(lines[0]).mid(comma + 1), kHeaderRows + kMaxItemRows, rowCount) || columns < 1 ||
        rowCount < 1)
        return corrupt;

    Content content;
    SalesQuote& q = content.quote;
    q.fileName = path;
    const int keptColumns = std::min(columns, kQuoteColumns);
    using Cells = std::array<QString, kQuoteColumns>;
    QList<Cells> grid(rowCount);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QStringLiteral("cw "))) {
            const qsizetype c = line.indexOf(QLatin1Char(','));
            int column = 0, width = 0;
            if (c < 0 || !readNonNegative(QStringView(line).mid(3, c - 3), 1 << 30, column) ||
                !readNonNegative(QStringView(line).mid(c + 1), 1 << 20, width))
                return corrupt;
            if (column < keptColumns)
                q.columnWidths[size_t(column)] = width;
            continue;
        }
        const qsizetype c1 = line.indexOf(QLatin1Char(','));
        const qsizetype c2 = c1 < 0 ? -1 : line.indexOf(QLatin1Char(','), c1 + 1);
        int column = 0, row = 0;
        if (c2 < 0 || !readNonNegative(QStringView(line).left(c1), 1 << 30, column) ||
            !readNonNegative(QStringView(line).mid(c1 + 1, c2 - c1 - 1), 1 << 30, row))
            return corrupt;
        if (column >= keptColumns || row >= rowCount)
            continue; // outside the grid: skipped
        QString cell = unescapeCell(line.mid(c2 + 1));
        for (qsizetype k = 0; k < cell.size(); ++k)
            if (cell[k] == QLatin1Char('\r') || cell[k] == QLatin1Char('\n')) {
                cell.truncate(k); // of a text with line breaks the first line remains
                break;
            }
        grid[row][size_t(column)] = cell;
    }

    // The older layout has eight header rows and no PDF texts.
    content.oldLayout = grid[0][1] != kSignature;
    if (content.oldLayout) {
        for (int i = 0; i < kHeaderRows - kOldHeaderRows; ++i)
            grid.prepend(Cells{});
    } else {
        q.pdfTitle = grid.value(1)[1];
        q.pdfAuthor = grid.value(2)[1];
        q.pdfSubject = grid.value(3)[1];
    }
    while (grid.size() < kHeaderRows)
        grid.append(Cells{});
    q.templateName = grid[4][1];
    q.preparedBy = grid[5][1];
    q.validFor = grid[6][1];
    q.description = grid[7][1];
    q.salesTaxPercentage = grid[8][1];
    q.freight = grid[9][1];
    q.miscLabel = grid[10][1];
    q.misc = grid[11][1];

    q.rows.clear();
    for (qsizetype r = kHeaderRows; r < grid.size(); ++r) {
        const Cells& g = grid[r];
        bool allEmpty = true;
        for (int c = ColQuantity; c <= ColTotal; ++c)
            allEmpty = allEmpty && g[size_t(c)].isEmpty();
        // A header row repeats its label; a row with other text but no quantity and SKU is an item.
        if (g[ColQuantity] == g[ColSku] && (!g[ColQuantity].isEmpty() || allEmpty)) {
            q.rows << QuoteRow::headerRow(g[ColQuantity]);
            continue;
        }
        QuoteRow row;
        for (int c = ColQuantity; c <= ColTotal; ++c)
            row.setCell(c, g[size_t(c)]);
        q.rows << row;
    }
    if (q.rows.isEmpty())
        q.rows << QuoteRow();
    return content;
}

SalesQuote QuoteFile::localize(const Content& content, const LocaleValues& locale, const QString& defaultAuthor) {
    SalesQuote q = content.quote;
    if (content.oldLayout)
        q.pdfAuthor = defaultAuthor;
    const int decimals = locale.currencyDecimals;
    q.description.replace(QLatin1Char('|'), kCrLf);
    q.salesTaxPercentage = LocalizeNumberText(StripToNumber(q.salesTaxPercentage), locale);
    q.freight = LocalizeNumberText(StripToNumber(q.freight), locale, decimals);
    q.misc = LocalizeNumberText(q.misc, locale, decimals);
    auto amount = [&](const QString& cell) {
        return LeadingNonDigits(cell) + LocalizeNumberText(StripToNumber(cell), locale, decimals) +
               TrailingNonDigits(cell);
    };
    for (QuoteRow& row : q.rows) {
        if (row.header) {
            if (row.label == kEmptyCell)
                row.label.clear();
            continue;
        }
        row.setCell(ColPrice, amount(row.cell(ColPrice)));
        const QString discount = StripToNumber(row.cell(ColDiscount));
        row.setCell(ColDiscount, discount.isEmpty() ? QString() : LocalizeNumberText(discount, locale) + " %");
        row.setCell(ColTotal, amount(row.cell(ColTotal)));
    }
    q.columnWidths[ColSku] = 103;
    q.columnWidths[ColDescription] = 375;
    return q;
}

std::variant<SalesQuote, QString> QuoteFile::read(const QByteArray& bytes, const QString& path,
                                                  const LocaleValues& locale, const QString& defaultAuthor) {
    auto parsed = parse(bytes, path);
    if (auto* message = std::get_if<QString>(&parsed))
        return *message;
    return localize(std::get<Content>(parsed), locale, defaultAuthor);
}

} // namespace vx::viewer::quotes
