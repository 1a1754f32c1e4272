// Word templates from outside (RTF the user edited in a word processor): tokens written back
// unchanged, tags filled and the item band repeated, each result again an RTF document.
// fuzz target links: vx_platform
#include "FuzzSupport.h"

#include "platform/RtfDocument.h"

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{
            {"split.rtf",
             "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard By: {\\b <#Prep}{\\i aredBy>}\\u8212?\\'e9\\par}"},
            {"band.rtf",
             "{\\rtf1\\trowd\\cellx2000\\pard\\intbl {<#table:D1>}\\cell{\\trowd\\cellx2000\\row}\n"
             "\\trowd\\cellx2000\\pard\\intbl {<#_Qty>\\cell}{\\trowd\\cellx2000\\row}\\pard <#Total>\\par}"},
            {"binary.rtf", "{\\rtf1{\\pict\\jpegblip\\bin4 \x01\x02}\\uc2\\u-4064??x}"},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    auto doc = RtfDocument::parse(bytes);
    if (!doc)
        return 0;
    VX_FUZZ_CHECK(doc->toBytes() == bytes);
    (void)doc->plainText();
    doc->fillBand(QStringLiteral("table:D1"), 3, [](int record, const QString& name) -> std::optional<QString> {
        return name + QStringLiteral("{\\}\n") + QString::number(record);
    });
    VX_FUZZ_CHECK(RtfDocument::parse(doc->toBytes()));
    doc->replaceTags([](const QString& name) -> std::optional<QString> { return name.toUpper() + QChar(0x4e2d); });
    VX_FUZZ_CHECK(RtfDocument::parse(doc->toBytes()));
    return 0;
}
