// The log tree's nodes: copies of manifest nodes and the parent comparison.
#include "LogTestSupport.h"

#include "update/LogNodes.h"
#include "update/UpdateEngine.h"

#include <gtest/gtest.h>

using namespace vxtest;

TEST(LogNodes, CopyNodeToLogCopiesEverythingInSilver) {
    vx::TQueltTree manifest;
    // A folder node with one fully decorated leaf and one plain leaf, so the copy must carry both
    // children and every field of the decorated one.
    vx::TQueltTreeNode* folder = addNode(manifest, nullptr, "Notebooks", "10");
    folder->SetImageIndex(2);
    vx::TQueltTreeNode* leaf = addNode(manifest, folder, "A100 Datasheet", "100", "A100.KV");
    leaf->Version = 3;
    leaf->Action = "New File - Version 3 ";
    leaf->Download = true;
    leaf->SetImageIndex(5);
    leaf->SetSelectedIndex(6);
    addNode(manifest, folder, "A200 Datasheet", "200", "A200.KV");

    vx::TQueltTree log;
    // The copy is placed under a source node below the log's root, as the log nests it.
    vx::TQueltTreeNode* root = addNode(log, nullptr, " Update started on Monday", "");
    vx::TQueltTreeNode* source = addNode(log, root, "Worldwide Tessels", "");
    vx::TDCTreeNode* copy = vx::CopyNodeToLog(log, folder, source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), source);
    EXPECT_EQ(copy->Text(), "Notebooks");
    EXPECT_EQ(copy->ImageIndex(), 2);
    // Both children come along with the folder, not only the folder node.
    ASSERT_EQ(copy->GetCount(), 2);
    const vx::TQueltTreeNode* leafCopy = vx::AsQuelt(copy->GetFirstChild());
    ASSERT_NE(leafCopy, nullptr);
    // Record equality means the copy carries the leaf's record fields (version, action, download
    // and the rest), and not just its text.
    EXPECT_EQ(leafCopy->Record(), leaf->Record());
    EXPECT_EQ(leafCopy->ImageIndex(), 5);
    EXPECT_EQ(leafCopy->SelectedIndex(), 6);
    // Checking the first and last child covers both copies of the leaves as well as the folder.
    for (const vx::TDCTreeNode* n : {copy, copy->GetFirstChild(), copy->GetLastChild()})
        EXPECT_EQ(n->GetFont().Color, vx::kLogSilverColor) << n->Text().toStdString();
    // The manifest is left as it was.
    EXPECT_NE(folder->GetFont().Color, vx::kLogSilverColor);
}

TEST(LogNodes, HasSameParent) {
    vx::TQueltTree a, b;
    vx::TQueltTreeNode* rootA = addNode(a, nullptr, "Notebooks", "10");
    // Root texts differ on purpose: only Record_ID takes part in the parent comparison, and the
    // nodes may belong to different trees.
    vx::TQueltTreeNode* rootB = addNode(b, nullptr, "Notebooks moved", "10");
    vx::TQueltTreeNode* otherB = addNode(b, nullptr, "Desktops", "11");
    vx::TQueltTreeNode* leafA = addNode(a, rootA, "A100", "100");
    vx::TQueltTreeNode* leafB = addNode(b, rootB, "A100", "100");
    vx::TQueltTreeNode* leafOther = addNode(b, otherB, "A100", "100");
    struct Case {
        const vx::TDCTreeNode* x;
        const vx::TDCTreeNode* y;
        bool same;
    } cases[] = {
        {rootA, rootB, true},      // both roots
        {rootA, otherB, true},     // roots, whatever their ids
        {leafA, leafB, true},      // parents with equal Record_IDs
        {leafA, leafOther, false}, // parents differ
        {leafA, rootB, false},     // one root, one child
    };
    // Two roots count as having the same parent even with different ids; two children match when
    // their parents' Record_IDs are equal; a root never matches a child.
    for (const Case& c : cases)
        EXPECT_EQ(vx::HasSameParent(c.x, c.y), c.same)
            << c.x->Text().toStdString() << " / " << c.y->Text().toStdString();
}
