#include "viewer/pages/FindBar.h"

#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/DateTime.h"
#include "viewer/search/SearchHistory.h"

namespace vx::viewer {

QStringList FindBarLogic::storedHistory() const {
    return SearchHistory::Load().Entries();
}

QStringList FindBarLogic::addToHistory(const QString& stored) {
    // Only the bar's own text is added or moved; the other entries stay exactly as stored, so the
    // search page's queries ("a b" -c) keep their meaning.
    SearchHistory history = SearchHistory::Load();
    history.Add(stored);
    history.Save();
    return history.Entries();
}

void FindBarLogic::countSearch(const QString& text) {
    WriteRegString(StatsSection, FloatToDotStr(Now()), text);
}

} // namespace vx::viewer
