// "Install.cfg", the answers of an unattended installation, read from the installer's folder.
// What parses must write back to bytes that parse to the same lines.
// fuzz target links: vx_setup
#include "FuzzSupport.h"

#include "setup/InstallConfig.h"

#include <QFileInfo>

using namespace vx::setup;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{
            {"prepared", InstallConfig(QStringList{"Product=Varnex", "Install Path=%PROGRAM_FILES%\\Quelt Varnex\\",
                                                   "Internet Update=True", "Proxy Auto Configure=False",
                                                   "Location=Springfield", "U.S. Tessels=True"})
                             .toBytes()},
            {"gateway", "Product=Gateway\n"},
            {"odd", "=\r\nname\r\nA=b=c\r\n\r\nSkinning=false"}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    const InstallConfig cfg = InstallConfig::parse(bytes);
    for (const char* name : {"Product", "Install Path", "Proxy Auto Configure", "Location", "Skinning"}) {
        cfg.value(QString::fromLatin1(name));
        cfg.isTrue(QString::fromLatin1(name));
    }
    const InstallConfig again = InstallConfig::parse(cfg.toBytes());
    VX_FUZZ_CHECK(again.lines() == cfg.lines());
    // The file form: read from a folder the way the installer reads its own.
    vxfuzz::writeScratch("setup/Install.cfg", bytes);
    const auto loaded = InstallConfig::load(QFileInfo(vxfuzz::writeScratch("setup/x", {})).absolutePath());
    VX_FUZZ_CHECK(bytes.size() > kInstallConfigMaxSize || (loaded && loaded->lines() == cfg.lines()));
    return 0;
}
