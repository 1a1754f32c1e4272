#pragma once
// The file groups a search is limited to (the folders and top-level nodes of the catalogue, in a
// check-box tree), the caption that names the selection, the quick selections, the stored list
// of groups left out, and the quick date ranges with the rules of the two date edits.
#include <QDate>
#include <QSet>
#include <QString>

namespace vx {
class TQueltTree;
}

namespace vx::viewer {

// "Do Not Search": "," + Record_ID of every unchecked group. Read as whole ids, so ",12" leaves
// out group "12" only.
QSet<QString> parseDoNotSearch(const QString& stored);

// Builds the group tree from the catalogue: one node per top-level node or node with children,
// in the same nesting and order, with caption, Record_ID, image and selected index; unchecked
// when its id is in the stored list. Switches automatic checking on (parents show mixed).
void buildGroupTree(const TQueltTree& catalogue, TQueltTree& groups, const QString& doNotSearch);

// The stored text of the unchecked groups (any level, tree order).
QString doNotSearchText(const TQueltTree& groups);
// Record_IDs of the checked group nodes (any level).
QSet<QString> checkedGroupIds(const TQueltTree& groups);
bool anyGroupChecked(const TQueltTree& groups);

// The caption of `SearchGroupsBtn`, from the top-level groups.
namespace GroupCaptions {
inline const QString All = QStringLiteral("Se&arch All Files For:");
inline const QString Active = QStringLiteral("Se&arch Only Active Product Files For:");
inline const QString Retired = QStringLiteral("Se&arch Only Retired Product Files For:");
inline const QString Custom = QStringLiteral("Se&arch Only Custom Selection Of File Groups For:");
inline const QString None = QStringLiteral("No Products Files Selected For Se&arching:");
} // namespace GroupCaptions
QString groupButtonCaption(const TQueltTree& groups);
// The button's width for its caption's text width.
inline int groupButtonWidth(int textWidth) {
    return textWidth * 10 / 9 + 11;
}

enum class QuickGroups { All, None, ActiveOnly, RetiredOnly };
// Checks exactly the nodes the selection names (image index 2 marks a retired group).
void applyQuickGroups(TQueltTree& groups, QuickGroups which);

// Marks what a search visits: `Search` of a catalogue node is set when its own Record_ID or its
// parent's is among the checked groups; every node is reset first (normal font, black,
// `Search` and `Search_Match` off).
void markNodesToSearch(TQueltTree& catalogue, const QSet<QString>& checkedGroups);

// Quick date settings, as a function of today.
enum class QuickDate { Today, Last7Days, Last14Days, Last30Days, CurrentMonth, Month, Quarter, ThisYear };
struct DateRange {
    QDate from;
    QDate to;
    bool operator==(const DateRange&) const = default;
};
// tag: the month 1-12 for Month, the quarter 0-3 for Quarter; unused otherwise.
DateRange quickDateRange(QuickDate which, int tag, const QDate& today);

// The date edits' rules.
// A from-date after the to-date moves the to-date to it.
DateRange fromDateChanged(DateRange range);
// A to-date before the from-date moves the from-date to it; a to-date after today becomes today.
DateRange toDateChanged(DateRange range, const QDate& today);

} // namespace vx::viewer
