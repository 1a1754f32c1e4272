// The rewrites of document HTML before the HTML view and the PDF output take it: empty anchors
// moved into blocks, page tags, Wingdings check marks, style sheets out of comments, and the
// blocks that PDF output leaves out. Any document may come from the server or a share.
// fuzz target links: vx_platform
// fuzz target max_len: 262144
#include "FuzzSupport.h"

#include "platform/Cp1252.h"
#include "platform/HtmlRewrite.h"

using namespace vx;

namespace {

const QByteArray kDocument =
    "<html><head><style type=\"text/css\">\r\n<!--\r\np {font-size: 12px;}\r\n-->\r\n</style></head><body>"
    "<a name=\"KVBookmark_1\"></a>\r\n<a name=\"KVBookmark_2\"></a> <h2 class=x><b>Title</b></h2>"
    "<p ID=\"NotInPDF\">hidden<p>shown<page><div ID=NotInPDF>x<div>y</div>z</div>"
    "<font face=\"Wingdings\" size=2>\xc3\xbc</font> <span style=\"font-family: wingdings\">\xc3\xbc</span>"
    "<table ID='notinpdf'><tr><td><a name=\"x\"></a><table><tr><td>x</td></tr></table></td></tr></table>"
    "</page><ul id=NotInPDF><li>a</ul></body></html>";

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"document.html", kDocument},
                             {"open.html", "<div id=NotInPDF><font Wingdings <style><a name=\"a\"></a>  "}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    // Documents reach the view decoded from UTF-8 or Windows-1252.
    for (const QString& html : {QString::fromUtf8(bytes), fromCp1252(bytes.constData(), bytes.size())}) {
        (void)prepareHtmlForView(html);
        const QString kept = removeBlocksById(html, {QStringLiteral("NotInPDF"), QStringLiteral("x")});
        // Blocks only go; nothing is added.
        VX_FUZZ_CHECK(kept.size() <= html.size());
        VX_FUZZ_CHECK(removeBlocksById(html, {}) == html);
    }
    return 0;
}
