/*
 * Lets the find bar search a document view; a search starts at the selection, or at the cursor
 * when it was set at the current scroll position, or else at the character in the view's top-left
 * corner.
 */
#include "catalog/ui/HtmlViewFindTarget.h"

#include "platform/ui/HtmlView.h"

#include <QTextBrowser>
#include <QTextCursor>

#include <algorithm>

namespace vx {

int HtmlViewFindTarget::SelStart() const {
    const QTextCursor c = m_view->browser()->textCursor();
    if (c.hasSelection())
        return c.selectionStart();
    // A start set by SetSelStart holds only while the view stays at the scroll position it was set
    // at; once scrolled away, what is in sight wins.
    if (m_setAtScroll >= 0 && m_setAtScroll == m_view->verticalPosition())
        return c.position();
    return m_view->browser()->cursorForPosition(QPoint(0, 0)).position();
}

void HtmlViewFindTarget::SetSelStart(int start) {
    QTextBrowser* b = m_view->browser();
    QTextCursor c(b->document());
    c.movePosition(QTextCursor::End);
    // Moving to End first yields the document length, so a start of 500 in a 120-character
    // document lands at 120 and a negative one at 0.
    c.setPosition(std::clamp(start, 0, c.position()));
    b->setTextCursor(c);
    m_setAtScroll = m_view->verticalPosition();
}

int HtmlViewFindTarget::SelLength() const {
    const QTextCursor c = m_view->browser()->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

QString HtmlViewFindTarget::SelText() const {
    return m_view->selectedText();
}

bool HtmlViewFindTarget::FindNext(const QString& text, bool backward) {
    const QTextCursor c = m_view->browser()->textCursor();
    if (!c.hasSelection())
        SetSelStart(SelStart()); // a scrolled view searches from what is in sight
    const bool found = m_view->find(text, backward);
    // The start is forgotten after each search, so the next search without a selection starts from
    // what is in sight.
    m_setAtScroll = -1;
    return found;
}

} // namespace vx
