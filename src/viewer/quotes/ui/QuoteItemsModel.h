#pragma once
// The items grid of the quote window over the quote editor: seven columns, header rows spanning
// columns 1 to 6, edits validated by the editor.
#include "viewer/quotes/QuoteEditor.h"

#include <QAbstractTableModel>

namespace vx::viewer::quotes {

class QuoteItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True for the cells of a header row.
    static constexpr int HeaderRowRole = Qt::UserRole + 1;

    explicit QuoteItemsModel(QuoteEditor* editor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The quote changed: show it again. With the same rows (items and header rows in the same
    // places) only the texts change, so an open editor stays open; otherwise the grid is rebuilt.
    // True when the rows changed.
    bool refresh();

private:
    QList<bool> layout() const;
    QuoteEditor* m_editor;
    QList<bool> m_layout; // header flag of each row as last shown
};

} // namespace vx::viewer::quotes
