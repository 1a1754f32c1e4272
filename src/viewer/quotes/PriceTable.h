#pragma once
// The merged price table of the Viewer: part number (upper case), description, price text as it
// came from its source and source number ("0" the Internet list, "1" to "10" an alternate list),
// in load order, never sorted. A part may occur more than once; readers take its first row, found
// through a hash kept current as rows are appended.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vx::viewer::quotes {

struct PriceRow {
    QString part;
    QString description;
    QString price;
    QString source;
    bool operator==(const PriceRow& other) const = default;
};

class PriceTable {
public:
    int rowCount() const { return int(m_rows.size()); }
    const PriceRow& row(int index) const { return m_rows[size_t(index)]; }
    const std::vector<PriceRow>& rows() const { return m_rows; }
    // True when the table holds at least one part (the price button and menu item follow it).
    bool hasPrices() const { return !m_rows.empty(); }
    // Every row's part, in table order (the first cells of the price grid).
    QStringList partNumbers() const;

    // First row whose part equals part exactly, or -1.
    int find(const QString& part) const;
    // Rows whose part begins with prefix in any letter case, in table order; none for "".
    QList<int> matches(const QString& prefix) const;
    bool hasPrefix(const QString& prefix) const;

    void append(const PriceRow& row) { append(PriceRow(row)); }
    void append(PriceRow&& row);
    void reserve(int rows) {
        m_rows.reserve(size_t(rows));
        m_first.reserve(rows);
    }
    // Replaces description, price and source of a row.
    void update(int index, const QString& description, const QString& price, const QString& source);
    void clear();

    bool operator==(const PriceTable& other) const { return m_rows == other.m_rows; }

private:
    std::vector<PriceRow> m_rows;
    QHash<QString, int> m_first;
};

// A part's description as the price window shows it, the quote and a price list take it: on one
// line (each line break, CR LF, CR or LF, one blank), quote marks kept ("Monitor 24\" wide").
QString oneLineDescription(const QString& text);

// The table as the program shares it: immutable once published; a load swaps in a new one.
using PriceTablePtr = std::shared_ptr<const PriceTable>;

} // namespace vx::viewer::quotes
