/*
 * Implements the tree view's window-free logic (deleting nodes, selection, expansion, scrolling,
 * sorting and properties) and reports to a host object that paints, measures and runs timers. Each
 * TDCNodeRef links itself into a list kept on the tree, and destroyNode nulls every ref to a node
 * before freeing it, so code that runs handlers checks its refs after each call. Errors thrown by
 * handlers during a deletion are stored by noteError and rethrown by rethrowPending once
 * m_deleteDepth is back to zero. While an update count is open, layout, repainting, sorting, the
 * held selection and the scroll target wait for the last endUpdate, which replays them in that
 * order.
 */
#include "catalog/dcTreeView.h"
#include "platform/ImageList.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QLocale>

#include <vector>

namespace vx {

namespace {

// Runs work inside an update of the tree; the update ends also when the work throws.
template <class Work> void inUpdate(TDCTreeNodes& items, Work&& work) {
    // TTreeUpdate ends the update on a normal return and on unwinding alike; while unwinding, an
    // error from EndUpdate is only logged.
    TTreeUpdate update(items);
    work();
}

} // namespace

TDCCustomTreeView::TDCCustomTreeView() : m_items(this), m_nodeClass(TDCTreeNode::StaticClass()) {
    // The root is never shown. It is created expanded and with HasChildren set, so the top-level
    // nodes hang under an open parent.
    m_root = new TDCTreeNode(&m_items);
    m_root->setFlag(TDCTreeNode::fExpanded, true);
    m_root->setFlag(TDCTreeNode::fHasChildren, true);
}

TDCCustomTreeView::~TDCCustomTreeView() {
    // Set first: endUpdate, UpdateLayout, RepaintNode, SelectionChanged and destroyNode check it,
    // and then skip host calls and the choice of replacement nodes.
    m_destroying = true;
    if (m_host != &m_nullHost) {
        TDCTreeHost* host = m_host;
        // The null host is installed before TreeDestroyed runs, so any calls made during the rest
        // of teardown reach the null host.
        m_host = &m_nullHost;
        host->TreeDestroyed(this);
    }
    if (m_images)
        m_images->UnRegisterChanges(&m_images);
    if (m_stateImages)
        m_stateImages->UnRegisterChanges(&m_stateImages);
    // Stops each timer id from ttSelectionChange through ttEditDelay.
    for (int id = ttSelectionChange; id <= ttEditDelay; ++id)
        m_host->StopTimer(id);
    m_editNode = nullptr;
    // Raised and never lowered here, so rethrowPending cannot throw from the destructor; the held
    // error is dropped below.
    ++m_deleteDepth;
    // destroyNode unlinks the node it is given, so this loop ends once the root has no children
    // left.
    while (m_root->m_firstChild)
        destroyNode(m_root->m_firstChild);
    m_pendingError = nullptr; // nowhere to report it
    delete m_root;
}

// Pushes the ref onto the front of the tree's doubly linked list. The destructor unlinks it
// through m_tree, so a ref must not outlive its tree.
TDCNodeRef::TDCNodeRef(TDCCustomTreeView* tree, TDCTreeNode* node) : m_tree(tree), m_node(node) {
    m_nextRef = tree->m_refs;
    if (m_nextRef)
        m_nextRef->m_prevRef = this;
    tree->m_refs = this;
}

// The node must be non-null, because its tree is read from it.
TDCNodeRef::TDCNodeRef(TDCTreeNode* node) : TDCNodeRef(node->TreeView(), node) {}

TDCNodeRef::~TDCNodeRef() {
    if (m_prevRef)
        m_prevRef->m_nextRef = m_nextRef;
    else
        m_tree->m_refs = m_nextRef;
    if (m_nextRef)
        m_nextRef->m_prevRef = m_prevRef;
}

void TDCCustomTreeView::SetHost(TDCTreeHost* host) {
    // m_host is never null: a null argument selects the built-in null host.
    m_host = host ? host : &m_nullHost;
}

void TDCCustomTreeView::SetNodeClass(TDCTreeNodeClass cls) {
    m_nodeClass = cls ? cls : TDCTreeNode::StaticClass();
}

qint64 TDCCustomTreeView::NowMs() const {
    // An injected clock wins. Otherwise a process-wide timer starts on the first call, and the
    // result is milliseconds since that call.
    if (m_clock)
        return m_clock();
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// ---------------------------------------------------------------------------------------------
// Errors raised by handlers while the tree must finish its own work

void TDCCustomTreeView::noteError() {
    // Keeps only the first error; later ones are dropped. This must run inside a catch block, or
    // current_exception has nothing to capture.
    if (!m_pendingError)
        m_pendingError = std::current_exception();
}

void TDCCustomTreeView::rethrowPending() {
    // Rethrows only when no deletion is running, so an outer destroyNode finishes unlinking its
    // subtree first. The pointer is cleared before the throw, so the error is reported once.
    if (m_pendingError && m_deleteDepth == 0) {
        std::exception_ptr error = m_pendingError;
        m_pendingError = nullptr;
        std::rethrow_exception(error);
    }
}

// ---------------------------------------------------------------------------------------------
// Updates

void TDCCustomTreeView::endUpdate() {
    // Unmatched ends are ignored; the count never goes below zero.
    if (m_updateCount == 0)
        return;
    if (--m_updateCount > 0)
        return;
    if (m_destroying)
        return;
    if (IsSorting())
        AlphaSort();
    m_host->InvalidateAll();
    UpdateLayout();
    // A selection chosen during the update is applied only if nothing took the focus in the
    // meantime.
    TDCTreeNode* held = m_updateSelected;
    m_updateSelected = nullptr;
    if (held && !m_focused)
        SetSelected(held);
    // The scroll target is replayed after the layout, so row positions are current.
    if (m_scrollTarget) {
        TDCTreeNode* target = m_scrollTarget;
        m_scrollTarget = nullptr;
        RequestMakeVisible(target);
    }
}

void TDCCustomTreeView::UpdateLayout() {
    if (m_updateCount > 0 || m_destroying)
        return;
    // Counts completed layouts.
    ++m_layoutGen;
    // The top row must stay a row: a collapse or move may have hidden it.
    if (m_topItem && !m_topItem->GetIsVisible()) {
        TDCTreeNode* n = m_topItem;
        while (n && !n->GetIsVisible())
            n = n->Parent();
        m_topItem = n ? n : m_root->m_firstChild;
    }
    if (!m_topItem)
        m_topItem = m_root->m_firstChild;
    m_host->LayoutChanged();
}

void TDCCustomTreeView::RepaintNode(TDCTreeNode* node) {
    if (m_updateCount == 0 && !m_destroying)
        m_host->InvalidateNode(node);
}

// ---------------------------------------------------------------------------------------------
// Insert and delete

void TDCCustomTreeView::AfterInsert(TDCTreeNode* node) {
    // The first node inserted into an empty view becomes the top row.
    if (!m_topItem)
        m_topItem = node;
    if (node->GetIsVisible()) {
        node->Reposition();
        UpdateLayout();
        // A row inserted above a running band moves the band's anchor down with the content.
        if (m_banding) {
            // Sums the heights of the rows above the new one. Example: with 18-pixel rows and the
            // node inserted as the third row, y is 36, and a band anchored at y 40 moves down to
            // 58.
            int y = 0;
            for (TDCTreeNode* n = m_root->m_firstChild; n && n != node; n = n->GetNextVisible())
                y += NodeRowHeight(n);
            if (y <= m_bandAnchor.y())
                m_bandAnchor.ry() += NodeRowHeight(node);
        }
    }
    // With ctAll, every inserted node gets a checkbox.
    if (m_checkBoxesType == ctAll)
        node->SetNodeType(ntCheckBox);
    if (OnAfterInsert)
        OnAfterInsert(this, node);
}

void TDCCustomTreeView::deleteNode(TDCTreeNode* node) {
    // deleteNode is the public path: destroy the subtree, lay out and repaint, then report the
    // first error a handler raised.
    destroyNode(node);
    if (!m_destroying) {
        UpdateLayout();
        if (m_updateCount == 0)
            m_host->InvalidateAll();
    }
    rethrowPending();
}

// Deletes a node and its subtree. Handlers may throw; the deletion is finished first and the
// first error reported afterwards, so that no pointer to a freed node stays behind.
void TDCCustomTreeView::destroyNode(TDCTreeNode* node) {
    // Handlers below may delete this node themselves (through an ancestor), or its parent:
    // after each one, go on only with what still exists.
    TDCNodeRef self(this, node);
    if (m_editNode == node) {
        try {
            EndEdit(false);
        } catch (...) {
            noteError();
        }
        // A validation that keeps the editor open cannot keep a node that is going.
        if (self && m_editNode == node) {
            try {
                EndEditing(true);
            } catch (...) {
                noteError();
            }
        }
        // The edit handlers may have deleted this node through an ancestor; then nothing is left
        // to do.
        if (!self)
            return;
        m_editNode = nullptr;
    }
    // Dropped before any child goes, so no cached absolute index or child array outlives the
    // structure.
    m_items.StructureChanged();
    // Marked nodes are refused by SetSelected, SelectRange and RequestMakeVisible, and the walk
    // below climbs over them.
    node->setFlag(TDCTreeNode::fDeleting, true);
    ++m_deleteDepth;
    // Each recursive call unlinks the first child. The loop stops early if a handler deleted this
    // node.
    while (self && node->m_firstChild)
        destroyNode(node->m_firstChild);
    if (!self) {
        --m_deleteDepth;
        return;
    }

    // Rows around the whole subtree that is going: never choose a node about to be deleted.
    TDCTreeNode* top = node;
    // Climbs to the outermost ancestor that is also being deleted, stopping below the root.
    // Example: while A is deleted, its child B goes first; from B the climb reaches A, so the
    // chosen row lies outside A's subtree.
    while (top->m_owner && !top->m_owner->isRoot() && top->m_owner->flag(TDCTreeNode::fDeleting))
        top = top->m_owner;
    TDCTreeNode* after = top->rowAfterSubtree();
    TDCTreeNode* before = top->GetPrevVisible();
    // The row after the subtree is preferred and the row before it is the fallback. The ref nulls
    // itself if a handler deletes that row.
    TDCNodeRef nearest(this, after ? after : before);

    if (m_lastDropTarget == node)
        m_lastDropTarget = nullptr;
    if (m_dropTarget == node)
        m_dropTarget = nullptr;
    if (m_scrollTarget == node)
        m_scrollTarget = nullptr;
    if (m_editCandidate == node) {
        m_editCandidate = nullptr;
        m_host->StopTimer(ttEditDelay);
    }
    if (m_hot == node)
        m_hot = nullptr;
    if (m_pressNode == node)
        m_pressNode = nullptr;
    if (m_expandNode == node)
        m_expandNode = nullptr;
    if (m_tipNode == node) {
        m_tipNode = nullptr;
        m_tipRect = QRect();
        if (!m_destroying)
            m_host->HideToolTip();
    }
    if (m_rightClickNode == node)
        m_rightClickNode = nullptr;
    if (m_topItem == node)
        m_topItem = m_destroying ? nullptr : nearest.get();
    if (m_anchor == node) {
        // The anchor moves to the side away from the focus: if the focused node comes later by
        // absolute index, the anchor takes the row after the subtree.
        if (m_destroying || m_focused == node || m_selection.size() < 2)
            m_anchor = nullptr;
        else if (m_focused && m_focused->GetAbsoluteIndex() > node->GetAbsoluteIndex())
            m_anchor = after ? after : before;
        else
            m_anchor = before ? before : after;
    }
    const bool wasFocused = m_focused == node;
    if (wasFocused) {
        node->setFlag(TDCTreeNode::fFocused, false);
        m_focused = nullptr;
    }
    if (m_updateSelected == node)
        m_updateSelected = m_destroying ? nullptr : nearest.get();

    // Held as a ref, so the parent is fixed up below only if it survives the handlers.
    TDCNodeRef parent(this, node->Parent());
    node->unlink();
    // Unlinked: no handler can reach this node any more, except through a kept pointer, and
    // Delete on it does nothing (it is marked as being deleted).
    const bool wasSelected = node->flag(TDCTreeNode::fSelected);
    // Read after unlinking, so SelectionChanged handlers cannot reach the node through the tree.
    if (wasSelected) {
        node->setFlag(TDCTreeNode::fSelected, false);
        m_selection.removeOne(node);
        if (!m_destroying) {
            try {
                SelectionChanged();
            } catch (...) {
                noteError();
            }
        }
    }

    // A deleted focused node hands the focus to the nearest row. During an update, that row is
    // held for endUpdate instead.
    if (wasFocused && !m_destroying && nearest) {
        if (m_updateCount > 0) {
            m_updateSelected = nearest;
        } else {
            try {
                SetSelected(nearest);
            } catch (...) {
                noteError();
            }
        }
    }

    try {
        if (OnDeletion)
            OnDeletion(this, node);
    } catch (...) {
        noteError();
    }
    // When the last child goes, the parent is collapsed and loses its HasChildren mark.
    if (parent && parent->m_childCount == 0) {
        parent->setExpandedFlag(false);
        parent->setFlag(TDCTreeNode::fHasChildren, false);
    }
    --m_deleteDepth;
    // Loops that copied node lists compare this counter to learn whether any node was freed while
    // they ran.
    ++m_deletions;
    // Every ref to the node is nulled before the pool frees it, so a new node that takes the same
    // address cannot be mistaken for it.
    for (TDCNodeRef* r = m_refs; r; r = r->m_nextRef)
        if (r->m_node == node)
            r->m_node = nullptr;
    delete node;
}

void TDCCustomTreeView::clearNodes() {
    inUpdate(m_items, [this] {
        // Clearing the selection first means no deleted node hands the focus to a neighbour.
        SetSelected(nullptr);
        // Keeps handler errors held until the update has ended; they are rethrown after that.
        ++m_deleteDepth;
        while (m_root->m_firstChild)
            destroyNode(m_root->m_firstChild);
        --m_deleteDepth;
    });
    rethrowPending();
}

void TDCCustomTreeView::copyChildren(TDCTreeNode* from, TDCTreeNode* to) {
    TDCCustomTreeView* source = from->m_tree;
    // Copies depth first. Each source node is prepared by its own tree and recreated with the same
    // class, and its children exist before Assign runs.
    for (TDCTreeNode* s = from->m_firstChild; s; s = s->m_next) {
        source->PrepareNode(s);
        TDCTreeNode* d =
            m_items.InternalAdd(to == m_root ? nullptr : to, QString(), naAddChild, nullptr, s->ClassType());
        copyChildren(s, d);
        d->Assign(*s);
    }
}

void TDCCustomTreeView::assignNodes(const TDCTreeNodes& source) {
    // clearNodes opens a nested update, so sorting and layout run once, when this outer update
    // ends.
    inUpdate(m_items, [&] {
        clearNodes();
        copyChildren(source.TreeView()->Root(), m_root);
    });
}

// ---------------------------------------------------------------------------------------------
// Selection

TDCTreeNode* TDCCustomTreeView::GetSelected() const {
    if (m_focused)
        return m_focused;
    // During an update, a selection held back for endUpdate counts as the selected node.
    return m_updateCount > 0 ? m_updateSelected : nullptr;
}

TDCTreeNode* TDCCustomTreeView::GetSelection(int index) const {
    if (index < 0 || index >= m_selection.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_selection.at(index);
}

void TDCCustomTreeView::selectionListAdd(TDCTreeNode* node) {
    // The selection list never holds a node twice.
    if (!m_selection.contains(node))
        m_selection.append(node);
}

void TDCCustomTreeView::selectionListRemove(TDCTreeNode* node) {
    const qsizetype before = m_selection.size();
    m_selection.removeOne(node);
    // If the removed node was the anchor, the anchor moves to the neighbouring row on the side
    // away from the focus. With at most this node selected, the anchor is cleared.
    if (m_anchor == node && node != m_focused) {
        if (before < 2) {
            m_anchor = nullptr;
        } else if (m_focused && m_focused->GetIsVisible() && node->GetIsVisible() &&
                   m_focused->GetVisibleIndex() > node->GetVisibleIndex()) {
            m_anchor = node->GetNextVisible();
        } else {
            m_anchor = node->GetPrevVisible();
        }
    }
}

void TDCCustomTreeView::SetSelected(TDCTreeNode* node) {
    // Nodes of other trees, the root and nodes being deleted are ignored.
    if (node && (node->m_tree != this || node->isRoot() || node->flag(TDCTreeNode::fDeleting)))
        return;
    // Choosing the focused node again only restores its mark, without any notification.
    if (node == m_focused) {
        if (node && !node->flag(TDCTreeNode::fSelected))
            node->setSelectedMark(true, false);
        return;
    }
    // Handlers of the events below may delete the node (expanding its parents may re-create
    // them, say): each step goes on only while it exists.
    TDCNodeRef target(this, node);
    if (!m_destroying) {
        bool allow = true;
        // OnChanging can veto the change. It is not asked during destruction.
        if (OnChanging)
            OnChanging(this, node, allow);
        if (!allow || (node && !target))
            return;
    }
    if (node)
        m_updateSelected = nullptr; // an explicit choice replaces one held back by an update

    std::exception_ptr error;
    // While this is raised, SelectionChanged only records that a change is pending; the single
    // notification follows below.
    ++m_selChanging;
    try {
        ClearSelection(node);
        if (target) {
            if (m_focused && m_focused != node) {
                TDCTreeNode* old = m_focused;
                old->setFlag(TDCTreeNode::fFocused, false);
                RepaintNode(old);
            }
            node->setFlag(TDCTreeNode::fFocused, true);
            m_focused = node;
            m_anchor = node;
            node->setSelectedMark(true, true);
            expandAncestors(node);
            if (target)
                RequestMakeVisible(target);
        } else if (!node) {
            // A null node drops the focus and stops the edit delay timer.
            if (TDCTreeNode* old = m_focused) {
                old->setFlag(TDCTreeNode::fFocused, false);
                m_focused = nullptr;
                old->setSelectedMark(false, true);
            }
            m_host->StopTimer(ttEditDelay);
        }
        EndEdit(false);
    } catch (...) {
        error = std::current_exception();
    }
    --m_selChanging;
    // The first error wins. Later notifications still run, so the counters and pending flags end
    // up consistent.
    try {
        if (m_selChanging == 0 && m_selChangePending) {
            m_selChangePending = false;
            SelectionChanged();
        }
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    // A node deleted on the way was replaced by the deletion's own choice, which reported itself.
    try {
        // Skipped during an update that holds a selection, and when the node was deleted on the
        // way.
        if (!m_updateSelected && OnChange && (!node || target))
            OnChange(this, target);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
}

void TDCCustomTreeView::ClearSelection(TDCTreeNode* except) {
    // Iterates over a copy, because notifications may change m_selection.
    const QList<TDCTreeNode*> selected = m_selection;
    const quint64 deletions = m_deletions;
    for (TDCTreeNode* n : selected) {
        // Handlers of the notifications may have deleted nodes of the copy.
        if (n == except || (m_deletions != deletions && !m_selection.contains(n)))
            continue;
        n->setSelectedMark(false, true);
    }
}

// Selects every shown row from the anchor to the node and moves the focus to the node.
void TDCCustomTreeView::SelectRange(TDCTreeNode* node) {
    if (!node || node->m_tree != this || node->isRoot() || node->flag(TDCTreeNode::fDeleting))
        return;
    if (!m_multiSelect) {
        SetSelected(node);
        return;
    }
    // The anchor falls back to the focused node, then to the node itself.
    TDCTreeNode* anchor = m_anchor ? m_anchor : m_focused;
    if (!anchor)
        anchor = node;
    // Expanding runs handlers that may delete either end.
    TDCNodeRef end(this, node);
    TDCNodeRef start(this, anchor);
    expandAncestors(node);
    if (start)
        expandAncestors(anchor);
    if (!end || !start)
        return;
    ++m_selChanging;
    std::exception_ptr error;
    try {
        if (m_focused && m_focused != node) {
            m_focused->setFlag(TDCTreeNode::fFocused, false);
            RepaintNode(m_focused);
        }
        node->setFlag(TDCTreeNode::fFocused, true);
        m_focused = node;
        // The walk follows the row order. Example: with the anchor on row 5 and the node on row 2,
        // it visits rows 5, 4, 3 and 2.
        const bool down = anchor->GetVisibleIndex() <= node->GetVisibleIndex();
        TDCTreeNode* firstSelected = nullptr;
        for (TDCTreeNode* n = anchor; n; n = down ? n->GetNextVisible() : n->GetPrevVisible()) {
            n->SetSelected(true);
            // Records the first row that actually ended up selected; SetSelected(true) may leave a
            // row unselected.
            if (!firstSelected && n->GetSelected())
                firstSelected = n;
            if (n == node)
                break;
        }
        // With the select-only-siblings option on, an anchor that could not stay selected is
        // replaced by the first row that was selected.
        m_anchor = (m_selectOnlySiblings && !anchor->GetSelected() && firstSelected) ? firstSelected : anchor;
    } catch (...) {
        error = std::current_exception();
    }
    --m_selChanging;
    if (m_selChanging == 0 && m_selChangePending) {
        m_selChangePending = false;
        SelectionChanged();
    }
    if (error)
        std::rethrow_exception(error);
}

void TDCCustomTreeView::SelectionChanged() {
    if (m_destroying)
        return;
    // Inside SetSelected or SelectRange, the notification waits for the outermost call to finish.
    if (m_selChanging > 0) {
        m_selChangePending = true;
        return;
    }
    // With a delay and a window, each change restarts the timer, so a quick run of changes gives
    // one notification m_changeDelay milliseconds after the last one.
    if (m_changeDelay > 0 && m_host->HasWindow()) {
        m_host->StopTimer(ttSelectionChange);
        m_host->StartTimer(ttSelectionChange, m_changeDelay);
        return;
    }
    DoSelectionChanged();
}

void TDCCustomTreeView::DoSelectionChanged() {
    if (OnSelectionChanged)
        OnSelectionChanged(this, GetSelected());
}

void TDCCustomTreeView::TimerElapsed(int id) {
    if (m_destroying)
        return;
    // The selection timer is handled here; every other timer id goes to TimerTick.
    if (id == ttSelectionChange) {
        m_host->StopTimer(ttSelectionChange);
        DoSelectionChanged();
        return;
    }
    TimerTick(id);
}

void TDCCustomTreeView::FocusIn() {
    // Gaining focus with nothing focused selects the top row.
    if (!m_focused && m_topItem)
        SetSelected(m_topItem);
}

void TDCCustomTreeView::FocusOut() {
    EndBand();
    EndDrag();
    m_host->StopTimer(ttEditDelay);
    for (TDCTreeNode* n : std::as_const(m_selection))
        RepaintNode(n);
}

void TDCCustomTreeView::SetHotNode(TDCTreeNode* node) {
    if (node == m_hot)
        return;
    TDCTreeNode* old = m_hot;
    m_hot = node;
    if (old)
        RepaintNode(old);
    if (node)
        RepaintNode(node);
}

void TDCCustomTreeView::EndEdit(bool cancel) {
    EndEditing(cancel);
}

// ---------------------------------------------------------------------------------------------
// Expansion and scrolling

void TDCCustomTreeView::expandAncestors(TDCTreeNode* node) {
    TDCNodeRef target(this, node);
    std::vector<TDCTreeNode*> chain;
    auto ancestors = [&] {
        chain.clear();
        // The chain holds the ancestors innermost first; the loop below reads it from the end.
        for (TDCTreeNode* p = node->Parent(); p; p = p->Parent())
            chain.push_back(p);
    };
    ancestors();
    // Outermost first. Expand handlers may delete and re-create children (nodes made on demand):
    // after a deletion the chain is taken again from the node, when it still exists.
    for (size_t level = 0; level < chain.size(); ++level) {
        TDCTreeNode* p = chain[chain.size() - 1 - level];
        if (p->Expanded())
            continue;
        const quint64 deletions = m_deletions;
        p->Expand(false);
        // Compared with the count taken before Expand, this detects deleted nodes. The chain is
        // then rebuilt, because it may hold freed ancestors.
        if (m_deletions != deletions) {
            if (!target)
                return;
            ancestors();
        }
    }
}

bool TDCCustomTreeView::rowFullyVisible(TDCTreeNode* node) const {
    if (!m_host->HasWindow() || !m_topItem || !node->GetIsVisible())
        return false;
    const int row = node->GetVisibleIndex();
    const int top = m_topItem->GetVisibleIndex();
    if (row < top || top < 0)
        return false;
    const int client = m_host->ClientHeight();
    // Adds row heights from the top row. Example: with a 100-pixel client and 18-pixel rows, five
    // rows use 90 pixels and fit, while a sixth reaches 108 and does not.
    int used = 0;
    for (TDCTreeNode* n = m_topItem; n; n = n->GetNextVisible()) {
        used += m_host->RowHeight(n);
        if (used > client)
            return false;
        if (n == node)
            return true;
    }
    return false;
}

void TDCCustomTreeView::setTopItemRaw(TDCTreeNode* node) {
    if (node == m_topItem)
        return;
    m_topItem = node;
    if (m_updateCount == 0 && !m_destroying) {
        m_host->LayoutChanged();
        m_host->InvalidateAll();
    }
}

void TDCCustomTreeView::scrollIntoView(TDCTreeNode* node) {
    if (!m_host->HasWindow() || !node->GetIsVisible())
        return;
    // A node above the top row becomes the new top row.
    if (!m_topItem || node->GetVisibleIndex() < m_topItem->GetVisibleIndex()) {
        setTopItemRaw(node);
        return;
    }
    const int client = m_host->ClientHeight();
    // Otherwise, the code picks the highest top row that still fits the node in the client.
    // Example: with a 100-pixel client and 20-pixel rows, the node plus four rows above it use
    // exactly 100 pixels, so the top row becomes four rows up.
    int used = m_host->RowHeight(node);
    TDCTreeNode* top = node;
    for (TDCTreeNode* p = node->GetPrevVisible(); p; p = p->GetPrevVisible()) {
        const int h = m_host->RowHeight(p);
        if (used + h > client)
            break;
        used += h;
        top = p;
    }
    setTopItemRaw(top);
}

void TDCCustomTreeView::RequestMakeVisible(TDCTreeNode* node) {
    if (!node || node->isRoot() || node->flag(TDCTreeNode::fDeleting))
        return;
    // During an update, only the last requested node is kept, and it is replayed by endUpdate.
    if (m_updateCount > 0) {
        m_scrollTarget = node;
        return;
    }
    // A row already fully shown is left alone, without expanding or scrolling.
    if (rowFullyVisible(node))
        return;
    TDCNodeRef target(this, node);
    expandAncestors(node);
    if (!target || !m_host->HasWindow())
        return;
    if (!rowFullyVisible(node))
        scrollIntoView(node);
    m_host->ScrollLabelIntoView(node);
}

void TDCCustomTreeView::SetTopItem(TDCTreeNode* node) {
    if (!node || node->m_tree != this || node->isRoot())
        return;
    TDCNodeRef target(this, node);
    // Expanding runs handlers; the node becomes the top row only if it survived them.
    expandAncestors(node);
    if (target)
        setTopItemRaw(node);
}

void TDCCustomTreeView::FullExpand() {
    // One update for the whole walk. ForEachChild copes with handlers that delete top-level nodes.
    inUpdate(m_items, [this] { m_root->ForEachChild([](TDCTreeNode* n) { n->Expand(true); }); });
}

void TDCCustomTreeView::FullCollapse() {
    inUpdate(m_items, [this] { m_root->ForEachChild([](TDCTreeNode* n) { n->Collapse(true); }); });
}

// ---------------------------------------------------------------------------------------------
// Sorting

bool TDCCustomTreeView::IsSorting() const {
    // stData sorts only while an OnCompare handler is set.
    return m_sortType == stText || m_sortType == stBoth || (m_sortType == stData && OnCompare);
}

int TDCCustomTreeView::CompareNodes(TDCTreeNode* a, TDCTreeNode* b) {
    if (OnCompare) {
        int result = 0;
        // CompareData is passed through to the handler unchanged. A result the handler leaves
        // alone counts as equal.
        OnCompare(this, a, b, CompareData, result);
        return result;
    }
    return DefaultCompare(a, b);
}

int TDCCustomTreeView::DefaultCompare(TDCTreeNode* a, TDCTreeNode* b) {
    // An injected text comparison wins. Otherwise each thread builds one case-insensitive collator
    // for the system locale.
    if (m_textCompare)
        return m_textCompare(a->Text(), b->Text());
    thread_local QCollator collator = [] {
        QCollator c{QLocale::system()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a->Text(), b->Text());
}

void TDCCustomTreeView::AlphaSort() {
    if (m_updateCount > 0 || m_destroying)
        return;
    // The raised count keeps the repositioning inside SortChildren from laying out or repainting,
    // and it is restored if a comparison throws.
    ++m_updateCount;
    try {
        m_root->SortChildren();
        // Sorts the children of every node that has any, in pre-order over the whole tree.
        for (TDCTreeNode* n = m_root->m_firstChild; n; n = n->GetNext())
            if (n->HasChildren())
                n->SortChildren();
    } catch (...) {
        --m_updateCount;
        throw;
    }
    --m_updateCount;
    UpdateLayout();
    m_host->InvalidateAll();
}

// ---------------------------------------------------------------------------------------------
// Properties

namespace {

void checkNotNegative(int value) {
    if (value < 0)
        throw EInvalidOperation(QStringLiteral("Invalid value"));
}

} // namespace

void TDCCustomTreeView::SetChangeDelay(int value) {
    checkNotNegative(value);
    m_changeDelay = value;
}

void TDCCustomTreeView::SetDragExpandDelay(int value) {
    checkNotNegative(value);
    m_dragExpandDelay = value;
}

void TDCCustomTreeView::SetIndent(int value) {
    checkNotNegative(value);
    if (value == m_indent)
        return;
    m_indent = value;
    UpdateLayout();
    m_host->InvalidateAll();
}

void TDCCustomTreeView::SetAutoCheck(bool value) {
    if (value == m_autoCheck)
        return;
    m_autoCheck = value;
    if (!value || m_checkBoxesType == ctNone)
        return;
    // Parents from their children, bottom-up, without cascading.
    ++m_upPass;
    ++m_downPass;
    try {
        // Going backwards from the last node visits every child before its parent, so each parent
        // reads states that are already final.
        for (TDCTreeNode* n = m_items.GetLastNode(); n; n = n->GetPrev())
            if (n->m_firstChild)
                n->UpdateStateFromChildren();
    } catch (...) {
        --m_upPass;
        --m_downPass;
        throw;
    }
    --m_upPass;
    --m_downPass;
}

void TDCCustomTreeView::SetCheckBoxesType(TDCCheckBoxesType value) {
    if (value == m_checkBoxesType)
        return;
    m_checkBoxesType = value;
    // Only ctAll changes node types; the other values leave existing checkboxes as they are.
    if (value == ctAll)
        for (TDCTreeNode* n = m_items.GetLastNode(); n; n = n->GetPrev())
            n->SetNodeType(ntCheckBox);
    UpdateLayout();
    m_host->InvalidateAll();
}

void TDCCustomTreeView::SetMultiSelect(bool value) {
    if (value == m_multiSelect)
        return;
    m_multiSelect = value;
    // Turning multi-select off leaves only the focused node selected.
    if (!value)
        ClearSelection(m_focused);
}

void TDCCustomTreeView::SetSelectOnlySiblings(bool value) {
    if (value == m_selectOnlySiblings)
        return;
    m_selectOnlySiblings = value;
    if (!value || !m_focused)
        return;
    // Turning the option on drops every selected node whose parent differs from the focused
    // node's.
    const QList<TDCTreeNode*> selected = m_selection;
    for (TDCTreeNode* n : selected)
        if (n != m_focused && n->Parent() != m_focused->Parent())
            n->setSelectedMark(false, true);
}

void TDCCustomTreeView::SetSortType(TDCSortType value) {
    if (value == m_sortType)
        return;
    m_sortType = value;
    if (IsSorting())
        AlphaSort();
}

void TDCCustomTreeView::SetSortOrder(TDCSortOrder value) {
    if (value == m_sortOrder)
        return;
    m_sortOrder = value;
    if (IsSorting())
        AlphaSort();
}

void TDCCustomTreeView::SetColor(TColor value) {
    if (value == m_color)
        return;
    m_color = value;
    // GetNext walks the whole tree; each node that follows the tree's colour receives the new
    // value.
    for (TDCTreeNode* n = m_root->m_firstChild; n; n = n->GetNext())
        if (n->ParentColor())
            n->m_color = value;
    m_host->InvalidateAll();
}

void TDCCustomTreeView::SetFont(const TDCFont& font) {
    if (font == m_font)
        return;
    m_font = font;
    for (TDCTreeNode* n = m_root->m_firstChild; n; n = n->GetNext())
        if (!n->m_font)
            n->invalidateCaches();
    UpdateLayout();
    m_host->InvalidateAll();
}

const TDCFont& TDCTreePrintOptions::font(const FontSlot& slot) const {
    // A parent slot follows the tree's current font; otherwise the slot's own copy is used.
    return slot.parent ? m_tree->Font() : slot.font;
}

void TDCTreePrintOptions::setParent(FontSlot& slot, bool parent) {
    // Switching to the parent copies the tree's current font into the slot, so turning the parent
    // off later starts from that font.
    if (parent)
        slot.font = m_tree->Font();
    slot.parent = parent;
}

void TDCTreePrintOptions::Assign(const TDCTreePrintOptions& source) {
    Title = source.Title;
    Header = source.Header;
    Footer = source.Footer;
    Options = source.Options;
    // Each slot receives the source's resolved font, so a parent slot copies the font of the
    // source's tree.
    m_header = {source.HeaderFont(), source.m_header.parent};
    m_footer = {source.FooterFont(), source.m_footer.parent};
    m_print = {source.PrintFont(), source.m_print.parent};
}

void TDCCustomTreeView::SetHideSelection(bool value) {
    if (value == m_hideSelection)
        return;
    m_hideSelection = value;
    // Only the selected rows look different when the selection is hidden, so only they are
    // repainted.
    for (TDCTreeNode* n : std::as_const(m_selection))
        RepaintNode(n);
}

} // namespace vx
