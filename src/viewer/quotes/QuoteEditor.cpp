/*
 * Runs the quote window's commands on the SalesQuote in m_quote, asking and reporting through a
 * QuoteHost (the member m_silent when no host is given). Each change to amounts or rows ends in
 * RecalculateQuote, which rebuilds m_totals with QuoteMoney and tells the host. Edits raise the
 * modified flag before recalculating, while the constructor, New and openFile clear it after
 * recalculating. Defaults, statistics and the quote counter live in stored settings that are read
 * and written inside bestEffort. New and Open first go through askToSaveFirst, which may save the
 * quote or end the command.
 */
#include "viewer/quotes/QuoteEditor.h"

#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteFile.h"
#include "viewer/quotes/QuoteRepricer.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace vx::viewer::quotes {

namespace {

// The largest quote file read (10,000 rows of long cells stay far below).
constexpr qint64 kMaxQuoteFile = 64LL * 1024 * 1024;

// value starts as the fallback, so the fallback is returned whenever the read inside bestEffort
// does not assign.
QString regText(const QString& name, const QString& fallback) {
    QString value = fallback;
    bestEffort(lcQuotes(), "reading a quote setting", [&] { value = ReadRegString(kQuoteSection, name, fallback); });
    return value;
}

// Same pattern as regText, with 0 as the value when the setting is missing or the read does not
// assign.
double regFloat(const QString& name) {
    double value = 0;
    bestEffort(lcQuotes(), "reading a quote setting", [&] { value = ReadRegFloat(kQuoteSection, name, 0); });
    return value;
}

// Turns a double into a scaled integer with llround, which rounds halves away from zero: 8.25 with
// 3 decimals gives scale 1000 and mantissa 8250. A decimals of 0 or less leaves the scale at 1.
Decimal decimalOf(double v, int decimals) {
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return Decimal{qint64(std::llround(v * double(scale))), decimals};
}

// The trimmed text must convert whole to a 64-bit integer: " 12 " passes, while "1.5", "abc" and
// an empty text fail.
bool isInteger(const QString& text) {
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    return ok;
}

// A header row counts by its label alone; an item row counts when any cell from Quantity to
// Discount is filled.
bool holdsText(const QuoteRow& row) {
    if (row.header)
        return !row.label.isEmpty();
    for (int c = ColQuantity; c <= ColDiscount; ++c)
        if (!row.cell(c).isEmpty())
            return true;
    return false;
}

} // namespace

QuoteEditor::QuoteEditor(QuoteHost* host, const QString& quotesFolder, const QuoteMoney& money)
    : m_host(host ? host : &m_silent), m_quotesFolder(quotesFolder), m_money(money) {
    // Opening defaults leave freight and misc at 0. ClearModified comes after the recalculation so
    // that a fresh window does not start out modified.
    readDefaults(Defaults::Opening);
    m_quote.pdfAuthor = regText(kAuthor, QString());
    RecalculateQuote();
    ClearModified();
}

QString QuoteEditor::caption() const {
    if (m_quote.fileName.isEmpty())
        return kUnsavedCaption;
    // Only the file name is shown, without its folder.
    return QStringLiteral("Quick Quote - ") + QFileInfo(m_quote.fileName).fileName();
}

void QuoteEditor::RecalculateQuote() {
    // The modified flag is not touched, so loads and setQuote can recalculate without marking the
    // quote as changed.
    m_totals = m_money.recalculate(m_quote);
    m_host->quoteChanged();
}

void QuoteEditor::readDefaults(Defaults which) {
    m_quote.templateName = regText(kQuoteTemplate, kTemplateNameDefault);
    m_quote.preparedBy = regText(kPreparedBy, QString());
    // Opening and New differ in two ways: each has its own built-in default for "valid for", and
    // freight and misc are read from the stored defaults only for New.
    m_quote.validFor = regText(kValidFor, which == Defaults::Opening ? kValidForOpenDefault : kValidForNewDefault);
    m_quote.description = regText(kQuoteDescription, QString());
    // The stored percentage is scaled to 3 decimals before formatting, so a stored 8.25 becomes
    // mantissa 8250.
    m_quote.salesTaxPercentage = m_money.formatPercentage(decimalOf(regFloat(kSalesTaxPercentage), 3));
    m_quote.miscLabel = regText(kMiscLabel, kMiscLabelDefault);
    const int d = m_money.decimals();
    // The stored amount is scaled to the currency's decimals: 12.5 with 2 decimals gives mantissa
    // 1250.
    m_quote.freight = m_money.formatNumber(which == Defaults::New ? decimalOf(regFloat(kFreight), d).mantissa : 0);
    m_quote.misc = m_money.formatNumber(which == Defaults::New ? decimalOf(regFloat(kMisc), d).mantissa : 0);
}

void QuoteEditor::setField(Field f, const QString& text) {
    switch (f) {
    case Field::TemplateName:
        m_quote.templateName = text;
        break;
    case Field::PreparedBy:
        // "Prepared by" is cut to 75 characters and "valid for" to 50; the other fields are kept
        // as typed.
        m_quote.preparedBy = text.left(75);
        break;
    case Field::ValidFor:
        m_quote.validFor = text.left(50);
        break;
    case Field::Description:
        m_quote.description = text;
        break;
    case Field::SalesTax:
        m_quote.salesTaxPercentage = text;
        break;
    case Field::Freight:
        m_quote.freight = text;
        break;
    case Field::MiscLabel:
        m_quote.miscLabel = text;
        break;
    case Field::Misc:
        m_quote.misc = text;
        break;
    }
    m_quote.modified = true;
    RecalculateQuote();
}

QString QuoteEditor::field(Field f) const {
    switch (f) {
    case Field::TemplateName:
        return m_quote.templateName;
    case Field::PreparedBy:
        return m_quote.preparedBy;
    case Field::ValidFor:
        return m_quote.validFor;
    case Field::Description:
        return m_quote.description;
    case Field::SalesTax:
        return m_quote.salesTaxPercentage;
    case Field::Freight:
        return m_quote.freight;
    case Field::MiscLabel:
        return m_quote.miscLabel;
    case Field::Misc:
        return m_quote.misc;
    }
    // Reached only for a value outside the enum.
    return QString();
}

void QuoteEditor::setMiscLabel(const QString& answer) {
    const QString label = answer.isEmpty() ? kMiscLabelDefault : answer;
    // An unchanged caption (including an empty answer when the caption is already the default)
    // neither marks the quote nor notifies the host. There is no recalculation, because the label
    // holds no amount.
    if (label != m_quote.miscLabel) {
        m_quote.miscLabel = label;
        m_quote.modified = true;
        m_host->quoteChanged();
    }
}

// These texts neither mark the quote modified nor trigger a recalculation.
void QuoteEditor::setPdfTexts(const QString& title, const QString& author, const QString& subject) {
    m_quote.pdfTitle = title;
    m_quote.pdfAuthor = author;
    m_quote.pdfSubject = subject;
}

bool QuoteEditor::setCell(int row, int column, const QString& text) {
    // Columns run from Quantity to Total. Out-of-range indices are refused before anything
    // changes.
    if (row < 0 || row >= m_quote.rows.size() || column < ColQuantity || column > ColTotal)
        return false;
    QuoteRow& r = m_quote.rows[row];
    // A header row takes the text as its label, whatever column was typed into.
    if (r.header) {
        r.label = text;
    } else {
        // An item row's Total cell is computed and cannot be typed.
        if (column == ColTotal)
            return false;
        QString value = text;
        if (column == ColPrice) {
            // A price is always accepted, in the form validatePrice returns. A discount is
            // refused, leaving the row unchanged, when validateDiscount returns nothing.
            value = m_money.validatePrice(text);
        } else if (column == ColDiscount) {
            const auto d = m_money.validateDiscount(text);
            if (!d)
                return false;
            value = *d;
        }
        r.setCell(column, value);
    }
    m_quote.modified = true;
    RecalculateQuote();
    return true;
}

void QuoteEditor::insertHeaderRow(int row, const QString& label) {
    // The position is clamped, so -5 inserts at the top and any index past the end appends.
    m_quote.rows.insert(std::clamp<qsizetype>(row, 0, m_quote.rows.size()), QuoteRow::headerRow(label));
    m_quote.modified = true;
    RecalculateQuote();
}

int QuoteEditor::addRowByNavigation() {
    // Returns the first item row whose quantity is empty, or whose SKU, description and price are
    // all empty. With rows [qty "2" filled, qty ""], it returns 1 and appends nothing. Neither
    // path marks the quote modified.
    for (int r = 0; r < m_quote.rows.size(); ++r) {
        QuoteRow& row = m_quote.rows[r];
        if (row.header)
            continue;
        const bool incomplete =
            row.cell(ColSku).isEmpty() && row.cell(ColDescription).isEmpty() && row.cell(ColPrice).isEmpty();
        if (row.cell(ColQuantity).isEmpty() || incomplete) {
            row.setCell(ColQuantity, QString());
            RecalculateQuote();
            return r;
        }
    }
    m_quote.rows.append(QuoteRow());
    RecalculateQuote();
    return int(m_quote.rows.size()) - 1;
}

void QuoteEditor::insertRow(int row) {
    m_quote.rows.insert(std::clamp<qsizetype>(row, 0, m_quote.rows.size()), QuoteRow());
    m_quote.modified = true;
    RecalculateQuote();
}

void QuoteEditor::deleteRow(int row) {
    if (row < 0 || row >= m_quote.rows.size())
        return;
    // The only remaining row is emptied rather than removed, so the quote always keeps at least
    // one row.
    if (m_quote.rows.size() == 1)
        m_quote.rows[0] = QuoteRow();
    else
        m_quote.rows.removeAt(row);
    m_quote.modified = true;
    RecalculateQuote();
}

bool QuoteEditor::moveRowUp(int row) {
    // Row 0 cannot move up, so the call returns false and nothing changes.
    if (row <= 0 || row >= m_quote.rows.size())
        return false;
    m_quote.rows.swapItemsAt(row, row - 1);
    m_quote.modified = true;
    RecalculateQuote();
    return true;
}

bool QuoteEditor::moveRowDown(int row) {
    // The last row cannot move down.
    if (row < 0 || row + 1 >= m_quote.rows.size())
        return false;
    m_quote.rows.swapItemsAt(row, row + 1);
    m_quote.modified = true;
    RecalculateQuote();
    return true;
}

void QuoteEditor::copyRows(int first, int count) {
    QStringList lines;
    // Only the start is clamped, while the end stays first + count: first -2 with count 5 copies
    // rows 0 to 2. Rows past the end are skipped.
    for (int r = std::max(0, first); r < first + count && r < m_quote.rows.size(); ++r) {
        QStringList cells;
        for (int c = ColQuantity; c <= ColTotal; ++c)
            cells << m_quote.rows[r].cell(c);
        lines << cells.join(QLatin1Char('\t'));
    }
    // Lines are joined with CRLF, with no line break after the last one.
    m_host->setClipboardText(lines.join(QStringLiteral("\r\n")));
}

QString QuoteEditor::copyRowsCaption(int selectedRows) const {
    // Zero or one selected row both give the singular caption.
    return selectedRows >= 2 ? QStringLiteral("Copy Rows") : QStringLiteral("Copy Row");
}

QString QuoteEditor::pasteRowsCaption() const {
    const QString t = m_host->clipboardText().trimmed();
    // The clipboard is trimmed first, so a single line ending in a line break still counts as one
    // row.
    return t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')) ? QStringLiteral("Paste Rows")
                                                                          : QStringLiteral("Paste Row");
}

bool QuoteEditor::pasteRows(int row) {
    QString text = m_host->clipboardText().trimmed();
    // CRLF and bare CR both become LF, so clipboards from any platform split the same way.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Every line is checked before the quote changes, so a bad line leaves no half paste.
    QList<QuoteRow> pasted;
    for (const QString& line : lines) {
        QStringList f = line.split(QLatin1Char('\t'));
        // The six equal texts that a copied header row gives.
        if (f.size() == 6 && !f[0].isEmpty() && f.count(f[0]) == 6) {
            pasted << QuoteRow::headerRow(f[0]);
            continue;
        }
        // Short lines are padded to five fields, so "3" alone becomes an item with quantity 3 and
        // the other cells empty.
        while (f.size() < 5)
            f << QString();
        // A line is refused only when its quantity is not a whole number and its SKU field is
        // filled. "abc\tX" is refused, while "abc" alone passes.
        if (!isInteger(f[0]) && !f[1].isEmpty()) {
            m_host->showError(kBadClipboard);
            return false;
        }
        pasted << QuoteRow::item(f[0], f[1], f[2], f[3], f[4]);
    }
    // Rows are placed without overwriting filled rows. The first line takes the target row only if
    // it is empty; otherwise an empty row is inserted there. Each later line reuses the next row
    // if empty, or inserts one before a filled row. Example: pasting 2 lines at row 1 into [A,
    // empty, B] gives [A, line1, line2, B].
    row = std::clamp<int>(row, 0, int(m_quote.rows.size()));
    if (row < m_quote.rows.size() && holdsText(m_quote.rows[row]))
        m_quote.rows.insert(row, QuoteRow());
    for (qsizetype i = 0; i < pasted.size(); ++i) {
        if (i > 0) {
            ++row;
            if (row >= m_quote.rows.size())
                m_quote.rows.append(QuoteRow());
            else if (holdsText(m_quote.rows[row]))
                m_quote.rows.insert(row, QuoteRow());
        }
        // Pasting at the end, where row equals the row count, appends a row for the first line.
        if (row >= m_quote.rows.size())
            m_quote.rows.append(QuoteRow());
        m_quote.rows[row] = pasted[i];
    }
    m_quote.modified = true;
    RecalculateQuote();
    return true;
}

// Returns true when the caller may go on; stop set to true means the command must end. An
// unmodified quote asks nothing.
bool QuoteEditor::askToSaveFirst(bool& stop) {
    stop = false;
    if (!m_quote.modified)
        return true;
    switch (m_host->askYesNoCancel(kSaveChangesQuestion)) {
    case QuoteHost::Answer::Cancel:
        stop = true;
        return false;
    case QuoteHost::Answer::No:
        return true;
    case QuoteHost::Answer::Yes:
        if (m_quote.fileName.isEmpty()) {
            // stop is set whatever SaveAs returns, so an unnamed quote never proceeds to the new
            // or opened quote in the same command.
            SaveAs(); // saved under a new name: the command ends here
            stop = true;
            return false;
        }
        if (!Save()) {
            stop = true;
            return false;
        }
        return true;
    }
    return true;
}

bool QuoteEditor::New() {
    bool stop = false;
    if (!askToSaveFirst(stop) || stop)
        return false;
    // The fresh quote replaces every field; the author comes back from the stored setting and the
    // rest from the New defaults.
    SalesQuote fresh;
    fresh.pdfAuthor = regText(kAuthor, QString());
    m_quote = fresh;
    readDefaults(Defaults::New);
    RecalculateQuote();
    ClearModified();
    return true;
}

bool QuoteEditor::Clear() {
    if (!m_host->confirm(kClearQuestion))
        return false;
    // value(0) gives an empty row when the list is empty. The flag is only raised when the first
    // row has a filled cell from SKU to Discount, and it is never cleared here.
    const QuoteRow& first = m_quote.rows.value(0);
    for (int c = ColSku; c <= ColDiscount; ++c)
        if (!first.cell(c).isEmpty())
            m_quote.modified = true;
    // The quote is left with a single empty row.
    m_quote.rows = {QuoteRow()};
    RecalculateQuote();
    return true;
}

bool QuoteEditor::Open() {
    bool stop = false;
    if (!askToSaveFirst(stop) || stop)
        return false;
    const QString path = m_host->openFileName(m_quotesFolder);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return false;
    return openFile(path);
}

bool QuoteEditor::openFile(const QString& path) {
    QFile f(toNativePath(path));
    QByteArray bytes;
    // A file that does not open, or is larger than kMaxQuoteFile, leaves the bytes empty; they are
    // still passed to QuoteFile::read.
    if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxQuoteFile)
        bytes = f.readAll();
    int cut = 0;
    // read yields either an error text or a SalesQuote. cut receives a count that, when positive,
    // is reported after the load through cutCellsMessage.
    auto read = QuoteFile::read(bytes, path, m_money.locale(), regText(kAuthor, QString()), &cut);
    if (auto* message = std::get_if<QString>(&read)) {
        m_host->showError(*message);
        return false; // quote, name and caption stay as they were
    }
    m_quote = std::get<SalesQuote>(std::move(read));
    RecalculateQuote();
    ClearModified();
    if (cut > 0)
        m_host->showInformation(QuoteFile::cutCellsMessage(path, cut));
    return true;
}

bool QuoteEditor::saveTo(const QString& path, bool emptyCellMarks) {
    // The file stays Windows-1252 for its readers; nothing is turned into "?" unasked.
    const QString lost = QuoteFile::unstorableCharacters(m_quote);
    // When characters cannot be stored, the host is asked first, and a refusal ends the save
    // without writing.
    if (!lost.isEmpty() && !m_host->saveDespiteLoss(QuoteFile::unstorableQuestion(lost)))
        return false;
    const QByteArray bytes =
        QuoteFile::write(m_quote, emptyCellMarks ? QuoteFile::Mode::Save : QuoteFile::Mode::SaveAs);
    QString error;
    if (atomicWriteFile(toNativePath(path), bytes, -1, &error))
        return true;
    m_host->showError(QStringLiteral("The quote could not be saved to ") + path + QStringLiteral(".\r\n\r\n") + error);
    return false;
}

bool QuoteEditor::Save() {
    // An unnamed quote asks for a path. fileName is set only after the write succeeds, so a failed
    // first save keeps the quote unnamed.
    QString path = m_quote.fileName;
    const bool naming = path.isEmpty();
    if (naming) {
        path = m_host->saveFileName(m_quotesFolder);
        if (path.isEmpty())
            return false;
    }
    if (!saveTo(path, true))
        return false;
    m_quote.fileName = path;
    // The quote counter goes up only on the save that first names the file. The statistics entry
    // is written on every successful Save, but never by SaveAs.
    if (naming)
        bumpCounter();
    ClearModified();
    writeStatistics();
    m_host->quoteChanged();
    return true;
}

bool QuoteEditor::SaveAs() {
    const QString path = m_host->saveFileName(m_quotesFolder);
    // A cancelled dialog or a failed write leaves the name and the modified flag unchanged.
    if (path.isEmpty() || !saveTo(path, false))
        return false;
    m_quote.fileName = path;
    ClearModified();
    m_host->quoteChanged();
    return true;
}

bool QuoteEditor::AskSaveUnsavedQuote() {
    if (!m_quote.modified)
        return true;
    switch (m_host->askYesNoCancel(kUnsavedAtCloseQuestion)) {
    case QuoteHost::Answer::Cancel:
        return false;
    case QuoteHost::Answer::No:
        return true;
    case QuoteHost::Answer::Yes:
        // A cancelled or failed save returns false, which keeps the program open.
        return Save();
    }
    return false;
}

void QuoteEditor::writeStatistics() {
    bestEffort(lcQuotes(), "writing the quote statistics", [&] {
        // The key is the current time written with a dot decimal; the value is the file name
        // followed by the total of the last recalculation in brackets, as in "job [1,234.50]".
        WriteRegString(kSalesQuoteStatsSection, FloatToDotStr(Now()),
                       QFileInfo(m_quote.fileName).fileName() + QStringLiteral(" [") +
                           m_money.formatNumber(m_totals.total) + QStringLiteral("]"));
    });
}

void QuoteEditor::bumpCounter() {
    bestEffort(lcQuotes(), "counting the quote", [] {
        // Read, add one and write back; a missing value counts from 0.
        WriteRegInteger(kStatsUserDataSection, kSalesQuotesValue,
                        ReadRegInteger(kStatsUserDataSection, kSalesQuotesValue, 0) + 1);
    });
}

void QuoteEditor::saveDefault(Field f) {
    auto number = [&](const QString& text) {
        // Unreadable text is stored as 0.
        const auto d = readNumberText(text, false);
        return d ? d->toDouble() : 0.0;
    };
    bestEffort(lcQuotes(), "saving a quote default", [&] {
        switch (f) {
        case Field::TemplateName:
            WriteRegString(kQuoteSection, kQuoteTemplate, m_quote.templateName);
            break;
        case Field::PreparedBy:
            WriteRegString(kQuoteSection, kPreparedBy, m_quote.preparedBy);
            break;
        case Field::ValidFor:
            WriteRegString(kQuoteSection, kValidFor, m_quote.validFor);
            break;
        case Field::Description:
            WriteRegString(kQuoteSection, kQuoteDescription, m_quote.description);
            break;
        case Field::SalesTax:
            WriteRegFloat(kQuoteSection, kSalesTaxPercentage, number(m_quote.salesTaxPercentage));
            break;
        case Field::Freight:
            // Freight and misc are stored from the recalculated totals rather than from the typed
            // text: mantissa 1250 with 2 decimals is stored as 12.5.
            WriteRegFloat(kQuoteSection, kFreight, double(m_totals.freight) / std::pow(10.0, m_money.decimals()));
            break;
        case Field::MiscLabel:
            WriteRegString(kQuoteSection, kMiscLabel, m_quote.miscLabel);
            break;
        case Field::Misc:
            WriteRegFloat(kQuoteSection, kMisc, double(m_totals.misc) / std::pow(10.0, m_money.decimals()));
            break;
        }
    });
}

void QuoteEditor::saveAllEditableFields() {
    // Each field is written in its own bestEffort call, so one failing write does not stop the
    // others.
    for (Field f : {Field::TemplateName, Field::PreparedBy, Field::ValidFor, Field::Description, Field::SalesTax,
                    Field::Freight, Field::MiscLabel, Field::Misc})
        saveDefault(f);
}

int QuoteEditor::addFromPriceWindow(const QString& part, const QString& description, const QString& price,
                                    const QString& discount) {
    bool autoInc = kAutoIncQuoteItemsDefault;
    bestEffort(lcQuotes(), "reading the quote settings",
               [&] { autoInc = ReadRegBool(kAppSettingsSection, kAutoIncQuoteItems, kAutoIncQuoteItemsDefault); });
    // The quote is marked modified before the lookup, on every call.
    m_quote.modified = true;
    int found = -1;
    // Finds the first item row whose SKU equals the part, with letter case counting.
    for (int r = 0; r < m_quote.rows.size() && found < 0; ++r)
        if (!m_quote.rows[r].header && m_quote.rows[r].cell(ColSku) == part)
            found = r;
    // Ctrl turns the setting round: with it on, Ctrl adds a second row.
    const bool increment = found >= 0 && autoInc != m_host->ctrlDown();
    int row = found;
    int quantity = 1;
    if (increment) {
        bool ok = false;
        const int old = m_quote.rows[row].cell(ColQuantity).trimmed().toInt(&ok);
        // An unreadable old quantity counts as 1, so the row then gets 2; "3" becomes 4.
        quantity = (ok ? old : 1) + 1;
    } else {
        // A sole empty item row is reused rather than keeping it above the new one. Otherwise a
        // row is appended, including when the part is already in the quote but no increment is
        // made.
        const QuoteRow& only = m_quote.rows.value(0);
        bool emptyOnly = m_quote.rows.size() == 1 && !only.header;
        for (int c = ColSku; c <= ColDiscount && emptyOnly; ++c)
            emptyOnly = only.cell(c).isEmpty();
        if (emptyOnly) {
            row = 0;
        } else {
            m_quote.rows.append(QuoteRow());
            row = int(m_quote.rows.size() - 1);
        }
        m_quote.rows[row].setCell(ColSku, part);
        // Only a new row gets the description; an incremented row keeps its own.
        m_quote.rows[row].setCell(ColDescription, oneLineDescription(description));
    }
    QuoteRow& r = m_quote.rows[row];
    r.setCell(ColQuantity, QString::number(quantity));
    // Price and discount are overwritten in both cases, so a repeated add also refreshes the row's
    // pricing.
    r.setCell(ColPrice, price);
    r.setCell(ColDiscount, discount);
    RecalculateQuote();
    return quantity;
}

QString QuoteEditor::addedHint(int quantity) {
    if (quantity == 1)
        return QStringLiteral("Added to the Sales Quote");
    // For example, quantity 3 gives "Added to the Sales Quote (3 Total)".
    return QStringLiteral("Added to the Sales Quote (%1 Total)").arg(quantity);
}

int QuoteEditor::UpdatePricing(const PriceTable& table, std::optional<double> rate) {
    const int changed = QuoteRepricer::reprice(m_quote, table, m_money, rate);
    if (changed > 0)
        m_quote.modified = true;
    // The quote is recalculated even when no row changed; the return value is the count of rows
    // that reprice changed.
    RecalculateQuote();
    return changed;
}

void QuoteEditor::setQuote(const SalesQuote& quote) {
    // The modified flag comes from the given quote as it stands.
    m_quote = quote;
    RecalculateQuote();
}

} // namespace vx::viewer::quotes
