#pragma once
// The query history of the search page (and of the document page's find bar): newest first, at
// most ten entries, kept in "Search"\"Search Text" as stored lines. Entries are kept exactly as
// typed, quotes included.
#include <QString>
#include <QStringList>

namespace vx::viewer {

class SearchHistory {
public:
    static constexpr int kMaxEntries = 10;

    SearchHistory() = default;
    explicit SearchHistory(const QStringList& entries) : m_entries(entries) {}

    const QStringList& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.isEmpty(); }
    QString First() const { return m_entries.value(0); }

    // A new query goes to the top; one already there moves to the top.
    void Add(const QString& query);
    // Blank entries go, then the oldest beyond ten.
    void Trim();

    // "Search"\"Search Text" (lines stored with "/|/").
    static SearchHistory Load();
    // Trims, then stores "Search Text" and the copy "Stats\User Data"\"Search Data".
    void Save();

private:
    QStringList m_entries;
};

} // namespace vx::viewer
