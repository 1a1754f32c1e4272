// The check of a downloaded file by its extension, as the update run applies it to what a server
// sent (the input's first byte picks the extension): a package passes exactly when the archive
// test of its bytes in memory passes, a program or dictionary exactly when it holds no "<html>"
// in any letter case, an information file is read without harm, and a manifest passes exactly when
// the same check of its bytes in memory passes.
// fuzz target links: vx_update
#include "FuzzSupport.h"
#include "PackageSeed.h"

#include "platform/PlainZip.h"
#include "update/UpdateEngine.h"

using namespace vx;

namespace {

const char* const kNames[] = {"p.kv", "TavroUpdater.exe", "info.tavro", "Catalog.man"};

QByteArray seed(char kind, const QByteArray& bytes) {
    return QByteArray(1, kind) + bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{
            {"package", seed(0, vxfuzz::seedPackage())},
            {"page-as-package", seed(0, "<HTML><body>Not found</body></html>")},
            {"program", seed(1, QByteArray("MZ\0\0program <htm", 17))},
            {"page-as-program", seed(1, "<Html>gateway error</html>")},
            {"information", seed(2, "[Application]\r\nVarnex=5.0\r\n")},
            {"manifest", seed(3, vxfuzz::seedPackage())},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int kind = data[0] % 4;
    const QByteArray bytes = vxfuzz::input(data + 1, size - 1);
    const QString name = QString::fromLatin1(kNames[kind]);
    const QString path = vxfuzz::writeScratch(QStringLiteral("fetched/") + name, bytes);
    const bool passed = CheckFetchedFile(path, name);
    if (kind == 0)
        VX_FUZZ_CHECK(passed == testZipData(bytes));
    if (kind == 1)
        VX_FUZZ_CHECK(passed == !bytes.toLower().contains("<html>"));
    if (kind == 3)
        VX_FUZZ_CHECK(passed == CheckFetchedTreeData(bytes));
    return 0;
}
