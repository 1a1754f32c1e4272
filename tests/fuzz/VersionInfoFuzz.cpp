// The version block of a program file (the running program's own, a downloaded updater, the
// program files a data folder holds): the ELF section of ours, or the first whole block anywhere.
// fuzz target links: vx_common
// fuzz target max_len: 262144
#include "FuzzSupport.h"

#include "common/VersionInfo.h"

using namespace vx;

namespace {

VersionBlockEntries entries() {
    return {{"Translation", "040904E4"},
            {"FileVersion", "7.41.0.12"},
            {"ProductVersion", "7.41"},
            {"LegalCopyright", "Copyright \u00a9 Quelt"}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QByteArray block = EncodeVersionBlock(entries());
        const QByteArray begin = block.left(block.indexOf('\0') + 1);
        return vxfuzz::Seeds{{"block", block},
                             {"carried", "MZ" + QByteArray(40, '\0') + begin + "A" + QByteArray(1, '\0') + block},
                             {"broken", block.left(block.size() / 2) + block}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    const auto block = FindVersionBlock(bytes);
    if (!block)
        return 0;
    // A block found writes back to one that reads as the same.
    const QByteArray again = EncodeVersionBlock(*block);
    if (again.size() < 8 * 1024)
        VX_FUZZ_CHECK(FindVersionBlock(again) == block);
    return 0;
}
