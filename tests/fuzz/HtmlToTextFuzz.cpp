// The text of a document for the search index (Viewer) and for the text members the Gateway adds to
// document packages: tags, named entities, numeric references and blanks.
// fuzz target links: vx_common
// fuzz target max_len: 262144
#include "FuzzSupport.h"

#include "common/HtmlBytesToText.h"
#include "common/scUtils.h"
#include "platform/Cp1252.h"

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"document.html",
                              "<html><body><p>A&nbsp;B &amp; C&#65;&#x2019;&#150;</p>\r\n<b>&eacute;&sup2;&cent;"
                              "&Ograve;;</b>  end . next &#abc; &#0; &laquo; R&D</body></html>"},
                             {"ampersands.html", "<p>R&D & Co &amp &&&; &#"}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    const QString in = fromCp1252(bytes.constData(), bytes.size());
    QString text = in;
    HtmlToText(text);
    // A text without tags is left exactly as it is.
    if (!in.contains(QLatin1Char('<')))
        VX_FUZZ_CHECK(text == in);
    // The index's one-pass form from the bytes gives the same text.
    VX_FUZZ_CHECK(HtmlBytesToText(bytes) == text);
    // And written into a buffer of the last input's text, as the index reuses them.
    thread_local QString reused;
    HtmlBytesToText(bytes, reused);
    VX_FUZZ_CHECK(reused == text);
    (void)HtmlToPlainText(in, 0);
    (void)HtmlToPlainText(in, 1);
    return 0;
}
