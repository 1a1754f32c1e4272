#pragma once
// The catalogue tree used everywhere in the three programs (data-source list, catalogue, search
// index, update logs, subscription lists): the tree control whose nodes carry the catalogue record.
#include "catalog/QueltRecord.h"
#include "catalog/dcTreeView.h"

namespace vx {

class TQueltTreeNode : public TDCTreeNode, public QueltRecord {
    VX_DECLARE_NODE_CLASS(TQueltTreeNode)
public:
    explicit TQueltTreeNode(TDCTreeNodes* owner) : TDCTreeNode(owner) {}

    // The plain node part, then the record when the source is a catalogue node too.
    void Assign(const TDCTreeNode& source) override;
    // The 14 record texts as long strings (int32 length and Windows-1252 bytes).
    void ReadData(QIODevice& stream) override;
    void WriteData(QIODevice& stream) const override;

    QueltRecord& Record() { return *this; }
    const QueltRecord& Record() const { return *this; }

protected:
    ~TQueltTreeNode() override = default;
};

// Registers "TQueltTreeNode" unless a class of that name is registered already.
void RegisterQueltTreeNode();

// A node as a catalogue node; null for other classes.
inline TQueltTreeNode* AsQuelt(TDCTreeNode* node) {
    return dynamic_cast<TQueltTreeNode*>(node);
}
inline const TQueltTreeNode* AsQuelt(const TDCTreeNode* node) {
    return dynamic_cast<const TQueltTreeNode*>(node);
}

// The node collection of a catalogue tree, its items typed as catalogue nodes.
class TQueltTreeNodes {
public:
    explicit TQueltTreeNodes(TDCTreeNodes& items) : m_items(items) {}
    TDCTreeNodes& Nodes() const { return m_items; }
    int GetCount() const { return m_items.GetCount(); }
    // The node at an absolute index; null for a node of another class.
    TQueltTreeNode* GetItem(int index) const { return AsQuelt(m_items.GetItem(index)); }
    TQueltTreeNode* operator[](int index) const { return GetItem(index); }

private:
    TDCTreeNodes& m_items;
};

class TQueltTree : public TDCTree {
public:
    TQueltTree();

    // The node at an absolute index (depth first), as a catalogue node; null for nodes of other
    // classes. Raises the errors of GetItem for a bad index.
    TQueltTreeNode* GetItem(int index) const;
    TQueltTreeNodes GetItems() { return TQueltTreeNodes(Items()); }
    int GetCount() const { return Items().GetCount(); }
    // Adds a catalogue node as last child of parent (null: top level).
    TQueltTreeNode* AddChild(TDCTreeNode* parent, const QString& text);

    // The caption of the label bound to the control (the window shows it beside the tree).
    QString BoundLabelCaption;
};

// The data-source list's groups (top-level nodes with children) in bold, whatever the file says,
// as the update run's merge makes them: a "Catalogs.dat" without fonts shows them so too.
void boldGroups(TQueltTree& list);

} // namespace vx
