/*
 * Reads and writes the quote file. `fileText` lays the whole quote out as text: the count line,
 * the column widths, then one line per non-empty cell. `write` encodes that text to bytes, and
 * `unstorableCharacters` scans it for characters the code page cannot hold. `parse` checks the
 * count line and each cell address, fills a grid, maps the header rows and detects header rows
 * among the items. `localize` then re-expresses the stored amounts for the current locale, and
 * `read` runs `parse` then `localize`. The cell escapes keep multi-line texts on a single file
 * line.
 */
#include "viewer/quotes/QuoteFile.h"

#include "platform/Cp1252.h"
#include "viewer/quotes/NumberText.h"

#include <QLocale>
#include <QSet>

namespace vx::viewer::quotes {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// An empty field is rejected, and only ASCII digits count, so a sign or a blank makes the text
// invalid.
bool allDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Texts longer than 10 digits are rejected before `toLongLong`, so the conversion cannot overflow.
// `out` is written only on success; "99999999999" (11 digits) fails.
bool readNonNegative(QStringView text, qint64 limit, int& out) {
    if (text.size() > 10 || !allDigits(text))
        return false;
    const qint64 v = text.toLongLong();
    if (v > limit)
        return false;
    out = int(v);
    return true;
}

// A cell's column or row: a number past the limit (of any length) names no cell of the grid.
enum class Index { Bad, Outside, Inside };
// Non-digits make the file corrupt, while a well-formed number that is too big only lies outside
// the grid. For example, "123456789012" is Outside, not Bad.
Index readIndex(QStringView text, qint64 limit, int& out) {
    if (!allDigits(text))
        return Index::Bad;
    return readNonNegative(text, limit, out) ? Index::Inside : Index::Outside;
}

// CR LF is replaced first so that a pair becomes one bar, not two; a lone CR is left. `localize`
// turns each bar back into CR LF.
QString joinBars(const QString& text) {
    QString t = text;
    t.replace(kCrLf, QStringLiteral("|"));
    t.replace(QLatin1Char('\n'), QLatin1Char('|'));
    return t;
}

} // namespace

// Text without CR or LF is returned unchanged, NUL included. `unescapeCell` acts only when
// character 8 is present: "a\r\nb" becomes "a", TAB, 8, "b" and reads back as "a\r\nb".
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

namespace {

// The count line holds the header rows plus the items: 3 items give "7,15". Header values go in
// column 1 of rows 0..11, with the signature in row 0, which `parse` checks. Item rows start at
// row 12, and a header row writes its label into every item column, which is how `parse`
// recognises it (quantity equals SKU).
QString fileText(const SalesQuote& q, QuoteFile::Mode mode) {
    using QF = QuoteFile;
    QString out;
    out += QStringLiteral("7,%1").arg(QF::kHeaderRows + q.rows.size()) + kCrLf;
    for (int c = 0; c < kQuoteColumns; ++c)
        out += QStringLiteral("cw %1,%2").arg(c).arg(q.columnWidths[size_t(c)]) + kCrLf;
    // Empty texts write no line, so an empty cell reads back as empty only because the grid starts
    // empty.
    auto cell = [&](int column, qsizetype row, const QString& text) {
        if (!text.isEmpty())
            out += QStringLiteral("%1,%2,").arg(column).arg(row) + QF::escapeCell(text) + kCrLf;
    };
    const QString header[QF::kHeaderRows] = {QF::kSignature,       q.pdfTitle,   q.pdfAuthor, q.pdfSubject,
                                             q.templateName,       q.preparedBy, q.validFor,  joinBars(q.description),
                                             q.salesTaxPercentage, q.freight,    q.miscLabel, q.misc};
    for (int r = 0; r < QF::kHeaderRows; ++r)
        cell(1, r, header[r]);
    for (qsizetype i = 0; i < q.rows.size(); ++i) {
        const QuoteRow& row = q.rows[i];
        QString label = row.label;
        // `localize` turns `kEmptyCell` back into an empty label.
        if (row.header && label.isEmpty() && mode == QF::Mode::Save)
            label = QF::kEmptyCell;
        for (int c = ColQuantity; c <= ColTotal; ++c)
            cell(c, QF::kHeaderRows + i, row.header ? label : row.cell(c));
    }
    return out;
}

} // namespace

QByteArray QuoteFile::write(const SalesQuote& q, Mode mode) {
    return toCp1252(fileText(q, mode));
}

// The SaveAs text is scanned so that the `kEmptyCell` placeholder adds nothing. Characters are
// kept in the order first met and are deduplicated by their full code point, so a surrogate pair
// counts once.
QString QuoteFile::unstorableCharacters(const SalesQuote& q) {
    const QString text = fileText(q, Mode::SaveAs);
    QString found;
    QSet<char32_t> seen;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (hasCp1252Byte(text[i]))
            continue;
        // A character beyond the first plane is two halves; it is named whole.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t code = n == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (!seen.contains(code)) {
            seen.insert(code);
            found += QStringView(text).mid(i, n);
        }
        i += n - 1;
    }
    return found;
}

// At most 40 characters are named: 45 give 40 names and " and 5 more". A high surrogate here takes
// the next unit with it without checking that it is a low half.
QString QuoteFile::unstorableQuestion(const QString& characters) {
    constexpr int kNamed = 40;
    QStringList names;
    int more = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const qsizetype n = characters[i].isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
        if (names.size() < kNamed)
            names << characters.mid(i, n);
        else
            ++more;
        i += n - 1;
    }
    QString list = names.join(QLatin1Char(' '));
    if (more > 0)
        list += QStringLiteral(" and %1 more").arg(more);
    return QStringLiteral("This quote holds characters that a quote file cannot keep: ") + list +
           QStringLiteral("\r\n\r\nSaved now, each of them becomes \"?\" in the file. Save anyway?");
}

// The final CR LF is required and then stripped before splitting, so the last line is not an empty
// string.
std::variant<QuoteFile::Content, QString> QuoteFile::parse(const QByteArray& bytes, const QString& path) {
    const QString corrupt = corruptMessage(path);
    // A file cut short ends without its line end.
    if (bytes.isEmpty() || !bytes.endsWith("\r\n"))
        return corrupt;
    const QString text = fromCp1252(bytes.left(bytes.size() - 2));
    const QStringList lines = text.split(kCrLf);

    // The count line.
    const qsizetype comma = lines[0].indexOf(QLatin1Char(','));
    // The count line must give 1..255 columns and 1..10012 rows.
    int columns = 0, rowCount = 0;
    if (comma < 0 || !readNonNegative(QStringView(lines[0]).left(comma), kMaxColumns, columns) ||
        !readNonNegative(QStringView(lines[0]).mid(comma + 1), kHeaderRows + kMaxItemRows, rowCount) || columns < 1 ||
        rowCount < 1)
        return corrupt;

    Content content;
    SalesQuote& q = content.quote;
    q.fileName = path;
    // Columns past the grid's own columns are read but dropped, and the grid is sized from the
    // declared row count.
    const int keptColumns = std::min(columns, kQuoteColumns);
    using Cells = std::array<QString, kQuoteColumns>;
    QList<Cells> grid(rowCount);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QStringLiteral("cw "))) {
            const qsizetype c = line.indexOf(QLatin1Char(','));
            int column = 0, width = 0;
            // A width line's column that is too large is ignored rather than rejected, but its
            // width must be digits up to 2^20. A width line with no comma is corrupt.
            const Index at = c < 0 ? Index::Bad : readIndex(QStringView(line).mid(3, c - 3), 1 << 30, column);
            if (at == Index::Bad || !readNonNegative(QStringView(line).mid(c + 1), 1 << 20, width))
                return corrupt;
            if (at == Index::Inside && column < keptColumns)
                q.columnWidths[size_t(column)] = width;
            continue;
        }
        // The cell text starts after the second comma, so it may itself hold commas.
        const qsizetype c1 = line.indexOf(QLatin1Char(','));
        const qsizetype c2 = c1 < 0 ? -1 : line.indexOf(QLatin1Char(','), c1 + 1);
        int column = 0, row = 0;
        if (c2 < 0)
            return corrupt;
        const Index atColumn = readIndex(QStringView(line).left(c1), 1 << 30, column);
        const Index atRow = readIndex(QStringView(line).mid(c1 + 1, c2 - c1 - 1), 1 << 30, row);
        if (atColumn == Index::Bad || atRow == Index::Bad)
            return corrupt;
        if (atColumn == Index::Outside || atRow == Index::Outside || column >= keptColumns || row >= rowCount)
            continue; // outside the grid: skipped
        QStringView stored = QStringView(line).mid(c2 + 1);
        // Escapes only shorten a cell: what lies past twice the bound cannot stay.
        if (stored.size() > 2 * kMaxCellLength)
            stored.truncate(2 * kMaxCellLength);
        // Only the first line of the unescaped text is kept; a lone CR or LF that survived the
        // split also ends it.
        QString cell = unescapeCell(stored.toString());
        for (qsizetype k = 0; k < cell.size(); ++k)
            if (cell[k] == QLatin1Char('\r') || cell[k] == QLatin1Char('\n')) {
                cell.truncate(k); // of a text with line breaks the first line remains
                break;
            }
        // If the cut would leave a high surrogate without its low half, one more unit goes. Every
        // cut cell is counted for `cutCells`.
        if (cell.size() > kMaxCellLength) {
            qsizetype keep = kMaxCellLength;
            if (cell[keep - 1].isHighSurrogate())
                --keep;
            cell.truncate(keep);
            ++content.cutCells;
        }
        grid[row][size_t(column)] = cell;
    }

    // The older layout has eight header rows and no PDF texts.
    content.oldLayout = grid[0][1] != kSignature;
    if (content.oldLayout) {
        for (int i = 0; i < kHeaderRows - kOldHeaderRows; ++i)
            grid.prepend(Cells{});
    } else {
        // `value` gives an empty row when the file declared fewer rows.
        q.pdfTitle = grid.value(1)[1];
        q.pdfAuthor = grid.value(2)[1];
        q.pdfSubject = grid.value(3)[1];
    }
    // The grid is padded so that rows 4..11 exist even in a short file.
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
    // Detection example: "Parts" in both quantity and SKU gives a header "Parts". A row holding
    // only a description is an item, and a fully empty row becomes a header with an empty label.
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
    // The quote always keeps at least one row.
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
    // The text before and after the number, such as a currency sign, is kept around the localised
    // number.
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
        // A discount is stored back as the localised number plus " %", and an empty one stays
        // empty.
        row.setCell(ColDiscount, discount.isEmpty() ? QString() : LocalizeNumberText(discount, locale) + " %");
        row.setCell(ColTotal, amount(row.cell(ColTotal)));
    }
    // These two widths replace whatever the file stored for the columns.
    q.columnWidths[ColSku] = 103;
    q.columnWidths[ColDescription] = 375;
    return q;
}

// The count switches between singular and plural, and the limit is written with English grouping,
// for example "1,048,576".
QString QuoteFile::cutCellsMessage(const QString& path, int cells) {
    return QStringLiteral("The quote \"%1\" holds %2 longer than %3 characters, which no quote needs. %4 cut to "
                          "that length; saving the quote keeps the shorter text.")
        .arg(path, cells == 1 ? QStringLiteral("a text") : QStringLiteral("%1 texts").arg(cells),
             QLocale(QLocale::English).toString(kMaxCellLength),
             cells == 1 ? QStringLiteral("It was") : QStringLiteral("They were"));
}

// A parse message is returned as is, and `cutCells` is set only when the pointer is given and
// parsing succeeded.
std::variant<SalesQuote, QString> QuoteFile::read(const QByteArray& bytes, const QString& path,
                                                  const LocaleValues& locale, const QString& defaultAuthor,
                                                  int* cutCells) {
    auto parsed = parse(bytes, path);
    if (auto* message = std::get_if<QString>(&parsed))
        return *message;
    if (cutCells)
        *cutCells = std::get<Content>(parsed).cutCells;
    return localize(std::get<Content>(parsed), locale, defaultAuthor);
}

} // namespace vx::viewer::quotes
