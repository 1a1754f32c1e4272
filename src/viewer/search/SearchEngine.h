#pragma once
// The search itself, on the main thread over the catalogue tree: the text search over the index
// texts (or the captions of the photo source), the date search over `Last_Modified`, the marks
// of the results in the tree, and what opening a result does.
#include "SearchQuery.h"

#include "catalog/dcTreeNodes.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace vx {
class TQueltTree;
class TQueltTreeNode;
} // namespace vx

namespace vx::viewer {

// Marks a found or highlighted node: `Search_Match` on, bold in the highlight colour, and every
// ancestor bold in the same colour. The one routine of search results and restored highlights.
void markHighlighted(TQueltTreeNode* node, TColor color);

struct SearchResultItem {
    QString caption;
    QString recordId;
    int imageIndex = 0;
    int selectedIndex = 0;
};

struct SearchRunHooks {
    // The page's cancel flag, tested before each catalogue node.
    const bool* cancel = nullptr;
    // Runs the event loop; called at most every pumpIntervalMs so a cancel can arrive.
    std::function<void()> pump;
    int pumpIntervalMs = 50;
    // The page's panels (" matches", " items searched"); coalesced to the pump's rhythm, and once
    // at the end.
    std::function<void(int matches, int searched)> counters;
    // Milliseconds clock; tests may replace it.
    std::function<qint64()> clock;
};

struct SearchRunStats {
    int matches = 0;
    int searched = 0;
    bool cancelled = false;
};

// Every node with `Search` set and no children, in order. The text is the node's index text,
// or for the photo source its caption; the query is lower-cased already.
SearchRunStats textSearch(TQueltTree& tree, const SearchQuery& query, bool photoSource, TColor highlight,
                          std::vector<SearchResultItem>& results, const SearchRunHooks& hooks = {});
// Every node from the second on with `Search` set whose package exists; a match when the day of
// `Last_Modified` lies between from and to inclusive.
SearchRunStats dateSearch(TQueltTree& tree, const QDate& from, const QDate& to, const QString& sourceDir,
                          TColor highlight, std::vector<SearchResultItem>& results, const SearchRunHooks& hooks = {});

// What opening a result does.
enum class OpenResultAction { None, SelectNode, OpenInPopout, CloseSearchPage };
struct OpenResultDecision {
    OpenResultAction action = OpenResultAction::None;
    TQueltTreeNode* node = nullptr;
    bool findAfterOpen = false; // FFindAfterOpen, with findText as FFindAfterSearchText
    QString findText;
};
struct OpenResultRequest {
    QString recordId;                // of the chosen result: two documents with one caption stay apart
    QString sourceId;                // the current source's Record_ID
    TDCTreeNode* selected = nullptr; // the catalogue tree's selected node
    bool newWindow = false;          // `btnOpenInNewWindow`, or Ctrl held
    bool initiateFind = false;
    QString firstDoContain; // first row of `DoContain`
    bool textPage = true;
};
OpenResultDecision decideOpenResult(TQueltTree& tree, const OpenResultRequest& request);

// `FFindAfterSearchText` after a search: the first `DoContain` row trimmed, in double quotes when
// it holds a blank; empty when the row is empty (the caller then leaves it unchanged).
QString findAfterSearchText(const QString& firstDoContain);

// The page's third panel: "The search took " + seconds with one decimal + " seconds.".
QString searchTookText(qint64 milliseconds, QChar decimalSeparator);

} // namespace vx::viewer
