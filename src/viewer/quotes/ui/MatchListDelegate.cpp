/*
 * Paints match-list entries by hand. typedRun counts how many leading characters of an entry are
 * whole repeats of the typed text. paint draws that run in blue and the rest in the palette
 * colour, with both parts starting 6 pixels in.
 */
#include "viewer/quotes/ui/MatchListDelegate.h"

#include <QApplication>
#include <QPainter>

namespace vx::viewer::quotes {

MatchListDelegate::MatchListDelegate(std::function<QString()> typed, QObject* parent)
    : QStyledItemDelegate(parent), m_typed(std::move(typed)) {}

qsizetype MatchListDelegate::typedRun(const QString& entry, const QString& typed) {
    // An empty typed text would match at every position and loop forever, so it returns 0 first.
    if (typed.isEmpty())
        return 0;
    qsizetype run = 0;
    // For example, with typed "ab" and entry "ABabx", the run grows 0, 2, 4 and then stops at "x",
    // giving 4. A partial repeat does not count: "aba" gives 2.
    while (QStringView(entry).mid(run).startsWith(typed, Qt::CaseInsensitive))
        run += typed.size();
    return run;
}

void MatchListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString entry = index.data().toString();
    const bool focused = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, focused ? palette.highlight() : palette.base());
    const qsizetype run = typedRun(entry, m_typed ? m_typed() : QString());
    QRect text = option.rect.adjusted(6, 0, 0, 0);
    painter->setFont(option.font);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (run > 0) {
        painter->setPen(QColor(Qt::blue));
        const QString head = entry.left(run);
        painter->drawText(text, flags, head);
        // The rest of the entry starts where the blue part ends, measured with the option's font
        // metrics.
        text.setLeft(text.left() + option.fontMetrics.horizontalAdvance(head));
    }
    painter->setPen(focused ? palette.highlightedText().color() : palette.text().color());
    painter->drawText(text, flags, entry.mid(run));
    painter->restore();
}

} // namespace vx::viewer::quotes
