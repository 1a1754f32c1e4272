// Keyboard, mouse, hit testing, type-ahead, label editing, drag and drop and band selection of
// the tree: the decisions only; the window feeds events in and shows the results.
#include "catalog/dcTreeView.h"
#include "platform/Rounding.h"

#include <Qt>

#include <cstdlib>

namespace vx {

namespace {

// Upper-cases only the ASCII letters a–z by subtracting 32 from each code unit and leaves every
// other character as it is, so "abé1" becomes "ABé1". Type-ahead uses it so that matching ignores
// ASCII case without any locale rules.
QString upperAscii(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Hit testing

THitTests TDCCustomTreeView::HitTest(int x, int y, TDCTreeNode** out) {
    // The out node is cleared first, so callers get null for every result that lies outside a row,
    // including the early out-of-client returns below.
    if (out)
        *out = nullptr;
    const int cw = clientW();
    const int ch = clientH();
    THitTests flags = 0;
    // Outside the client area the vertical and horizontal flags combine, so (-3, -3) gives
    // htAbove|htToLeft, and no row is searched.
    if (y < 0)
        flags |= htAbove;
    else if (y >= ch)
        flags |= htBelow;
    if (x < 0)
        flags |= htToLeft;
    else if (x >= cw)
        flags |= htToRight;
    if (flags)
        return flags;
    int top = 0;
    // Rows can differ in height, so each visible row from m_topItem down is measured and its top
    // is accumulated. The walk stops once a top reaches the client height.
    for (TDCTreeNode* n = m_topItem; n && top < ch; n = n->GetNextVisible()) {
        const int h = NodeRowHeight(n);
        if (y < top + h) {
            const TDCRowGeometry g = RowGeometry(n, top);
            if (out)
                *out = n;
            // The row geometry splits the row into columns from left to right, and x is tested
            // against each column's left edge in turn. The button column counts as a button only
            // when the node has children, and a point in the check column outside checkBox yields
            // 0, which is not an item hit.
            if (x < g.button.left())
                return htOnIndent;
            if (x < g.check.left())
                return n->HasChildren() ? htOnButton : htOnIndent;
            if (x < g.state.left())
                return g.checkBox.contains(x, y) ? htOnCheckBox : 0;
            if (x < g.image.left())
                return htOnStateIcon | htOnItem;
            if (x < g.label.left())
                return htOnIcon | htOnItem;
            if (x <= g.label.right())
                return htOnLabel | htOnItem;
            return htOnRight | htOnItem;
        }
        top += h;
    }
    // A point inside the client area but below the last row.
    return htNowhere;
}

TDCTreeNode* TDCCustomTreeView::GetNodeAt(int x, int y) {
    TDCTreeNode* node = nullptr;
    const THitTests flags = HitTest(x, y, &node);
    // Only the item parts (state icon, icon, label, right side) yield a node. Indent, button and
    // checkbox hits give null.
    if ((flags & htOnItem) && x >= 0 && x < clientW())
        return node;
    return nullptr;
}

QRect TDCCustomTreeView::itemArea() const {
    return QRect(0, 0, clientW(), clientH());
}

// ---------------------------------------------------------------------------------------------
// Keys

TDCTreeNode* TDCCustomTreeView::PageRow(TDCTreeNode* node, bool down) {
    // room is the client height minus node's own row. Rows in the chosen direction are summed
    // until they exceed room, and the last row that fits is returned. With 100 px of client and 20
    // px rows, room is 80, four neighbours fit, and the fifth makes 100 > 80, so the fourth
    // neighbour is the result.
    const int room = clientH() - NodeRowHeight(node);
    TDCTreeNode* result = nullptr;
    int used = 0;
    for (TDCTreeNode* n = down ? node->GetNextVisible() : node->GetPrevVisible(); n;
         n = down ? n->GetNextVisible() : n->GetPrevVisible()) {
        used += NodeRowHeight(n);
        if (used > room) {
            // If even the first neighbour overflows it is still taken, so a page always moves by
            // at least one row. With no neighbour at all, node itself is returned.
            if (!result)
                result = n;
            break;
        }
        result = n;
    }
    return result ? result : node;
}

void TDCCustomTreeView::shiftSelectTo(TDCTreeNode* node) {
    // At the first or last row there is no neighbour, and the selection stays as it is. Otherwise
    // the selection is cut back to the anchor and extended to node.
    if (!node)
        return;
    ClearSelection(m_anchor);
    SelectRange(node);
}

bool TDCCustomTreeView::KeyDown(int key, TShiftState shift) {
    // The return value tells the window whether the key was consumed. During a batch update no key
    // is handled.
    if (m_updateCount > 0)
        return false;
    // While a band is being drawn every key is swallowed, and only Escape acts, by ending the
    // band.
    if (m_banding) {
        if (key == Qt::Key_Escape)
            EndBand();
        return true;
    }
    // Escape outside banding cancels a drag over the tree. It returns false when there is none, so
    // the window may use the key.
    if (key == Qt::Key_Escape)
        return DragEscape();
    TDCTreeNode* sel = GetSelected();
    // Ctrl combinations scroll the view without moving the selection: pages come from vPage, and
    // Left and Right move 5 units horizontally.
    if (shift & ssCtrl) {
        const TDCScrollInfo info = ComputeScrollInfo();
        switch (key) {
        case Qt::Key_PageUp:
            ScrollVertical(-info.vPage);
            return true;
        case Qt::Key_PageDown:
            ScrollVertical(info.vPage);
            return true;
        case Qt::Key_End:
            SetHorzOffset(0x3FFFFFFF);
            return true;
        case Qt::Key_Home:
            SetHorzOffset(0);
            return true;
        case Qt::Key_Left:
            SetHorzOffset(m_hOffset - 5);
            return true;
        case Qt::Key_Right:
            SetHorzOffset(m_hOffset + 5);
            return true;
        case Qt::Key_Up:
            ScrollVertical(-1);
            return true;
        case Qt::Key_Down:
            ScrollVertical(1);
            return true;
        case Qt::Key_Asterisk:
            FullExpand();
            return true;
        default:
            return false;
        }
    }
    // Shift extends a range from m_anchor, but only in multi-select with a selected node.
    // Otherwise the key falls through to plain navigation.
    if ((shift & ssShift) && m_multiSelect && sel) {
        switch (key) {
        case Qt::Key_PageUp: {
            // The selection is cut back to the anchor and the selected node is brought into view.
            // The view is then paged up from its top row, and the range extends to that new top
            // row.
            ClearSelection(m_anchor);
            RequestMakeVisible(sel);
            if (!m_topItem)
                return true;
            TDCTreeNode* target = PageRow(m_topItem, false);
            SetTopItem(target);
            SelectRange(target);
            return true;
        }
        case Qt::Key_PageDown: {
            ClearSelection(m_anchor);
            // The selected node becomes the top row, and the range reaches one page below it.
            SetTopItem(sel);
            SelectRange(PageRow(sel, true));
            return true;
        }
        case Qt::Key_End:
        case Qt::Key_Home: {
            // End targets the last expanded node and Home the first top-level node.
            TDCTreeNode* target = key == Qt::Key_End ? m_items.GetLastExpandedNode() : m_root->m_firstChild;
            ClearSelection(m_anchor);
            SetTopItem(target);
            UpdateLayout();
            SelectRange(target);
            return true;
        }
        case Qt::Key_Up:
            shiftSelectTo(sel->GetPrevVisible());
            return true;
        case Qt::Key_Down:
            shiftSelectTo(sel->GetNextVisible());
            return true;
        default:
            break;
        }
    }
    // Plain navigation needs a selected node. Without one, no key is handled.
    if (!sel)
        return false;
    switch (key) {
    case Qt::Key_PageUp:
        SetSelected(PageRow(sel, false));
        return true;
    case Qt::Key_PageDown:
        SetSelected(PageRow(sel, true));
        return true;
    case Qt::Key_End:
        SetSelected(m_items.GetLastExpandedNode());
        return true;
    case Qt::Key_Home:
        SetSelected(m_root->m_firstChild);
        return true;
    case Qt::Key_Left:
        // A first Left collapses an expanded parent, and a second Left moves to its parent.
        if (sel->HasChildren() && sel->Expanded())
            sel->Collapse(false);
        else if (sel->Parent())
            SetSelected(sel->Parent());
        return true;
    case Qt::Key_Right:
        // Right expands a collapsed node, and on an expanded node it moves to the first child. On
        // a leaf it does nothing but still consumes the key.
        if (sel->HasChildren()) {
            if (sel->Expanded() && sel->GetFirstChild())
                SetSelected(sel->GetFirstChild());
            else
                sel->Expand(false);
        }
        return true;
    case Qt::Key_Up:
        // At the first or last visible row, Up and Down do nothing but still report the key as
        // handled.
        if (TDCTreeNode* p = sel->GetPrevVisible())
            SetSelected(p);
        return true;
    case Qt::Key_Down:
        if (TDCTreeNode* n = sel->GetNextVisible())
            SetSelected(n);
        return true;
    default:
        return false;
    }
}

void TDCCustomTreeView::KeyPress(QChar ch) {
    // Characters are ignored while a label is edited, an update is running or a band is drawn.
    if (m_editNode || m_updateCount > 0 || m_banding)
        return;
    TDCTreeNode* sel = GetSelected();
    if (!sel)
        return;
    const ushort c = ch.unicode();
    if (c == ' ') {
        // Space toggles the check state only when the tree shows checkboxes and the node has a
        // check type. Otherwise it joins the type-ahead text, so labels containing spaces can
        // still be found.
        if (m_checkBoxesType != ctNone && sel->NodeType() != ntNone) {
            sel->ToggleState();
            if (OnCheckClick)
                OnCheckClick(this, sel);
        } else {
            IncrementalSearch(ch);
        }
    } else if (c == '*') {
        sel->Expand(true);
    } else if (c == '+') {
        sel->Expand(false);
    } else if (c == '-') {
        sel->Collapse(false);
    } else if (c >= 46 && c <= 255) {
        IncrementalSearch(ch);
    }
}

void TDCCustomTreeView::IncrementalSearch(QChar ch) {
    if (!m_root->m_firstChild)
        return;
    const qint64 now = NowMs();
    // A key within 500 ms of the previous one extends the buffered text, and a later key starts a
    // new search. "a" followed by "b" 300 ms later searches "ab", but after 600 ms only "b" is
    // searched.
    const QString text = now - m_lastSearchKey <= 500 ? m_searchText + ch : QString(ch);
    // The time is refreshed even when nothing matches, but the buffer only changes on a match.
    // After "ab" matched and "x" failed, a "c" within 500 ms searches "abc".
    m_lastSearchKey = now;
    const QString key = upperAscii(text);
    // This is a case-insensitive prefix test. A label shorter than the key is cut short by left()
    // and never matches.
    auto matches = [&](TDCTreeNode* n) { return upperAscii(n->Text().left(key.size())) == key; };
    // The search starts at the selected node itself, so a longer prefix keeps the current node
    // while it still matches. It then goes down the visible rows and wraps to the top. A selection
    // that is not visible makes the search start at the top.
    TDCTreeNode* start = GetSelected();
    if (start && !start->GetIsVisible())
        start = nullptr;
    TDCTreeNode* found = nullptr;
    for (TDCTreeNode* n = start; n && !found; n = n->GetNextVisible())
        if (matches(n))
            found = n;
    // The wrap-around pass stops at start, so no row is tested twice.
    for (TDCTreeNode* n = m_root->m_firstChild; n && n != start && !found; n = n->GetNextVisible())
        if (matches(n))
            found = n;
    // With no match, both the selection and the buffer are left unchanged.
    if (!found)
        return;
    m_searchText = text;
    SetSelected(found);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TDCCustomTreeView::endRightHighlight() {
    // This undoes the temporary right-click highlight. The mark is taken off the right-clicked
    // node unless it is the focused one, and the focused node gets its mark back.
    if (!m_rightHighlight)
        return;
    m_rightHighlight = false;
    TDCTreeNode* node = m_rightClickNode;
    m_rightClickNode = nullptr;
    if (node && node != m_focused)
        node->setSelectedMark(false, true);
    if (m_focused)
        m_focused->setSelectedMark(true, true);
}

void TDCCustomTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        // This records whether the tree or its editor had focus before the click. MouseUp starts
        // delayed label editing only for a click into an already focused tree.
        m_hadFocus = m_host->HasFocus() || m_editNode;
        // When validation asks to keep editing, the editor stays open and the click is dropped.
        if (!EndEditing(false))
            return; // the edit goes on; the click does nothing
        EndDrag();
        if (!m_host->HasFocus())
            m_host->SetFocus();
        // Editing can start only if the release lands on the node that was focused before this
        // press.
        m_editCandidate = m_focused;
        m_afterDouble = false;
        TDCTreeNode* node = nullptr;
        const THitTests flags = HitTest(x, y, &node);
        if (flags & htOnItem) {
            // AutoExpand collapses the previously focused node, unless it is an ancestor of the
            // clicked one, and then toggles the clicked node.
            if (AutoExpand) {
                TDCTreeNode* previous = m_focused;
                if (previous && previous != node && !node->HasAsParent(previous))
                    previous->Collapse(false);
                if (node->Expanded())
                    node->Collapse(false);
                else
                    node->Expand(false);
            }
            // Ctrl toggles one node and Shift selects a range from the anchor. A click on an
            // already selected node with multi-drag only moves the focus, so the selection is kept
            // for dragging. Any other click selects only this node.
            if (m_multiSelect && (shift & ssCtrl)) {
                node->SetSelected(!node->GetSelected());
            } else if (m_multiSelect && (shift & ssShift)) {
                ClearSelection(m_anchor);
                SelectRange(node);
            } else if (m_multiSelect && node->GetSelected() && AllowMultiDrag) {
                node->SetFocused(true);
            } else {
                SetSelected(node);
            }
        } else if (flags & htOnButton) {
            // The button toggles expansion without changing the selection.
            node->SetExpanded(!node->Expanded());
        } else if (flags & htOnCheckBox) {
            if (node->NodeType() != ntNone) {
                node->ToggleState();
                if (OnCheckClick)
                    OnCheckClick(this, node);
            }
        } else if (m_multiSelect && !(flags & htAbove)) {
            StartBand(x, y);
        }
        // The press point and node are stored for every left press, so MouseMove can start a drag.
        // The drag is armed only if DragButtons includes the left button.
        m_pressPoint = QPoint(x, y);
        m_pressNode = node;
        m_dragArmed = (DragButtons & ssLeft) != 0;
        return;
    }
    if (button == mbRight) {
        // A right press cancels a pending label edit and any drag.
        m_host->StopTimer(ttEditDelay);
        EndDrag();
        if (!m_host->HasFocus())
            m_host->SetFocus();
        TDCTreeNode* node = nullptr;
        HitTest(x, y, &node);
        m_pressPoint = QPoint(x, y);
        m_pressNode = node;
        m_dragArmed = (DragButtons & ssRight) != 0;
        if (RightClickSelect && node) {
            // The handler may change the default raSelect. raMakeSelected really selects the node.
            // raSelect on an unselected, unfocused node clears the selection and only marks the
            // node until endRightHighlight restores the focused node's mark.
            TDCRightClickAction action = raSelect;
            if (OnRightClickNode)
                OnRightClickNode(this, node, action);
            if (action == raMakeSelected) {
                SetSelected(node);
            } else if (action == raSelect && !node->GetSelected() && node != m_focused) {
                ClearSelection(nullptr);
                if (m_focused)
                    m_focused->setSelectedMark(false, true);
                node->setSelectedMark(true, true);
                m_rightClickNode = node;
                m_rightPoint = QPoint(x, y);
                m_rightHighlight = true;
            }
        }
    }
}

void TDCCustomTreeView::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Every release ends a right-click highlight and disarms the drag.
    endRightHighlight();
    m_dragArmed = false;
    TDCTreeNode* pressed = m_pressNode;
    m_pressNode = nullptr;
    if (m_banding) {
        EndBand();
        return;
    }
    if (button == mbRight) {
        SetHotNode(nullptr);
        return;
    }
    const bool afterDouble = m_afterDouble;
    m_afterDouble = false;
    // A plain left release with no drag, not right after a double click, on the label of the
    // pressed node starts the 750 ms edit timer. The node must be the edit candidate and the tree
    // must already have had focus. TimerTick then opens the editor.
    if (button == mbLeft && !(shift & (ssShift | ssCtrl | ssAlt)) && pressed && !m_dragging && !afterDouble) {
        TDCTreeNode* node = nullptr;
        const THitTests flags = HitTest(x, y, &node);
        if (m_hadFocus && (flags & htOnLabel) && pressed == m_editCandidate && node == pressed) {
            m_host->StartTimer(ttEditDelay, 750);
            return;
        }
    }
    // Any other release cancels a pending edit.
    m_host->StopTimer(ttEditDelay);
}

void TDCCustomTreeView::DoubleClick(int x, int y) {
    TDCTreeNode* node = nullptr;
    const THitTests flags = HitTest(x, y, &node);
    // The edit timer is stopped, so a double click on a label does not also open the editor.
    m_host->StopTimer(ttEditDelay);
    // The handler runs before any edit is ended. It receives null when the double click is not on
    // a row.
    if (OnDblClick)
        OnDblClick(this, node);
    if (!EndEditing(false))
        return;
    if (flags & htOnItem) {
        // A double click on an item toggles its expansion.
        node->SetExpanded(!node->Expanded());
    } else if (flags & htOnIndent) {
        TDCTreeNode* parent = node ? node->Parent() : nullptr;
        if (parent) {
            // Only horizontal positions are used here, so the row top can be 0. With the button at
            // 40 and m_indent 16, the parent column is 24, and only x from 24 up to 39 collapses
            // the parent.
            const TDCRowGeometry g = RowGeometry(node, 0);
            const int parentColumn = g.button.left() - m_indent;
            if (x >= parentColumn && x < g.button.left())
                parent->Collapse(false);
        }
    } else {
        // Elsewhere, the double click acts as a fresh left press.
        MouseDown(mbLeft, 0, x, y);
    }
    // The following MouseUp then skips the edit timer. MouseDown clears the flag again.
    m_afterDouble = true;
}

void TDCCustomTreeView::MouseMove(TShiftState, int x, int y) {
    // The right-click highlight ends once the pointer moves more than 5 px away from where it was
    // pressed.
    if (m_rightHighlight && (std::abs(x - m_rightPoint.x()) > 5 || std::abs(y - m_rightPoint.y()) > 5))
        endRightHighlight();
    // Hot tracking is off for multi-line nodes and during a drag.
    if (HotTrack && !MultiLineNodes && !m_dragging)
        SetHotNode(GetNodeAt(x, y));
    UpdateToolTip(x, y);
    // This is a 5 px dead zone on both axes. After a press at (10,10), a move to (14,13) is
    // ignored, while a move to (15,10) goes on to band or drag.
    if (std::abs(x - m_pressPoint.x()) < 5 && std::abs(y - m_pressPoint.y()) < 5)
        return;
    if (m_banding)
        BandMove(x, y);
    else if (AutomaticDrag && !m_dragging && m_dragArmed && m_pressNode)
        StartDragging(m_pressNode);
}

void TDCCustomTreeView::MouseWheel(int delta) {
    // Deltas accumulate, so small high-resolution steps scroll only once they add up to a full
    // 120-unit notch. The remainder is kept. With 3 lines per notch, deltas 60, 60 and 130 scroll
    // -3 twice and leave 10.
    m_wheelRest += delta;
    const int lines = m_host->WheelScrollLines();
    while (std::abs(m_wheelRest) >= 120) {
        const int dir = m_wheelRest > 0 ? 1 : -1;
        // A positive delta scrolls the same way as Ctrl+Up.
        ScrollVertical(-dir * lines);
        m_wheelRest -= dir * 120;
    }
}

void TDCCustomTreeView::MouseLeave() {
    SetHotNode(nullptr);
    if (m_tipNode) {
        m_tipNode = nullptr;
        m_tipRect = QRect();
        m_host->HideToolTip();
    }
}

void TDCCustomTreeView::TimerTick(int id) {
    switch (id) {
    case ttAutoScroll:
        autoScrollTick();
        break;
    case ttExpandOnDrag:
        expandOnDragTick();
        break;
    case ttEditDelay:
        // Stopping the timer here makes the edit delay fire only once.
        m_host->StopTimer(ttEditDelay);
        if (m_focused)
            EditText(m_focused);
        break;
    default:
        break;
    }
}

void TDCCustomTreeView::CancelMode() {
    // When the mouse capture is cancelled, both the band and the drag end.
    EndBand();
    EndDrag();
}

// ---------------------------------------------------------------------------------------------
// Tool tips

void TDCCustomTreeView::UpdateToolTip(int x, int y) {
    // Tips appear only for single-line labels and only when enabled and allowed. Otherwise any
    // current tip is cleared.
    if (!ToolTips || WordWrap || !ToolTipsAllowed()) {
        if (m_tipNode || !m_tipRect.isNull()) {
            m_tipNode = nullptr;
            m_tipRect = QRect();
            m_host->HideToolTip();
        }
        return;
    }
    TDCTreeNode* node = GetNodeAt(x, y);
    // While the pointer stays over the same node, the stored tip is only shown or hidden as the
    // pointer enters or leaves m_tipRect. Nothing is recomputed.
    if (node == m_tipNode) {
        if (m_tipRect.isNull())
            return;
        const bool inside = m_tipRect.contains(x, y);
        if (!inside && !m_tipHidden) {
            m_tipHidden = true;
            m_host->HideToolTip();
        } else if (inside && m_tipHidden) {
            m_tipHidden = false;
            m_host->ShowToolTip(m_tipShowRect, m_tipText, node->GetFont());
        }
        return;
    }
    // On a new node the old tip is dropped first, so moving to a node that needs no tip leaves
    // none showing.
    if (!m_tipRect.isNull())
        m_host->HideToolTip();
    m_tipRect = QRect();
    m_tipNode = node;
    // The node is still recorded here, so further moves over an empty area or over the edited node
    // return early above.
    if (!node || node == m_editNode)
        return;
    const int top = RowTop(node);
    if (top < -1000000)
        return;
    const TDCRowGeometry g = RowGeometry(node, top);
    const QRect client = itemArea();
    // A tip is needed only when the label is not fully inside the client area.
    if (client.contains(g.label))
        return;
    // The shown rect is the label inset by 2 px, with its height set from the text height. Its
    // right edge is widened by the border width plus 2.
    QRect r = g.label.adjusted(2, 2, -2, -2);
    r.setHeight(roundUpToEven(NodeTextHeight(node)));
    r.setRight(r.right() + Metrics().BorderWidth() + 2);
    QString text = node->Text();
    // The handler may replace both the text and the rect that are shown.
    if (OnGetToolTipInfo)
        OnGetToolTipInfo(this, node, text, r);
    // The hover region is the visible part of the label. The tip is shown only while the pointer
    // is inside it.
    m_tipRect = g.label.intersected(client);
    m_tipShowRect = r;
    m_tipText = text;
    m_tipHidden = !m_tipRect.contains(x, y);
    if (!m_tipHidden)
        m_host->ShowToolTip(r, text, node->GetFont());
}

// ---------------------------------------------------------------------------------------------
// Label editing

bool TDCCustomTreeView::EditText(TDCTreeNode* node) {
    // The edit timer and any drag are ended before the checks.
    m_host->StopTimer(ttEditDelay);
    EndDrag();
    // Editing is refused for nodes of another tree, for the root, without a window, and during
    // banding.
    if (!node || node->m_tree != this || node->isRoot() || !m_host->HasWindow() || m_banding)
        return false;
    // allow starts from the read-only flags of the tree and the node, and OnEditing may turn it
    // either way.
    bool allow = !(m_readOnly || node->ReadOnly());
    if (OnEditing)
        OnEditing(this, node, allow);
    if (!allow)
        return false;
    m_tipNode = nullptr;
    m_tipRect = QRect();
    m_host->HideToolTip();
    // The handlers on the way may delete the node.
    TDCNodeRef target(this, node);
    SetSelected(node);
    // Each check of target follows a step that can run handlers. An edit on another node is ended
    // first, and if its validation asks to continue, this edit does not start.
    if (!target || (m_editNode && m_editNode != node && !EndEditing(false)) || !target)
        return false;
    node->MakeVisible();
    if (target && OnAssignEditorProps)
        OnAssignEditorProps(this, node);
    if (!target)
        return false;
    // A memo editor is used for multi-line or wrapped labels, and the handler may choose another
    // class.
    TDCEditorClass cls = MultiLineNodes || WordWrap ? ecMemoEditor : ecSimpleEditor;
    if (OnGetEditorClass)
        OnGetEditorClass(this, node, cls);
    if (!target)
        return false;
    m_editorClass = cls;
    // m_editNode is set before the editor is shown. UpdateToolTip then skips this node, and the
    // repaint treats it as being edited.
    m_editNode = node;
    const int top = RowTop(node);
    const TDCRowGeometry g = RowGeometry(node, top < -1000000 ? 0 : top);
    m_host->ShowEditor(node, g.label, node->Text(), MultiLineNodes || WordWrap);
    RepaintNode(node);
    return true;
}

bool TDCCustomTreeView::EndEditing(bool cancel) {
    // This returns true at once when nothing is being edited, or when a handler calls it again
    // while it is running.
    if (!m_editNode || m_endingEdit)
        return true;
    m_endingEdit = true;
    TDCTreeNode* node = m_editNode;
    std::exception_ptr error;
    try {
        QString text = m_host->EditorText();
        if (!cancel) {
            const QString before = text;
            // While the tree is being destroyed, the result is forced to vcCancel whatever the
            // handler sets.
            TDCValidateCode code = m_destroying ? vcCancel : vcOk;
            if (OnValidateEditText)
                OnValidateEditText(this, node, text, code);
            if (m_destroying)
                code = vcCancel;
            // The handler asks to continue editing. Its corrected text goes into the editor only
            // if it changed, and the editor stays open, so false is returned.
            if (code == vcContinueEditing) {
                if (text != before)
                    m_host->SetEditorText(text);
                m_endingEdit = false;
                return false;
            }
            if (code == vcCancel)
                cancel = true;
        }
        // The edit is marked finished before OnEdited and SetText, so they see no active edit.
        m_editNode = nullptr;
        // Text is stored only when the edit is not cancelled and the editor reports a change.
        // OnEdited may adjust the final text.
        if (!cancel && m_host->EditorModified()) {
            QString newText = text;
            if (OnEdited)
                OnEdited(this, node, newText);
            node->SetText(newText);
        }
        if (OnAfterEditing)
            OnAfterEditing(this, node, cancel);
    } catch (...) {
        error = std::current_exception();
    }
    m_editNode = nullptr;
    m_host->HideEditor(m_endByFocusLoss);
    m_host->EndLabelEditing(cancel);
    // After a focus loss the tree does not take focus back, so it stays where the user moved it.
    if (m_host->HasWindow() && !m_endByFocusLoss && !m_destroying)
        m_host->SetFocus();
    if (!m_destroying)
        RepaintNode(node);
    m_endingEdit = false;
    if (error)
        std::rethrow_exception(error);
    return true;
}

void TDCCustomTreeView::EditorFocusLost() {
    // The flag is set only while EndEditing runs and is reset on both the normal and the exception
    // path. If validation asks to continue, the editor stays open even though it lost focus.
    m_endByFocusLoss = true;
    try {
        EndEditing(false);
    } catch (...) {
        m_endByFocusLoss = false;
        throw;
    }
    m_endByFocusLoss = false;
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void TDCCustomTreeView::StartDragging(TDCTreeNode* node) {
    // A drag already in progress is not started again.
    if (m_dragging)
        return;
    m_dragging = true;
    // Disarming the drag stops MouseMove from starting it a second time.
    m_dragArmed = false;
    if (OnStartDrag)
        OnStartDrag(this);
    m_host->StopTimer(ttEditDelay);
    m_tipNode = nullptr;
    m_tipRect = QRect();
    m_host->HideToolTip();
    SetHotNode(nullptr);
    m_host->BeginDrag(node);
}

void TDCCustomTreeView::EndDrag() {
    // This covers both a drag started here and a drag from elsewhere that is over the tree.
    // OnEndDrag fires only when this tree was the source.
    if (!m_dragging && !m_draggingOver)
        return;
    const bool wasSource = m_dragging;
    m_dragging = false;
    stopDragOver();
    m_lastDropTarget = nullptr;
    m_expandNode = nullptr;
    if (wasSource) {
        SetHotNode(nullptr);
        if (OnEndDrag)
            OnEndDrag(this);
    }
}

void TDCCustomTreeView::setDropTargetAt(int x, int y) {
    // Over an empty area, this leaves the drop target as it is.
    if (TDCTreeNode* node = GetNodeAt(x, y))
        node->SetDropTarget(true);
}

void TDCCustomTreeView::DragEnter(int x, int y) {
    m_draggingOver = true;
    m_tipNode = nullptr;
    m_tipRect = QRect();
    m_host->HideToolTip();
    DragMove(x, y);
}

void TDCCustomTreeView::DragMove(int x, int y) {
    m_draggingOver = true;
    m_dragPoint = QPoint(x, y);
    setDropTargetAt(x, y);
    const int cw = clientW();
    const int ch = clientH();
    // Auto-scroll starts when the pointer is inside the client within 10 px of an edge and no
    // scroll timer is running, which m_autoScrollInterval 0 marks. In a 300×200 client, y = 195
    // starts it.
    if (AutoScroll && itemArea().contains(x, y) && (x < 10 || y < 10 || x >= cw - 10 || y >= ch - 10) &&
        m_autoScrollInterval == 0) {
        m_autoScrollInterval = 100;
        m_host->StartTimer(ttAutoScroll, 100);
    }
    // The expand timer starts once, but m_expandNode follows the target on each move. The tick
    // expands the node only if it is still the target.
    if (ExpandOnDrag && m_dropTarget && m_dropTarget->HasChildren()) {
        m_expandNode = m_dropTarget;
        if (!m_expandRunning) {
            m_expandRunning = true;
            m_host->StartTimer(ttExpandOnDrag, m_dragExpandDelay);
        }
    }
}

void TDCCustomTreeView::DragLeave() {
    // The target is remembered for handlers before stopDragOver clears it.
    m_lastDropTarget = m_dropTarget;
    stopDragOver();
}

// The drag is no longer over the tree: no drop target, no expand or scroll timers.
void TDCCustomTreeView::stopDragOver() {
    if (m_dropTarget)
        m_dropTarget->SetDropTarget(false);
    m_draggingOver = false;
    m_expandRunning = false;
    m_host->StopTimer(ttExpandOnDrag);
    // The auto-scroll timer is shared with band selection, so it keeps running while a band is
    // active.
    if (!m_banding) {
        m_host->StopTimer(ttAutoScroll);
        m_autoScrollInterval = 0;
    }
}

void TDCCustomTreeView::DragDrop(int x, int y) {
    // The target stays available during OnDragDrop. A handler exception is held until the
    // drag-over state is cleaned up.
    m_lastDropTarget = m_dropTarget;
    std::exception_ptr error;
    try {
        if (OnDragDrop)
            OnDragDrop(this, x, y);
    } catch (...) {
        error = std::current_exception();
    }
    stopDragOver();
    m_lastDropTarget = nullptr;
    if (error)
        std::rethrow_exception(error);
}

bool TDCCustomTreeView::DragEscape() {
    // This returns false when no drag is over the tree, which leaves Escape unhandled.
    if (!m_draggingOver)
        return false;
    m_host->CancelDrag();
    EndDrag();
    return true;
}

void TDCCustomTreeView::expandOnDragTick() {
    m_host->StopTimer(ttExpandOnDrag);
    m_expandRunning = false;
    TDCTreeNode* node = m_expandNode;
    m_expandNode = nullptr;
    // The node expands only if the drag is still over the tree and the target is unchanged.
    if (m_draggingOver && node && m_dropTarget == node)
        node->Expand(false);
}

void TDCCustomTreeView::autoScrollTick() {
    const int cw = clientW();
    const int ch = clientH();
    TDCTreeNode* topBefore = m_topItem;
    const int offBefore = m_hOffset;
    // During banding the host's cursor position is used. Each tick moves one row or 5 px only
    // while the cursor is outside the client, and the band is then updated to the clamped point.
    if (m_banding) {
        const QPoint p = m_host->CursorPos();
        const bool outside = !itemArea().contains(p);
        if (outside) {
            if (p.x() < 0)
                SetHorzOffset(m_hOffset - 5);
            else if (p.x() >= cw)
                SetHorzOffset(m_hOffset + 5);
            if (p.y() < 0)
                ScrollVertical(-1);
            else if (p.y() >= ch)
                ScrollVertical(1);
            bandUpdate(p);
        }
        // In banding mode, the timer stops only when AutoScroll is off and the cursor is back
        // inside.
        if (!(AutoScroll || outside)) {
            m_host->StopTimer(ttAutoScroll);
            m_autoScrollInterval = 0;
        }
        return;
    }
    if (!m_draggingOver) {
        m_host->StopTimer(ttAutoScroll);
        m_autoScrollInterval = 0;
        return;
    }
    const QPoint p = m_dragPoint;
    // The edge zone is 10 px, or half the size in a client of 19 px or less. A 16 px high client
    // gets an 8 px zone, so the top and bottom zones do not overlap.
    const int zw = cw <= 19 ? cw / 2 : 10;
    const int zh = ch <= 19 ? ch / 2 : 10;
    if (p.y() < zh)
        ScrollVertical(-1);
    else if (p.y() >= ch - zh)
        ScrollVertical(1);
    if (p.x() < zw)
        SetHorzOffset(m_hOffset - 5);
    else if (p.x() >= cw - zw)
        SetHorzOffset(m_hOffset + 5);
    const bool moved = m_topItem != topBefore || m_hOffset != offBefore;
    // The timer stops once the drag point leaves the client, once nothing moved (for example at
    // the end of the list), or when AutoScroll is off. A later DragMove near an edge restarts it.
    if (!(itemArea().contains(p) && moved && AutoScroll)) {
        m_host->StopTimer(ttAutoScroll);
        m_autoScrollInterval = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Band selection

int TDCCustomTreeView::contentTopOfTopRow() {
    // This is the content y of the top row, found by summing the heights of the visible rows above
    // it. Band coordinates use it, so they do not depend on scrolling.
    int y = 0;
    for (TDCTreeNode* n = m_root->m_firstChild; n && n != m_topItem; n = n->GetNextVisible())
        y += NodeRowHeight(n);
    return y;
}

QRect TDCCustomTreeView::BandRect() const {
    // Normalising gives a positive size when the band is dragged up or to the left.
    return QRect(m_bandAnchor, m_bandPoint).normalized();
}

void TDCCustomTreeView::StartBand(int x, int y) {
    m_host->StopTimer(ttEditDelay);
    m_banding = true;
    // The anchor is kept in content coordinates, so it stays fixed while the view scrolls under
    // it.
    m_bandAnchor = m_bandPoint = QPoint(x + m_hOffset, y + contentTopOfTopRow());
    m_bandDrawn = false;
}

void TDCCustomTreeView::BandMove(int x, int y) {
    if (!m_banding)
        return;
    // Leaving the client starts a 10 ms auto-scroll timer, which is shorter than the 100 ms used
    // for a drag.
    if (AutoScroll && !itemArea().contains(x, y) && m_autoScrollInterval == 0) {
        m_autoScrollInterval = 10;
        m_host->StartTimer(ttAutoScroll, 10);
    }
    bandUpdate(QPoint(x, y));
}

void TDCCustomTreeView::bandUpdate(const QPoint& clientPoint) {
    if (!m_banding)
        return;
    const int cw = clientW();
    const int ch = clientH();
    // The point is clamped to the client, so the band grows past the visible area only by
    // scrolling. In a 300 px wide client, x = -20 becomes 0.
    const QPoint p(qBound(0, clientPoint.x(), qMax(0, cw - 1)), qBound(0, clientPoint.y(), qMax(0, ch - 1)));
    const QPoint content(p.x() + m_hOffset, p.y() + contentTopOfTopRow());
    // Nothing is redone when the point is unchanged and the band is already drawn.
    if (content == m_bandPoint && m_bandDrawn)
        return;
    m_bandPoint = content;
    const QRect band = BandRect();
    QList<TDCTreeNode*> listed;
    int y = 0;
    // Rows are walked in content coordinates from the first top-level row. The walk stops past the
    // band's bottom, and rows ending above its top are skipped.
    for (TDCTreeNode* n = m_root->m_firstChild; n && y <= band.bottom(); n = n->GetNextVisible()) {
        const int h = NodeRowHeight(n);
        if (y + h > band.top()) {
            // The label is moved by m_hOffset into the same content x as the band.
            const QRect label = RowGeometry(n, y).label.translated(m_hOffset, 0);
            // The second test still lists a label whose rect is empty, which intersects never
            // reports, as long as its corner lies in the band.
            if (label.intersects(band) || band.contains(label.topLeft()))
                listed << n;
        }
        y += h;
    }
    EraseBandOutline();
    // The raised counter holds selection-change notification back. A pending change is reported
    // once after the batch.
    ++m_selChanging;
    std::exception_ptr error;
    try {
        for (TDCTreeNode* n : std::as_const(listed))
            if (!n->GetSelected())
                n->SetSelected(true);
        // Nodes are selected first and then deselected. m_selection is copied because deselecting
        // changes it during the loop.
        const QList<TDCTreeNode*> selected = m_selection;
        for (TDCTreeNode* n : selected)
            if (!listed.contains(n))
                n->SetSelected(false);
    } catch (...) {
        error = std::current_exception();
    }
    --m_selChanging;
    m_bandDrawn = true;
    m_host->InvalidateAll();
    if (m_selChanging == 0 && m_selChangePending) {
        m_selChangePending = false;
        SelectionChanged();
    }
    if (error)
        std::rethrow_exception(error);
}

void TDCCustomTreeView::EraseBandOutline() {
    if (!m_bandDrawn)
        return;
    m_bandDrawn = false;
    // While the tree is being destroyed, no repaint is requested.
    if (!m_destroying)
        m_host->InvalidateAll();
}

void TDCCustomTreeView::EndBand() {
    if (!m_banding)
        return;
    EraseBandOutline();
    m_banding = false;
    // When a drag is over the tree it still uses the auto-scroll timer, so the timer is left
    // running.
    if (!m_draggingOver) {
        m_host->StopTimer(ttAutoScroll);
        m_autoScrollInterval = 0;
    }
}

} // namespace vx
