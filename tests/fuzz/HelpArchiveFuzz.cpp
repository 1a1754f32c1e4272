// The help archive "Tavro_Help.KV" as the update run or a share delivers it: the archive test,
// the version, the rewrite of "Help.HTML", the sections the rewritten text yields, the table of
// contents and the pictures. Every top-level caption of the contents must be found as a topic.
// fuzz target links: vx_viewer_pages
#include "FuzzSupport.h"

#include "catalog/KVSections.h"
#include "catalog/KVTagParser.h"
#include "viewer/pages/HelpArchive.h"

using namespace vx;
using namespace vx::viewer;

namespace {

constexpr qint64 kMaxTotal = 16 * 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QByteArray html = "<html><body>\r\n<TSNav Heading=\"Getting Started\"></TSNav><p>Intro "
                                "<a href=\"(http://example.com\">(http://example.com</a></p>\r\n"
                                "<TSNav Heading=\"Search\"></TSNav><img src=\"shot.jpg\">\r\n"
                                "<TSNav Heading=\"\x97Search - Text\"></TSNav><p>\x97Search - Text</p>"
                                "<p style=\"font-family: Futura Lt BT, Futura Lt, Arial\">x</p></body></html>";
        const QByteArray plain = "<html><body class=x><kvSection name=\"One\"></kvSection>text</body></html>";
        return vxfuzz::Seeds{
            {"Tavro_Help.KV",
             writeZipData({{"Help.HTML", html, false}, {"shot.jpg", QByteArray(200, '\xff'), true}}, "7.40.2.5")},
            {"plain.KV", writeZipData({{"help.html", plain, true}}, "7.40")},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    const QString path = vxfuzz::writeScratch(QStringLiteral("help/Tavro_Help.KV"), bytes);
    HelpArchive help;
    if (!help.Open(path, kMaxTotal))
        return 0;
    help.Version();
    for (const bool arial : {false, true}) {
        const QByteArray text = help.Member(kHelpMember, {true, QStringLiteral("/hf/"), arial});
        if (arial)
            VX_FUZZ_CHECK(!text.toLower().contains("futura lt bt, futura lt, "));
        TKVInfo info;
        TKVTagParser parser(&info);
        parser.Parse(text);
        const std::vector<HelpContentsNode> contents = BuildHelpContents(info);
        for (const HelpContentsNode& node : contents)
            VX_FUZZ_CHECK(FindHelpTopic(contents, node.caption) >= 0);
    }
    for (const QString& name : help.zip().names())
        help.Picture(name);
    return 0;
}
