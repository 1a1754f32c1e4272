// The tree file loader: a zip archive ("PK" in any case) that must pass the archive test, holding
// the stream as its first entry, or a bare stream. What loads must save and load again unchanged.
// Read from memory, a zip gets libzip's verdict and bytes, whichever reader took it.
// fuzz target links: vx_catalog
#include "FuzzSupport.h"
#include "TreeSeeds.h"

#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "platform/ZipArchive.h"

#include <QFile>

using namespace vx;

namespace {

QByteArray treeFile(const QByteArray& stream) {
    const QString path = vxfuzz::sandbox().path("seed/Catalog.man");
    writeTreeFileBytes(path, stream, "06032009.1");
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"catalogue.man", treeFile(vxfuzz::catalogueStream())},
                             {"properties.man", treeFile(vxfuzz::propertyStream())},
                             {"empty.man", treeFile(vxfuzz::emptyStream())},
                             {"bare-catalogue", vxfuzz::catalogueStream()}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    if (bytes.size() >= 2 && bytes.left(2).toUpper() == "PK") {
        QByteArray stream, reference;
        const TreeFileResult result = readTreeDataBytes(bytes, stream);
        const bool read = result.ok();
        ZipReader zip;
        const bool libzip = zip.openData(bytes) && zip.count() >= 1 && zip.readInto(0, reference) &&
                            zip.test(8LL * 1024 * 1024 * 1024, 0);
        // A large stream whose top level claims more than it can hold is refused before it inflates.
        VX_FUZZ_CHECK(read == libzip || (libzip && result.status == TreeFileStatus::StreamError));
        VX_FUZZ_CHECK(!read || stream == reference);
    }
    const QString path = vxfuzz::writeScratch("tree/Catalog.man", bytes);
    TQueltTree tree;
    if (!tree.LoadFromFile(path).ok())
        return 0;
    const QByteArray saved = tree.SaveToStream();
    const QString copyPath = vxfuzz::sandbox().path("tree/Catalog.copy");
    VX_FUZZ_CHECK(tree.SaveToFile(copyPath, "comment"));
    TQueltTree copy;
    VX_FUZZ_CHECK(copy.LoadFromFile(copyPath).ok());
    VX_FUZZ_CHECK(copy.SaveToStream() == saved);
    return 0;
}
