/*
 * Keeps the Window menu's pop-outs in the order they were added, each keyed by its pointer and
 * tagged from a counter that only grows, so a removed tag is never reused. Lookups scan linearly.
 * Also decides when the pop-out command is enabled and where a pop-out opens.
 */
#include "viewer/main/WindowMenuBook.h"

#include "viewer/main/PageRoad.h"

namespace vx::viewer {

const WindowMenuBook::Entry& WindowMenuBook::add(const void* popout, const QString& caption, bool retired) {
    Entry e;
    e.popout = popout;
    // The first tag is 1, and removals never lower the counter.
    e.tag = ++m_counter;
    e.caption = caption;
    e.image = retired ? kRetiredPopoutImage : kPopoutImage;
    m_entries.append(e);
    return m_entries.last();
}

bool WindowMenuBook::remove(const void* popout) {
    // Stops at the first match, so only one entry per pointer goes.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].popout == popout) {
            m_entries.removeAt(i);
            return true;
        }
    return false;
}

const void* WindowMenuBook::popoutOf(int tag) const {
    for (const Entry& e : m_entries)
        if (e.tag == tag)
            return e.popout;
    return nullptr;
}

const WindowMenuBook::Entry* WindowMenuBook::entryOf(const void* popout) const {
    for (const Entry& e : m_entries)
        if (e.popout == popout)
            return &e;
    return nullptr;
}

bool popoutCommandEnabled(bool documentBelowTop, const QString& sourceId) {
    return documentBelowTop && popoutAllowed(sourceId);
}

QRect popoutFrame(const QRect& mainWindow, const QSize& size, const QRect& desktop) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter(mainWindow.center());
    // A 400-wide pop-out on a main window centred at x 50 lands near left -150, so it moves to
    // 100.
    if (r.left() < 0 || r.left() > desktop.right())
        r.moveLeft(100);
    if (r.top() < 0 || r.top() > desktop.bottom())
        r.moveTop(100);
    return r;
}

} // namespace vx::viewer
