/*
 * Keeps the History menu's entries, oldest first; opened() leaves at most one of them checked, and
 * backward() and forward() step one index away from the checked entry.
 */
#include "History.h"

namespace vx::viewer {

// All entries are unchecked first, so a first node or a node with children returns -1 with nothing
// checked. A known recordId is rechecked where it stands and keeps its caption. A new one is
// appended: for example, the 21st append drops index 0 and returns 19.
int HistoryList::opened(const QString& caption, const QString& recordId, bool firstNode, bool hasChildren) {
    int found = -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        m_entries[i].checked = false;
        if (found < 0 && m_entries[i].recordId == recordId)
            found = i;
    }
    if (found >= 0) {
        m_entries[found].checked = true;
        return found;
    }
    if (firstNode || hasChildren)
        return -1;
    m_entries.append(HistoryEntry{caption, recordId, 0, true});
    while (m_entries.size() > kMaxEntries)
        m_entries.removeFirst();
    return int(m_entries.size()) - 1;
}

int HistoryList::checkedIndex() const {
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].checked)
            return i;
    return -1;
}

HistoryEntry* HistoryList::checkedEntry() {
    const int i = checkedIndex();
    return i < 0 ? nullptr : &m_entries[i];
}

std::optional<int> HistoryList::backward() const {
    const int i = checkedIndex();
    if (i < 0 || i + 1 >= m_entries.size())
        return std::nullopt;
    return i + 1;
}

std::optional<int> HistoryList::forward() const {
    const int i = checkedIndex();
    if (i <= 0)
        return std::nullopt;
    return i - 1;
}

} // namespace vx::viewer
