#pragma once
// The tree view control without its window: properties, events, selection model, updates,
// sorting and check-box cascades. The window (a Qt widget) plugs in through TDCTreeHost and the
// virtual hooks; without one the tree works as a plain data structure.
#include "catalog/TreeStream.h"
#include "catalog/dcTreeNodes.h"

#include <QList>

#include <exception>
#include <functional>

namespace vx {

enum TDCCheckBoxesType : quint8 { ctNone, ctAll, ctCustom };
enum TDCSortType : quint8 { stNone, stData, stText, stBoth };
enum TDCSortOrder : quint8 { soAscending, soDescending };
enum TDCDropTargetKind : quint8 { tkStandard, tkUp, tkDown };
enum TDCRowSelectType : quint8 { rtPartial, rtFull };
enum TDCRightClickAction : quint8 { raSelect, raMakeSelected, raNothing };

// Timers of the tree, by number.
enum TDCTreeTimer : int { ttSelectionChange = 1, ttAutoScroll = 2, ttExpandOnDrag = 3, ttEditDelay = 4 };

// What the tree asks of its window. The default is no window at all.
class TDCTreeHost {
public:
    virtual ~TDCTreeHost() = default;
    virtual bool HasWindow() const { return false; }
    virtual bool HasFocus() const { return false; }
    virtual void SetFocus() {}
    virtual void InvalidateNode(TDCTreeNode*) {}
    virtual void InvalidateAll() {}
    // Nodes, expansion, fonts or top row changed: recompute rows and scroll bars.
    virtual void LayoutChanged() {}
    virtual void StartTimer(int id, int milliseconds) {}
    virtual void StopTimer(int id) {}
    // The editor of the node being edited must go (cancel: without taking its text).
    virtual void EndLabelEditing(bool cancel) {}
    virtual int ClientHeight() const { return 0; }
    virtual int RowHeight(TDCTreeNode*) const { return 1; }
    // Scrolls sideways so that the node's label shows.
    virtual void ScrollLabelIntoView(TDCTreeNode*) {}
};

class TDCCustomTreeView;

// Print settings kept with the tree; nothing prints a tree, they are only stored and copied.
class TDCTreePrintOptions {
public:
    enum Option : quint8 { poHeader = 1, poFooter = 2, poShowProgress = 4 };
    explicit TDCTreePrintOptions(const TDCCustomTreeView* tree) : m_tree(tree) {}

    QString Title;
    QString Header;
    QString Footer;
    quint8 Options = 0; // Option bits

    // A font follows the tree's font while its Parent flag is set; setting the font clears the
    // flag, setting the flag copies the tree's font.
    const TDCFont& HeaderFont() const { return font(m_header); }
    const TDCFont& FooterFont() const { return font(m_footer); }
    const TDCFont& PrintFont() const { return font(m_print); }
    void SetHeaderFont(const TDCFont& f) { setFont(m_header, f); }
    void SetFooterFont(const TDCFont& f) { setFont(m_footer, f); }
    void SetPrintFont(const TDCFont& f) { setFont(m_print, f); }
    bool ParentHeaderFont() const { return m_header.parent; }
    bool ParentFooterFont() const { return m_footer.parent; }
    bool ParentPrintFont() const { return m_print.parent; }
    void SetParentHeaderFont(bool v) { setParent(m_header, v); }
    void SetParentFooterFont(bool v) { setParent(m_footer, v); }
    void SetParentPrintFont(bool v) { setParent(m_print, v); }
    void Assign(const TDCTreePrintOptions& source);

private:
    struct FontSlot {
        TDCFont font;
        bool parent = true;
    };
    const TDCFont& font(const FontSlot& slot) const;
    void setFont(FontSlot& slot, const TDCFont& f) {
        slot.font = f;
        slot.parent = false;
    }
    void setParent(FontSlot& slot, bool parent);

    const TDCCustomTreeView* m_tree;
    FontSlot m_header;
    FontSlot m_footer;
    FontSlot m_print;
};

class TDCCustomTreeView {
public:
    TDCCustomTreeView();
    virtual ~TDCCustomTreeView();
    TDCCustomTreeView(const TDCCustomTreeView&) = delete;
    TDCCustomTreeView& operator=(const TDCCustomTreeView&) = delete;

    // The window; null restores the null host. Not owned: a host that goes before the tree
    // detaches itself first.
    void SetHost(TDCTreeHost* host);
    TDCTreeHost* Host() const { return m_host; }

    TDCTreeNodes& Items() { return m_items; }
    const TDCTreeNodes& Items() const { return m_items; }
    TDCTreeNode* Root() const { return m_root; }
    bool IsDestroying() const { return m_destroying; }

    TDCTreeNodeClass NodeClass() const { return m_nodeClass; }
    void SetNodeClass(TDCTreeNodeClass cls);

    // Selection
    TDCTreeNode* GetSelected() const;
    void SetSelected(TDCTreeNode* node);
    int GetSelectionCount() const { return int(m_selection.size()); }
    TDCTreeNode* GetSelection(int index) const;
    void ClearSelection(TDCTreeNode* except = nullptr);
    void SelectRange(TDCTreeNode* node);
    TDCTreeNode* SelectionAnchor() const { return m_anchor; }

    void FullExpand();
    void FullCollapse();
    void AlphaSort();
    bool IsSorting() const;

    TDCTreeNode* GetTopItem() const { return m_topItem; }
    void SetTopItem(TDCTreeNode* node);
    TDCTreeNode* DropTargetNode() const { return m_dropTarget; }
    TDCTreeNode* HotNode() const { return m_hot; }
    void SetHotNode(TDCTreeNode* node);
    TDCTreeNode* RightClickNode() const { return m_rightClickNode; }
    void SetRightClickNode(TDCTreeNode* node) { m_rightClickNode = node; }
    TDCTreeNode* EditCandidate() const { return m_editCandidate; }
    void SetEditCandidate(TDCTreeNode* node) { m_editCandidate = node; }

    // Label editing: the window shows the editor; the core keeps the edited node.
    TDCTreeNode* EditingNode() const { return m_editNode; }
    bool IsEditing() const { return m_editNode != nullptr; }
    void BeginEditing(TDCTreeNode* node) { m_editNode = node; }
    virtual void EndEdit(bool cancel);

    // Window events
    void FocusIn();
    void FocusOut();
    // Timer n of the host elapsed.
    void TimerElapsed(int id);

    // The selection-changed notification (delayed by ChangeDelay).
    void SelectionChanged();

    // Comparison used for sorting: OnCompare when set, else DefaultCompare.
    int CompareNodes(TDCTreeNode* a, TDCTreeNode* b);
    // Texts compared without regard to case in the user's locale; tests may replace it.
    using TextCompare = std::function<int(const QString&, const QString&)>;
    void SetTextCompare(TextCompare compare) { m_textCompare = std::move(compare); }

    // Milliseconds clock (type-ahead, delays); tests may replace it.
    using Clock = std::function<qint64()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    qint64 NowMs() const;

    // Properties
    int ChangeDelay() const { return m_changeDelay; }
    void SetChangeDelay(int value);
    int DragExpandDelay() const { return m_dragExpandDelay; }
    void SetDragExpandDelay(int value);
    int Indent() const { return m_indent; }
    void SetIndent(int value);
    bool AutoCheck() const { return m_autoCheck; }
    void SetAutoCheck(bool value);
    TDCCheckBoxesType CheckBoxesType() const { return m_checkBoxesType; }
    void SetCheckBoxesType(TDCCheckBoxesType value);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool value);
    bool SelectOnlySiblings() const { return m_selectOnlySiblings; }
    void SetSelectOnlySiblings(bool value);
    TDCSortType SortType() const { return m_sortType; }
    void SetSortType(TDCSortType value);
    TDCSortOrder SortOrder() const { return m_sortOrder; }
    void SetSortOrder(TDCSortOrder value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    const TDCFont& Font() const { return m_font; }
    void SetFont(const TDCFont& font);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    TDCTreePrintOptions& PrintOptions() { return m_printOptions; }
    const TDCTreePrintOptions& PrintOptions() const { return m_printOptions; }

    // Plain properties the window reads (drawing, input).
    TColor ActiveSelectedColor = TDCColors::clHighlight;
    TColor ActiveSelectedFontColor = TDCColors::clHighlightText;
    TColor InactiveSelectedColor = TDCColors::clBtnFace;
    TColor InactiveSelectedFontColor = TDCColors::clBtnText;
    TColor LinesColor = TDCColors::clBtnShadow;
    bool AllowMultiDrag = false;
    bool AutoExpand = false;
    bool AutoScroll = true;
    bool ExpandOnDrag = true;
    bool FlatBorder = false;
    bool FlatChecks = false;
    bool HotTrack = false;
    bool MultiLineNodes = false;
    bool WordWrap = false;
    bool RightClickSelect = false;
    bool RowSelect = false;
    TDCRowSelectType RowSelectType = rtPartial;
    bool ShowButtons = true;
    bool ShowLines = true;
    bool ShowRoot = true;
    bool ToolTips = true;
    TDCDropTargetKind DropTargetKind = tkStandard;

    // Events (Sender is the tree)
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, bool&)> OnChanging;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnChange;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnSelectionChanged;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, bool&)> OnExpanding;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnExpanded;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, bool&)> OnCollapsing;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnCollapsed;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnAfterInsert;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnDeletion;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, TCheckBoxState&)> OnStateChanging;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnStateChanged;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnCheckClick;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, TDCTreeNode*, void*, int&)> OnCompare;
    std::function<void(TDCCustomTreeView*, int, TDCTreeNodeClass&)> OnCreateNodeClass;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, TDCRightClickAction&)> OnRightClickNode;
    void* CompareData = nullptr;

    // Tree streams and tree files (see TreeStream.h). A stream or file that does not read leaves
    // the tree as it was; the result says why.
    QByteArray SaveToStream();
    TreeStreamResult LoadFromStream(const QByteArray& bytes);
    bool SaveToFile(const QString& fileName, const QString& comment, QString* error = nullptr);
    TreeFileResult LoadFromFile(const QString& fileName);
    // The tree as the stream model, and back (the load events fire as nodes are created).
    TreeStream ToTreeStream();
    void AssignTreeStream(const TreeStream& stream);

    // Node-side requests (called by TDCTreeNode).
    void RepaintNode(TDCTreeNode* node);
    void UpdateLayout();
    void RequestMakeVisible(TDCTreeNode* node);

protected:
    // The per-node hook: called before a node is expanded, stored or copied; the place to create
    // children on demand.
    virtual void PrepareNode(TDCTreeNode* node) {}
    // After-insert step of a new node.
    virtual void AfterInsert(TDCTreeNode* node);
    // Timers 2 to 4 and band/drag ends belong to the window.
    virtual void TimerTick(int id) {}
    // A node is being inserted: erase a band outline being drawn (the band itself goes on).
    virtual void EraseBandOutline() {}
    virtual void EndBand() {}
    virtual void EndDrag() {}
    virtual int DefaultCompare(TDCTreeNode* a, TDCTreeNode* b);
    virtual void DoSelectionChanged();

private:
    friend class TDCTreeNode;
    friend class TDCTreeNodes;

    // Node bookkeeping
    void destroyNode(TDCTreeNode* node);
    void deleteNode(TDCTreeNode* node);
    void clearNodes();
    void assignNodes(const TDCTreeNodes& source);
    void copyChildren(TDCTreeNode* from, TDCTreeNode* to);
    void beginUpdate() { ++m_updateCount; }
    void endUpdate();
    void selectionListAdd(TDCTreeNode* node);
    void selectionListRemove(TDCTreeNode* node);
    bool rowFullyVisible(TDCTreeNode* node) const;
    void expandAncestors(TDCTreeNode* node);
    void scrollIntoView(TDCTreeNode* node);
    void setTopItemRaw(TDCTreeNode* node);
    void noteError();
    void rethrowPending();

    TDCTreeNodes m_items;
    TDCTreeNode* m_root = nullptr;
    TDCTreeHost m_nullHost;
    TDCTreeHost* m_host = &m_nullHost;
    TDCTreeNodeClass m_nodeClass;

    TDCTreeNode* m_focused = nullptr;
    TDCTreeNode* m_updateSelected = nullptr; // selection held back until the update ends
    QList<TDCTreeNode*> m_selection;
    TDCTreeNode* m_anchor = nullptr;
    TDCTreeNode* m_topItem = nullptr;
    TDCTreeNode* m_dropTarget = nullptr;
    TDCTreeNode* m_lastDropTarget = nullptr;
    TDCTreeNode* m_hot = nullptr;
    TDCTreeNode* m_rightClickNode = nullptr;
    TDCTreeNode* m_editNode = nullptr;
    TDCTreeNode* m_editCandidate = nullptr;
    TDCTreeNode* m_scrollTarget = nullptr; // MakeVisible held back until the update ends

    int m_updateCount = 0;
    int m_selChanging = 0;
    bool m_selChangePending = false;
    int m_upPass = 0;   // AutoCheck: parents being recomputed
    int m_downPass = 0; // AutoCheck: descendants being set
    bool m_destroying = false;
    std::exception_ptr m_pendingError;
    int m_deleteDepth = 0;

    int m_changeDelay = 0;
    int m_dragExpandDelay = 100;
    int m_indent = 19;
    bool m_autoCheck = false;
    TDCCheckBoxesType m_checkBoxesType = ctNone;
    bool m_multiSelect = false;
    bool m_selectOnlySiblings = false;
    TDCSortType m_sortType = stNone;
    TDCSortOrder m_sortOrder = soAscending;
    TColor m_color = TDCColors::clWindow;
    TDCFont m_font;
    bool m_hideSelection = true;
    bool m_readOnly = false;

    TDCTreePrintOptions m_printOptions{this};
    TextCompare m_textCompare;
    Clock m_clock;
};

// The published tree; the base of the catalogue tree.
class TDCTree : public TDCCustomTreeView {
public:
    using TDCCustomTreeView::TDCCustomTreeView;
};

} // namespace vx
