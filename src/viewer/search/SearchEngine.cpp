/*
 * Runs the searches over the catalogue tree on the calling thread. searchNodes walks the nodes in
 * GetNext order from a start node, skips those without Search or rejected by a takes predicate,
 * and counts and marks the matches; textSearch and dateSearch supply the two predicates. Rhythm
 * limits the counter and pump callbacks to one per pumpIntervalMs, using the hooks' clock or its
 * own timer. decideOpenResult finds a result's node by record id and picks the action, and two
 * helpers format the find text and the elapsed time.
 */
#include "SearchEngine.h"

#include "SearchIndex.h"
#include "catalog/QueltTree.h"
#include "update/FolderListing.h"

#include <QElapsedTimer>

namespace vx::viewer {

namespace {

// Bold is added to the node's existing styles, while the colour is replaced.
void boldIn(TDCTreeNode* node, TColor color) {
    TDCFont font = node->GetFont();
    font.Styles |= TDCFont::fsBold;
    font.Color = color;
    node->SetFont(font);
}

// The pump and the panels at most every interval, so neither slows the search down.
class Rhythm {
public:
    // The timer starts only when no clock hook is given; m_last starts at the current time, so the
    // first tick is a full interval away.
    explicit Rhythm(const SearchRunHooks& hooks) : m_hooks(hooks) {
        if (!hooks.clock)
            m_timer.start();
        m_last = now();
    }
    // A null cancel pointer means the run is never cancelled.
    bool cancelled() const { return m_hooks.cancel && *m_hooks.cancel; }
    void tick(const SearchRunStats& stats) {
        const qint64 t = now();
        // With the default 50 ms, ticks at 10, 30 and 60 ms fire only at 60; the next one fires no
        // earlier than 110.
        if (t - m_last < m_hooks.pumpIntervalMs)
            return;
        m_last = t;
        if (m_hooks.counters)
            m_hooks.counters(stats.matches, stats.searched);
        if (m_hooks.pump)
            m_hooks.pump();
    }
    // The final counts are reported whatever the interval, so the panels end on the true totals.
    void finish(const SearchRunStats& stats) {
        if (m_hooks.counters)
            m_hooks.counters(stats.matches, stats.searched);
    }

private:
    qint64 now() const { return m_hooks.clock ? m_hooks.clock() : m_timer.elapsed(); }
    // A reference: the hooks must outlive the Rhythm, which holds for the searchNodes call that
    // owns both.
    const SearchRunHooks& m_hooks;
    QElapsedTimer m_timer;
    qint64 m_last = 0;
};

SearchResultItem resultOf(const TQueltTreeNode* q) {
    return {q->Text(), q->Record_ID, q->ImageIndex(), q->SelectedIndex()};
}

} // namespace

// A null node is ignored; otherwise every ancestor up to the root is made bold too.
void markHighlighted(TQueltTreeNode* node, TColor color) {
    if (!node)
        return;
    node->Search_Match = true;
    boldIn(node, color);
    for (TDCTreeNode* p = node->Parent(); p; p = p->Parent())
        boldIn(p, color);
}

namespace {

// The walk both searches share: nodes from start on, the cancel flag before each, the ones the
// search takes counted, the matches added and marked.
template <class Takes, class Matches>
SearchRunStats searchNodes(TDCTreeNode* start, TColor highlight, std::vector<SearchResultItem>& results,
                           const SearchRunHooks& hooks, Takes takes, Matches matches) {
    SearchRunStats stats;
    Rhythm rhythm(hooks);
    for (TDCTreeNode* n = start; n; n = n->GetNext()) {
        // The cancel flag is tested before every node, including those the search will skip.
        if (rhythm.cancelled()) {
            stats.cancelled = true;
            break;
        }
        auto* q = AsQuelt(n);
        if (!q || !q->Search || !takes(q))
            continue;
        ++stats.searched;
        if (matches(q)) {
            ++stats.matches;
            results.push_back(resultOf(q));
            markHighlighted(q, highlight);
        }
        // Ticks happen only after taken nodes, so a long run of skipped nodes neither pumps nor
        // updates the panels.
        rhythm.tick(stats);
    }
    rhythm.finish(stats);
    return stats;
}

} // namespace

SearchRunStats textSearch(TQueltTree& tree, const SearchQuery& query, bool photoSource, TColor highlight,
                          std::vector<SearchResultItem>& results, const SearchRunHooks& hooks) {
    // Only leaf nodes are taken; folders are never matched.
    return searchNodes(
        tree.Items().GetFirstNode(), highlight, results, hooks, [](TQueltTreeNode* q) { return q->GetCount() == 0; },
        [&](TQueltTreeNode* q) {
            // The photo source matches the lower-cased caption; other sources match the index text
            // of the node's Action.
            return matchesQuery(photoSource ? q->Text().toLower() : indexText(q->Action), query);
        });
}

SearchRunStats dateSearch(TQueltTree& tree, const QDate& from, const QDate& to, const QString& sourceDir,
                          TColor highlight, std::vector<SearchResultItem>& results, const SearchRunHooks& hooks) {
    TDCTreeNode* first = tree.Items().GetFirstNode();
    // Package names may differ in case from the manifest: the folder is listed once.
    const FolderListing packages(sourceDir);
    // The walk starts at the second node; an empty tree gives a null start and zero counts, which
    // finish still reports.
    return searchNodes(
        first ? first->GetNext() : nullptr, highlight, results, hooks,
        [&](TQueltTreeNode* q) { return !q->Filename.isEmpty() && packages.find(q->Filename).has_value(); },
        [&](TQueltTreeNode* q) {
            const QDate day = toQDate(q->Last_Modified);
            // Both ends are inclusive, so a node modified on the to day matches.
            return day >= from && day <= to;
        });
}

OpenResultDecision decideOpenResult(TQueltTree& tree, const OpenResultRequest& r) {
    OpenResultDecision d;
    // The first node with a matching record id wins; if none matches, the action stays None.
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        auto* q = AsQuelt(n);
        if (q && q->Record_ID == r.recordId) {
            d.node = q;
            break;
        }
    }
    if (!d.node)
        return d;
    // Photos, data sheets and nodes whose caption holds "Data Sheet" are only selected, never
    // searched for the find text.
    if (r.sourceId == QLatin1String(kPhotoSourceId) || r.sourceId == QLatin1String(kDataSheetSourceId) ||
        d.node->Text().contains(QLatin1String("Data Sheet"), Qt::CaseInsensitive)) {
        d.action = OpenResultAction::SelectNode;
        return d;
    }
    const QString first = r.firstDoContain.trimmed();
    // The find after opening needs the text page, initiateFind and a non-blank first row.
    if (r.initiateFind && !first.isEmpty() && r.textPage) {
        d.findAfterOpen = true;
        d.findText = first;
    }
    // A new window takes precedence; opening the node that is already selected closes the search
    // page instead of reselecting it.
    if (r.newWindow)
        d.action = OpenResultAction::OpenInPopout;
    else if (d.node == r.selected)
        d.action = OpenResultAction::CloseSearchPage;
    else
        d.action = OpenResultAction::SelectNode;
    return d;
}

QString findAfterSearchText(const QString& firstDoContain) {
    const QString t = firstDoContain.trimmed();
    // Only a space triggers the quotes: "  red car " gives "red car" in quotes, and "red" stays
    // red.
    if (t.contains(QLatin1Char(' ')))
        return QLatin1Char('"') + t + QLatin1Char('"');
    return t;
}

QString searchTookText(qint64 milliseconds, QChar decimalSeparator) {
    // Rounds to one decimal and then swaps the dot, e.g. 1234 ms gives "1.2", or "1,2" with a
    // comma separator.
    QString seconds = QString::number(double(milliseconds) / 1000.0, 'f', 1);
    seconds.replace(QLatin1Char('.'), decimalSeparator);
    return QStringLiteral("The search took ") + seconds + QStringLiteral(" seconds.");
}

} // namespace vx::viewer
