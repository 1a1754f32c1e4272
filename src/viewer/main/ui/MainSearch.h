#pragma once
// The search page in the page container and the index thread behind it: the Search button and
// menu item, opening results through the page road, "Rebuild Search Index...", the index runs of
// the data-source switch and of the update run, and `FSearching` for the close.
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace vx::viewer {

class TMainForm;
class ViewerSession;
class MainIndexerHost;
class SearchController;
class SearchIndexController;
class TSearch;
struct OpenResultDecision;

// A QObject so that the connections to its handlers end with it, before the window's widgets go.
class MainSearch : public QObject {
    Q_OBJECT
public:
    // Builds the index controller and the search controller on the session's tree, the Search
    // commands and the page factory's search page.
    MainSearch(TMainForm& form, ViewerSession& session);
    ~MainSearch() override;

    // The Search button and "Search...": opens the search page in the page container, or shows
    // the other page again when the search page is the one showing.
    void btnSearchClick();
    void RebuildSearchIndex1Click();
    TSearch* searchPage() const;
    SearchIndexController& indexer() { return *m_indexer; }
    SearchController& searchController() { return *m_search; }

    // The index runs of the data-source switch, the update run and the close.
    void cancelSearch();
    bool indexerRunning() const;
    void stopIndexer();
    void startIndexer();
    void createSearchIndex(const QString& sourceName);
    void deleteEarlierIndex(const QString& sourceName);
    // A close came while a search ran: the search is asked to stop, the window closes once it
    // has ended.
    void closeAfterSearch();
    // The pages close: the search page goes later, as a search (or its closing wait) may still
    // be running inside it.
    void dropSearchPage();
    // The window goes: the search page first (it holds the controller), then the worker is joined.
    void destroySearch();
    // The page the search page gives way to (document, photo or folder page); null when none.
    QWidget* pageBesideSearch() const;

signals:
    // The search page came up: the find bar of the page it covers has nothing to find.
    void searchPageOpened();

private:
    QWidget* makeSearchPage(QWidget* parent);
    void buildSearchCommands();
    void searchingChanged(bool searching);
    // The Search button is down exactly while the search page shows.
    void searchPageShownChanged();
    void openSearchResult(const OpenResultDecision& decision);
    // Shows that page again with its commands; false when there is none.
    bool showPageBesideSearch();

    TMainForm& m_form;
    ViewerSession& m_session;
    std::unique_ptr<MainIndexerHost> m_indexerHost;
    std::unique_ptr<SearchIndexController> m_indexer;
    std::unique_ptr<SearchController> m_search;
    QPointer<QWidget> m_searchPage;  // kept beside a new page
    bool m_closeAfterSearch = false; // a close came while a search ran: close once it has ended
};

} // namespace vx::viewer
