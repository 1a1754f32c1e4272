/*
 * Hands out section anchors from one process-wide counter and copies a section tree into a visual
 * tree in pre-order, each new node becoming the parent of its section's children.
 */
#include "catalog/KVSections.h"

#include "catalog/dcTreeNodes.h"

#include <atomic>

namespace vx {

namespace {
std::atomic<int> g_bookmarkCounter{1000000};
}

int BookmarkCounter() {
    return g_bookmarkCounter.load();
}
void ResetBookmarkCounter(int value) {
    g_bookmarkCounter.store(value);
}

TKVSection* TKVSection::AddChild(const QString& title) {
    auto child = std::make_unique<TKVSection>();
    child->Anchor = QStringLiteral("KVBookmark_") + QString::number(++g_bookmarkCounter);
    child->Title = title;
    Children.push_back(std::move(child));
    return Children.back().get();
}

void AssignSectionTo(const TKVSection& section, const TSectionNodeAdder& addNode, void* parent) {
    void* node = addNode(parent, section);
    for (const auto& c : section.Children)
        AssignSectionTo(*c, addNode, node);
}

void AssignSectionTo(const TKVSection& section, TDCTreeNodes& nodes) {
    TTreeUpdate update(nodes);
    nodes.Clear();
    AssignSectionTo(section, [&](void* parent, const TKVSection& s) -> void* {
        // The section pointer is stored as the node's data with const cast away, so the tree's
        // nodes point into sections owned by the TKVInfo and must not outlive it.
        return nodes.AddChildObject(static_cast<TDCTreeNode*>(parent), s.Title, const_cast<TKVSection*>(&s));
    });
}

TKVInfo::TKVInfo() : m_root(std::make_unique<TKVSection>()) {
    // Parsing starts adding sections under the root.
    Section = m_root.get();
}

} // namespace vx
