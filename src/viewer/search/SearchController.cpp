/*
 * Holds the search page's state and logic apart from its window, reaching the UI only through a
 * SearchPageHost, with the base host's defaults when none is set. SearchBtnClick checks the group
 * choice and the indexer, stores history and settings, marks which catalogue nodes to search and
 * then calls RunSearch. RunSearch runs the text or date search with hooks that pump events, update
 * the panels and watch m_cancel. m_searching blocks a second search while the event loop runs, and
 * a scope guard clears it. CancelAndWait sets the cancel flag and waits for that flag to clear.
 */
#include "SearchController.h"

#include "IndexerThread.h"
#include "SearchGroups.h"
#include "SearchSettings.h"
#include "catalog/dcTreeNodes.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/Result.h"
#include "update/UpdateEngine.h"
#include "viewer/search/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>

namespace vx::viewer {

void SearchPageHost::Wait(int ms, const std::function<bool()>& stop) {
    pumpingWait(ms, stop);
}

void SearchPageHost::ProcessEvents() {
    ProcessMessages();
}

QString searchWhileIndexingMessage(const QString& sourceName) {
    return QStringLiteral("The search is in the process of indexing the ") + sourceName +
           QStringLiteral(".\nA search cannot be initiated until after the indexing process completes.");
}

// A null host is replaced by m_nullHost, so m_host is never null and no call through it needs a
// check; SetHost and ReleaseHost keep the same rule.
SearchController::SearchController(SearchPageHost* host) : m_host(host ? host : &m_nullHost) {
    // This overrides the member's default initializer; SetHighlightColor can change it later.
    m_highlight = 128;
}

// Without a tree the group tree is left as it was; the history is loaded either way.
void SearchController::Setup() {
    if (m_tree)
        buildGroupTree(*m_tree, m_groups,
                       ReadRegString(SearchSettings::Section, SearchSettings::DoNotSearch, QString()));
    m_history = SearchHistory::Load();
}

bool SearchController::PageOpened() {
    // The && chain calls StartIndexer only when an indexer is set, its texts are unverified and it
    // is idle; the result is true only if StartIndexer then reports a start.
    return m_indexer && !m_indexer->FIndexVerified && !m_indexer->Running() && m_indexer->StartIndexer();
}

bool SearchController::IndexerRunning() const {
    return m_indexer && m_indexer->Running();
}

SearchController::Display SearchController::ParseForDisplay(const QString& text) const {
    Display d;
    d.indexing = IndexerRunning();
    if (m_indexer) {
        if (const auto index = m_indexer->Source().indexPath())
            d.rebuildHint = rebuildMenuHint(*index);
    }
    // The index status and the rebuild hint are filled even for an empty text, which returns
    // before any parsing.
    if (text.isEmpty())
        return d;
    const SearchQuery q = parseSearchQuery(text);
    // Each term is copied so that its double quotes can be removed, e.g. "red car" in quotes shows
    // as red car in the grid.
    for (QString t : q.include)
        d.doContain << t.remove(QLatin1Char('"'));
    for (QString t : q.exclude)
        d.doNotContain << t.remove(QLatin1Char('"'));
    d.hint = searchHint(q);
    return d;
}

bool SearchController::SearchBtnClick(const Request& request) {
    // The search runs the event loop; a second click meanwhile must not walk the tree twice.
    if (m_searching)
        return false;
    // With no group checked, a No (also the base host's answer) opens the group panel and aborts;
    // a Yes checks every group and goes on.
    if (!anyGroupChecked(m_groups)) {
        if (!m_host->AskYesNo(kNoGroupsQuestion)) {
            m_host->OpenGroupPanel();
            return false;
        }
        applyQuickGroups(m_groups, QuickGroups::All);
    }
    // The texts were left in the index file (the page opened while the run that found them
    // current went on): they are brought now.
    if (m_indexer && !m_indexer->FIndexVerified && !IndexerRunning())
        m_indexer->StartIndexer();
    // The wait ends early once the indexer stops; if it still runs after IndexWaitMs, the search
    // is refused with a message naming the source.
    if (IndexerRunning()) {
        m_host->Wait(IndexWaitMs, [this] { return !IndexerRunning(); });
        if (IndexerRunning()) {
            m_host->ShowMessage(searchWhileIndexingMessage(m_source.sourceName));
            return false;
        }
    }
    if (!m_tree)
        return false;

    // An empty query, as on the date page, is not added to the history.
    if (!request.query.isEmpty())
        m_history.Add(request.query);
    ClearResults();
    m_host->SetPanels(QString(), QString(), QString());
    m_host->SetToolBarVisible(false);
    // This clears the old marks and sets each catalogue node's Search flag before the walk reads
    // it.
    markNodesToSearch(*m_tree, checkedGroupIds(m_groups));

    // A settings store that cannot be written does not keep the user from searching.
    bestEffort(lcSearch(), "saving the search settings", [&] {
        WriteRegInteger(SearchSettings::Section, SearchSettings::FromDate, int(fromQDate(request.from)));
        WriteRegInteger(SearchSettings::Section, SearchSettings::ToDate, int(fromQDate(request.to)));
        // The search type is stored as 0 for the text page and 1 for the date page. The stats
        // entry is keyed by the current time and holds either the query or, e.g., "a to b" for the
        // date texts "a" and "b".
        WriteRegInteger(SearchSettings::Section, SearchSettings::SearchType, request.textPage ? 0 : 1);
        WriteRegString(SearchSettings::StatsSection, FloatToDotStr(Now()),
                       request.textPage ? request.query : request.fromText + QStringLiteral(" to ") + request.toText);
        m_history.Save();
    });
    // An empty result keeps the previous search's FindAfterSearchText.
    const QString find = findAfterSearchText(request.firstDoContain);
    if (!find.isEmpty())
        FindAfterSearchText = find;

    m_host->CloseAdvancedPanel();
    RunSearch(request);
    bestEffort(lcSearch(), "saving the groups not searched", [&] {
        WriteRegString(SearchSettings::Section, SearchSettings::DoNotSearch, doNotSearchText(m_groups));
    });
    return true;
}

void SearchController::RunSearch(const Request& request) {
    QElapsedTimer clock;
    clock.start();
    // The flag is reset on each run, so a Cancel left over from an earlier search does not stop
    // this one.
    m_cancel = false;
    m_host->SetMainStatus(QStringLiteral(" Searching..."));
    m_host->SetPanels(QStringLiteral("0 matches"), QStringLiteral("0 items searched"), QString());

    SearchRunHooks hooks;
    hooks.cancel = &m_cancel;
    hooks.pump = [this] { m_host->ProcessEvents(); };
    hooks.counters = [this](int matches, int searched) {
        m_host->SetPanels(QString::number(matches) + QStringLiteral(" matches"),
                          QString::number(searched) + QStringLiteral(" items searched"), QString());
    };
    m_searching = true;
    if (OnSearchingChanged)
        OnSearchingChanged(true);
    {
        // Whatever a step throws, the tree leaves its update and the page may search again.
        const auto searched = qScopeGuard([this] {
            m_searching = false;
            if (OnSearchingChanged)
                OnSearchingChanged(false);
        });
        // Declared after the guard, so it is destroyed first: the tree ends its update before
        // m_searching is cleared.
        TTreeUpdate update(m_tree->Items());
        // m_results is appended to; SearchBtnClick emptied it through ClearResults before this
        // call.
        if (request.textPage)
            m_stats = textSearch(*m_tree, parseSearchQueryForSearch(request.query),
                                 m_source.sourceId == QLatin1String(kPhotoSourceId), m_highlight, m_results, hooks);
        else
            m_stats = dateSearch(*m_tree, request.from, request.to, m_source.sourceDir, m_highlight, m_results, hooks);
    }

    m_host->SetPanels(QString::number(m_stats.matches) + QStringLiteral(" matches"),
                      QString::number(m_stats.searched) + QStringLiteral(" items searched"),
                      searchTookText(clock.elapsed(), QLocale().decimalPoint().at(0)));
    m_host->SetMainStatus(QStringLiteral(" Search Completed"));
    m_host->ResultsChanged();
    m_host->SetToolBarVisible(!m_results.empty());
    if (!m_results.empty())
        m_host->SelectFirstResult();
    // Keeps " Search Completed" showing for 1.5 s with events running, with no stop condition, and
    // then clears it.
    m_host->Wait(1500, {});
    m_host->SetMainStatus(QString());
}

// Returns true at once when no search runs. Otherwise it waits up to steps rounds of ms each, e.g.
// 10 × 250 ms = 2.5 s by default; each round ends early when m_searching clears, and the result
// says whether it did.
bool SearchController::CancelAndWait(int steps, int ms) {
    if (!m_searching)
        return true;
    m_cancel = true;
    for (int i = 0; i < steps && m_searching; ++i)
        m_host->Wait(ms, [this] { return !m_searching; });
    return !m_searching;
}

void SearchController::ClearResults() {
    m_results.clear();
    m_stats = {};
    m_host->ResultsChanged();
}

// The captions are joined with CRLF, one per line, in the results' order.
QString SearchController::CopyResultsText() const {
    QStringList lines;
    for (const SearchResultItem& r : m_results)
        lines << r.caption;
    return lines.join(QStringLiteral("\r\n"));
}

OpenResultDecision SearchController::OpenResult(int index, const OpenResultRequest& base) {
    // With no tree or an index out of range, the default decision comes back: action None and no
    // node.
    if (!m_tree || index < 0 || size_t(index) >= m_results.size())
        return {};
    OpenResultRequest r = base;
    // The record id, not the caption, identifies the node, so two results that share a caption
    // open their own documents.
    r.recordId = m_results[size_t(index)].recordId;
    r.sourceId = m_source.sourceId;
    return decideOpenResult(*m_tree, r);
}

} // namespace vx::viewer
