/*
 * Shows the editor's current quote as a table without holding a copy. data() and flags() read
 * m_editor->quote() on every call, and setData() passes edits on to the editor's setCell. m_layout
 * keeps the header flags the view was last told about, and rowCount() answers from it. refresh()
 * compares that snapshot with the quote's rows to choose between a dataChanged over all cells and
 * a full reset.
 */
#include "viewer/quotes/ui/QuoteItemsModel.h"

#include <QFont>

namespace vx::viewer::quotes {

QuoteItemsModel::QuoteItemsModel(QuoteEditor* editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(editor), m_layout(layout()) {}

int QuoteItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_layout.size());
}

int QuoteItemsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kQuoteColumns;
}

QVariant QuoteItemsModel::data(const QModelIndex& index, int role) const {
    // The quote can gain or lose rows before refresh() runs, so the row is checked against both
    // the quote and m_layout.
    if (!index.isValid() || index.row() >= m_editor->quote().rows.size() || index.row() >= m_layout.size())
        return QVariant();
    const QuoteRow& row = m_editor->quote().rows[index.row()];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Column 0 is always blank. A header row returns its label in columns 1 to 6.
        return c == 0 ? QString() : row.cell(c);
    case Qt::TextAlignmentRole:
        // Header rows and descriptions are left-aligned, quantity and SKU centred, and price,
        // discount and total right-aligned.
        if (row.header || c == ColDescription)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (c == ColQuantity || c == ColSku)
            return int(Qt::AlignCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case HeaderRowRole:
        return row.header;
    case Qt::FontRole:
        if (row.header) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

bool QuoteItemsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid())
        return false;
    return m_editor->setCell(index.row(), index.column(), value.toString()); // the editor's change shows it
}

Qt::ItemFlags QuoteItemsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // value() gives a default row for an out-of-range index, so such a row is treated as an item
    // row.
    const bool header = m_editor->quote().rows.value(index.row()).header;
    // Total is read-only only on item rows; a header row's column 6 stays editable.
    if (index.column() == 0 || (!header && index.column() == ColTotal))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant QuoteItemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char* const captions[] = {"", "Quantity", "SKU", "Description", "Price", "Discount", "Total"};
    return section >= 0 && section < kQuoteColumns ? QString::fromLatin1(captions[section]) : QString();
}

QList<bool> QuoteItemsModel::layout() const {
    QList<bool> out;
    for (const QuoteRow& row : m_editor->quote().rows)
        out << row.header;
    return out;
}

bool QuoteItemsModel::refresh() {
    const QList<bool> now = layout();
    if (now == m_layout) {
        if (!now.isEmpty())
            emit dataChanged(index(0, 0), index(int(now.size()) - 1, kQuoteColumns - 1));
        return false;
    }
    // A reset tells views to drop every index and editor, then m_layout takes the new flags.
    beginResetModel();
    m_layout = now;
    endResetModel();
    return true;
}

} // namespace vx::viewer::quotes
