#pragma once
// The documents viewed in the current data source (the History button's menu), oldest first.
#include "platform/DateTime.h"

#include <QList>
#include <QString>

#include <optional>

namespace vx::viewer {

struct HistoryEntry {
    QString caption;  // at the time it was opened
    QString recordId; // the entry's key: two documents named alike keep their own entries
    int tag = 0;      // the view's vertical position when the document was left
    bool checked = false;
};

class HistoryList {
public:
    static constexpr int kMaxEntries = 20;

    // A page opens for a node: its entry is checked, or a document not yet listed is appended
    // (the oldest going beyond 20). Returns the checked entry's index, or -1.
    int opened(const QString& caption, const QString& recordId, bool firstNode, bool hasChildren);
    int checkedIndex() const;
    HistoryEntry* checkedEntry();
    // The entry one place further down (Move Backwards) or up (Move Forwards), when there is one.
    std::optional<int> backward() const;
    std::optional<int> forward() const;
    // The History button is enabled with two entries or more.
    bool buttonEnabled() const { return m_entries.size() > 1; }
    void clear() { m_entries.clear(); }
    const QList<HistoryEntry>& entries() const { return m_entries; }
    HistoryEntry& at(int i) { return m_entries[i]; }

private:
    QList<HistoryEntry> m_entries;
};

} // namespace vx::viewer
