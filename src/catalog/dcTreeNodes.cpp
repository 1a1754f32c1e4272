/*
 * Keeps the tree's nodes: each node sits in a doubly linked list of siblings under its owner, with
 * a root node at the top that Parent() never returns, and every link, unlink and expand updates
 * running counts of descendants and visible rows in the ancestors. Those counts, together with
 * per-node absolute and row indexes checked against stamps held by the collection, let index
 * lookups, scroll ranges and painting avoid walking the whole tree. Nodes come from a pool sorted
 * by size, and node classes can be found by name. The check, radio, selection, focus and look
 * setters change the node, cascade where asked and tell the tree to lay out or repaint again; many
 * of them call handlers that may delete nodes, so they hold a TDCNodeRef and stop once it is
 * empty. The collection adds every node through one path and finds nodes by absolute or by visible
 * index.
 */
#include "catalog/dcTreeNodes.h"

#include "catalog/dcTreeView.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <sys/mman.h>

namespace vx {

// ---------------------------------------------------------------------------------------------
// Node classes by name

namespace {

// Maps a class name to its class under one mutex. The base node class is registered when the
// registry is first built.
struct ClassRegistry {
    QMutex mutex;
    QHash<QString, TDCTreeNodeClass> classes;
};

ClassRegistry& registry() {
    // Built once on first use and never deleted.
    static ClassRegistry* r = [] {
        auto* reg = new ClassRegistry;
        TDCTreeNodeClass base = TDCTreeNode::StaticClass();
        reg->classes.insert(QString::fromLatin1(base->name), base);
        return reg;
    }();
    return *r;
}

// Slots for nodes, by size in steps of 16 bytes. Freed slots go back to their size's list and are
// handed out again; the slabs stay for the life of the process (a reloaded tree reuses them). With
// the address sanitizer, nodes come from the heap so that a use after delete is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VX_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_NODE_POOL 0
#endif
#endif
#ifndef VX_NODE_POOL
#define VX_NODE_POOL 1
#endif

// Size classes go in 16-byte steps up to 1024 bytes; anything larger goes to the heap. A 40-byte
// node is class (40 + 15) / 16 = 3 and takes 48-byte slots. The arrays hold 1024 / 16 + 1 = 65
// entries, so class 64 fits.
class NodePool {
public:
    static constexpr std::size_t kStep = 16;
    static constexpr std::size_t kMaxSize = 1024;
    // A size's slabs double from the first to the large size: a small tree keeps small slabs, a
    // large one takes few.
    static constexpr std::size_t kFirstSlab = 64 * 1024;
    static constexpr std::size_t kLargeSlab = 2 * 1024 * 1024;

    static NodePool& instance() {
        static NodePool* pool = new NodePool; // never destroyed: nodes may outlive static objects
        return *pool;
    }
    void* allocate(std::size_t size) {
        if (!VX_NODE_POOL || size > kMaxSize)
            return ::operator new(size);
        // The class index is the size rounded up to the next multiple of 16, divided by 16.
        const std::size_t cls = (size + kStep - 1) / kStep;
        QMutexLocker lock(&m_mutex);
        Slot*& head = m_free[cls];
        if (!head)
            refill(cls);
        Slot* s = head;
        head = s->next;
        // The next node made (during a load, the next one) takes that slot: its lines are fetched
        // while this node is filled in.
        if (head) {
            const char* next = reinterpret_cast<const char*>(head);
            // Touches each 64-byte stretch of the next free slot.
            for (std::size_t at = 0; at < cls * kStep; at += 64)
                __builtin_prefetch(next + at, 1);
        }
        return s;
    }
    // The size must be the one used to allocate, so the slot returns to the same class's list.
    // Pooled memory is never given back to the system.
    void release(void* p, std::size_t size) noexcept {
        if (!VX_NODE_POOL || size > kMaxSize) {
            ::operator delete(p);
            return;
        }
        const std::size_t cls = (size + kStep - 1) / kStep;
        QMutexLocker lock(&m_mutex);
        Slot* s = static_cast<Slot*>(p);
        s->next = m_free[cls];
        m_free[cls] = s;
    }

private:
    struct Slot {
        Slot* next;
    };
    void refill(std::size_t cls) {
        const std::size_t slot = cls * kStep;
        std::size_t& size = m_slabSize[cls];
        // Slab sizes per class go 64 KB, 128 KB, and so on up to 2 MB, then stay at 2 MB. Only a 2
        // MB slab tries the mapping, and the heap is the fallback. With 48-byte slots, a 64 KB
        // slab holds 1365 slots, and the remainder is left unused.
        size = size == 0 ? kFirstSlab : std::min(size * 2, kLargeSlab);
        char* slab = size == kLargeSlab ? largeSlab() : nullptr;
        if (!slab)
            slab = static_cast<char*>(::operator new(size));
        const std::size_t count = size / slot;
        // Linked in address order, so that nodes made one after another lie side by side.
        for (std::size_t i = count; i-- > 0;) {
            Slot* s = reinterpret_cast<Slot*>(slab + i * slot);
            s->next = m_free[cls];
            m_free[cls] = s;
        }
    }
    // Fresh memory costs a page fault for each 4 KB page that a node first touches, and on the
    // first load of a large catalogue those faults are most of the build. A large slab is one
    // huge page where the system gives them to those who ask, and is made present in one call
    // either way. Nothing when the system refuses the mapping.
    static char* largeSlab() {
        // Twice the size, so that an aligned slab lies inside; the rest goes back.
        void* mapped = ::mmap(nullptr, 2 * kLargeSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        char* const start = static_cast<char*>(mapped);
        const auto at = reinterpret_cast<std::uintptr_t>(start);
        // Rounds up to the next 2 MB boundary. If the mapping starts 4 KB past a boundary, the
        // slab starts 2 MB − 4 KB further on. The unused head and tail of the double mapping are
        // unmapped, so exactly one aligned 2 MB slab remains.
        char* const slab = start + ((kLargeSlab - at % kLargeSlab) % kLargeSlab);
        if (slab > start)
            ::munmap(start, std::size_t(slab - start));
        if (char* const end = slab + kLargeSlab; end < start + 2 * kLargeSlab)
            ::munmap(end, std::size_t(start + 2 * kLargeSlab - end));
        ::madvise(slab, kLargeSlab, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        ::madvise(slab, kLargeSlab, MADV_POPULATE_WRITE);
#endif
        return slab;
    }

    QMutex m_mutex;
    Slot* m_free[kMaxSize / kStep + 1] = {};
    std::size_t m_slabSize[kMaxSize / kStep + 1] = {}; // of the last slab of each size
};

} // namespace

// Being a class-specific operator new, this handles TDCTreeNode and every derived class that
// declares no allocator of its own.
void* TDCTreeNode::operator new(std::size_t size) {
    return NodePool::instance().allocate(size);
}

void TDCTreeNode::operator delete(void* p, std::size_t size) noexcept {
    if (p)
        NodePool::instance().release(p, size);
}

VX_DEFINE_NODE_CLASS(TDCTreeNode)

TDCTreeNodeClass RegisterNodeClass(TDCTreeNodeClass cls) {
    ClassRegistry& reg = registry();
    QMutexLocker lock(&reg.mutex);
    const QString name = QString::fromLatin1(cls->name);
    auto it = reg.classes.constFind(name);
    if (it != reg.classes.constEnd())
        return it.value();
    reg.classes.insert(name, cls);
    return cls;
}

// Returns null for a name that was never registered.
TDCTreeNodeClass FindNodeClass(const QString& name) {
    ClassRegistry& reg = registry();
    QMutexLocker lock(&reg.mutex);
    return reg.classes.value(name, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Structure

TDCTreeNode::TDCTreeNode(TDCTreeNodes* owner) : m_tree(owner ? owner->TreeView() : nullptr) {
    if (m_tree)
        m_color = m_tree->Color();
}

TDCTreeNode::~TDCTreeNode() = default;

TDCTreeNodes* TDCTreeNode::Owner() const {
    return m_tree ? &m_tree->Items() : nullptr;
}

// Null for top-level nodes, whose owner is the root, and for nodes with no owner.
TDCTreeNode* TDCTreeNode::Parent() const {
    return (m_owner && !m_owner->isRoot()) ? m_owner : nullptr;
}

// Walks from the nearer end. For example, with 10 children, index 7 starts at the last child and
// steps back twice.
TDCTreeNode* TDCTreeNode::GetItem(int index) const {
    if (index < 0 || index >= m_childCount)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    if (index <= m_childCount / 2) {
        TDCTreeNode* n = m_firstChild;
        while (index-- > 0)
            n = n->m_next;
        return n;
    }
    TDCTreeNode* n = m_lastChild;
    for (int i = m_childCount - 1; i > index; --i)
        n = n->m_prev;
    return n;
}

int TDCTreeNode::GetLevel() const {
    int level = 0;
    for (const TDCTreeNode* n = m_owner; n && !n->isRoot(); n = n->m_owner)
        ++level;
    return level;
}

// The node itself does not count. The walk starts at its owner and goes up through the root.
bool TDCTreeNode::HasAsParent(const TDCTreeNode* node) const {
    if (!node)
        return false;
    for (const TDCTreeNode* n = m_owner; n; n = n->m_owner)
        if (n == node)
            return true;
    return false;
}

// The sum over previous siblings, remembered per node until the structure changes, so that
// a walk asking every node costs one step per node instead of one per sibling.
int TDCTreeNode::GetAbsoluteIndex() const {
    // The root's index is -1.
    if (isRoot())
        return -1;
    const quint32 stamp = m_tree->Items().m_stamp;
    if (m_indexStamp == stamp)
        return m_absIndex;
    // Absolute indexes number every node in pre-order, collapsed subtrees included. The walk
    // starts from the nearest earlier sibling that still carries the current stamp, or else from
    // the owner's index + 1. Each sibling passed is stamped on the way. For example, if A is at 5
    // with 2 descendants, its next sibling is 8.
    const TDCTreeNode* base = m_prev;
    while (base && base->m_indexStamp != stamp)
        base = base->m_prev;
    int index;
    const TDCTreeNode* n;
    if (base) {
        index = base->m_absIndex + base->m_descendantCount + 1;
        n = base->m_next;
    } else {
        index = m_owner->isRoot() ? 0 : m_owner->GetAbsoluteIndex() + 1;
        n = m_owner->m_firstChild;
    }
    for (;; n = n->m_next) {
        n->m_absIndex = index;
        n->m_indexStamp = stamp;
        if (n == this)
            return index;
        index += n->m_descendantCount + 1;
    }
}

// Visible means attached, with every ancestor below the root expanded. The node's own expanded
// state does not matter.
bool TDCTreeNode::GetIsVisible() const {
    for (const TDCTreeNode* n = m_owner; n && !n->isRoot(); n = n->m_owner)
        if (!n->flag(fExpanded))
            return false;
    return m_owner != nullptr;
}

// Works the same way as GetAbsoluteIndex but counts rows. It uses the row stamp, which
// setExpandedFlag bumps through RowsChanged, and rowSpan instead of the descendant count. Hidden
// nodes give -1.
int TDCTreeNode::GetVisibleIndex() const {
    if (isRoot() || !GetIsVisible())
        return -1;
    const quint32 stamp = m_tree->Items().m_rowStamp;
    if (m_rowStamp == stamp)
        return m_rowIndex;
    const TDCTreeNode* base = m_prev;
    while (base && base->m_rowStamp != stamp)
        base = base->m_prev;
    int index;
    const TDCTreeNode* n;
    if (base) {
        index = base->m_rowIndex + base->rowSpan();
        n = base->m_next;
    } else {
        index = m_owner->isRoot() ? 0 : m_owner->GetVisibleIndex() + 1;
        n = m_owner->m_firstChild;
    }
    for (;; n = n->m_next) {
        n->m_rowIndex = index;
        n->m_rowStamp = stamp;
        if (n == this)
            return index;
        index += n->rowSpan();
    }
}

// ---------------------------------------------------------------------------------------------
// Navigation

TDCTreeNode* TDCTreeNode::rowAfterSubtree() const {
    // Returns the next sibling of this node or of its nearest ancestor that has one, which skips
    // this subtree in pre-order. At the end of the tree it returns null.
    for (const TDCTreeNode* n = this; n && !n->isRoot(); n = n->m_owner)
        if (n->m_next)
            return n->m_next;
    return nullptr;
}

// Pre-order over every node, collapsed or not.
TDCTreeNode* TDCTreeNode::GetNext() const {
    if (m_firstChild)
        return m_firstChild;
    return rowAfterSubtree();
}

// Returns the deepest last descendant of the previous sibling, whatever its expanded state, or
// else the parent. The first top-level node gives null.
TDCTreeNode* TDCTreeNode::GetPrev() const {
    if (m_prev) {
        TDCTreeNode* n = m_prev;
        while (n->m_lastChild)
            n = n->m_lastChild;
        return n;
    }
    return Parent();
}

// Goes into children only when expanded. It assumes the node itself is visible.
TDCTreeNode* TDCTreeNode::GetNextVisible() const {
    if (flag(fExpanded) && m_firstChild)
        return m_firstChild;
    return rowAfterSubtree();
}

TDCTreeNode* TDCTreeNode::GetPrevVisible() const {
    if (!m_prev)
        return GetPrev();
    TDCTreeNode* n = m_prev;
    // Goes down into the previous sibling's last children only through expanded nodes.
    while (n->m_lastChild && n->flag(fExpanded))
        n = n->m_lastChild;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Linking

void TDCTreeNode::setExpandedFlag(bool on) {
    if (flag(fExpanded) == on)
        return;
    setFlag(fExpanded, on);
    // m_visibleRows is the row count of a node's children. The change is added to the owner and on
    // upward. The walk stops after the root, or after the first collapsed ancestor, whose own
    // owner is left unchanged. For example, with P expanded inside a collapsed G, P and G both
    // change but G's owner does not.
    const int delta = on ? m_visibleRows : -m_visibleRows;
    for (TDCTreeNode* a = m_owner; a; a = a->m_owner) {
        a->m_visibleRows += delta;
        if (a->isRoot() || !a->flag(fExpanded))
            break;
    }
    if (m_tree)
        m_tree->Items().RowsChanged();
}

// A null after puts the node first. The node's own m_descendantCount comes along, so a moved
// subtree counts in full. Descendant counts go up to the root, and visible rows follow
// setExpandedFlag's stop rule.
void TDCTreeNode::linkAfter(TDCTreeNode* owner, TDCTreeNode* after) {
    m_owner = owner;
    m_prev = after;
    m_next = after ? after->m_next : owner->m_firstChild;
    if (m_prev)
        m_prev->m_next = this;
    else
        owner->m_firstChild = this;
    if (m_next)
        m_next->m_prev = this;
    else
        owner->m_lastChild = this;
    ++owner->m_childCount;
    const int count = 1 + m_descendantCount;
    for (TDCTreeNode* a = owner; a; a = a->m_owner)
        a->m_descendantCount += count;
    const int rows = rowSpan();
    for (TDCTreeNode* a = owner; a; a = a->m_owner) {
        a->m_visibleRows += rows;
        if (a->isRoot() || !a->flag(fExpanded))
            break;
    }
    if (!owner->isRoot())
        owner->setFlag(fHasChildren, true);
    m_tree->Items().StructureChanged();
}

// naAddFirst puts the node first among the destination's siblings, naAddChild last among its
// children, and naAddChildFirst first among them. naInsert puts it before the destination, and
// naAdd (the default) last among its siblings. With a null destination, the top level is used.
void TDCTreeNode::link(TDCTreeNode* destination, TDCNodeAttachMode mode) {
    TDCTreeNode* root = m_tree->Root();
    switch (mode) {
    case naAddFirst: {
        TDCTreeNode* owner = destination ? destination->m_owner : root;
        linkAfter(owner, nullptr);
        break;
    }
    case naAddChild: {
        TDCTreeNode* owner = destination ? destination : root;
        linkAfter(owner, owner->m_lastChild);
        break;
    }
    case naAddChildFirst:
        linkAfter(destination ? destination : root, nullptr);
        break;
    case naInsert:
        if (destination)
            linkAfter(destination->m_owner, destination->m_prev);
        else
            linkAfter(root, root->m_lastChild);
        break;
    case naAdd:
    default: {
        TDCTreeNode* owner = destination ? destination->m_owner : root;
        linkAfter(owner, owner->m_lastChild);
        break;
    }
    }
}

// Changes only the sibling links. Counts and the owner stay as they are, which Reposition relies
// on when it moves a node among the same siblings.
void TDCTreeNode::detachSiblings() {
    TDCTreeNode* owner = m_owner;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        owner->m_firstChild = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    else
        owner->m_lastChild = m_prev;
    m_prev = m_next = nullptr;
}

// Undoes linkAfter's counts with the same stop rules. It also forgets this node if it was the
// owner's checked radio child.
void TDCTreeNode::unlink() {
    TDCTreeNode* owner = m_owner;
    detachSiblings();
    --owner->m_childCount;
    const int count = 1 + m_descendantCount;
    for (TDCTreeNode* a = owner; a; a = a->m_owner)
        a->m_descendantCount -= count;
    const int rows = rowSpan();
    for (TDCTreeNode* a = owner; a; a = a->m_owner) {
        a->m_visibleRows -= rows;
        if (a->isRoot() || !a->flag(fExpanded))
            break;
    }
    if (owner->m_checkedRadio == this)
        owner->m_checkedRadio = nullptr;
    m_tree->Items().StructureChanged();
}

// ---------------------------------------------------------------------------------------------
// Delete and move

void TDCTreeNode::Delete() {
    // Root and nodes already being deleted are ignored, so a deletion that comes back to this node
    // does nothing.
    if (flag(fDeleting) || isRoot())
        return;
    m_tree->deleteNode(this);
}

void TDCTreeNode::MoveTo(TDCTreeNode* destination, TDCNodeAttachMode mode, bool makeVisible) {
    // The checks all run before anything changes, so a throw leaves the tree as it was. With naAdd
    // or naAddFirst, a null destination moves the node to the top level.
    if (destination && destination->HasAsParent(this))
        throw EInvalidOperation(QStringLiteral("Trying move to child"));
    if (destination && destination->m_tree != m_tree)
        throw EInvalidOperation(QStringLiteral("Invalid Node"));
    const bool needsDestination = mode == naAddChild || mode == naAddChildFirst || mode == naInsert;
    if (destination == this || (!destination && needsDestination) || isRoot() || flag(fDeleting) ||
        (destination && destination->flag(fDeleting)))
        throw EInvalidOperation(QStringLiteral("Invalid operation"));

    TDCCustomTreeView* tree = m_tree;
    tree->EndEdit(false);
    TDCTreeNode* oldOwner = m_owner;
    unlink();
    // An owner left empty collapses and loses fHasChildren, so it no longer shows a button.
    if (!oldOwner->isRoot() && oldOwner->m_childCount == 0) {
        oldOwner->setExpandedFlag(false);
        oldOwner->setFlag(fHasChildren, false);
    }
    link(destination, mode);
    // A checked radio node becomes its new owner's checked child and unchecks the one there
    // before. Handlers may delete it.
    if (m_nodeType == ntRadioButton && m_state == cbChecked) {
        TDCNodeRef self(tree, this);
        uncheckRadioSibling();
        if (!self)
            return;
    }
    if (tree->IsSorting())
        m_owner->SortChildren();
    if (makeVisible)
        tree->expandAncestors(this);
    tree->UpdateLayout();
    if (!tree->Items().IsUpdating())
        tree->Host()->InvalidateAll();
}

// ---------------------------------------------------------------------------------------------
// Expand and collapse

void TDCTreeNode::SetExpanded(bool value) {
    if (value)
        Expand(false);
    else
        Collapse(false);
}

// Clearing the flag on a node with no real children also clears expanded, through setExpandedFlag,
// so the counts stay right.
void TDCTreeNode::SetHasChildren(bool value) {
    if (flag(fHasChildren) == value)
        return;
    setFlag(fHasChildren, value);
    if (!value && !m_firstChild)
        setExpandedFlag(false);
    if (m_tree)
        m_tree->RepaintNode(this);
}

// The start of Expand and Collapse: the node's handler is asked when the state would change (a
// recursive call goes on even when it refuses), then label editing ends. False: nothing more to do.
bool TDCTreeNode::startExpansionChange(bool expand, bool recurse, const TDCNodeRef& self) {
    TDCCustomTreeView* tree = m_tree;
    // When the state already matches, no handler is asked, and only a recursive call goes on to
    // the descendants. For example, Expand(false) on an expanded node stops here, while
    // Expand(true) goes on.
    bool go = recurse;
    if (flag(fExpanded) != expand) {
        bool allow = true;
        const auto& asking = expand ? tree->OnExpanding : tree->OnCollapsing;
        if (asking)
            asking(tree, this, allow);
        go = allow || recurse;
    }
    if (!go || !self)
        return false;
    // Ending the edit can run handlers, so self is checked once more.
    tree->EndEdit(false);
    return self.get() != nullptr;
}

void TDCTreeNode::Expand(bool recurse) {
    if (!flag(fHasChildren) || isRoot())
        return;
    TDCCustomTreeView* tree = m_tree;
    // Handlers may delete and re-create nodes (children made on demand), this one included.
    TDCNodeRef self(tree, this);
    if (!startExpansionChange(true, recurse, self))
        return;
    // PrepareNode comes before the flag, because it may create the children. A node still empty
    // after it stays collapsed.
    tree->PrepareNode(this);
    if (!self || !m_firstChild)
        return;
    setExpandedFlag(true);
    // The node's own flag is set before its descendants', and OnExpanded fires last.
    if (recurse)
        setDescendantsExpanded(true);
    if (!self)
        return;
    tree->UpdateLayout();
    if (!tree->Items().IsUpdating())
        tree->Host()->InvalidateAll();
    if (tree->OnExpanded)
        tree->OnExpanded(tree, this);
}

void TDCTreeNode::Collapse(bool recurse) {
    if (!flag(fHasChildren) || isRoot())
        return;
    TDCCustomTreeView* tree = m_tree;
    TDCNodeRef self(tree, this);
    if (!startExpansionChange(false, recurse, self))
        return;
    setExpandedFlag(false);
    if (recurse)
        setDescendantsExpanded(false);
    if (!self)
        return;
    // Anything inside the collapsed subtree is now hidden. A top row among them moves to this
    // node, and so does a focused node. Multi-select then keeps only the focused node selected.
    // Each of these steps can delete nodes, so self is checked between them.
    if (tree->m_topItem && tree->m_topItem->HasAsParent(this))
        tree->setTopItemRaw(this);
    tree->UpdateLayout();
    if (tree->m_focused && tree->m_focused->HasAsParent(this))
        tree->SetSelected(this);
    if (!self)
        return;
    if (tree->MultiSelect())
        tree->ClearSelection(tree->m_focused);
    if (!self)
        return;
    if (!tree->Items().IsUpdating())
        tree->Host()->InvalidateAll();
    if (tree->OnCollapsed)
        tree->OnCollapsed(tree, this);
}

// Expands (with the expand hook) or collapses every descendant whose handler allows it; a node
// that refuses keeps its state while the walk goes on below it. Each node's OnExpanded or
// OnCollapsed fires after its descendants'.
void TDCTreeNode::setDescendantsExpanded(bool expand) {
    TDCCustomTreeView* tree = m_tree;
    const auto& asking = expand ? tree->OnExpanding : tree->OnCollapsing;
    const auto& told = expand ? tree->OnExpanded : tree->OnCollapsed;
    ForEachChild([&](TDCTreeNode* c) {
        TDCNodeRef child(tree, c);
        bool changed = false;
        // Expanding touches only nodes that have children and are collapsed; collapsing touches
        // only expanded ones. PrepareNode runs only after the handler allows it. The walk goes on
        // into every child with real children, whether or not that child changed.
        if (expand ? c->flag(fHasChildren) && !c->flag(fExpanded) : c->flag(fExpanded)) {
            bool allow = true;
            if (asking)
                asking(tree, c, allow);
            if (allow && child && expand)
                tree->PrepareNode(c);
            if (allow && child && (!expand || c->m_firstChild)) {
                c->setExpandedFlag(expand);
                changed = true;
            }
        }
        if (child && c->m_firstChild)
            c->setDescendantsExpanded(expand);
        if (child && changed && told)
            told(tree, c);
    });
}

void TDCTreeNode::MakeVisible() {
    if (!isRoot())
        m_tree->RequestMakeVisible(this);
}

void TDCTreeNode::ScrollIntoView() {
    if (!isRoot())
        m_tree->scrollIntoView(this);
}

// ---------------------------------------------------------------------------------------------
// Check state

void TDCTreeNode::SetNodeType(TDCNodeType value) {
    // Leaving the radio type forgets the owner's checked pointer. Becoming a radio turns grayed
    // into unchecked, while a checked node takes over as the checked radio child. Layout is redone
    // because RowGeometry gives a check column only to nodes whose type is not ntNone.
    if (m_nodeType == value)
        return;
    TDCTreeNode* owner = m_owner;
    if (m_nodeType == ntRadioButton && owner && owner->m_checkedRadio == this)
        owner->m_checkedRadio = nullptr;
    m_nodeType = value;
    if (value == ntRadioButton) {
        if (m_state == cbGrayed) {
            m_state = cbUnchecked;
        } else if (m_state == cbChecked && owner) {
            TDCNodeRef self(m_tree, this);
            uncheckRadioSibling();
            if (!self)
                return;
        }
    }
    if (m_tree) {
        invalidateCaches();
        m_tree->UpdateLayout();
        m_tree->RepaintNode(this);
    }
}

// Makes this node its owner's checked radio child and unchecks the one before. The handlers
// of that change may delete nodes, this one included.
void TDCTreeNode::uncheckRadioSibling() {
    TDCTreeNode* owner = m_owner;
    TDCNodeRef current(m_tree, owner->m_checkedRadio);
    // Set before calling SetState on the old one, so its handlers already see this node as the
    // checked one.
    owner->m_checkedRadio = this;
    if (current && current != this) {
        TDCNodeRef self(m_tree, this);
        current->SetState(cbUnchecked);
        if (current)
            current->m_state = cbUnchecked; // a handler may not keep two radio children checked
        // The handlers may have changed m_checkedRadio, so it is set again while this node still
        // exists under the same owner.
        if (self && m_owner == owner)
            owner->m_checkedRadio = this;
    }
}

void TDCTreeNode::SetState(TCheckBoxState value) {
    TDCCustomTreeView* tree = m_tree;
    // Handlers of this node and of the cascade may delete nodes, this one included.
    TDCNodeRef self(tree, this);
    if (tree->OnStateChanging)
        tree->OnStateChanging(tree, this, value);
    // The handler runs before the checks, so it also sees values that are ignored afterwards:
    // above cbGrayed, or equal to the current state.
    if (!self || value > cbGrayed || value == m_state)
        return;
    TDCTreeNode* owner = m_owner;
    if (m_nodeType == ntRadioButton) {
        // A radio node cannot be grayed.
        if (value == cbGrayed)
            return;
        if (value == cbChecked && owner) {
            uncheckRadioSibling();
            if (!self)
                return;
        } else if (owner && owner->m_checkedRadio == this) {
            owner->m_checkedRadio = nullptr;
        }
    }
    m_state = value;
    // With auto-check, the down pass sets every child to the same value through its own SetState,
    // and so on down the subtree. The up pass runs only from the outermost call, with both
    // counters at zero, and recomputes each ancestor from its children. While the up pass runs,
    // ancestors skip their own down pass, so after checking a parent with three children the
    // ancestors are updated once, not three times. Each catch restores its counter before
    // rethrowing.
    if (tree->m_autoCheck) {
        if (tree->m_upPass == 0) {
            ++tree->m_downPass;
            try {
                ForEachChild([value](TDCTreeNode* c) { c->SetState(value); });
            } catch (...) {
                --tree->m_downPass;
                throw;
            }
            --tree->m_downPass;
        }
        if (self && tree->m_downPass == 0 && tree->m_upPass == 0) {
            ++tree->m_upPass;
            try {
                TDCNodeRef p(tree, Parent());
                TDCNodeRef above(tree, nullptr);
                while (p) {
                    // The next ancestor is saved first, so the walk can go on if
                    // UpdateStateFromChildren deletes p.
                    above = p->Parent();
                    p->UpdateStateFromChildren();
                    p = p ? p->Parent() : above.get();
                }
            } catch (...) {
                --tree->m_upPass;
                throw;
            }
            --tree->m_upPass;
        }
        if (!self)
            return;
    }
    tree->RepaintNode(this);
    if (tree->OnStateChanged)
        tree->OnStateChanged(tree, this);
}

void TDCTreeNode::SetChecked(bool checked) {
    SetState(checked ? cbChecked : cbUnchecked);
}

void TDCTreeNode::ToggleState() {
    if (m_nodeType == ntNone || flag(fReadOnly))
        return;
    // Unchecked becomes checked, and grayed becomes unchecked. Checked becomes grayed only when
    // allowed and auto-check is off; otherwise it becomes unchecked. A checked radio stays
    // checked, and only checking a sibling clears it.
    switch (m_state) {
    case cbUnchecked:
        SetState(cbChecked);
        break;
    case cbGrayed:
        SetState(cbUnchecked);
        break;
    case cbChecked:
        if (m_nodeType == ntRadioButton)
            return;
        if (flag(fAllowGrayed) && !m_tree->AutoCheck())
            SetState(cbGrayed);
        else
            SetState(cbUnchecked);
        break;
    }
}

// Only checkbox children count. If they all agree, their state is taken; any difference gives
// grayed. For example, checked, checked and unchecked give grayed. With no checkbox children,
// nothing changes.
void TDCTreeNode::UpdateStateFromChildren() {
    bool any = false;
    bool mixed = false;
    TCheckBoxState common = cbUnchecked;
    for (TDCTreeNode* c = m_firstChild; c; c = c->m_next) {
        if (c->m_nodeType != ntCheckBox)
            continue;
        if (!any) {
            common = TCheckBoxState(c->m_state);
            any = true;
        } else if (c->m_state != common) {
            mixed = true;
        }
    }
    if (any)
        SetState(mixed ? cbGrayed : common);
}

void TDCTreeNode::SetAllowGrayed(bool value) {
    setFlag(fAllowGrayed, value);
    // Goes through SetState, so handlers and the auto-check cascade run.
    if (!value && m_state == cbGrayed)
        SetState(cbUnchecked);
}

// ---------------------------------------------------------------------------------------------
// Selection

void TDCTreeNode::setSelectedMark(bool on, bool notify) {
    // Keeps the flag and the tree's selection list in step. With notify false, the caller reports
    // the change itself.
    if (flag(fSelected) == on)
        return;
    setFlag(fSelected, on);
    if (on)
        m_tree->selectionListAdd(this);
    else
        m_tree->selectionListRemove(this);
    m_tree->RepaintNode(this);
    if (notify)
        m_tree->SelectionChanged();
}

void TDCTreeNode::SetSelected(bool selected) {
    if (flag(fSelected) == selected || isRoot() || flag(fDeleting))
        return;
    TDCCustomTreeView* tree = m_tree;
    // With SelectOnlySiblings, a node is refused when its parent differs from the parent of the
    // first selected node.
    if (selected && tree->MultiSelect() && tree->SelectOnlySiblings() && !tree->m_selection.isEmpty() &&
        tree->m_selection.first()->Parent() != Parent())
        return;
    // Single selection goes through the tree, which replaces the old selection. Deselecting goes
    // through the mark.
    if (selected && !tree->MultiSelect()) {
        tree->SetSelected(this);
        return;
    }
    setSelectedMark(selected, true);
}

void TDCTreeNode::SetFocused(bool focused) {
    if (isRoot() || flag(fDeleting))
        return;
    TDCCustomTreeView* tree = m_tree;
    // The tree has one focused node, and the previous one loses its flag. Expanding the ancestors
    // and asking for the node to be shown can run handlers that delete this node.
    if (focused) {
        if (tree->m_focused && tree->m_focused != this) {
            tree->m_focused->setFlag(fFocused, false);
            tree->RepaintNode(tree->m_focused);
        }
        setFlag(fFocused, true);
        tree->m_focused = this;
        TDCNodeRef self(tree, this);
        tree->expandAncestors(this);
        if (!self)
            return;
        tree->RequestMakeVisible(this);
        if (!self)
            return;
    } else {
        setFlag(fFocused, false);
        if (tree->m_focused == this)
            tree->m_focused = nullptr;
    }
    tree->RepaintNode(this);
}

void TDCTreeNode::SetDropTarget(bool value) {
    if (isRoot())
        return;
    TDCCustomTreeView* tree = m_tree;
    // There is at most one drop target. Clearing resets the tree's pointer only when it points
    // here, but this node's flag is cleared either way.
    if (value) {
        if (tree->m_dropTarget && tree->m_dropTarget != this) {
            tree->m_dropTarget->setFlag(fDropTarget, false);
            tree->RepaintNode(tree->m_dropTarget);
        }
        tree->m_dropTarget = this;
    } else if (tree->m_dropTarget == this) {
        tree->m_dropTarget = nullptr;
    }
    setFlag(fDropTarget, value);
    tree->RepaintNode(this);
}

// ---------------------------------------------------------------------------------------------
// Looks

void TDCTreeNode::SetText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    textChanged();
}

void TDCTreeNode::SetText(QString&& text) {
    if (text == m_text)
        return;
    m_text = std::move(text);
    textChanged();
}

void TDCTreeNode::textChanged() {
    // Clears the width caches and bumps m_measureGen. When sorting, the node moves among its
    // siblings. In multi-line mode the row height can change, so layout runs again.
    setFlag(cacheTextWidth, false);
    setFlag(cacheWidest, false);
    ++m_tree->m_measureGen; // the widest row is measured again when next asked
    if (m_tree->IsSorting())
        Reposition();
    if (m_tree->MultiLineNodes)
        m_tree->UpdateLayout();
    m_tree->RepaintNode(this);
}

void TDCTreeNode::SetData(void* data) {
    if (data == m_data)
        return;
    m_data = data;
    const TDCSortType sort = m_tree->SortType();
    // The node moves only when the sort uses data and a comparer is set.
    if ((sort == stData || sort == stBoth) && m_tree->OnCompare)
        Reposition();
}

void TDCTreeNode::SetImageIndex(int value) {
    if (value == m_imageIndex)
        return;
    // The image column's width does not depend on the index, so a repaint is enough.
    m_imageIndex = value;
    m_tree->RepaintNode(this);
}

void TDCTreeNode::SetSelectedIndex(int value) {
    if (value == m_selectedIndex)
        return;
    m_selectedIndex = value;
    m_tree->RepaintNode(this);
}

void TDCTreeNode::SetStateIndex(int value) {
    if (value == m_stateIndex)
        return;
    m_stateIndex = value;
    // RowGeometry gives the state column only for a valid index, so the row's layout may change.
    invalidateCaches();
    m_tree->UpdateLayout();
    m_tree->RepaintNode(this);
}

void TDCTreeNode::SetOverlayIndex(int value) {
    if (value == m_overlayIndex)
        return;
    m_overlayIndex = value;
    m_tree->RepaintNode(this);
}

void TDCTreeNode::SetColor(TColor value) {
    // The parent-colour flag is cleared even when the colour stays the same.
    setFlag(fParentColor, false);
    if (value == m_color)
        return;
    m_color = value;
    m_tree->RepaintNode(this);
}

void TDCTreeNode::SetParentColor(bool value) {
    setFlag(fParentColor, value);
    // Turning the flag off keeps the current colour.
    if (value && m_color != m_tree->Color()) {
        m_color = m_tree->Color();
        m_tree->RepaintNode(this);
    }
}

const TDCFont& TDCTreeNode::GetFont() const {
    // Nodes without their own font return the same tree font reference, and EstimatedRowRight's
    // font cache relies on that.
    return m_font ? *m_font : m_tree->Font();
}

void TDCTreeNode::SetParentFont(bool value) {
    // Turning the flag on drops the node's own font. Turning it off copies the tree font. Layout
    // runs again only when the font actually changed.
    if (value) {
        setFlag(fParentFont, true);
        if (!m_font)
            return;
        m_font.reset();
    } else {
        setFlag(fParentFont, false);
        if (m_font)
            return;
        m_font = std::make_unique<TDCFont>(m_tree->Font());
    }
    invalidateCaches();
    m_tree->UpdateLayout();
    m_tree->RepaintNode(this);
}

void TDCTreeNode::SetFont(const TDCFont& font) {
    // A font equal to the one in effect, its own or the tree's, changes nothing, not even the
    // flag.
    if (font == GetFont()) {
        return;
    }
    if (!m_font)
        m_font = std::make_unique<TDCFont>(font);
    else
        *m_font = font;
    setFlag(fParentFont, false);
    invalidateCaches();
    m_tree->UpdateLayout();
    m_tree->RepaintNode(this);
}

void TDCTreeNode::SetFontHeight(qint32 height) {
    // Only a node with its own font is changed.
    if (!m_font || m_font->Height == height)
        return;
    m_font->Height = height;
    invalidateCaches();
    m_tree->UpdateLayout();
}

void TDCTreeNode::SetFontColor(TColor color) {
    // A node using the tree font first gets its own copy.
    if (!m_font)
        m_font = std::make_unique<TDCFont>(m_tree->Font());
    if (m_font->Color == color)
        return;
    m_font->Color = color;
    m_tree->RepaintNode(this);
}

void TDCTreeNode::Assign(const TDCTreeNode& source) {
    // The order matters. The node type is set before the final state, so the radio rules apply,
    // and the font comes after the parent-font flag. HasChildren is copied only when the source
    // has no real children. Child nodes are not copied.
    SetChecked(source.GetChecked());
    SetData(source.m_data);
    SetAllowGrayed(source.AllowGrayed());
    SetParentColor(source.ParentColor());
    if (!source.ParentColor())
        SetColor(source.m_color);
    SetExpanded(source.Expanded());
    if (source.m_childCount == 0)
        SetHasChildren(source.HasChildren());
    SetImageIndex(source.m_imageIndex);
    SetNodeType(source.NodeType());
    SetOverlayIndex(source.m_overlayIndex);
    SetParentFont(source.ParentFont());
    SetReadOnly(source.ReadOnly());
    SetSelectedIndex(source.m_selectedIndex);
    SetState(source.State());
    SetStateIndex(source.m_stateIndex);
    SetText(source.m_text);
    if (!source.ParentFont())
        SetFont(source.GetFont());
}

void TDCTreeNode::ReadData(QIODevice&) {}

void TDCTreeNode::WriteData(QIODevice&) const {}

// ---------------------------------------------------------------------------------------------
// Sorting

void TDCTreeNode::Reposition() {
    TDCCustomTreeView* tree = m_tree;
    if (isRoot() || !tree->IsSorting() || tree->Items().IsUpdating() || m_owner->m_childCount < 2)
        return;
    // Moves one node within its siblings, assuming the others are already in order. The scan goes
    // only in the direction that is out of order, and d flips the comparisons for descending
    // order. Moving back stops at the first sibling the node is not less than, so it lands after
    // equal ones. For example, in A, C, E, renaming E to B gives A, B, C.
    const int d = tree->SortOrder() == soAscending ? 1 : -1;
    TDCTreeNode* owner = m_owner;
    if (m_prev && d * tree->CompareNodes(this, m_prev) < 0) {
        TDCTreeNode* after = m_prev->m_prev;
        while (after && d * tree->CompareNodes(this, after) < 0)
            after = after->m_prev;
        detachSiblings();
        m_owner = owner;
        m_prev = after;
        m_next = after ? after->m_next : owner->m_firstChild;
    } else if (m_next && d * tree->CompareNodes(this, m_next) > 0) {
        TDCTreeNode* before = m_next->m_next;
        while (before && d * tree->CompareNodes(this, before) > 0)
            before = before->m_next;
        detachSiblings();
        m_owner = owner;
        m_next = before;
        m_prev = before ? before->m_prev : owner->m_lastChild;
    } else {
        return;
    }
    if (m_prev)
        m_prev->m_next = this;
    else
        owner->m_firstChild = this;
    if (m_next)
        m_next->m_prev = this;
    else
        owner->m_lastChild = this;
    // The owner stays the same, so the counts hold, but the indexes change.
    tree->Items().StructureChanged();
    tree->UpdateLayout();
    tree->Host()->InvalidateAll();
}

// Stable: equal children keep their order ascending and come out exactly reversed descending.
// Children already in order cost one comparison each.
void TDCTreeNode::SortChildren() {
    TDCCustomTreeView* tree = m_tree;
    if (m_childCount < 2)
        return;
    std::vector<TDCTreeNode*> children;
    children.reserve(size_t(m_childCount));
    for (TDCTreeNode* c = m_firstChild; c; c = c->m_next)
        children.push_back(c);
    // Checks for order first, one comparison per neighbour pair, and stops at the first pair out
    // of order. Descending order sorts ascending and then reverses.
    bool ordered = true;
    for (size_t i = 1; i < children.size() && ordered; ++i)
        ordered = tree->CompareNodes(children[i], children[i - 1]) >= 0;
    if (!ordered)
        std::stable_sort(children.begin(), children.end(),
                         [tree](TDCTreeNode* a, TDCTreeNode* b) { return tree->CompareNodes(a, b) < 0; });
    if (tree->SortOrder() == soDescending)
        std::reverse(children.begin(), children.end());
    TDCTreeNode* prev = nullptr;
    for (TDCTreeNode* c : children) {
        c->m_prev = prev;
        if (prev)
            prev->m_next = c;
        prev = c;
    }
    // Safe because there are at least two children here.
    prev->m_next = nullptr;
    m_firstChild = children.front();
    m_lastChild = children.back();
    tree->Items().StructureChanged();
    if (!tree->Items().IsUpdating())
        tree->UpdateLayout();
}

// ---------------------------------------------------------------------------------------------
// The collection

TDCTreeNodes::TDCTreeNodes(TDCCustomTreeView* tree) : m_tree(tree) {}

TDCTreeNodes::~TDCTreeNodes() = default;

TDCTreeNode* TDCTreeNodes::InternalAdd(TDCTreeNode* node, const QString& text, TDCNodeAttachMode mode, void* data,
                                       TDCTreeNodeClass cls) {
    // A given node must belong to this tree, must not be the root and must not be being deleted.
    // The class is an explicit cls, or else the tree's class, which OnCreateNodeClass may replace
    // given the level of the new node: one deeper than node for the child modes, the same for
    // sibling modes, and 0 without a node. If the handler returns null, the tree's class is used.
    if (node && (node->m_tree != m_tree || node->isRoot() || node->flag(TDCTreeNode::fDeleting)))
        throw EInvalidOperation(QStringLiteral("Invalid Node"));
    StructureChanged();
    m_tree->EraseBandOutline();
    if (!cls) {
        cls = m_tree->NodeClass();
        if (m_tree->OnCreateNodeClass) {
            const bool child = mode == naAddChild || mode == naAddChildFirst;
            const int level = node ? node->GetLevel() + (child ? 1 : 0) : 0;
            m_tree->OnCreateNodeClass(m_tree, level, cls);
            if (!cls)
                cls = m_tree->NodeClass();
        }
    }
    TDCTreeNode* created = cls->create(this);
    created->link(node, mode);
    // Text and data are set raw after linking, so no sorting or repaint happens here; AfterInsert
    // deals with the new node.
    created->SetTextRaw(text);
    created->SetDataRaw(data);
    m_tree->AfterInsert(created);
    return created;
}

TDCTreeNode* TDCTreeNodes::Add(TDCTreeNode* sibling, const QString& text) {
    return InternalAdd(sibling, text, naAdd);
}

TDCTreeNode* TDCTreeNodes::AddFirst(TDCTreeNode* sibling, const QString& text) {
    return InternalAdd(sibling, text, naAddFirst);
}

TDCTreeNode* TDCTreeNodes::AddChild(TDCTreeNode* parent, const QString& text) {
    return InternalAdd(parent, text, naAddChild);
}

TDCTreeNode* TDCTreeNodes::AddChildFirst(TDCTreeNode* parent, const QString& text) {
    return InternalAdd(parent, text, naAddChildFirst);
}

TDCTreeNode* TDCTreeNodes::Insert(TDCTreeNode* before, const QString& text) {
    return InternalAdd(before, text, naInsert);
}

TDCTreeNode* TDCTreeNodes::AddChildObject(TDCTreeNode* parent, const QString& text, void* data) {
    return InternalAdd(parent, text, naAddChild, data);
}

void TDCTreeNodes::Clear() {
    m_tree->clearNodes();
}

void TDCTreeNodes::Delete(TDCTreeNode* node) {
    if (node)
        node->Delete();
}

void TDCTreeNodes::Assign(const TDCTreeNodes& source) {
    if (&source == this)
        return;
    m_tree->assignNodes(source);
}

void TDCTreeNodes::BeginUpdate() {
    m_tree->beginUpdate();
}

void TDCTreeNodes::EndUpdate() {
    m_tree->endUpdate();
}

// Updates may nest; any count above zero means updating.
bool TDCTreeNodes::IsUpdating() const {
    return m_tree->m_updateCount > 0;
}

// Counts every node, collapsed ones included, and not the root.
int TDCTreeNodes::GetCount() const {
    return m_tree->Root()->m_descendantCount;
}

namespace {
// Owners with at least this many children get a child index for GetItem instead of a walk through
// the list.
constexpr int kIndexedChildren = 256;
}

const TDCTreeNodes::ChildIndex& TDCTreeNodes::childIndex(const TDCTreeNode* owner) const {
    // Built on first use and kept in a mutable map per owner. starts[i] is where child i's subtree
    // begins within the owner's numbering. For example, children with 0, 2 and 1 descendants give
    // 0, 1 and 4.
    ChildIndex& ci = m_childIndex[owner];
    if (ci.nodes.empty()) {
        ci.nodes.reserve(size_t(owner->m_childCount));
        ci.starts.reserve(size_t(owner->m_childCount));
        int start = 0;
        for (TDCTreeNode* c = owner->m_firstChild; c; c = c->m_next) {
            ci.nodes.push_back(c);
            ci.starts.push_back(start);
            start += 1 + c->m_descendantCount;
        }
    }
    return ci;
}

TDCTreeNode* TDCTreeNodes::GetItem(int index) const {
    const TDCTreeNode* root = m_tree->Root();
    if (index < 0 || index >= root->m_descendantCount)
        throw ETreeViewError(QStringLiteral("Index out of bounds (%1)").arg(index));
    // An index next to the last one found is reached with one GetNext or GetPrev, so a loop over
    // every index costs one step each.
    if (m_cacheNode && index >= m_cacheIndex - 1 && index <= m_cacheIndex + 1) {
        TDCTreeNode* n = m_cacheNode;
        if (index == m_cacheIndex + 1)
            n = n->GetNext();
        else if (index == m_cacheIndex - 1)
            n = n->GetPrev();
        m_cacheNode = n;
        m_cacheIndex = index;
        return n;
    }
    // Descend from the root, skipping whole sibling subtrees; from the nearer end of each list.
    const TDCTreeNode* owner = root;
    int rest = index;
    // At each owner, finds the child whose subtree covers rest. A rest of 0 is the child itself;
    // otherwise 1 is taken off for that child and the search goes on among its children. For
    // example, if A has 2 descendants, index 3 passes A's span of 3 and is B.
    for (;;) {
        const int total = owner->m_descendantCount;
        TDCTreeNode* found = nullptr;
        if (owner->m_childCount >= kIndexedChildren) {
            const ChildIndex& ci = childIndex(owner);
            // upper_bound minus one is the last start not greater than rest.
            const auto it = std::upper_bound(ci.starts.begin(), ci.starts.end(), rest) - 1;
            found = ci.nodes[size_t(it - ci.starts.begin())];
            rest -= *it;
        } else if (rest < total / 2) {
            for (TDCTreeNode* c = owner->m_firstChild; c; c = c->m_next) {
                const int span = 1 + c->m_descendantCount;
                if (rest < span) {
                    found = c;
                    break;
                }
                rest -= span;
            }
        } else {
            // start walks back to each child's first index. For example, with a total of 4 and B a
            // leaf last, B starts at 3, so rest 3 is B.
            int start = total;
            for (TDCTreeNode* c = owner->m_lastChild; c; c = c->m_prev) {
                start -= 1 + c->m_descendantCount;
                if (rest >= start) {
                    rest -= start;
                    found = c;
                    break;
                }
            }
        }
        if (rest == 0) {
            m_cacheNode = found;
            m_cacheIndex = index;
            return found;
        }
        rest -= 1;
        owner = found;
    }
}

TDCTreeNode* TDCTreeNodes::GetFirstNode() const {
    return m_tree->Root()->m_firstChild;
}

// The last node in pre-order, inside collapsed subtrees too.
TDCTreeNode* TDCTreeNodes::GetLastNode() const {
    TDCTreeNode* n = m_tree->Root()->m_lastChild;
    while (n && n->m_lastChild)
        n = n->m_lastChild;
    return n;
}

// The last visible row, because the descent stops at a collapsed node. lastPageTop starts from it.
TDCTreeNode* TDCTreeNodes::GetLastExpandedNode() const {
    TDCTreeNode* n = m_tree->Root()->m_lastChild;
    while (n && n->flag(TDCTreeNode::fExpanded) && n->m_lastChild)
        n = n->m_lastChild;
    return n;
}

int TDCTreeNodes::VisibleRowCount() const {
    return m_tree->Root()->m_visibleRows;
}

// Goes down the same way as GetItem but with rowSpan, so only visible rows count, and it always
// scans siblings from the front.
TDCTreeNode* TDCTreeNodes::GetVisibleItem(int row) const {
    const TDCTreeNode* owner = m_tree->Root();
    if (row < 0 || row >= owner->m_visibleRows)
        throw ETreeViewError(QStringLiteral("Index out of bounds (%1)").arg(row));
    int rest = row;
    for (;;) {
        TDCTreeNode* found = nullptr;
        for (TDCTreeNode* c = owner->m_firstChild; c; c = c->m_next) {
            const int span = c->rowSpan();
            if (rest < span) {
                found = c;
                break;
            }
            rest -= span;
        }
        if (rest == 0)
            return found;
        rest -= 1;
        owner = found;
    }
}

} // namespace vx
