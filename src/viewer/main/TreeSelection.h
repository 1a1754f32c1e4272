#pragma once
// The rules of the catalogue tree's selection that need no window: whether a change may happen and
// what a refused Ctrl- or Alt-click does instead, and finding a node by its id.
#include "catalog/QueltTree.h"

#include <QString>

namespace vx::viewer {

struct TreeChangingState {
    bool ctrl = false;        // Ctrl held, and the selection is not the program's own
    bool alt = false;         // Alt held
    bool pageLoading = false; // FPageLoading
    bool pageEnabled = true;  // the page container can take the focus
};

enum class TreeChangingAction {
    None,
    Popout,        // the document opens in a pop-out window
    PopoutRefused, // only Tessels open in pop-outs
    OpenAddress    // the node's page of the catalogue web site
};

struct TreeChangingDecision {
    bool allow = false;
    TreeChangingAction action = TreeChangingAction::None;
    QString address; // OpenAddress
};

TreeChangingDecision decideTreeChanging(const TreeChangingState& state, const TQueltTreeNode* node,
                                        const QString& sourceId, const QString& updateBaseUrl);

inline const QString kPopoutRefusalText = QStringLiteral("Only Tessels can be viewed in a popout window.");
inline const QString kBrowserErrorText =
    QStringLiteral("An error occurred when trying to open the link in your default browser!");

// The first node (in tree order) whose Record_ID is id; null when none.
TQueltTreeNode* findRecord(const TQueltTree& tree, const QString& id, Qt::CaseSensitivity cs = Qt::CaseSensitive);

} // namespace vx::viewer
