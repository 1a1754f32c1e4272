#pragma once
// The handlers of the data-source list and the catalogue tree: the checks before a selection
// changes, the debounce before the page of the selected node opens, and the selections the
// program makes itself (a held Ctrl then opens no pop-out).
#include "viewer/main/ui/TreeHandlers.h"

#include <QObject>

class QPoint;
class QTimer;
class QWidget;

namespace vx {
class TDCTreeNode;
class TDCTreeWidget;
class TQueltTreeNode;
} // namespace vx

namespace vx::viewer {

class MainHistory;
class MainPageRoad;
class MainSearch;
class ViewerSession;

class MainTrees : public QObject {
    Q_OBJECT
public:
    // The window's widgets the handlers follow.
    struct Views {
        TDCTreeWidget* catalogsView = nullptr;
        TDCTreeWidget* treeView = nullptr;
        // The debounce before the page of the selected node opens.
        QTimer* treeNodeChange = nullptr;
        // A disabled page container takes no new page.
        const QWidget* documentPanel = nullptr;
    };

    // road and history: the page of the selected node opens there and is remembered there.
    MainTrees(ViewerSession& session, TreeHandlers handlers, const Views& views, MainPageRoad& road,
              MainHistory& history, const MainSearch& search);
    ~MainTrees() override;

    // Attaches the handlers to the trees' events and to the views' mouse presses and keys.
    void wireTrees();

    void TreeChanging(TDCTreeNode* node, bool& allow);
    void TreeChange(TDCTreeNode* node);
    void TreeKeyDown(int key);
    void TreeMouseDown();
    void TreeNodeChangeTimer();
    // The page the timer opened shows.
    void nodePageOpened(TQueltTreeNode* node, bool first);
    void GoToItem(const QString& sourceId, const QString& itemId);
    // Selects a node of the catalogue tree as the program.
    void selectByProgram(TDCTreeNode* node);
    // A folder page's button (and a search result): as a click on the tree row.
    void selectNodeFromPage(int absoluteIndex);

signals:
    // The events of Catalogs, for the data sources' part.
    void catalogsChanging(vx::TDCTreeNode* node, bool& allow);
    void catalogsChanged(vx::TDCTreeNode* node);
    void catalogsPressed(const QPoint& pos);
    // A Ctrl-click on a document: it opens in a pop-out.
    void popoutRequested(vx::TQueltTreeNode* node);
    // Before the selected node's page opens: the pages before it go, the status bar empties.
    void pagesCloseRequested(bool keepSearch, bool keepDocument);
    void statusBarResetRequested();
    // The first page since the window was activated has opened.
    void firstPageOpened();
    // A photo page came or went: the Zoom button takes room or gives it back.
    void zoomShownChanged();
    // The selected node's page is in.
    void pageOpened();
    // A data-source switch has nothing left to open.
    void switchEnded();
    // GoToItem has selected its item: the window comes back from the task bar.
    void itemReached();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ViewerSession& m_session;
    TreeHandlers m_handlers;
    Views m_views;
    MainPageRoad& m_road;
    MainHistory& m_history;
    const MainSearch& m_search;
};

} // namespace vx::viewer
