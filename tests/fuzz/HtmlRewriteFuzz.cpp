// The rewrites of document HTML before the HTML view and the PDF output take it: empty anchors
// moved into blocks, page tags, Wingdings check marks, style sheets out of comments, and the
// blocks that PDF output leaves out, and the bounds of many anchors, font faces, images and links
// left open. Any document may come from the server or a share.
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

// Past the counts the rewrites leave alone: distinct anchors (empty ones before text), faces and
// styles naming families, images of one paragraph and links left open.
QByteArray many() {
    QByteArray html = "<html><body><p>";
    for (int i = 0; i < 260; ++i) {
        const QByteArray n = QByteArray::number(i);
        html += "<a name=\"E" + n + "\"></a>t" + n + " <a name=A" + n + ">a</a><div id='D" + n +
                "'>d</div><font face=\"Fam" + n + ", Other\">f</font><img src=m" + n + ".png><a href=\"#A" + n +
                "\">x<span style=\"color: red; font-family: 'Sty" + n + "', serif\">s</span>";
    }
    return html + "</body></html>";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"document.html", kDocument},
                             {"open.html", "<div id=NotInPDF><font Wingdings <style><a name=\"a\"></a>  "},
                             {"many.html", many()}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    // Documents reach the view decoded from UTF-8 or Windows-1252.
    for (const QString& html : {QString::fromUtf8(bytes), fromCp1252(bytes.constData(), bytes.size())}) {
        (void)prepareHtmlForView(html);
        (void)resolveFontFaces(
            html, [](const QString& face) { return face.left(3); },
            [](const QString& family) { return family.right(3); });
        const QString kept = removeBlocksById(html, {QStringLiteral("NotInPDF"), QStringLiteral("x")});
        // Blocks only go; nothing is added.
        VX_FUZZ_CHECK(kept.size() <= html.size());
        VX_FUZZ_CHECK(removeBlocksById(html, {}) == html);
    }
    return 0;
}
