#pragma once
// The highlighted items of the catalogue tree without a window: clearing, stepping from one to
// the next, and the marking commands (last update from the tree or a saved log, recent days, new
// products). Marking itself is the search's routine, so every mark looks the same.
#include "catalog/dcTreeNodes.h"
#include "platform/DateTime.h"

#include <QString>

namespace vx {
class TQueltTree;
}

namespace vx::viewer {

inline const QString kNoMoreHighlighted = QStringLiteral("There are no more Highlighted Items.");
inline const QString kNoPreviousHighlighted = QStringLiteral("There are no Previous Highlighted Items.");
inline const QString kNothingInLastUpdate =
    QStringLiteral("There were no new files or updated files downloaded in the last update.");
inline const QString kNothingInUpdate =
    QStringLiteral("There were no new files or updated files downloaded in the update.");

// Every node back to normal style and black, `Search_Match` off.
void ClearHighlights(TQueltTree& tree);
// The absolute index of the next (previous) highlighted leaf from the selected index (exclusive)
// whose colour is still the highlight colour; -1 when there is none.
int NextHighlighted(const TQueltTree& tree, int selectedIndex, TColor color);
int PreviousHighlighted(const TQueltTree& tree, int selectedIndex, TColor color);
// The commands; each clears first and returns the number of nodes it marked.
int HighlightDownloaded(TQueltTree& tree, TColor color);
// Every node whose id (letter case ignored) is that of a leaf of the log with an id.
int HighlightFromLog(TQueltTree& tree, const TQueltTree& log, TColor color);
// The same from a saved log file; -1 when the file does not load (the marks are cleared).
int HighlightFromLogFile(TQueltTree& tree, const QString& path, TColor color);
// The newest saved log ("Logs" by the date-time number of the names); empty without logs.
QString NewestUpdateLog(const QString& appDataDir);
// Nodes modified after today − days.
int HighlightRecent(TQueltTree& tree, int days, TDateTime today, TColor color);
// Leaves of version 1.
int HighlightNewProducts(TQueltTree& tree, TColor color);

} // namespace vx::viewer
