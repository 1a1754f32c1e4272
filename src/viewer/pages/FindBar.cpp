#include "viewer/pages/FindBar.h"

#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/DateTime.h"
#include "viewer/pages/SettingsGeneration.h"
#include "viewer/search/SearchHistory.h"

namespace vx::viewer {

namespace {
// The history as last read: each document page reads it as it shows, and it changes far more
// rarely than that.
struct KeptHistory {
    SettingsGeneration generation;
    QStringList entries;
};
KeptHistory& keptHistory() {
    static KeptHistory kept;
    return kept;
}
} // namespace

QStringList FindBarLogic::storedHistory() const {
    KeptHistory& kept = keptHistory();
    SettingsGeneration now = SettingsGeneration::current();
    if (kept.generation.holds(now))
        return kept.entries;
    QStringList entries = SearchHistory::Load().Entries();
    kept = {std::move(now), entries};
    return entries;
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
