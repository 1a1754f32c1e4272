#pragma once
// The price window without widgets: matching part numbers, the listed test, the shown price and
// its hints, the exchange and discount arithmetic, the recent list, the part number cut from a
// document selection, the version label and the "Add to..." menu.
#include "platform/LocaleSource.h"
#include "viewer/quotes/NumberText.h"
#include "viewer/quotes/PriceTable.h"

#include <QStringList>

#include <optional>

namespace vx::viewer::quotes {

// What `TPricingForm.ShowPartPrice` puts into the window.
struct PartPriceView {
    int row = -1;
    QString description;           // trimmed, double quotes removed
    std::optional<double> pricing; // nothing: the price text did not convert (keep the old value)
    int source = 0;
    bool alternate = false; // light-green part field
    QString partHint, descriptionHint, pricingHint;
};

struct RecalculatedPrices {
    double exchangePrice = 0;
    double discountedPrice = 0;
};

struct VersionLabelText {
    QString caption;
    QString hint; // empty: keep the design-time hint
};

class PricingModel {
public:
    static constexpr int kMaxRecent = 19;
    inline static const QString kEntrySeparator = QStringLiteral(" = ");

    explicit PricingModel(PriceTablePtr table = nullptr);
    void setTable(PriceTablePtr table);
    const PriceTablePtr& table() const { return m_table; }

    // `FillPartNumberMatches`: entries "part = description" of the rows whose part begins with
    // the text in any letter case, in table order.
    const QStringList& FillPartNumberMatches(const QString& text);
    const QStringList& entries() const { return m_entries; }
    // `IsListedPartNumber`: the text equals (with case) the part of some entry.
    bool IsListedPartNumber(const QString& text) const;
    // `ShowPartPrice`: nothing unless the part is listed and in the table.
    std::optional<PartPriceView> ShowPartPrice(const QString& part, const LocaleValues& locale) const;
    // `RecalculatePrices`.
    static RecalculatedPrices RecalculatePrices(double pricing, double exchangeRate, double discount,
                                                bool exchangeShown);

    // Recent list, most recent first, at most 19 entries.
    const QStringList& recent() const { return m_recent; }
    void setRecent(const QStringList& recent);
    // `AddToRecentPartNumbers`: the part's entry moves to the top; without one, the selected entry
    // (when there is one) goes to the top.
    void AddToRecentPartNumbers(const QString& part, const QString& selectedEntry);
    // Moves a chosen recent entry to the top and returns its part number.
    QString chooseRecent(int index);
    // The part of an entry (the text before " = ").
    static QString entryPart(const QString& entry);

    // The part number looked up for a document selection: first 150 characters, blanks removed,
    // cut before the character that precedes "#", else before "xxx", else before "xx".
    static QString cutSelection(const QString& selection);
    // `VersionLabel` from "Downloaded On" (a day number) and "File Version".
    static VersionLabelText versionLabel(int downloadedOn, int fileVersion);
    // The window is dollar-based when the locale writes money as "$" before the number, no blank.
    static bool isDollarBased(const LocaleValues& locale);

    // The "Add to..." menu: slots (1-10) whose description is set, captioned by the description
    // without extension; slot 0 stands for "My Alternate Price List" (only while slot 10 is free).
    struct MenuItem {
        int slot;
        QString caption;
    };
    static QList<MenuItem> addToMenu(const QStringList& descriptions);

private:
    PriceTablePtr m_table;
    QStringList m_entries;
    QStringList m_recent;
};

} // namespace vx::viewer::quotes
