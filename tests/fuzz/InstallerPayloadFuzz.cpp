// The installer's own file: the trailer at its end, the zip it points to, the resources and the
// programs' signatures. Whatever the bytes, the reader either refuses with a reason or hands out
// every resource.
// fuzz target links: vx_setup
#include "FuzzSupport.h"

#include "setup/InstallerPayload.h"

#include "platform/Signature.h"
#include "platform/ZipArchive.h"

using namespace vx;
using namespace vx::setup;

namespace {

const QByteArray kKey(32, '\x07');

QString publicKeyHex() {
    return QString::fromLatin1(ed25519PublicKey(kKey).toHex());
}

QByteArray soundInstaller() {
    QList<ZipMember> members;
    for (const QString& name : payloadResourceNames()) {
        if (name.endsWith(QLatin1String(".sig")))
            continue;
        const QByteArray data = name.toLatin1() + " resource";
        members << ZipMember{name, data};
        if (name == QLatin1String("VX") || name == QLatin1String("GATEWAY"))
            members << ZipMember{name + QStringLiteral(".sig"), ed25519Sign(kKey, data).toHex(), true};
    }
    return appendPayload("\x7f"
                         "ELF program",
                         writeZipData(members, QString()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QByteArray sound = soundInstaller();
        return vxfuzz::Seeds{{"sound", sound},
                             {"trailer-only", encodeTrailer({0, 0})},
                             {"no-payload", "\x7f"
                                            "ELF program"}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    InstallerPayload payload;
    const bool ok = payload.openData(bytes, publicKeyHex());
    VX_FUZZ_CHECK(ok == payload.isOpen());
    VX_FUZZ_CHECK(ok || !payload.errorString().isEmpty());
    if (ok) {
        for (const QString& name : payloadResourceNames())
            VX_FUZZ_CHECK(payload.resource(name).has_value());
    }
    // The file form reads the same way.
    InstallerPayload fromFile;
    VX_FUZZ_CHECK(fromFile.open(vxfuzz::writeScratch("setup/varnex-setup", bytes), publicKeyHex()) == ok);
    return 0;
}
