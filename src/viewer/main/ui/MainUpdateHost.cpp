// The update part's host: the catalogue reloaded after a run, with the item that showed selected
// again.
#include "MainUpdateHost.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"

#include "viewer/main/DataSourceList.h"

namespace vx::viewer {

namespace {

// The same item again: the last one under the same parent, else the root item of that id.
TQueltTreeNode* sameItemAgain(TQueltTree& tree, const QString& id, const QString& parentId) {
    // Only one of the two loops runs: with a parent id the scan goes from the end, so of two
    // matches under that parent the one with the higher index is returned.
    for (int i = tree.GetCount() - 1; i >= 0 && !parentId.isEmpty(); --i) {
        TQueltTreeNode* n = tree.GetItem(i);
        const TQueltTreeNode* parent = n ? AsQuelt(n->Parent()) : nullptr;
        if (n && n->Record_ID == id && parent && parent->Record_ID == parentId)
            return n;
    }
    // Without a parent id, the first parentless item with that id wins; an item with that id under
    // any parent is never taken here.
    for (int i = 0; i < tree.GetCount() && parentId.isEmpty(); ++i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && n->Record_ID == id && !n->Parent())
            return n;
    return nullptr;
}

} // namespace

// Nothing shows when the session's environment has no message boxes.
void showRunMessage(ViewerSession& session, const QString& text, MsgType type) {
    if (MessageBoxes* boxes = session.env().messages)
        boxes->Show(kUpdateRunCaption, text, type, mbOK, mbOK);
}

MainWindowBusy::MainWindowBusy(ViewerSession& session, MainUpdateHost& host) : m_host(&host) {
    // The session's busy scope is in place before busyChanged goes out, so listeners see the
    // window busy.
    m_busy.emplace(session);
    emit host.busyChanged();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

MainWindowBusy::~MainWindowBusy() {
    // Busy ends before the signal goes out, and the QPointer skips the signal when the host is
    // already gone.
    m_busy.reset();
    if (m_host)
        emit m_host->busyChanged();
    QApplication::restoreOverrideCursor();
}

void MainUpdateHost::reloadCatalogue(const QString& manifestPath, bool reopen) {
    ViewerSession& ss = s();
    TQueltTree loaded;
    // The manifest is loaded into a scratch tree only to check it: on failure the shown catalogue
    // and selection stay as they were.
    if (!loaded.LoadFromFile(manifestPath).ok())
        return;
    // The old selection's id, version and parent id are kept by value, since the items are cleared
    // below.
    const TQueltTreeNode* old = AsQuelt(ss.Tree.GetSelected());
    const QString id = old ? old->Record_ID : QString();
    const qint32 version = old ? old->Version : 0;
    const TQueltTreeNode* oldParent = old ? AsQuelt(old->Parent()) : nullptr;
    const QString parentId = oldParent ? oldParent->Record_ID : QString();
    const bool wasFirst = !old || old == ss.Tree.Items().GetFirstNode();

    // The tree handlers stay off from the clear until the quiet select, so the reload itself opens
    // no page.
    m_handlers.treeEvents = false;
    m_handlers.treeMouse = false;
    ss.Tree.Items().Clear();
    ss.Tree.LoadFromFile(manifestPath);
    // A failure in pruning is logged and the reload goes on; the update scope closes before the
    // collapse.
    vx::bestEffort(lcViewer(), "pruning the reloaded catalogue", [&] {
        {
            TTreeUpdate update(ss.Tree.Items());
            CataloguePruneOptions o;
            o.sourceDir = ss.source().FSourceDir;
            o.deletePackages = false; // the run removed the packages of unsubscribed items itself
            o.doHighlight = false;    // the driver highlights the run's items next
            pruneCatalogue(ss.Tree, o);
        }
        ss.Tree.FullCollapse();
    });
    TQueltTreeNode* again = id.isEmpty() ? nullptr : sameItemAgain(ss.Tree, id, parentId);
    if (!again)
        again = AsQuelt(ss.Tree.Items().GetFirstNode());
    if (TDCTreeWidget* view = m_w.treeView)
        view->UpdateScrollBars();
    // Example: the old item had version 3 and the reloaded one has 4, so open is true and the page
    // reopens; the same id and version on an item other than the first, without reopen, is only
    // selected.
    const bool open = again && (wasFirst || again == ss.Tree.Items().GetFirstNode() || again->Version > version ||
                                reopen || again->Record_ID != id);
    if (!open) {
        m_handlers.programmatic = true;
        ss.Tree.SetSelected(again);
        m_handlers.programmatic = false;
    }
    m_handlers.treeEvents = true;
    m_handlers.treeMouse = true;
    if (open) {
        // The change handler opens the page again.
        ss.Tree.SetSelected(nullptr);
        ss.Tree.SetSelected(again);
    }
    if (TDCTreeWidget* view = m_w.treeView)
        view->viewport()->update();
}

// --- the run's real questions ---

bool WindowDialogs::confirmManualUpdate(QWidget* window) {
    // The host calls these through m_dialogs until setDialogs installs others.
    return ConfirmManualUpdate(window);
}

bool WindowDialogs::askScheduledUpdate(QWidget* window, const QString& text) {
    return AskScheduledUpdate(window, text);
}

} // namespace vx::viewer
