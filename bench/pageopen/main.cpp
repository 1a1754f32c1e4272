// The page road of the main window on a generated catalogue, against a reference in the same run:
// documents of one source opened from their tree rows in the real main window (offscreen) until the
// document page's view has laid the document out, once with the fixed waits (debounce, page wait)
// and once without; against the floor: every member of the same packages (the HTML and its
// pictures) inflated in this process (the file read whole, libdeflate, the CRC check), and the
// document the road's view lays out laid out in a bare QTextDocument: the view's own HTML (the
// member after the page's rewrites, the mark-up pre-processor and the view's rewrites, taken from
// the view outside the clock), with the view's font, margins and width and the pictures as the view
// is given them, the glyphs of its first screen kept for the drawing as the view keeps them; then
// the part the view shows painted, as the road paints it. The member as stored is not what the
// view shows: the page inserts sections, header and footer marks and fixes widths, and the view's
// pictures are the page's resampled ones. Each document is freed on the clock, as the road frees
// the last one when it opens the next. One thread throughout (the painting of both goes through the
// same raster engine, which hands large fills to its thread pool). The road without waits and the
// floor take turns for a number of rounds (--rounds, default 5) and the figures are the medians of
// the rounds: on a shared machine one slow stretch moves one round, not the ratio. Goal: the road
// without fixed waits at most 1.5 x the floor. With --unzip also the members through `unzip -p`
// (one process a document), for comparison.
//
//   pageopen_bench [--data DIR] [--documents N] [--count N] [--rounds N] [--unzip] [--no-fixed-waits]
// Without --data a catalogue of N documents (default 1600) is generated into a temporary folder.
#include "BenchStats.h"
#include "CatalogGenerator.h"
#include "InflateFloor.h"

#include "common/RegUtils.h"
#include "platform/HtmlDocument.h"
#include "platform/HtmlRewrite.h"
#include "platform/ui/HtmlView.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainSources.h"
#include "viewer/pages/ui/ViewerForm.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vx;
using namespace vx::viewer;

namespace {

void pump(TMainForm& form) {
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while ((form.parts().sources->dsChange()->isActive() || form.widgets().TreeNodeChange->isActive() ||
            form.session().guards().FPageLoading) &&
           t.elapsed() < 30000);
}

// The page shows the node's package and its view has laid the whole document out.
bool laidOut(TMainForm& form, const TQueltTreeNode& node) {
    DocumentPage* page = form.parts().pageRoad->documentPage();
    const auto* viewer = page ? qobject_cast<const TViewerForm*>(page->widget()) : nullptr;
    return viewer && viewer->ArchiveName.compare(node.Filename, Qt::CaseInsensitive) == 0 && page->laidOut();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings, folders and the data stay in a folder of their own.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + "/cache"));
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"data", "An installed data-sources folder.", "DIR"});
    p.addOption({"documents", "Documents of a generated catalogue (default 1600).", "N", "1600"});
    p.addOption({"count", "Documents opened (default 200).", "N", "200"});
    p.addOption({"rounds", "Rounds of the road without waits and the floor (default 5).", "N", "5"});
    p.addOption({"unzip", "Also read the members through unzip -p (one process a document)."});
    p.addOption({"no-fixed-waits", "Skip the round with the fixed waits (it takes about a minute)."});
    p.addHelpOption();
    p.process(app);

    QString data = p.value("data");
    if (data.isEmpty()) {
        data = home.path() + "/catalog/";
        catgen::Options o;
        o.documents = p.value("documents").toInt();
        QString error;
        if (!catgen::generateDataFolder(data, o, nullptr, &error)) {
            std::fprintf(stderr, "pageopen_bench: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (!data.endsWith('/'))
        data += '/';
    QDir().mkpath(home.path() + "/appdata");
    WriteRegString("", "Application Data Directory", home.path() + "/appdata/");
    WriteRegString("", "Data Sources Directory", data);
    WriteRegBool("App Settings", "Form Transitions", false);

    bool fixedWaits = true;
    ViewerEnvironment env;
    env.waiter = [&fixedWaits](int ms, const std::function<bool()>& stop) {
        if (fixedWaits)
            pumpingWait(ms, stop);
    };
    RecordingMessageBoxes boxes;
    env.messages = &boxes;
    TMainForm form(env);
    form.resize(1100, 760);
    form.show();
    pump(form);
    ViewerSession& s = form.session();
    s.Tree.FullExpand();
    QList<TQueltTreeNode*> nodes;
    const int count = p.value("count").toInt();
    for (int i = 1; i < s.Tree.GetCount() && nodes.size() < count; ++i) {
        TQueltTreeNode* n = s.Tree.GetItem(i);
        if (n && n->GetCount() == 0 && !n->Primary_Filename.toLower().endsWith(".jpg"))
            nodes.append(n);
    }
    if (nodes.size() < 2) {
        std::fprintf(stderr, "pageopen_bench: the catalogue holds too few documents\n");
        return 1;
    }
    std::printf("source %s, %lld documents\n", qPrintable(s.source().FSourceName), qlonglong(nodes.size()));

    // The road as a click takes it: press, selection, debounce, page, page wait.
    const auto road = [&](bool waits) {
        fixedWaits = waits;
        int failed = 0;
        QElapsedTimer clock;
        clock.start();
        for (TQueltTreeNode* n : nodes) {
            form.parts().trees->TreeMouseDown();
            s.Tree.SetSelected(n);
            if (!waits && form.widgets().TreeNodeChange->isActive()) {
                form.widgets().TreeNodeChange->stop();
                form.parts().trees->TreeNodeChangeTimer();
            }
            pump(form);
            if (!laidOut(form, *n))
                ++failed;
        }
        if (failed)
            std::printf("  %d documents not laid out\n", failed);
        return clock.nsecsElapsed() / 1e9;
    };
    road(false); // warm: templates written, fonts loaded
    s.Tree.SetSelected(s.Tree.Items().GetFirstNode());
    pump(form);
    const double withWaits = p.isSet("no-fixed-waits") ? 0 : road(true);

    // The floor: every member of the same packages inflated in process, and a bare layout of the
    // document the road's view lays out.
    // Each document as the view holds it after the road opened it (outside the clock): its HTML
    // after every rewrite, and each picture it names as the view was given it.
    struct Picture {
        QString name;
        QByteArray data;
    };
    QStringList shown;
    QList<QList<Picture>> pictures;
    QFont viewFont;
    QTextFrameFormat viewFrame;
    for (TQueltTreeNode* n : nodes) {
        form.parts().trees->TreeMouseDown();
        s.Tree.SetSelected(n);
        if (form.widgets().TreeNodeChange->isActive()) {
            form.widgets().TreeNodeChange->stop();
            form.parts().trees->TreeNodeChangeTimer();
        }
        pump(form);
        DocumentPage* page = form.parts().pageRoad->documentPage();
        const auto* viewer = page ? qobject_cast<const TViewerForm*>(page->widget()) : nullptr;
        if (!viewer || !laidOut(form, *n))
            continue;
        HtmlDocument* doc = viewer->Viewer->document();
        shown.append(prepareHtmlForView(viewer->Viewer->documentSource()));
        viewFont = doc->defaultFont();
        viewFrame = doc->rootFrame()->frameFormat();
        QList<Picture>& own = pictures.emplace_back();
        QStringList names;
        for (const QTextFormat& f : doc->allFormats())
            if (f.isImageFormat() && !names.contains(f.toImageFormat().name()))
                names.append(f.toImageFormat().name());
        for (const QString& name : names)
            if (const auto data = doc->fetchResource(QUrl::fromPercentEncoding(name.toUtf8())))
                own.append({name, *data});
    }
    // The road lays the document out at its view's width and paints the part of it the view
    // shows: the floor does the same at the same size.
    QSize viewport(800, 600);
    if (DocumentPage* page = form.parts().pageRoad->documentPage())
        if (const auto* viewer = qobject_cast<const TViewerForm*>(page->widget()))
            viewport = viewer->Viewer->browser()->viewport()->size();
    std::printf("view %dx%d\n", viewport.width(), viewport.height());
    qint64 bytes = 0;
    int unread = 0;
    const auto inflateAll = [&] {
        QElapsedTimer clock;
        clock.start();
        bytes = 0;
        unread = 0;
        QByteArray archive, member;
        for (TQueltTreeNode* n : nodes) {
            if (!vxbench::readWhole(s.source().FSourceDir + n->Filename, archive) ||
                !vxbench::inflateMembers(
                    archive, [](QByteArrayView) { return true; },
                    [&bytes](QByteArrayView, const QByteArray& m) { bytes += m.size(); }, member))
                ++unread;
        }
        return clock.nsecsElapsed() / 1e9;
    };
    // Each document laid out as the view lays it out, then its first screen painted with its
    // pictures (given to the document as their bytes, which it decodes when it lays them out).
    // The view keeps the glyphs of about its first screen's characters.
    constexpr int kFirstScreenCharacters = 8000;
    int pictured = 0;
    const auto layOutAndPaint = [&] {
        QElapsedTimer clock;
        qint64 layout = 0, paint = 0;
        pictured = 0;
        QImage canvas(viewport, QImage::Format_ARGB32_Premultiplied);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            clock.start();
            auto owned = std::make_unique<QTextDocument>();
            QTextDocument& doc = *owned;
            for (const Picture& m : pictures.at(i))
                doc.addResource(QTextDocument::ImageResource, QUrl(m.name), m.data);
            doc.setDefaultFont(viewFont);
            doc.setHtml(shown.at(i));
            doc.rootFrame()->setFrameFormat(viewFrame);
            // The first screen is drawn right after the layout: its blocks keep the glyphs the
            // layout shaped, as the view's do, rather than shaping the text again to draw it.
            int characters = 0;
            for (QTextBlock b = doc.begin(); b.isValid() && characters < kFirstScreenCharacters; b = b.next()) {
                b.layout()->setCacheEnabled(true);
                characters += b.length();
            }
            doc.setTextWidth(viewport.width());
            (void)doc.size();
            layout += clock.nsecsElapsed();
            clock.start();
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            doc.drawContents(&painter, QRectF(QPointF(0, 0), QSizeF(viewport)));
            painter.end();
            paint += clock.nsecsElapsed();
            // Every picture the document names found among those the view was given (outside the
            // clock).
            bool found = true;
            for (const QTextFormat& f : doc.allFormats())
                if (f.isImageFormat())
                    found =
                        found && doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).isValid();
            pictured += int(found);
            // The road frees the last document's layout when it opens the next: so does the floor.
            clock.start();
            owned.reset();
            layout += clock.nsecsElapsed();
        }
        return std::pair{layout / 1e9, paint / 1e9};
    };
    const int rounds = std::max(1, p.value("rounds").toInt());
    std::vector<double> roads, inflates, layouts, paints, floors, ratios;
    for (int r = 0; r < rounds; ++r) {
        roads.push_back(road(false));
        inflates.push_back(inflateAll());
        const auto [layout, paint] = layOutAndPaint();
        layouts.push_back(layout);
        paints.push_back(paint);
        floors.push_back(inflates.back() + layouts.back() + paints.back());
        ratios.push_back(roads.back() / floors.back());
        std::printf("round %d: road without waits %.3f s, floor %.3f s, ratio %.2f\n", r, roads.back(), floors.back(),
                    ratios.back());
    }
    const double withoutWaits = vxbench::median(roads);
    const double inflateTime = vxbench::median(inflates);
    const double layout = vxbench::median(layouts);
    const double paint = vxbench::median(paints);
    const double floor = vxbench::median(floors);
    std::printf("threads: 1 (the road and the floor); medians of %d rounds\n", rounds);
    if (!p.isSet("no-fixed-waits"))
        std::printf("road with fixed waits     %8.3f s  (%.1f ms a document, one round)\n", withWaits,
                    1000 * withWaits / nodes.size());
    std::printf("road without fixed waits  %8.3f s  (%.1f ms a document)\n", withoutWaits,
                1000 * withoutWaits / nodes.size());
    std::printf("floor: inflate in process %8.3f s  (%lld bytes%s)\n", inflateTime, bytes,
                unread ? ", some packages did not read" : "");
    std::printf("floor: bare layout, freed %8.3f s  (the view's HTML, font, margins and pictures; %lld documents)\n",
                layout, qlonglong(shown.size()));
    std::printf("floor: bare paint         %8.3f s  (first screen; %d of %lld documents with every picture found)\n",
                paint, pictured, qlonglong(shown.size()));
    std::printf("floor                     %8.3f s\n", floor);
    const double ratio = vxbench::median(ratios);
    std::printf("ratio road without waits / floor = %.2f (goal <= 1.5)%s  (median of the rounds' ratios)\n", ratio,
                ratio <= 1.5 ? "" : "  (missed)");
    if (p.isSet("unzip")) {
        QElapsedTimer clock;
        clock.start();
        for (TQueltTreeNode* n : nodes) {
            QProcess unzip;
            unzip.start("unzip", {"-p", s.source().FSourceDir + n->Filename});
            unzip.waitForFinished(-1);
            unzip.readAllStandardOutput();
        }
        std::printf("unzip -p (for comparison) %8.3f s\n", clock.nsecsElapsed() / 1e9);
    }
    form.close();
    return 0;
}
