/*
 * Chooses and drives the grid's cell editors. createEditor gives the quantity cells of item rows a
 * spin box and every other editable cell the default editor, and tags each editor with its cell as
 * a persistent index in the "cell" property. Price and discount line edits also get a letter
 * validator. setEditorData loads values into the editors. For the spin box it holds the "loaded"
 * flag false during the load, so setting the value is not sent back as an edit. For the validator
 * it takes the allowed letters from the cell's text. eventFilter reads the "cell" property to
 * decide when Tab leaves the grid.
 */
#include "viewer/quotes/ui/QuoteItemsDelegate.h"

#include "viewer/quotes/SalesQuote.h"
#include "viewer/quotes/ui/QuoteItemsModel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QValidator>

namespace vx::viewer::quotes {

namespace {

// The float editor of the price and discount cells: digits, signs and separators, and only the
// letters the cell held when the edit began (a currency symbol such as "kr").
class FloatCellValidator : public QValidator {
public:
    using QValidator::QValidator;
    QString letters;
    // Only letters are checked, so the result is never Intermediate. With "kr" in the cell, both
    // "12,5kr" and "rk12" pass, while "12x" is rejected.
    State validate(QString& input, int&) const override {
        for (const QChar c : input)
            if (c.isLetter() && !letters.contains(c))
                return Invalid;
        return Acceptable;
    }
};

// Header rows are excluded even in the price and discount columns, because there the row holds
// only a label.
bool isFloatCell(const QModelIndex& index) {
    return index.isValid() && (index.column() == ColPrice || index.column() == ColDiscount) &&
           !index.data(QuoteItemsModel::HeaderRowRole).toBool();
}

} // namespace

bool QuoteItemsDelegate::isQuantityCell(const QModelIndex& index) {
    return index.isValid() && index.column() == ColQuantity && !index.data(QuoteItemsModel::HeaderRowRole).toBool();
}

QWidget* QuoteItemsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    if (!isQuantityCell(index)) {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The base delegate may return no editor, so the property is set only when one exists.
        if (editor)
            editor->setProperty("cell", QVariant::fromValue(QPersistentModelIndex(index)));
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && isFloatCell(index)) {
            line->setObjectName(QStringLiteral("FloatEdit"));
            line->setValidator(new FloatCellValidator(line));
        }
        return editor;
    }
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QStringLiteral("QuantitySpin"));
    // The minimum of 1 means the spin box can never put 0 or an empty quantity into an item row.
    spin->setMinimum(1);
    spin->setMaximum(999999);
    spin->setAlignment(Qt::AlignCenter);
    spin->setFrame(false);
    spin->setProperty("cell", QVariant::fromValue(QPersistentModelIndex(index)));
    // A step of the buttons or the arrow keys changes the cell (and the totals) at once.
    connect(spin, &QSpinBox::valueChanged, this, [this, spin]() {
        // "loaded" is false while setEditorData sets the first value. const_cast is needed because
        // createEditor is const while emitting the signal is not.
        if (spin->property("loaded").toBool())
            emit const_cast<QuoteItemsDelegate*>(this)->commitData(spin);
    });
    return spin;
}

void QuoteItemsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* spin = qobject_cast<QSpinBox*>(editor);
    if (!spin) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (auto* v = const_cast<FloatCellValidator*>(dynamic_cast<const FloatCellValidator*>(line->validator()))) {
                v->letters.clear();
                for (const QChar c : index.data(Qt::EditRole).toString())
                    if (c.isLetter())
                        v->letters += c;
            }
        }
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    bool ok = false;
    // Surrounding spaces are trimmed, so " 3 " loads as 3. Text that is not a whole number, such
    // as "" or "2.5", loads as 1.
    const int quantity = index.data(Qt::EditRole).toString().trimmed().toInt(&ok);
    spin->setProperty("loaded", false);
    spin->setValue(ok ? quantity : 1);
    spin->setProperty("loaded", true);
}

void QuoteItemsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* spin = qobject_cast<QSpinBox*>(editor);
    if (!spin) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = QString::number(spin->value());
    // Writes only a changed value, so committing the value the cell already holds does not reach
    // the editor's setCell.
    if (model->data(index, Qt::EditRole).toString() != text)
        model->setData(index, text, Qt::EditRole);
}

bool QuoteItemsDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
        const bool ctrl = k->modifiers().testFlag(Qt::ControlModifier);
        const QModelIndex cell = editor->property("cell").value<QPersistentModelIndex>();
        // Total is read-only on item rows, so Discount is the last editable cell of a row. Only
        // Tab counts here, not Backtab.
        const bool lastCell = cell.isValid() && cell.column() == ColDiscount && k->key() == Qt::Key_Tab &&
                              cell.row() == cell.model()->rowCount() - 1;
        if (tab && (ctrl || lastCell)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit leaveGrid(k->key() == Qt::Key_Backtab || k->modifiers().testFlag(Qt::ShiftModifier));
            // The key is consumed so the view does not also move to another cell.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace vx::viewer::quotes
