#pragma once
// The items grid of the quote window over the quote editor: seven columns, header rows spanning
// columns 1 to 6, edits validated by the editor.
#include "viewer/quotes/QuoteEditor.h"

#include <QAbstractTableModel>

namespace vx::viewer::quotes {

class QuoteItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QuoteItemsModel(QuoteEditor* editor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The quote changed outside the grid: show it again.
    void refresh();

private:
    QuoteEditor* m_editor;
};

} // namespace vx::viewer::quotes
