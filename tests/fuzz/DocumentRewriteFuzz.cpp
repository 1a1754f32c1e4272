// The page opening over a document package from the data folder: the package (archive comment,
// members found without regard to case, the changes member), the document rewrite and the home
// page rewrite of its HTML.
// fuzz target links: vx_viewer_main
// fuzz target max_len: 262144
#include "FuzzSupport.h"

#include "platform/ZipArchive.h"
#include "viewer/main/DocumentHtml.h"
#include "viewer/main/PageRoad.h"

#include <QFileInfo>

using namespace vx;
using namespace vx::viewer;

namespace {

// A page that reaches the odd paths of the rewrite: a style sheet inside an HTML comment, TSNav
// tags closed in another letter case or left empty, a link whose address begins with "(",
// non-ASCII bytes in a heading, and the KVCatalogName and KVLastUpdate placeholders.
const QByteArray kDocument =
    "<html><head><style type=\"text/css\">\r\n<!--\r\n.t {font-family: Futura Lt BT, Futura Lt, Arial; "
    "font-size: 12px;}\r\n-->\r\n</style></head><body>\r\n<TSNav class=\"tsnav\" navHeading=\"Overview\">x</TSNav>"
    "<table width=\"720\"><tr><td><a href=\"(http://www.example.com\">(http://www.example.com)</a></td></tr></table>"
    "<TSNav navHeading=\"Caf\xe9 \x96 Data\"></tsnav><p CLASS=\"style1\">Quelt Varnex<BR><!KVCatalogName!></p>"
    "<td colspan=\"2\">Files were last updated on</td><td colspan=\"1\"><!KVLastUpdate!></td></body></html>";

// The member names differ in case from the "DOC.HTML" the target later asks for, so a member is
// found only by a lookup that ignores case; the comment becomes the archive comment read back as
// the stamp.
QByteArray package(const QByteArray& html, const QString& comment) {
    return writeZipData({{"Doc.html", html}, {"doc_changes.HTML", "<html>c</html>"}}, comment);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        // The seeds are a package with a well-formed stamp comment, one with a malformed comment
        // and a stray closing tag, and raw HTML that is not an archive at all.
        return vxfuzz::Seeds{{"package.KV", package(kDocument, "01022013.9")},
                             {"stray.KV", package("<body>a</TSNav><TSNav Heading=\"H\">x", "1302201.x")},
                             {"plain.html", kDocument}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    const QString path = vxfuzz::writeScratch("source/Doc.KV", bytes);
    // The raw bytes are the fallback, so an input that does not open as a package still reaches
    // both rewrites.
    QByteArray html = bytes;
    DocumentPackage pkg;
    if (pkg.open(QFileInfo(path).absolutePath(), QStringLiteral("doc.kv")) == DocumentPackage::Status::Ok) {
        if (const auto stamp = parseArchiveComment(pkg.comment())) {
            // Formatting the parsed stamp and parsing it again must give back the same date and
            // version.
            const auto again = parseArchiveComment(expectedArchiveComment(stamp->date, stamp->version));
            VX_FUZZ_CHECK(again && again->date == stamp->date && again->version == stamp->version);
        }
        (void)pkg.hasChangesMember();
        bool error = false;
        // The member is read with a cap of 1 << 20 bytes, and value_or turns any failed read into
        // empty HTML for the rewrite; the error flag is not checked.
        html = pkg.member(QStringLiteral("DOC.HTML"), &error, 1 << 20).value_or(QByteArray());
    }
    // The first pass uses the plain options and the second turns on larger fonts, forced Arial and
    // the gateway-problem notice together.
    for (bool larger : {false, true}) {
        DocumentRewriteOptions o;
        o.headerFooterDir = QStringLiteral("/hf/");
        o.largerFonts = larger;
        o.forceArial = larger;
        const QByteArray out = rewriteDocumentHtml(html, o);
        // Header and footer tags come once, whatever the page held.
        VX_FUZZ_CHECK(indexOfNoCase(out, "kvheader") >= 0);
        // The home page rewrite takes the document rewrite's output, not the raw page, so it sees
        // the header and footer tags that the document rewrite adds.
        HomePageOptions h;
        h.fileVersion = QStringLiteral("7.40.2.5");
        h.productVersion = QStringLiteral("7.40");
        h.gatewayProblem = larger;
        h.sourceName = QStringLiteral("U.S. Tessels");
        (void)rewriteHomePage(out, h);
    }
    return 0;
}
