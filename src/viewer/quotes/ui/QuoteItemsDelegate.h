#pragma once
// Editors of the quote grid: a spin editor (minimum 1) for the quantity of item rows, whose every
// step goes into the cell at once; float editors (no stray letters) for price and discount; plain
// text editors elsewhere. Header rows take neither.
#include <QStyledItemDelegate>

namespace vx::viewer::quotes {

class QuoteItemsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // True for the cells that get the spin editor.
    static bool isQuantityCell(const QModelIndex& index);

signals:
    // Ctrl+Tab (backwards with Shift) in an editor, or Tab in the last cell of the last row: the
    // edit is committed and the focus leaves the grid.
    void leaveGrid(bool backwards);

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;
};

} // namespace vx::viewer::quotes
