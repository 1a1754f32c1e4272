// The document page's readers of document text: the link a click hands over (local files, catalogue
// links, anchors, web addresses) and the width rule and resampling of a package's pictures.
// fuzz target links: vx_viewer_pages
#include "FuzzSupport.h"

#include "platform/Paths.h"
#include "viewer/pages/DocumentLinks.h"
#include "viewer/pages/DocumentRules.h"

#include <QBuffer>
#include <QImage>

using namespace vx;
using namespace vx::viewer;

namespace {

QByteArray smallPng() {
    QImage image(40, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"catalogue", QByteArray("\x00../page_div.html", 17)},
                             {"popout", QByteArray("\x01../north_america/item_na.html", 30)},
                             {"pdf", QByteArray("\x00"
                                                "file:///Manual%20Guide.pdf?x",
                                                29)},
                             {"web", QByteArray("\x02https://host/a#b%20%20", 23)},
                             {"picture", "\x10<img src=\"a.png\" width=\"20\">\n" + smallPng()}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    if (bytes.isEmpty())
        return 0;
    const quint8 mode = quint8(bytes.at(0));
    const QByteArray rest = bytes.mid(1, 64 * 1024);
    if (mode & 0x10) {
        // Pictures: the HTML up to the first line break, then the picture's bytes.
        const qsizetype cut = rest.indexOf('\n');
        const QString html = QString::fromLatin1(cut < 0 ? rest : rest.left(cut));
        const QByteArray picture = cut < 0 ? QByteArray() : rest.mid(cut + 1);
        QImage probe;
        if (!picture.isEmpty() && probe.loadFromData(picture) && qint64(probe.width()) * probe.height() > 4000000)
            return 0; // huge canvases only cost time
        const int wanted = WantedPictureWidth(html, QStringLiteral("a.png"));
        VX_FUZZ_CHECK(wanted >= 0);
        const QByteArray fitted = FitPictureToDocument(picture, QStringLiteral("a.png"), html);
        if (fitted != picture) {
            const QImage image = QImage::fromData(fitted);
            VX_FUZZ_CHECK(!image.isNull() && image.width() == wanted);
        }
        return 0;
    }
    static const QString folder = [] {
        const QString f = vxfuzz::writeScratch(QStringLiteral("data/WW/Manual.pdf"), "%PDF");
        return f.left(f.lastIndexOf(u'/'));
    }();
    LinkContext c;
    c.link = QString::fromUtf8(rest);
    c.ctrl = mode & 1;
    c.alt = mode & 2;
    c.currentSourceId = QString::number(mode % 10);
    c.documentSelected = mode & 4;
    c.sourceFolder = folder;
    c.sourceChecked = {bool(mode & 8), true, bool(mode & 32), bool(mode & 64)};
    const LinkAction a = ClassifyDocumentLink(c);
    // A local file opens only inside the data source's folder; web addresses only by their schemes.
    if (a.kind == LinkActionKind::OpenFile)
        VX_FUZZ_CHECK(a.target.startsWith(folder + u'/') && !a.target.mid(folder.size() + 1).contains(u'/'));
    if (a.kind == LinkActionKind::OpenWeb) {
        const QString scheme = a.target.section(u':', 0, 0).toLower();
        VX_FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                      scheme == QLatin1String("mailto"));
    }
    if (a.kind == LinkActionKind::GoToItem || a.kind == LinkActionKind::OpenPopout)
        VX_FUZZ_CHECK(!a.itemId.isEmpty() && QStringList({"2", "3", "4", "5"}).contains(a.sourceId));
    return 0;
}
