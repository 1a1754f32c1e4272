/*
 * Keeps the query history in memory and moves it to and from the settings store. Add reorders the
 * list, Trim drops blanks and overflow, Load splits the stored text into lines, and Save trims
 * before writing both copies.
 */
#include "SearchHistory.h"

#include "SearchSettings.h"
#include "common/RegUtils.h"
#include "common/SettingsText.h"

namespace vx::viewer {

void SearchHistory::Add(const QString& query) {
    const qsizetype at = m_entries.indexOf(query);
    // Already first: the list stays as it is.
    if (at == 0)
        return;
    // Removing the old place keeps the entries unique, so Add("c") on [a, b, c] gives [c, a, b].
    if (at > 0)
        m_entries.removeAt(at);
    m_entries.prepend(query);
}

void SearchHistory::Trim() {
    // Blanks go before the count, so they never take one of the ten places.
    m_entries.removeIf([](const QString& e) { return e.trimmed().isEmpty(); });
    while (m_entries.size() > kMaxEntries)
        m_entries.removeLast();
}

SearchHistory SearchHistory::Load() {
    const QString stored =
        settingstext::barsToLineBreaks(ReadRegString(SearchSettings::Section, SearchSettings::SearchText, QString()));
    // Empty lines are skipped here, and Trim also drops lines holding only spaces.
    SearchHistory h(stored.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    h.Trim();
    return h;
}

void SearchHistory::Save() {
    Trim();
    const QString stored = settingstext::lineBreaksToBars(m_entries.join(QStringLiteral("\r\n")), true);
    WriteRegString(SearchSettings::Section, SearchSettings::SearchText, stored);
    WriteRegString(SearchSettings::UserDataSection, SearchSettings::SearchData, stored);
}

} // namespace vx::viewer
