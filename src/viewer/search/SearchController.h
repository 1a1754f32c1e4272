#pragma once
// The search page without its window: the group tree, the history, the query's parse for the
// hint and the grids, `SearchBtnClick` with its checks and stored settings, the run with its cancel
// flag, the results and opening them. The page `TSearch` shows this state and forwards its events.
#include "SearchEngine.h"
#include "SearchHistory.h"
#include "SearchQuery.h"

#include "catalog/QueltTree.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vx::viewer {

class SearchIndexController;

// What the page asks of its window and of the main window; safe defaults without either.
class SearchPageHost {
public:
    virtual ~SearchPageHost() = default;
    // Information question with Yes and No.
    virtual bool AskYesNo(const QString& text) { return false; }
    virtual void ShowMessage(const QString& text) {}
    virtual void OpenGroupPanel() {}
    virtual void CloseAdvancedPanel() {}
    // Main status bar panel 0.
    virtual void SetMainStatus(const QString& text) {}
    // The page's three panels and its tool bar.
    virtual void SetPanels(const QString& matches, const QString& searched, const QString& took) {}
    virtual void ResultsChanged() {}
    virtual void SetToolBarVisible(bool visible) {}
    virtual void SelectFirstResult() {}
    // Waits ms with the event loop running, or less when stop() turns true.
    virtual void Wait(int ms, const std::function<bool()>& stop);
    // Runs pending events (during a search, at most every 50 ms).
    virtual void ProcessEvents();
};

inline const QString kNoGroupsQuestion =
    QStringLiteral("You must choose some groups to search.\r\n\r\nDo you wish to search all the files?");
QString searchWhileIndexingMessage(const QString& sourceName);

// The current source as the search sees it.
struct SearchSource {
    QString sourceId;   // Record_ID ("7" photos, "9" data sheets)
    QString sourceName; // FSourceName
    QString sourceDir;  // FSourceDir
};

class SearchController {
public:
    explicit SearchController(SearchPageHost* host = nullptr);

    void SetHost(SearchPageHost* host) { m_host = host ? host : &m_nullHost; }
    // A page going away lets go of the controller only while it is still its host (a new page
    // may have taken over before the old one was deleted).
    void ReleaseHost(SearchPageHost* host) {
        if (m_host == host)
            m_host = &m_nullHost;
    }
    // The catalogue tree (not owned), its source, the index (for "running" and the hint).
    void SetTree(TQueltTree* tree) { m_tree = tree; }
    void SetSource(const SearchSource& source) { m_source = source; }
    const SearchSource& Source() const { return m_source; }
    void SetIndexer(SearchIndexController* indexer) { m_indexer = indexer; }
    void SetHighlightColor(TColor color) { m_highlight = color; }

    // Page creation: the group tree from the catalogue and "Do Not Search", the history, the dates
    // and the page type from the settings.
    void Setup();
    TQueltTree& SearchTree() { return m_groups; }
    SearchHistory& History() { return m_history; }
    // The page was opened or brought back: a run starts when the texts are not verified and the
    // index thread is idle. True when one was started.
    bool PageOpened();

    // `cbSearchStringChange`: the hint and the grids for a query text.
    struct Display {
        SearchHintText hint;
        QStringList doContain;
        QStringList doNotContain;
        bool indexing = false; // the hint shows the index status instead
        QString rebuildHint;   // the hint of the main window's "Rebuild Search Index..."
    };
    Display ParseForDisplay(const QString& text) const;

    // `SearchBtnClick`. The page gives the query box text, the page kind, the dates and their
    // texts, and the first `DoContain` row. False when the search did not run.
    struct Request {
        QString query;
        bool textPage = true;
        QDate from;
        QDate to;
        QString fromText;
        QString toText;
        QString firstDoContain;
    };
    bool SearchBtnClick(const Request& request);

    // The cancel flag and the running flag (`FSearching`).
    bool Searching() const { return m_searching; }
    // Told when a search starts (true) and when it has ended (false): the main window's
    // `FSearching`.
    std::function<void(bool)> OnSearchingChanged;
    void Cancel() { m_cancel = true; }
    // Sets the cancel flag when a search runs and waits up to steps x ms for it to end.
    bool CancelAndWait(int steps = 10, int ms = 250);

    const std::vector<SearchResultItem>& Results() const { return m_results; }
    void ClearResults();
    QString CopyResultsText() const;
    OpenResultDecision OpenResult(int index, const OpenResultRequest& base);

    int Matches() const { return m_stats.matches; }
    int Searched() const { return m_stats.searched; }
    // `FFindAfterSearchText` after the last search (empty: unchanged).
    QString FindAfterSearchText;

    // The wait before a search is refused while the index thread runs.
    int IndexWaitMs = 500;

private:
    bool IndexerRunning() const;
    void RunSearch(const Request& request);

    SearchPageHost m_nullHost;
    SearchPageHost* m_host;
    TQueltTree* m_tree = nullptr;
    SearchIndexController* m_indexer = nullptr;
    SearchSource m_source;
    TColor m_highlight = 0x0000FF;
    TQueltTree m_groups;
    SearchHistory m_history;
    std::vector<SearchResultItem> m_results;
    SearchRunStats m_stats;
    bool m_cancel = false;
    bool m_searching = false;
};

} // namespace vx::viewer
