#pragma once
// Manifest nodes for the log tree's tests.
#include "catalog/QueltTree.h"

namespace vxtest {

inline vx::TQueltTreeNode* addNode(vx::TQueltTree& tree, vx::TDCTreeNode* parent, const QString& text,
                                   const QString& id, const QString& fileName = {}) {
    vx::TQueltTreeNode* node = tree.AddChild(parent, text);
    node->Record_ID = id;
    node->Filename = fileName;
    return node;
}

} // namespace vxtest
