#pragma once
// The Viewer's find bar: the history shared with the search page and each new search counted in
// the statistics.
#include "catalog/FindBar.h"

namespace vx::viewer {

using vx::FindTarget;
using vx::kFindCaption;
using vx::kFindNextCaption;
using vx::kFindPreviousCaption;
using vx::kFromTheBeginning;
using vx::kFromTheEnd;

class FindBarLogic : public vx::FindBarRules {
public:
    // Where each new search is counted (the help window counts its own).
    QString StatsSection = QStringLiteral("Stats\\Finds");

protected:
    // "Search"\"Search Text".
    QStringList storedHistory() const override;
    QStringList addToHistory(const QString& stored) override;
    void countSearch(const QString& text) override;
};

} // namespace vx::viewer
