/*
 * Decides whether a tree selection change goes ahead, or what a held Ctrl or Alt does instead, and
 * finds a node by record id.
 */
#include "TreeSelection.h"

#include "viewer/main/PageRoad.h"

namespace vx::viewer {

TreeChangingDecision decideTreeChanging(const TreeChangingState& state, const TQueltTreeNode* node,
                                        const QString& sourceId, const QString& updateBaseUrl) {
    TreeChangingDecision d;
    // A held key, a loading page or a disabled page each refuse the change. A refusal with no
    // node, or with neither key held, has no action.
    d.allow = !state.ctrl && !state.alt && !state.pageLoading && state.pageEnabled;
    if (d.allow || !node)
        return d;
    // A document is a node with a parent and no children. Ctrl+Alt on a document pops it out,
    // while Ctrl on a folder does nothing.
    const bool document = node->Parent() && node->GetCount() == 0;
    if (state.ctrl && document) {
        d.action = popoutAllowed(sourceId) ? TreeChangingAction::Popout : TreeChangingAction::PopoutRefused;
    } else if (state.alt && !state.ctrl) {
        d.action = TreeChangingAction::OpenAddress;
        d.address = catalogWebAddress(updateBaseUrl, sourceId, node->GetCount() > 0, node->Record_ID, node->Filename);
    }
    return d;
}

TQueltTreeNode* findRecord(const TQueltTree& tree, const QString& id, Qt::CaseSensitivity cs) {
    for (int i = 0; i < tree.GetCount(); ++i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && n->Record_ID.compare(id, cs) == 0)
            return n;
    return nullptr;
}

} // namespace vx::viewer
