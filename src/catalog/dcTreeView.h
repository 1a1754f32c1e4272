#pragma once
// The tree view control without its window: properties, events, selection model, updates,
// sorting and check-box cascades. The window (a Qt widget) plugs in through TDCTreeHost and the
// virtual hooks; without one the tree works as a plain data structure.
#include "catalog/TreeStream.h"
#include "catalog/dcTreeNodes.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

namespace vx {

enum TDCCheckBoxesType : quint8 { ctNone, ctAll, ctCustom };
enum TDCSortType : quint8 { stNone, stData, stText, stBoth };
enum TDCSortOrder : quint8 { soAscending, soDescending };
enum TDCDropTargetKind : quint8 { tkStandard, tkUp, tkDown };
enum TDCRowSelectType : quint8 { rtPartial, rtFull };
enum TDCRightClickAction : quint8 { raSelect, raMakeSelected, raNothing };

enum TDCValidateCode : quint8 { vcOk, vcCancel, vcContinueEditing };
enum TBorderStyle : quint8 { bsNone, bsSingle };
// The in-place editor classes of the window: TDCTreeSimpleEditor and TDCTreeMemoEditor.
enum TDCEditorClass : quint8 { ecSimpleEditor, ecMemoEditor };

// Hit-test flags of a client point; htOnCheckBox is the tree's own, GetHitTestInfoAt leaves it out.
enum THitTest : quint16 {
    htAbove = 1u << 0,
    htBelow = 1u << 1,
    htNowhere = 1u << 2,
    htOnItem = 1u << 3,
    htOnButton = 1u << 4,
    htOnIcon = 1u << 5,
    htOnIndent = 1u << 6,
    htOnLabel = 1u << 7,
    htOnRight = 1u << 8,
    htOnStateIcon = 1u << 9,
    htToLeft = 1u << 10,
    htToRight = 1u << 11,
    htOnCheckBox = 1u << 12,
};
using THitTests = quint16;

// Modifier keys and mouse buttons of an input event.
enum TShiftFlag : quint8 { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = quint8;
enum TMouseButton : quint8 { mbLeft, mbRight, mbMiddle };

class TImageList;

// Text measuring for the layout; the window gives one on the real fonts, tests a fixed one.
class TDCTreeMetrics {
public:
    virtual ~TDCTreeMetrics() = default;
    virtual int LineHeight(const TDCFont& font) const;
    virtual int Ascent(const TDCFont& font) const { return LineHeight(font) * 4 / 5; }
    virtual int TextWidth(const TDCFont& font, const QString& text) const;
    // Width of a text of n characters as the scroll range guesses it before the text is drawn:
    // n times the font's average character width (exact for the fixed metrics).
    virtual int AverageCharWidth(const TDCFont& font) const;
    virtual int Overhang(const TDCFont&) const { return 0; }
    // The system check box (a quarter and a third of the system bitmap).
    virtual int CheckBoxWidth() const { return 13; }
    virtual int CheckBoxHeight() const { return 13; }
    virtual int BorderWidth() const { return 1; }
};

// The parts of one row in client coordinates.
struct TDCRowGeometry {
    TDCTreeNode* node = nullptr;
    int top = 0;
    int height = 0;
    QRect indent;   // the ancestors' columns
    QRect button;   // empty when there is no button column
    QRect check;    // the check-box column
    QRect checkBox; // the box itself, centred in its column
    QRect state;
    QRect image;
    QRect label;
    QRect row() const { return QRect(indent.left(), top, 0x3FFFFFFF, height); }
};

// One drawing step of a paint; the window executes the list in order.
struct TDCPaintStep {
    enum Kind : quint8 {
        FillRect,   // rect in color
        DottedLine, // from rect.topLeft() to rect.bottomRight() (one of them horizontal or vertical)
        SolidLine,
        ButtonBox, // frame of rect in color; index 1: collapsed (vertical bar too); extra: bar length
        CheckBox,  // index: TCheckBoxState; extra 1: radio button, flag: flat
        Image,     // image list (StateImages when extra is 1) index at rect, color behind it
        Overlay,   // overlay slot index of Images at rect
        Text,      // text in rect, color text colour, background opaque; flag: underline at extra
        FocusRect, // dotted focus rectangle
    };
    Kind kind = FillRect;
    QRect rect;
    TColor color = 0;
    TColor background = 0;
    int index = 0;
    int extra = 0;
    bool flag = false;
    QString text;
    TDCTreeNode* node = nullptr;
};

// Scroll bars after a layout.
struct TDCScrollInfo {
    bool horizontal = false;
    int hMax = 0; // range 0..hMax
    int hPage = 0;
    int hPos = 0;
    bool vertical = false;
    int vMax = 0;
    int vPage = 0;
    int vPos = 0;
};

// Timers of the tree, by number.
enum TDCTreeTimer : int { ttSelectionChange = 1, ttAutoScroll = 2, ttExpandOnDrag = 3, ttEditDelay = 4 };

class TDCCustomTreeView;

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

    // Layout, input and editing of the window.
    virtual int ClientWidth() const { return 0; }
    virtual const TDCTreeMetrics* Metrics() const { return nullptr; }
    // The view scrolled by dx, dy pixels (the window moves its pixels and any open editor).
    virtual void Scrolled(int dx, int dy) {}
    virtual QPoint CursorPos() const { return QPoint(-1, -1); }
    virtual int WheelScrollLines() const { return 3; }
    // The in-place editor: shown over a label with the node's text, read back, hidden.
    virtual void ShowEditor(TDCTreeNode*, const QRect& label, const QString& text, bool wordWrap) {}
    virtual QString EditorText() const { return QString(); }
    virtual bool EditorModified() const { return false; }
    virtual void SetEditorText(const QString&) {}
    virtual void HideEditor(bool afterCurrentMessage) {}
    // The tool tip over a clipped label.
    virtual void ShowToolTip(const QRect& rect, const QString& text, const TDCFont& font) {}
    virtual void HideToolTip() {}
    // Dragging: the window starts the platform's drag, or cancels one.
    virtual void BeginDrag(TDCTreeNode*) {}
    virtual void CancelDrag() {}
    virtual void DrawBandOutline(const QRect&) {}
    // The tree is being destroyed: the window lets go of it (it may outlive the tree).
    virtual void TreeDestroyed(TDCCustomTreeView*) {}
};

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

    // ----- Layout and painting
    void SetMetrics(const TDCTreeMetrics* metrics) { m_metrics = metrics; }
    const TDCTreeMetrics& Metrics() const;
    TImageList* Images() const { return m_images; }
    TImageList* StateImages() const { return m_stateImages; }
    // The tree follows changes of the lists it is given and drops a list that is freed.
    void SetImages(TImageList* images);
    void SetStateImages(TImageList* images);
    void ImagesChanged();
    int NodeRowHeight(TDCTreeNode* node);
    int NodeTextHeight(TDCTreeNode* node);
    int NodeTextWidth(TDCTreeNode* node);
    // The lines of a multi-line node (word-wrapped at the client width with WordWrap).
    QStringList NodeLines(TDCTreeNode* node);
    // The same for another text in the node's place (the text of its label editor).
    QStringList NodeLines(TDCTreeNode* node, QString text);
    // Size of the expand button box for a row height and a button column width.
    static int ButtonBoxSize(int rowHeight, int columnWidth);
    TDCRowGeometry RowGeometry(TDCTreeNode* node, int top);
    // The font of the last guessed label width and what it gave, for one pass over the rows
    // (fonts do not change during it).
    struct WidthGuess {
        const TDCFont* font = nullptr;
        int charWidth = 0;
        int overhang = 0;
    };
    // The right end of a row's label: measured when the row has been, guessed otherwise.
    int EstimatedRowRight(TDCTreeNode* node, WidthGuess& guess);
    // Rows from the top row that meet the client area (top, node).
    std::vector<TDCRowGeometry> VisibleRows(int limit = -1);
    // Client top of a row, or a value below -1e9 when it lies above the top row or is hidden.
    int RowTop(TDCTreeNode* node, int limit = -1);
    int HorzOffset() const { return m_hOffset; }
    void SetHorzOffset(int offset);
    int WidestRow();
    // Recomputes the scroll bars and makes the last page full.
    TDCScrollInfo ComputeScrollInfo();
    void ScrollVertical(int rows);
    void ScrollToRow(int row);
    // Colours of a label: background and text.
    void LabelColors(TDCTreeNode* node, TColor& background, TColor& text);
    bool IsLabelDrawn(TDCTreeNode* node) const { return node != m_editNode; }
    std::vector<TDCPaintStep> Paint(const QRect& damaged);
    bool IsUpdating() const { return m_updateCount > 0; }

    // ----- Hit testing and input
    THitTests HitTest(int x, int y, TDCTreeNode** node = nullptr);
    THitTests GetHitTestInfoAt(int x, int y) { return THitTests(HitTest(x, y) & ~htOnCheckBox); }
    TDCTreeNode* GetNodeAt(int x, int y);
    // Returns True when the key was handled.
    bool KeyDown(int key, TShiftState shift);
    void KeyPress(QChar ch);
    void IncrementalSearch(QChar ch);
    QString IncrementalText() const { return m_searchText; }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);
    void DoubleClick(int x, int y);
    void MouseWheel(int delta);
    void MouseLeave();
    // The row one page above or below a node.
    TDCTreeNode* PageRow(TDCTreeNode* node, bool down);
    bool DragArmed() const { return m_dragArmed; }
    TShiftState DragButtons = ssLeft;
    bool AutomaticDrag = false; // DragMode dmAutomatic

    // ----- Label editing
    bool EditText(TDCTreeNode* node);
    // Ends editing; False when OnValidateEditText kept the editor open.
    bool EndEditing(bool cancel);
    // The editor reports: Enter (accept), Esc (cancel), focus lost.
    void EditorAccept() { EndEditing(false); }
    void EditorCancel() { EndEditing(true); }
    void EditorFocusLost();

    // ----- Drag and drop, band selection
    bool IsDragging() const { return m_dragging; }
    bool IsDraggingOver() const { return m_draggingOver; }
    void StartDragging(TDCTreeNode* node);
    void DragEnter(int x, int y);
    void DragMove(int x, int y);
    void DragLeave();
    // Runs the drop with the last drop target readable, then forgets it.
    void DragDrop(int x, int y);
    TDCTreeNode* LastDropTarget() const { return m_lastDropTarget; }
    // Esc while a drag is over the tree: cancels it; True when swallowed.
    bool DragEscape();
    bool IsBanding() const { return m_banding; }
    QRect BandRect() const; // content coordinates
    QPoint BandAnchor() const { return m_bandAnchor; }
    void StartBand(int x, int y);
    void BandMove(int x, int y);
    bool ToolTipsAllowed() const { return !m_banding && !m_draggingOver && !m_editNode; }
    void UpdateToolTip(int x, int y);
    TDCTreeNode* ToolTipNode() const { return m_tipNode; }
    void CancelMode();

    std::function<void(TDCCustomTreeView*, TDCTreeNode*, bool&)> OnEditing;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, QString&, TDCValidateCode&)> OnValidateEditText;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, QString&)> OnEdited;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, bool)> OnAfterEditing;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnAssignEditorProps;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, QString&, QRect&)> OnGetToolTipInfo;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnGetImageIndex;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnGetSelectedIndex;
    std::function<void(TDCCustomTreeView*, int, int, bool&)> OnDragOver; // x, y, accept
    std::function<void(TDCCustomTreeView*, int, int)> OnDragDrop;
    std::function<void(TDCCustomTreeView*)> OnStartDrag;
    std::function<void(TDCCustomTreeView*)> OnEndDrag;
    std::function<void(TDCCustomTreeView*, TDCTreeNode*)> OnDblClick;
    std::function<void(TDCCustomTreeView*)> OnMouseEnter;
    std::function<void(TDCCustomTreeView*)> OnMouseLeave;
    // Chooses the editor class of a label edit; the default is the memo on multi-line trees.
    std::function<void(TDCCustomTreeView*, TDCTreeNode*, TDCEditorClass&)> OnGetEditorClass;
    // The class chosen for the edit that runs (or ran last).
    TDCEditorClass EditorClass() const { return m_editorClass; }
    TBorderStyle BorderStyle = bsSingle;

    // Tree streams and tree files (see TreeStream.h). A stream or file that does not read leaves
    // the tree as it was; the result says why.
    QByteArray SaveToStream();
    TreeStreamResult LoadFromStream(const QByteArray& bytes);
    bool SaveToFile(const QString& fileName, const QString& comment, QString* error = nullptr);
    TreeFileResult LoadFromFile(const QString& fileName);
    // The tree as the stream model, and back (the load events fire as nodes are created).
    TreeStream ToTreeStream();
    void AssignTreeStream(const TreeStream& stream);
    // Builds the tree from a checked stream (scanTreeStream with typed properties).
    void AssignTreeIndex(const TreeStreamIndex& index);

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
    virtual void TimerTick(int id);
    // A node is being inserted: erase a band outline being drawn (the band itself goes on).
    virtual void EraseBandOutline();
    virtual void EndBand();
    virtual void EndDrag();
    virtual int DefaultCompare(TDCTreeNode* a, TDCTreeNode* b);
    virtual void DoSelectionChanged();

private:
    friend class TDCTreeNode;
    friend class TDCTreeNodes;
    friend class TDCNodeRef;

    // Node bookkeeping
    void destroyNode(TDCTreeNode* node);
    void deleteNode(TDCTreeNode* node);
    void clearNodes();
    void assignNodes(const TDCTreeNodes& source);
    void copyChildren(TDCTreeNode* from, TDCTreeNode* to);
    void beginUpdate() { ++m_updateCount; }
    // Empty, without a handler that a load's nodes would call but those of expansion: a load that
    // fails midway can build and take away nodes under an update without anyone seeing them.
    bool loadsAsChecked() const;
    bool watchesExpansion() const { return OnExpanding || OnExpanded || OnCollapsing || OnCollapsed; }
    void endUpdate();
    void selectionListAdd(TDCTreeNode* node);
    void selectionListRemove(TDCTreeNode* node);
    bool rowFullyVisible(TDCTreeNode* node) const;
    void expandAncestors(TDCTreeNode* node);
    void scrollIntoView(TDCTreeNode* node);
    void setTopItemRaw(TDCTreeNode* node);
    void noteError();
    void stopDragOver();
    void rethrowPending();
    // Input helpers
    void selectByKey(TDCTreeNode* node, TShiftState shift);
    void shiftSelectTo(TDCTreeNode* node);
    void endRightHighlight();
    void autoScrollTick();
    void afterScroll();
    void expandOnDragTick();
    void setDropTargetAt(int x, int y);
    int contentTopOfTopRow();
    void bandUpdate(const QPoint& clientPoint);
    QRect itemArea() const;
    bool isOnLabel(THitTests flags) const { return flags & htOnLabel; }
    int clientW() const { return m_host->ClientWidth(); }
    int clientH() const { return m_host->ClientHeight(); }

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
    TDCNodeRef* m_refs = nullptr; // live node references, cleared as their nodes go
    quint64 m_deletions = 0;      // nodes deleted so far: a cheap test whether any went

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

    // Layout and input state
    const TDCTreeMetrics* m_metrics = nullptr;
    void linkImages(TImageList*& slot, TImageList* images);
    TImageList* m_images = nullptr;
    TImageList* m_stateImages = nullptr;
    int m_hOffset = 0;
    // The widest row, kept until the layout, the rows or a measured width change (or the client
    // width, which word wrapping measures against).
    struct WidestKey {
        quint32 layoutGen = 0;
        quint32 rowStamp = 0;
        quint32 structureStamp = 0;
        quint32 measureGen = 0;
        int indent = 0;
        int wrapWidth = 0;
        bool operator==(const WidestKey&) const = default;
    };
    WidestKey widestKey() const;
    int m_widest = 0;
    WidestKey m_widestKey; // layoutGen 0: nothing kept
    quint32 m_layoutGen = 1;
    quint32 m_measureGen = 0; // text widths measured again (a text or font changed)
    QPoint m_pressPoint;
    TDCTreeNode* m_pressNode = nullptr;
    bool m_dragArmed = false;
    bool m_hadFocus = false;
    QPoint m_rightPoint;
    bool m_rightHighlight = false;
    QString m_searchText;
    qint64 m_lastSearchKey = -1000000;
    int m_wheelRest = 0;
    bool m_endingEdit = false;
    TDCEditorClass m_editorClass = ecSimpleEditor;
    bool m_endByFocusLoss = false;
    bool m_dragging = false;
    bool m_draggingOver = false;
    TDCTreeNode* m_expandNode = nullptr;
    QPoint m_dragPoint;
    bool m_dropping = false;
    bool m_banding = false;
    QPoint m_bandAnchor; // content coordinates
    QPoint m_bandPoint;
    bool m_bandDrawn = false;
    int m_autoScrollInterval = 0;
    TDCTreeNode* m_tipNode = nullptr;
    QRect m_tipRect;
    // The tip of m_tipNode while the mouse is outside its label: shown again on coming back.
    bool m_tipHidden = false;
    QRect m_tipShowRect;
    QString m_tipText;
    bool m_afterDouble = false;
    bool m_expandRunning = false;
    TextCompare m_textCompare;
    Clock m_clock;
};

// The published tree; the base of the catalogue tree.
class TDCTree : public TDCCustomTreeView {
public:
    using TDCCustomTreeView::TDCCustomTreeView;
};

} // namespace vx
