// The mark-up pre-processor over document HTML from the packages: sections, definitions,
// conditional blocks, system links, header and footer names, NotInPDF blocks.
// fuzz target links: vx_catalog
// fuzz target max_len: 262144
#include "FuzzSupport.h"

#include "catalog/KVSections.h"
#include "catalog/KVTagParser.h"

using namespace vx;

namespace {

// The seed mixes double, single and missing quotes; nested sections with a non-ASCII byte in a
// section name; NotInPDF ids in several cases, one padded with spaces; a condition whose name
// differs in case from the define; system links with and without content; and a section tag inside
// an HTML comment.
const QByteArray kDocument =
    "<html><head><title>Halvor 7410 X Server</title><style type=\"text/css\">\r\n<!--\r\n"
    ".title {font-size: 22px; color: #003366;}\r\n-->\r\n</style></head>\r\n<body>"
    "<kvHeader src=\"Header.htm\"><kvFooter src='Footer.htm'><kvDefine name=\"PRINT\"/>"
    "<kvSection name=\"Overview\"><p class=title>Halvor 7410 X Server</p>"
    "<table width=\"720\" ID=\"NotInPDF\"><tr><td><a href=\"#technicaldata\">Technical Data</a></td></tr></table>"
    "<kvSection name='Caf\xe9 menu'><div id=NotInPDF>a &lt; b</div></kvSection></kvSection>"
    "<kvIfDefined name=print><kvSection name=\"Ordering Information\"><ul><li>"
    "<a href=\"system://Price/10000_div?x=1\">price</a> <a href=\"kvp::10001_div.KV\">next</a>"
    "<a href=\"system://Empty\"></a></ul></kvSection></kvIfDefined>"
    "<!-- <kvSection name=X> --><form><ol><p ID=\" notinpdf \">end</p></ol></form></body></html>\r\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"document.html", kDocument},
                             {"unclosed", "<kvSection name=A><kvSection name=B>b</kvSection>tail<a href=x>"},
                             {"comment", "<!-- <a href=x> --><p id=NotInPDF>t<kvIfDefined name=X>x</kvIfDefined>"}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Reset at the start of every input, so each run starts the counter from the same value.
    ResetBookmarkCounter();
    TKVInfo info;
    TKVTagParser parser(&info);
    // Odd-length names get an empty string and even-length names get bracketed text, so both
    // outcomes are reached: a name of length 4 yields "[name: content]", one of length 5 yields an
    // empty QString.
    parser.OnSystemLink = [](const QString& name, const QString& content) {
        return name.size() % 2 ? QString() : QStringLiteral("[%1: %2]").arg(name, content);
    };
    // A do-nothing handler, so the parser always has one to call when a link is finished.
    parser.OnSystemLinkDone = [](const QString&, const QString&) {};
    // After this call, the check below requires that unclosed or stray section tags leave no
    // section open.
    parser.Parse(vxfuzz::input(data, size));
    // Parsing leaves the section being filled at the root.
    VX_FUZZ_CHECK(info.Section == info.Root());
    return 0;
}
