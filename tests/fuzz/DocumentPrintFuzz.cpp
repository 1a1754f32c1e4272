// A document from outside through print and PDF export: the pre-processor numbers its "NotInPDF"
// blocks, the print copy leaves them out and the export lays the copy out and draws its first
// page. The input is the document as Windows-1252 bytes. (Large documents on this path are timed
// by bench/crafted: laying out and drawing under the sanitizers takes longer than a text reader's
// budget allows.)
// fuzz target links: vx_catalog Qt6::Gui
#include "FuzzSupport.h"

#include "catalog/DocumentPaginator.h"
#include "catalog/KVTagParser.h"
#include "platform/HtmlDocument.h"

#include <QGuiApplication>
#include <QSet>

using namespace vx;

namespace {

const QByteArray kDocument =
    "<html><head><style>#keep {color: red}</style></head><body><kvHeader src=Head.htm>"
    "<kvSection name=\"One\"><p>shown</p><div ID=\"NotInPDF\">gone<div>inner</div></div>"
    "<p id=NotInPDF>also gone<p>next</kvSection><table ID='notinpdf'><tr><td>cell</td></tr></table>"
    "<div id=keep>kept</div><div id=X1>a</div><div id=X2>b</div><a href=\"#X2\">to b</a>"
    "<ul id=NotInPDF><li>item</ul><div id=NotInPDF>open<div>open</body></html>";

QByteArray repeated(const QByteArray& piece, int times) {
    QByteArray out = "<html><body>";
    for (int i = 0; i < times; ++i)
        out += piece;
    return out + "</body></html>";
}

// Hundreds of distinct anchors (empty ones before text among them), font faces and images: past
// the counts the view's rewrites leave alone.
QByteArray manyAnchors() {
    QByteArray out = "<html><body>";
    for (int i = 0; i < 250; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "<a name=\"E" + n + "\"></a><p>t" + n + " <a name=A" + n + ">a</a> <font face=F" + n +
               ">f</font><img src=m" + n + ".png><a href=\"#E" + n + "\">to</a>";
    }
    return out + "</body></html>";
}

} // namespace

// The font configuration keeps what it reads for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(
        argc, argv,
        [] {
            return vxfuzz::Seeds{{"document.html", kDocument},
                                 {"blocks.html", repeated("<div id=NotInPDF>x</div>", 400)},
                                 {"open-blocks.html", repeated("<div id=NotInPDF>x", 400)},
                                 {"ids.html", repeated("<p id=I>x</p><div id=\"D\">y</div>", 200)},
                                 {"anchors.html", manyAnchors()}};
        },
        [](int& c, char** v) -> QCoreApplication* {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            return new QGuiApplication(c, v);
        });
    // Fonts are looked up once, before the first input, so that their caches are not taken for
    // memory an input leaked.
    HtmlDocument warm;
    warm.loadHtml(QString::fromLatin1(kDocument));
    (void)warm.size();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    TDocumentPaginator paginator;
    TKVInfo info;
    paginator.LoadTaggedText(bytes, info, vxfuzz::sandbox().root() + "/Doc.htm");

    paginator.BuildHiddenBlocks();
    // Only blocks the pre-processor numbered are hidden, each once.
    const QSet<QString> numbered(paginator.HiddenIds.begin(), paginator.HiddenIds.end());
    VX_FUZZ_CHECK(numbered.size() == paginator.HiddenIds.size());
    for (const QString& id : paginator.HiddenBlocks)
        VX_FUZZ_CHECK(numbered.contains(id));
    // Blocks only go from the print copy.
    const QString printed = paginator.PrintSource();
    VX_FUZZ_CHECK(printed.size() <= paginator.DocumentText().size());
    if (paginator.HiddenBlocks.isEmpty())
        VX_FUZZ_CHECK(printed == paginator.DocumentText());

    // The whole document is laid out; the first page is drawn and the run stops.
    paginator.OnPage = [](int page, bool& stop) { stop = page >= 1; };
    const int pages =
        paginator.ExportToPDF(vxfuzz::sandbox().root() + "/out.pdf", "title", "subject", "author", "keywords");
    VX_FUZZ_CHECK(pages >= 0 && pages <= 2);
    VX_FUZZ_CHECK(!paginator.Running() && paginator.PDFDocument == nullptr);
    return 0;
}
