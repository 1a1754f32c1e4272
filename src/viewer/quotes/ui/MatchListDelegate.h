#pragma once
// Entries of the price window's match list: from 6 pixels in, each repetition of the typed part
// number at the start of the remaining text (any letter case) in blue, the rest in the list's
// colour; the focused entry on the highlight colour.
#include <QStyledItemDelegate>

#include <functional>

namespace vx::viewer::quotes {

class MatchListDelegate : public QStyledItemDelegate {
public:
    // typed: the text in the part field.
    MatchListDelegate(std::function<QString()> typed, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The length of the leading run of typed repetitions in entry (any letter case).
    static qsizetype typedRun(const QString& entry, const QString& typed);

private:
    std::function<QString()> m_typed;
};

} // namespace vx::viewer::quotes
