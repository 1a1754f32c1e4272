/*
 * Checks that TQueltTree::GetItems wraps the tree's own node list and gives null for an item
 * created as a plain TDCTreeNode.
 */
#include "catalog/QueltTree.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(QueltTree, ItemsTypedAsCatalogueNodes) {
    TQueltTree tree;
    TQueltTreeNode* a = tree.AddChild(nullptr, "a");
    tree.Items().InternalAdd(a, "plain", naAddChild, nullptr, TDCTreeNode::StaticClass());
    TQueltTreeNodes items = tree.GetItems();
    EXPECT_EQ(items.GetCount(), 2);
    EXPECT_EQ(items.GetItem(0), a);
    EXPECT_EQ(items[1], nullptr); // not a catalogue node
    EXPECT_EQ(&items.Nodes(), &tree.Items());
}
