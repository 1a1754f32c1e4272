#pragma once
// The quote window's commands without the window: recalculation, cell validation, row commands,
// copy and paste, New, Clear, Open, Save, Save As, the stored defaults, statistics and counter, the
// modified rules and the price window's "Add to Quote". It asks through a QuoteHost.
#include "viewer/quotes/PriceTable.h"
#include "viewer/quotes/QuoteHost.h"
#include "viewer/quotes/QuoteMoney.h"
#include "viewer/quotes/SalesQuote.h"

namespace vx::viewer::quotes {

class QuoteEditor {
public:
    inline static const QString kUnsavedCaption = QStringLiteral("Quick Quote - Unsaved");
    inline static const QString kSaveChangesQuestion =
        QStringLiteral("Would you like to save changes to the current Quote?");
    inline static const QString kUnsavedAtCloseQuestion =
        QStringLiteral("You have an unsaved quote open.  Would you like to save it?");
    inline static const QString kClearQuestion =
        QStringLiteral("This will remove all the quote items.\r\n\r\nClear all quote items?");
    inline static const QString kBadClipboard =
        QStringLiteral("The contents of the clipboard is not a valid row format?");

    // quotesFolder: where the file dialogs start. A new editor holds the defaults of a freshly
    // opened window.
    QuoteEditor(QuoteHost* host, const QString& quotesFolder, const QuoteMoney& money = QuoteMoney());

    const SalesQuote& quote() const { return m_quote; }
    const QuoteTotals& totals() const { return m_totals; }
    const QuoteMoney& money() const { return m_money; }
    QString caption() const;
    bool modified() const { return m_quote.modified; }
    void setModified(bool on) { m_quote.modified = on; }
    // `ClearModified`.
    void ClearModified() { m_quote.modified = false; }

    // `RecalculateQuote`: line totals and totals; never marks the quote modified.
    void RecalculateQuote();

    // Header fields typed by the user (marks modified, recalculates).
    enum class Field { TemplateName, PreparedBy, ValidFor, Description, SalesTax, Freight, MiscLabel, Misc };
    void setField(Field field, const QString& text);
    QString field(Field field) const;
    // The misc caption: an empty answer gives "Misc."; a changed caption marks modified.
    void setMiscLabel(const QString& answer);
    void setPdfTexts(const QString& title, const QString& author, const QString& subject);

    // A cell typed into the grid, validated as its column asks. False: refused (unchanged).
    bool setCell(int row, int column, const QString& text);

    // Row commands on the current row.
    void insertHeaderRow(int row, const QString& label = QString());
    void insertRow(int row);
    void deleteRow(int row);
    bool moveRowUp(int row);
    bool moveRowDown(int row);
    // A row added by moving past the last one (arrow down, Tab): refused while some item row has an
    // empty quantity, or an empty SKU, description and price together; that row's quantity is then
    // emptied and its index returned. Otherwise an empty row is appended and its index returned.
    int addRowByNavigation();
    // Copy: one line per row, cells 1 to 6 joined by TABs (a header row's label six times).
    void copyRows(int first, int count);
    // Paste at row; false when the clipboard holds no row format (message shown).
    bool pasteRows(int row);
    QString copyRowsCaption(int selectedRows) const;
    QString pasteRowsCaption() const;

    // Commands. Each returns false when it ended early (cancelled or failed).
    bool New();
    bool Clear();
    bool Open();
    bool Save();
    bool SaveAs();
    // Opens a given file (the dialog already answered): replaces the quote only when it reads.
    bool openFile(const QString& path);
    // The question at program end, asked whenever the quote is modified; false: do not close.
    bool AskSaveUnsavedQuote();

    // Stored defaults: "Save All Editable Fields" and the single-field commands.
    void saveAllEditableFields();
    void saveDefault(Field field);

    // "Add to Quote" of the price window: price and discount as the cells take them. Returns the
    // row's quantity.
    int addFromPriceWindow(const QString& part, const QString& description, const QString& price,
                           const QString& discount);
    static QString addedHint(int quantity);

    // "Update Pricing" after the currency dialog's OK: re-prices from the table (with the rate when
    // the exchange option was chosen); a changed row marks the quote modified.
    int UpdatePricing(const PriceTable& table, std::optional<double> rate);

    // Replaces the quote (tests and the re-pricing); recalculates.
    void setQuote(const SalesQuote& quote);
    SalesQuote& editQuote() { return m_quote; }

private:
    enum class Defaults { Opening, New };
    void readDefaults(Defaults which);
    bool saveTo(const QString& path, bool emptyCellMarks);
    bool askToSaveFirst(bool& stop);
    void writeStatistics();
    void bumpCounter();

    QuoteHost* m_host;
    QuoteHost m_silent;
    QString m_quotesFolder;
    QuoteMoney m_money;
    SalesQuote m_quote;
    QuoteTotals m_totals;
};

} // namespace vx::viewer::quotes
