#pragma once
// Nodes of the tree view control and their collection. Window-free: the catalogue, the index
// builder, the update engine and the installer keep trees without ever showing them.
#include "catalog/Log.h"
#include "platform/Result.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

class QIODevice;

namespace vx {

class TDCCustomTreeView;
class TDCTreeNodes;
class TextArena;
class TDCTreeNode;

// Colours as the stored trees keep them: RGB in the low bytes, or a system colour index with the
// top byte $FF.
using TColor = qint32;
struct TDCColors {
    static constexpr TColor clWindow = TColor(0xFF000005u);
    static constexpr TColor clWindowText = TColor(0xFF000008u);
    static constexpr TColor clHighlight = TColor(0xFF00000Du);
    static constexpr TColor clHighlightText = TColor(0xFF00000Eu);
    static constexpr TColor clBtnFace = TColor(0xFF00000Fu);
    static constexpr TColor clBtnShadow = TColor(0xFF000010u);
    static constexpr TColor clBtnText = TColor(0xFF000012u);
};

// Errors of the tree; what() is UTF-8, message() the text itself.
class ETreeError : public std::runtime_error {
public:
    explicit ETreeError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
// Bad absolute or row index ("Index out of bounds (%d)").
class ETreeViewError : public ETreeError {
public:
    using ETreeError::ETreeError;
};
// Bad child index ("List index out of bounds (%d)").
class EListError : public ETreeError {
public:
    using ETreeError::ETreeError;
};
// Bad moves and property values.
class EInvalidOperation : public ETreeError {
public:
    using ETreeError::ETreeError;
};

// A node's own font, kept as the stored trees describe it; the window turns it into a real font.
struct TDCFont {
    enum TFontPitch : quint8 { fpDefault, fpVariable, fpFixed };
    enum Style : quint8 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    qint32 Charset = 1; // DEFAULT_CHARSET
    TColor Color = TDCColors::clWindowText;
    qint32 Height = -11;
    QString Name = QStringLiteral("MS Sans Serif");
    qint32 Orientation = 0;
    TFontPitch Pitch = fpDefault;
    quint8 Styles = 0; // Style bits
    bool operator==(const TDCFont&) const = default;
};

enum TDCNodeType : quint8 { ntNone, ntCheckBox, ntRadioButton };
enum TCheckBoxState : quint8 { cbUnchecked, cbChecked, cbGrayed };
// Where InternalAdd and MoveTo link a node relative to the given one.
enum TDCNodeAttachMode : int {
    naAdd = 0,           // last sibling
    naAddFirst = 1,      // first sibling
    naAddChild = 2,      // last child
    naAddChildFirst = 3, // first child
    naInsert = 4         // just before
};

// A node class by name, so that a tree stream naming "TQueltTreeNode" can create one.
struct TDCTreeNodeClassInfo {
    const char* name;
    TDCTreeNode* (*create)(TDCTreeNodes* owner);
};
using TDCTreeNodeClass = const TDCTreeNodeClassInfo*;

// Registers a class unless one of that name is registered already; returns the registered one.
TDCTreeNodeClass RegisterNodeClass(TDCTreeNodeClass cls);
// Looks a class up by name (exact, as the stream writes it); null when unknown.
TDCTreeNodeClass FindNodeClass(const QString& name);

// Declares the class information of a node class: put in the class body, and
// VX_DEFINE_NODE_CLASS(Class) in its source file.
#define VX_DECLARE_NODE_CLASS(Class)                                                                                   \
public:                                                                                                                \
    static TDCTreeNodeClass StaticClass();                                                                             \
    TDCTreeNodeClass ClassType() const override {                                                                      \
        return StaticClass();                                                                                          \
    }                                                                                                                  \
                                                                                                                       \
private:

#define VX_DEFINE_NODE_CLASS(Class)                                                                                    \
    TDCTreeNodeClass Class::StaticClass() {                                                                            \
        static const TDCTreeNodeClassInfo info{#Class,                                                                 \
                                               [](TDCTreeNodes* owner) -> TDCTreeNode* { return new Class(owner); }};  \
        return &info;                                                                                                  \
    }

// A node pointer that turns null when its node is deleted. The tree holds these across calls of
// event handlers, which may delete any node (and a new node may take the freed address).
class TDCNodeRef {
public:
    TDCNodeRef(TDCCustomTreeView* tree, TDCTreeNode* node);
    explicit TDCNodeRef(TDCTreeNode* node);
    ~TDCNodeRef();
    TDCNodeRef(const TDCNodeRef&) = delete;
    TDCNodeRef& operator=(const TDCNodeRef&) = delete;

    TDCTreeNode* get() const { return m_node; }
    operator TDCTreeNode*() const { return m_node; }
    TDCTreeNode* operator->() const { return m_node; }
    TDCNodeRef& operator=(TDCTreeNode* node) {
        m_node = node;
        return *this;
    }

private:
    friend class TDCCustomTreeView;
    TDCCustomTreeView* m_tree;
    TDCTreeNode* m_node;
    TDCNodeRef* m_prevRef = nullptr;
    TDCNodeRef* m_nextRef = nullptr;
};

class TDCTreeNode {
public:
    explicit TDCTreeNode(TDCTreeNodes* owner);
    TDCTreeNode(const TDCTreeNode&) = delete;
    TDCTreeNode& operator=(const TDCTreeNode&) = delete;

    static TDCTreeNodeClass StaticClass();
    virtual TDCTreeNodeClass ClassType() const { return StaticClass(); }

    // Nodes of every class come from a pool of fixed-size slots: a catalogue of 100,000 nodes is
    // loaded and freed without a heap call per node, and a reload reuses the slots.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    TDCCustomTreeView* TreeView() const { return m_tree; }
    TDCTreeNodes* Owner() const;

    // Structure
    TDCTreeNode* Parent() const;
    int GetCount() const { return m_childCount; }
    int DescendantCount() const { return m_descendantCount; }
    // Rows shown below the node while it is expanded.
    int VisibleRowCount() const { return m_visibleRows; }
    TDCTreeNode* GetItem(int index) const;
    int GetLevel() const;
    int GetAbsoluteIndex() const;
    int GetVisibleIndex() const;
    bool GetIsVisible() const;
    bool IsDeleting() const { return flag(fDeleting); }
    bool HasAsParent(const TDCTreeNode* node) const; // node is an ancestor of this one
    void Delete();
    void MoveTo(TDCTreeNode* destination, TDCNodeAttachMode mode, bool makeVisible = false);

    // Navigation
    TDCTreeNode* GetFirstChild() const { return m_firstChild; }
    TDCTreeNode* GetLastChild() const { return m_lastChild; }
    TDCTreeNode* GetNextSibling() const { return m_next; }
    TDCTreeNode* GetPrevSibling() const { return m_prev; }
    TDCTreeNode* GetNext() const;
    TDCTreeNode* GetPrev() const;
    virtual TDCTreeNode* GetNextVisible() const;
    virtual TDCTreeNode* GetPrevVisible() const;

    // Expansion
    bool Expanded() const { return flag(fExpanded); }
    void SetExpanded(bool value);
    bool HasChildren() const { return flag(fHasChildren); }
    void SetHasChildren(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    void MakeVisible();
    void ScrollIntoView();

    // Check state
    TDCNodeType NodeType() const { return TDCNodeType(m_nodeType); }
    void SetNodeType(TDCNodeType value);
    TCheckBoxState State() const { return TCheckBoxState(m_state); }
    void SetState(TCheckBoxState value);
    bool GetChecked() const { return m_state == cbChecked; }
    void SetChecked(bool checked);
    void ToggleState();
    void UpdateStateFromChildren();
    bool AllowGrayed() const { return flag(fAllowGrayed); }
    void SetAllowGrayed(bool value);
    bool ReadOnly() const { return flag(fReadOnly); }
    void SetReadOnly(bool value) { setFlag(fReadOnly, value); }
    // The owner's checked radio child (kept on the owner node).
    TDCTreeNode* CheckedRadioChild() const { return m_checkedRadio; }

    // Calls f for each child in turn. f may run handlers that delete nodes: the walk goes on
    // with the next child that still exists under this node.
    template <class F> void ForEachChild(F&& f);

    // Selection
    bool GetSelected() const { return flag(fSelected); }
    void SetSelected(bool selected);
    bool GetFocused() const { return flag(fFocused); }
    void SetFocused(bool focused);
    bool DropTarget() const { return flag(fDropTarget); }
    void SetDropTarget(bool value);

    // Looks
    const QString& Text() const { return m_text; }
    void SetText(const QString& text);
    void SetText(QString&& text);
    void* Data() const { return m_data; }
    void SetData(void* data);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int value);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int value);
    int StateIndex() const { return m_stateIndex; }
    void SetStateIndex(int value);
    int OverlayIndex() const { return m_overlayIndex; }
    void SetOverlayIndex(int value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    bool ParentColor() const { return flag(fParentColor); }
    void SetParentColor(bool value);
    bool ParentFont() const { return flag(fParentFont); }
    void SetParentFont(bool value);
    // The font in use: the node's own font when it has one, else the tree's.
    const TDCFont& GetFont() const;
    bool HasOwnFont() const { return m_font != nullptr; }
    // Copies the font into the node's own font; a change makes ParentFont False.
    void SetFont(const TDCFont& font);
    // Colours the node's own font (created from the tree's when missing); ParentFont stays.
    void SetFontColor(TColor color);
    // Sizes the node's own font (a node without one follows the tree's); ParentFont stays.
    void SetFontHeight(qint32 height);

    virtual void Assign(const TDCTreeNode& source);

    // Data block of the node class in the tree stream; nothing for plain nodes.
    virtual void ReadData(QIODevice& stream);
    virtual void WriteData(QIODevice& stream) const;

    // Moves the node among its siblings to its sorted place on a sorting tree.
    virtual void Reposition();
    // Sorts the direct children stably with the tree's comparison.
    virtual void SortChildren();

    // Drawing caches of the window (valid bits are dropped when the node changes).
    enum CacheBit : quint16 { cacheRowHeight = 1u << 13, cacheTextWidth = 1u << 14, cacheWidest = 1u << 15 };
    bool CacheValid(CacheBit bit) const { return (m_flags & bit) != 0; }
    void SetCacheValid(CacheBit bit, bool valid) { setFlag(bit, valid); }
    int CachedRowHeight() const { return m_rowHeight; }
    void SetCachedRowHeight(int h) {
        m_rowHeight = h;
        setFlag(cacheRowHeight, true);
    }
    int CachedTextWidth() const { return m_textWidth; }
    void SetCachedTextWidth(int w) {
        m_textWidth = w;
        setFlag(cacheTextWidth, true);
    }
    int CachedWidest() const { return m_widest; }
    void SetCachedWidest(int w) {
        m_widest = w;
        setFlag(cacheWidest, true);
    }

protected:
    // Nodes go through Delete, which keeps the tree's counts and pointers right.
    virtual ~TDCTreeNode();
    // Stores text and data without repositioning or repainting (loaders, InternalAdd).
    void SetTextRaw(const QString& text) { m_text = text; }
    void SetDataRaw(void* data) { m_data = data; }

private:
    friend class TDCTreeNodes;
    friend class TDCCustomTreeView;
    // A load's Text record: SetText, with the text decoded straight into a node just made.
    friend void setLoadedText(TDCTreeNode* node, TextArena& texts, QByteArrayView cp1252);

    enum Flag : quint16 {
        fAllowGrayed = 1u << 0,
        fDeleting = 1u << 1,
        fDropTarget = 1u << 2,
        fExpanded = 1u << 3,
        fFocused = 1u << 4,
        fHasChildren = 1u << 5,
        fReadOnly = 1u << 6,
        fSelected = 1u << 7,
        fParentColor = 1u << 8,
        fParentFont = 1u << 9,
    };
    bool flag(quint16 f) const { return (m_flags & f) != 0; }
    void setFlag(quint16 f, bool on) { m_flags = on ? quint16(m_flags | f) : quint16(m_flags & ~f); }

    bool isRoot() const { return m_owner == nullptr; }
    // Row count this node adds to its owner: itself plus its rows while expanded.
    int rowSpan() const { return 1 + (flag(fExpanded) ? m_visibleRows : 0); }
    void setExpandedFlag(bool on);
    void link(TDCTreeNode* destination, TDCNodeAttachMode mode);
    void unlink();
    void linkAfter(TDCTreeNode* owner, TDCTreeNode* after); // after null: first child
    void detachSiblings();
    void setSelectedMark(bool on, bool notify);
    void uncheckRadioSibling();
    bool startExpansionChange(bool expand, bool recurse, const TDCNodeRef& self);
    void setDescendantsExpanded(bool expand);
    void textChanged();
    void invalidateCaches() { m_flags = quint16(m_flags & ~(cacheRowHeight | cacheTextWidth | cacheWidest)); }
    TDCTreeNode* rowAfterSubtree() const;

    TDCCustomTreeView* m_tree = nullptr;
    TDCTreeNode* m_owner = nullptr; // parent, or the root for top-level nodes; null for the root
    TDCTreeNode* m_firstChild = nullptr;
    TDCTreeNode* m_lastChild = nullptr;
    TDCTreeNode* m_prev = nullptr;
    TDCTreeNode* m_next = nullptr;
    TDCTreeNode* m_checkedRadio = nullptr;
    void* m_data = nullptr;
    std::unique_ptr<TDCFont> m_font;
    QString m_text;
    qint32 m_childCount = 0;
    qint32 m_descendantCount = 0;
    qint32 m_visibleRows = 0;
    // Absolute index, valid while m_indexStamp equals the collection's structure stamp.
    mutable qint32 m_absIndex = 0;
    mutable quint32 m_indexStamp = 0;
    // Row number, valid while m_rowStamp equals the collection's row stamp.
    mutable qint32 m_rowIndex = 0;
    mutable quint32 m_rowStamp = 0;
    qint32 m_imageIndex = 0;
    qint32 m_selectedIndex = 0;
    qint32 m_stateIndex = -1;
    qint32 m_overlayIndex = -1;
    TColor m_color = TDCColors::clWindow;
    qint32 m_rowHeight = 0;
    qint32 m_textWidth = 0;
    qint32 m_widest = 0;
    quint16 m_flags = fParentColor | fParentFont;
    quint8 m_nodeType = ntNone;
    quint8 m_state = cbUnchecked;
};

class TDCTreeNodes {
public:
    explicit TDCTreeNodes(TDCCustomTreeView* tree);
    ~TDCTreeNodes();
    TDCTreeNodes(const TDCTreeNodes&) = delete;
    TDCTreeNodes& operator=(const TDCTreeNodes&) = delete;

    TDCCustomTreeView* TreeView() const { return m_tree; }

    // mode as TDCNodeAttachMode; see there. cls null: the tree's node class.
    virtual TDCTreeNode* InternalAdd(TDCTreeNode* node, const QString& text, TDCNodeAttachMode mode,
                                     void* data = nullptr, TDCTreeNodeClass cls = nullptr);
    TDCTreeNode* Add(TDCTreeNode* sibling, const QString& text);
    TDCTreeNode* AddFirst(TDCTreeNode* sibling, const QString& text);
    TDCTreeNode* AddChild(TDCTreeNode* parent, const QString& text);
    TDCTreeNode* AddChildFirst(TDCTreeNode* parent, const QString& text);
    TDCTreeNode* Insert(TDCTreeNode* before, const QString& text);
    TDCTreeNode* AddChildObject(TDCTreeNode* parent, const QString& text, void* data);

    virtual void Clear();
    virtual void Delete(TDCTreeNode* node);
    virtual void Assign(const TDCTreeNodes& source);

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const;

    int GetCount() const;
    TDCTreeNode* GetItem(int index) const;
    TDCTreeNode* operator[](int index) const { return GetItem(index); }
    TDCTreeNode* GetFirstNode() const;
    TDCTreeNode* GetLastNode() const;
    TDCTreeNode* GetLastExpandedNode() const;
    TDCTreeNode* GetVisibleItem(int row) const;
    int VisibleRowCount() const;

    // Drops the cache of GetItem and every node's absolute index (any change of structure or order).
    void StructureChanged() {
        m_cacheNode = nullptr;
        if (++m_stamp == 0)
            ++m_stamp;
        if (!m_childIndex.empty())
            m_childIndex.clear();
        RowsChanged();
    }
    // Drops every node's row number (structure, order or expansion changed).
    void RowsChanged() {
        if (++m_rowStamp == 0)
            ++m_rowStamp;
    }

private:
    friend class TDCTreeNode;
    friend class TDCCustomTreeView;
    TDCCustomTreeView* m_tree;
    mutable TDCTreeNode* m_cacheNode = nullptr;
    mutable int m_cacheIndex = -1;
    // Long sibling lists get an array of their children with the first absolute offset of each,
    // built on the first lookup and dropped with any change, so that lookups by index in a list
    // of thousands of siblings need not walk it.
    struct ChildIndex {
        std::vector<TDCTreeNode*> nodes;
        std::vector<int> starts;
    };
    const ChildIndex& childIndex(const TDCTreeNode* owner) const;
    mutable std::unordered_map<const TDCTreeNode*, ChildIndex> m_childIndex;
    quint32 m_stamp = 1;
    quint32 m_rowStamp = 1;
};

template <class F> void TDCTreeNode::ForEachChild(F&& f) {
    TDCNodeRef child(m_tree, m_firstChild);
    TDCNodeRef next(m_tree, nullptr);
    while (child) {
        next = child->m_next;
        f(child.get());
        if (child && child->m_owner == this)
            child = child->m_next;
        else if (next && next->m_owner == this)
            child = next.get();
        else
            child = nullptr;
    }
}

// Keeps the tree in one update for its lifetime. The update ends also when an error leaves; an
// error of the end itself then gives way to the one already on its way.
class TTreeUpdate {
public:
    explicit TTreeUpdate(TDCTreeNodes& nodes) : m_nodes(nodes), m_uncaught(std::uncaught_exceptions()) {
        m_nodes.BeginUpdate();
    }
    ~TTreeUpdate() noexcept(false) {
        if (std::uncaught_exceptions() == m_uncaught) {
            m_nodes.EndUpdate();
            return;
        }
        // The error on its way is the one to report; this one leaves a line.
        bestEffort(lcCatalog(), "ending a tree update while unwinding", [this] { m_nodes.EndUpdate(); });
    }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TDCTreeNodes& m_nodes;
    int m_uncaught;
};

} // namespace vx
