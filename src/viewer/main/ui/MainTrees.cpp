#include "MainTrees.h"
#include "catalog/ui/dcTreeWidget.h"
#include "platform/Result.h"
#include "update/UsageStats.h"
#include "viewer/main/Log.h"
#include "viewer/main/PageRoad.h"
#include "viewer/main/PrintCommands.h"
#include "viewer/main/SourceSwitch.h"
#include "viewer/main/TreeSelection.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/MainPageRoad.h"
#include "viewer/main/ui/MainSearch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace vx::viewer {

MainTrees::MainTrees(ViewerSession& session, TreeHandlers handlers, const Views& views, MainPageRoad& road,
                     MainHistory& history, const MainSearch& search)
    : m_session(session), m_handlers(handlers), m_views(views), m_road(road), m_history(history), m_search(search) {}

// The trees outlive this part: their events no longer reach it.
MainTrees::~MainTrees() {
    TDCCustomTreeView& catalogs = m_session.Catalogs;
    catalogs.OnChanging = nullptr;
    catalogs.OnChange = nullptr;
    catalogs.OnCollapsing = nullptr;
    TDCCustomTreeView& tree = m_session.Tree;
    tree.OnChanging = nullptr;
    tree.OnChange = nullptr;
    tree.OnExpanded = nullptr;
}

void MainTrees::wireTrees() {
    TDCCustomTreeView& catalogs = m_session.Catalogs;
    catalogs.OnChanging = [this](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        if (m_handlers.catalogsEvents)
            emit catalogsChanging(node, allow);
    };
    catalogs.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        if (m_handlers.catalogsEvents)
            emit catalogsChanged(node);
    };
    // Groups never collapse.
    catalogs.OnCollapsing = [this](TDCCustomTreeView*, TDCTreeNode*, bool& allow) {
        if (m_handlers.catalogsEvents)
            allow = false;
    };
    TDCCustomTreeView& tree = m_session.Tree;
    tree.OnChanging = [this](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        if (m_handlers.treeEvents)
            TreeChanging(node, allow);
    };
    tree.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        if (m_handlers.treeEvents)
            TreeChange(node);
    };
    // An expanded folder shows its last child, then itself.
    tree.OnExpanded = [](TDCCustomTreeView*, TDCTreeNode* node) {
        if (TDCTreeNode* last = node->GetLastChild())
            last->MakeVisible();
        node->MakeVisible();
    };
    m_views.catalogsView->viewport()->installEventFilter(this);
    m_views.treeView->viewport()->installEventFilter(this);
    m_views.treeView->installEventFilter(this);
    m_views.treeView->setContextMenuPolicy(Qt::CustomContextMenu);
}

bool MainTrees::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (watched == m_views.catalogsView->viewport() && m_handlers.catalogsEvents)
            emit catalogsPressed(me->position().toPoint());
        else if (watched == m_views.treeView->viewport() && m_handlers.treeMouse)
            TreeMouseDown();
    } else if (event->type() == QEvent::KeyPress && watched == m_views.treeView && m_handlers.treeEvents) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            QTimer::singleShot(0, this, [this, key] { TreeKeyDown(key); });
    }
    return QObject::eventFilter(watched, event);
}

void MainTrees::TreeChanging(TDCTreeNode* node, bool& allow) {
    ViewerSession& s = m_session;
    TreeChangingState state;
    state.ctrl = modifierHeld(s, Qt::ControlModifier) && !m_handlers.programmatic;
    state.alt = modifierHeld(s, Qt::AltModifier);
    state.pageLoading = s.guards().FPageLoading;
    state.pageEnabled = m_views.documentPanel->isEnabled();
    TQueltTreeNode* n = AsQuelt(node);
    const TreeChangingDecision d = decideTreeChanging(state, n, s.selectedSourceId(), s.program().FUpdateBaseURL);
    allow = d.allow;
    if (allow) {
        if (m_road.documentPage() && m_road.currentPage() == m_road.documentPage()->widget())
            if (HistoryEntry* e = m_history.list().checkedEntry())
                e->tag = m_road.documentPage()->verticalPosition();
        m_handlers.treeMouse = false;
        return;
    }
    switch (d.action) {
    case TreeChangingAction::Popout:
        if (s.env().openPopout)
            s.env().openPopout(n->Record_ID);
        else
            emit popoutRequested(n);
        break;
    case TreeChangingAction::PopoutRefused:
        s.showMessage(kPopoutRefusalText, MsgType::Information);
        break;
    case TreeChangingAction::OpenAddress:
        if (!openUrl(s, d.address))
            s.showMessage(kBrowserErrorText, MsgType::Information);
        break;
    case TreeChangingAction::None:
        break;
    }
}

void MainTrees::TreeChange(TDCTreeNode* node) {
    ViewerSession& s = m_session;
    QTimer* timer = m_views.treeNodeChange;
    timer->stop();
    timer->setInterval(treeChangeDelay(m_handlers.repeatedChange, node && node->GetCount() > 0));
    timer->start();
    m_handlers.repeatedChange = true;
    const bool otherStartupItem = SourceSwitch(s).otherStartupItem(AsQuelt(node));
    s.viewerState().change([otherStartupItem](ViewerState& st) { st.goToSelectUponOpeningShown = otherStartupItem; });
}

void MainTrees::TreeKeyDown(int key) {
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        TreeChange(m_session.Tree.GetSelected());
}

void MainTrees::TreeMouseDown() {
    m_handlers.repeatedChange = false;
}

// A folder page's button: as a click on the tree row, so the page opens after the short wait.
void MainTrees::selectNodeFromPage(int absoluteIndex) {
    ViewerSession& s = m_session;
    if (absoluteIndex < 0 || absoluteIndex >= s.Tree.GetCount())
        return;
    m_views.treeView->setFocus();
    TreeMouseDown();
    m_handlers.programmatic = true;
    s.Tree.SetSelected(s.Tree.Items().GetItem(absoluteIndex));
    m_handlers.programmatic = false;
}

void MainTrees::TreeNodeChangeTimer() {
    ViewerSession& s = m_session;
    ViewerSession::ToolbarClosed closed(s);
    m_views.treeNodeChange->stop();
    TQueltTreeNode* node = AsQuelt(s.Tree.GetSelected());
    if (!node) {
        emit switchEnded();
        return;
    }
    const bool first = node == s.Tree.Items().GetFirstNode();
    m_history.list().opened(node->Text(), node->Record_ID, first, node->GetCount() > 0);
    m_history.rebuildHistoryMenu();
    auto opening = std::make_unique<PageOpening>(s);
    const PageDecision d = decidePage(node, first, s.display().FProgressThreshold);
    // The search page stays beside the new page, whether it shows or not; a document page
    // takes the next document.
    emit pagesCloseRequested(m_search.searchPage() != nullptr, d.kind == PageKind::Document);
    emit statusBarResetRequested();
    m_road.openNodePage(node, first, d, std::move(opening));
}

// The page of the selected node shows: the commands, the statistics and a source switch follow it.
void MainTrees::nodePageOpened(TQueltTreeNode* node, bool first) {
    ViewerSession& s = m_session;
    if (s.guards().FFirstActivation) {
        emit firstPageOpened();
        s.activated();
    }
    const bool photo = m_road.nodePage() && m_road.nodePage()->property("vxPhotoPage").toBool();
    const bool zoomChanges = s.viewerState().state().photoPage != photo;
    s.viewerState().change([photo](ViewerState& st) {
        st.saveImageShown = photo;
        st.saveImageEnabled = photo;
        st.photoPage = photo;
    });
    if (zoomChanges)
        emit zoomShownChanged();
    m_handlers.treeMouse = true;
    if (!first && node->GetCount() == 0 && !photo)
        bestEffort(lcViewer(), "counting the view", [&] { LogUsage(usageName(node->Filename), 0); });
    emit pageOpened();
    emit switchEnded();
}

void MainTrees::GoToItem(const QString& sourceId, const QString& itemId) {
    ViewerSession& s = m_session;
    if (sourceId != s.selectedSourceId()) {
        if (TQueltTreeNode* n = findRecord(s.Catalogs, sourceId))
            s.Catalogs.SetSelected(n); // the switch comes back here with the pending ids
    } else if (TQueltTreeNode* n = findRecord(s.Tree, itemId)) {
        m_handlers.programmatic = true;
        s.Tree.SetSelected(n);
        m_handlers.programmatic = false;
        TreeChange(n);
        s.clearStartItem();
    }
    emit itemReached();
}

void MainTrees::selectByProgram(TDCTreeNode* node) {
    m_handlers.programmatic = true;
    m_session.Tree.SetSelected(node);
    m_handlers.programmatic = false;
}

} // namespace vx::viewer
