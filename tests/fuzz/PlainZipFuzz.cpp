// The plain zip reader over fetched packages, against libzip's archive test: whatever it passes
// libzip passes too, and a package it extends reads again with the new member.
// fuzz target links: vx_platform
#include "FuzzSupport.h"
#include "PackageSeed.h"

#include "platform/PlainZip.h"
#include "platform/ZipArchive.h"

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QDateTime when = vxfuzz::seedTime();
        const QByteArray html = vxfuzz::seedPageHtml();
        return vxfuzz::Seeds{
            {"package.KV", vxfuzz::seedPackage()},
            {"indexed.KV",
             writeZipData({{"10001_div.html", html, false, when}, {"10001_div.idx", "Halvor", false, when}},
                          "06032009.2")},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    ZipReader libzip;
    const bool libzipPasses = libzip.openData(bytes) && libzip.test(1LL << 30);
    VX_FUZZ_CHECK(!testZipData(bytes) || libzipPasses);
    PlainZip zip;
    if (!zip.parse(bytes))
        return 0;
    VX_FUZZ_CHECK(zip.test() == libzipPasses);
    // Read into one buffer in turn (its room reused) gives what a fresh read gives; the test that
    // keeps an entry's bytes gives the test's verdict and, when it passes, what a read gives.
    QByteArray reused;
    for (int i = 0; i < zip.entries().size(); ++i) {
        const std::optional<QByteArray> fresh = zip.read(i);
        VX_FUZZ_CHECK(zip.readInto(i, reused) == fresh.has_value());
        VX_FUZZ_CHECK(!fresh || reused == *fresh);
        QByteArray kept;
        VX_FUZZ_CHECK(zip.test(i, kept) == libzipPasses);
        VX_FUZZ_CHECK(!libzipPasses || (fresh && kept == *fresh));
    }
    zip.indexOf(QStringLiteral("10000_DIV.HTML"));
    const QByteArray out = zip.withMember(QStringLiteral("fuzz.idx"), "index text", 6, ZipStamp::of(QDateTime()));
    if (!out.isEmpty()) {
        PlainZip again;
        VX_FUZZ_CHECK(again.parse(out));
        VX_FUZZ_CHECK(again.entries().size() == zip.entries().size() + 1);
        VX_FUZZ_CHECK(again.read(again.indexOf(QStringLiteral("fuzz.idx"))).value_or(QByteArray()) == "index text");
        VX_FUZZ_CHECK(!zip.test() || again.test());
    }
    return 0;
}
