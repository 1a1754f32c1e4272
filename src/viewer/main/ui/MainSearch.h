#pragma once
// The search page in the page container and the index thread behind it: the Search button and
// menu item, opening results through the page road, "Rebuild Search Index...", the index runs of
// the data-source switch and of the update run, and `FSearching` for the close.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QWidget;

namespace vx {
class TQueltTreeNode;
}

namespace vx::viewer {

class DocumentPage;
class ViewerSession;
class MainIndexerHost;
class PageHost;
class SearchController;
class SearchIndexController;
class ShownPages;
class TSearch;
struct OpenResultDecision;
struct PageFactory;

// A QObject so that the connections to its handlers end with it, before the window's widgets go.
class MainSearch : public QObject {
    Q_OBJECT
public:
    // What the part needs of the window: the widgets it shows in and the few things it asks.
    struct Services {
        QString caption;                 // of its message boxes
        QStackedWidget* pages = nullptr; // the page container the search page goes into
        QLabel* status = nullptr;        // the status bar's first panel
        // `IndexNoticePanel` over the tree, its text and its progress bar.
        QFrame* notice = nullptr;
        QLabel* noticeText = nullptr;
        QProgressBar* noticeProgress = nullptr;
        // The Update command's state as last applied.
        std::function<bool()> updateEnabled;
    };

    // Builds the index controller and the search controller on the session's tree and the
    // factory's search page; the page asks host what any page asks of the window; shown: what the
    // page container shows (the page of the selected node, also while the search page covers it).
    MainSearch(ViewerSession& session, PageFactory& factory, PageHost& host, const ShownPages& shown,
               Services services);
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
    // A close came while a search ran: the search is asked to stop, and closeDue follows once it
    // has ended.
    void closeAfterSearch();
    // The pages close: the search page goes later, as a search (or its closing wait) may still
    // be running inside it.
    void dropSearchPage();
    // The window goes: the search page first (it holds the controller), then the worker is joined.
    void destroySearch();
    // The page the search page gives way to (document, photo or folder page); null when none.
    QWidget* pageBesideSearch() const;

    // The search page's request to find in the next document opened, and the text to find
    // (shared with the find bars of the pages).
    bool findAfterOpen() const;
    void setFindAfterOpen(bool on);
    QString findAfterSearchText() const;
    void setFindAfterSearchText(const QString& text);

signals:
    // The search page came up: the find bar of the page it covers has nothing to find.
    void searchPageOpened();
    // The search page is the one showing, or no longer (the Search button is down exactly then).
    void searchPageShownChanged(bool shown);
    // "Rebuild Search Index..." may run, or not; and its hint.
    void rebuildIndexAllowedChanged(bool allowed);
    void rebuildHintChanged(const QString& hint);
    // A result opens as a click on its tree row, or in a pop-out.
    void selectNodeRequested(int absoluteIndex);
    void popoutRequested(vx::TQueltTreeNode* node);
    // The search a close waited for has ended: the window may close now.
    void closeDue();
    // A page of the container is to show (with its transition); the pages are to close.
    void pageShowRequested(QWidget* page);
    void pagesCloseRequested();

private:
    QWidget* makeSearchPage(QWidget* parent);
    void searchingChanged(bool searching);
    // Tells whether the search page shows.
    void reportSearchPageShown();
    void openSearchResult(const OpenResultDecision& decision);
    // Shows that page again with its commands; false when there is none.
    bool showPageBesideSearch();

    ViewerSession& m_session;
    PageFactory& m_factory;
    PageHost& m_host;
    const ShownPages& m_shown;
    Services m_services;
    std::unique_ptr<MainIndexerHost> m_indexerHost;
    std::unique_ptr<SearchIndexController> m_indexer;
    std::unique_ptr<SearchController> m_search;
    QPointer<QWidget> m_searchPage;  // kept beside a new page
    bool m_closeAfterSearch = false; // a close came while a search ran: close once it has ended
};

} // namespace vx::viewer
