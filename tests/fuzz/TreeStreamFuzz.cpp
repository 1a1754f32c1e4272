// The tree stream reader and a tree's load from a stream (every catalogue file, search index and
// update log ends up here). What loads must save and load again unchanged.
// fuzz target links: vx_catalog
#include "FuzzSupport.h"
#include "TreeSeeds.h"

#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"catalogue", vxfuzz::catalogueStream()},
                             {"properties", vxfuzz::propertyStream()},
                             {"empty", vxfuzz::emptyStream()}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);

    TreeStream stream;
    const TreeStreamResult model = readTreeStream(bytes, stream);
    // One top-level node at a time (treedump): the same verdict and, together, the same nodes.
    TreeStream tops;
    const TreeStreamResult byTops = readTreeStreamTops(bytes, [&](const TreeStream& one) {
        VX_FUZZ_CHECK(one.nodes.size() == 1);
        tops.nodes.insert(tops.nodes.end(), one.nodes.begin(), one.nodes.end());
    });
    VX_FUZZ_CHECK(model.ok == byTops.ok && model.error == byTops.error);
    VX_FUZZ_CHECK(!model.ok || writeTreeStream(tops) == writeTreeStream(stream));
    if (model.ok) {
        const QByteArray written = writeTreeStream(stream);
        TreeStream again;
        VX_FUZZ_CHECK(readTreeStream(written, again).ok);
        VX_FUZZ_CHECK(writeTreeStream(again) == written);
    }

    // An empty tree nobody watches is built as the stream is checked; a tree with a load handler
    // has the whole stream checked first. Both end alike, and a bad stream leaves the first empty.
    TQueltTree tree;
    const TreeStreamResult loaded = tree.LoadFromStream(bytes);
    TQueltTree watched;
    int checkedExpansions = 0;
    watched.OnAfterInsert = [](TDCCustomTreeView*, TDCTreeNode*) {};
    watched.OnExpanded = [&](TDCCustomTreeView*, TDCTreeNode*) { ++checkedExpansions; };
    const TreeStreamResult checked = watched.LoadFromStream(bytes);
    VX_FUZZ_CHECK(loaded.ok == checked.ok && loaded.error == checked.error);
    VX_FUZZ_CHECK(tree.SaveToStream() == watched.SaveToStream());
    // A tree with the Viewer's handlers (selection and expansion) is built as the stream is checked
    // unless it holds an expansion: it ends alike and hears of the same expansions, none from a
    // bad stream.
    TQueltTree viewer;
    int viewerExpansions = 0;
    viewer.OnChange = [](TDCCustomTreeView*, TDCTreeNode*) {};
    viewer.OnExpanded = [&](TDCCustomTreeView*, TDCTreeNode*) { ++viewerExpansions; };
    const TreeStreamResult shown = viewer.LoadFromStream(bytes);
    VX_FUZZ_CHECK(shown.ok == checked.ok && shown.error == checked.error);
    VX_FUZZ_CHECK(viewer.SaveToStream() == watched.SaveToStream());
    VX_FUZZ_CHECK(viewerExpansions == checkedExpansions && (shown.ok || viewerExpansions == 0));
    VX_FUZZ_CHECK(loaded.ok || (tree.GetCount() == 0 && tree.NodeClass() == TQueltTreeNode::StaticClass()));
    if (loaded.ok) {
        const QByteArray saved = tree.SaveToStream();
        TQueltTree copy;
        VX_FUZZ_CHECK(copy.LoadFromStream(saved).ok);
        VX_FUZZ_CHECK(copy.SaveToStream() == saved);
    }
    return 0;
}
