// The photo page and the image window under the offscreen platform.
#include "PagesFixture.h"

#include "common/RegUtils.h"
#include "platform/LocaleSource.h"
#include "platform/ui/ImageView.h"
#include "viewer/pages/FolderButtons.h"
#include "viewer/pages/PhotoView.h"
#include "viewer/pages/ui/TImageForm.h"
#include "viewer/pages/ui/TImageWindow.h"

#include <QAction>
#include <QApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

using namespace vx;
using namespace vx::viewer;
using vxtest::RecordingHost;

namespace {

// Sends a key press or release with the given modifiers straight to the widget.
void key(QWidget* w, QEvent::Type type, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(type, k, mods);
    QApplication::sendEvent(w, &e);
}

struct PhotoPage {
    RecordingHost host;
    std::unique_ptr<TImageForm> page;
    // Each fixture gives the page an 800 x 600 size, a w x h JPEG and a caption containing "/",
    // then shows and activates it with true; the 10 ms wait lets queued layout and zoom updates
    // run.
    PhotoPage(int w, int h) {
        page = std::make_unique<TImageForm>(&host, "Kestrin 8110 - Front/Left",
                                            vxtest::jpeg(w, h, QColor(60, 110, 180)), "ph_k_1.KV");
        page->resize(800, 600);
        page->show();
        page->Activate(true);
        vxtest::waitMs(10);
    }
};

} // namespace

TEST(PhotoPage, SmallPictureAtHundredLargeOneFitted) {
    PhotoPage small(200, 150);
    // A 200 x 150 picture fits inside the page, so it stays at 100 %.
    EXPECT_DOUBLE_EQ(small.page->ImageEn1->zoom(), 100);
    // Activate(true) reaches the host as one photo activation carrying true.
    EXPECT_EQ(small.host.photoActivations, QList<bool>{true});
    EXPECT_EQ(small.host.statusTexts.last(), "Zoom = 100%");
    EXPECT_EQ(small.page->DocumentTitle->text(), "Kestrin 8110 - Front/Left");

    PhotoPage large(3000, 2000);
    // 3000 x 2000 cannot fit in 800 x 600, so the fit zoom is below 100, and it is the zoom
    // applied.
    const double fit = large.page->ImageEn1->fitZoom();
    EXPECT_LT(fit, 100);
    EXPECT_DOUBLE_EQ(large.page->ImageEn1->zoom(), fit);
    // The whole picture in sight, centred.
    const QRectF r = large.page->ImageEn1->pictureRect();
    // Half a pixel of slack on each side allows for rounding of the fitted rectangle.
    EXPECT_TRUE(QRectF(large.page->ImageEn1->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(r));
    vxtest::screenshot(large.page.get(), "photo-page.png");

    // An unreadable picture leaves an empty page.
    RecordingHost host;
    // Bytes that are no picture still build the page; the "&" in the caption is doubled for the
    // label.
    TImageForm empty(&host, "Broken & Bent", "not a picture", "ph_b.KV");
    EXPECT_EQ(empty.DocumentTitle->text(), "Broken && Bent");
    empty.resize(400, 300);
    empty.show();
    EXPECT_FALSE(empty.ImageEn1->hasImage());
    // With no picture there is nothing to move, so reposition stays off.
    EXPECT_FALSE(empty.repositionEnabled());
}

TEST(PhotoPage, ZoomCapRepositionAndMenuItems) {
    PhotoPage p(3000, 2000);
    ImageView* view = p.page->ImageEn1;
    // At the fitted zoom reposition is off, and the last state sent to the host says so too.
    EXPECT_FALSE(p.page->repositionEnabled());
    EXPECT_FALSE(p.host.repositionStates.last());

    // Zoom in by clicks until the cap holds.
    for (int i = 0; i < 40; ++i) {
        // In zoom mode each press and release pair is one click that zooms in by kClickZoomStep;
        // 40 clicks go past the cap, so the zoom ends at 2000.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QApplication::sendEvent(view, &release);
    }
    EXPECT_DOUBLE_EQ(view->zoom(), 2000);
    // The status text follows the current locale's digit grouping: a comma in English, a dot in
    // German.
    EXPECT_EQ(p.host.statusTexts.last(), "Zoom = 2,000%");
    // Above the fit the picture can be moved, so reposition turns on.
    EXPECT_TRUE(p.page->repositionEnabled());
    EXPECT_TRUE(p.host.repositionStates.last());
    setLocaleValues(LocaleValues::german());
    view->zoomInAt(QPointF(10, 10));
    EXPECT_EQ(p.host.statusTexts.last(), "Zoom = 2.000%");
    // The English values are restored, so later checks and tests format numbers with commas again.
    setLocaleValues(LocaleValues::english());

    // A right click zooms out by the same step.
    view->zoomOutAt(QPointF(10, 10));
    // One zoom-out divides the capped 2000 by the same click step.
    EXPECT_DOUBLE_EQ(view->zoom(), 2000 / ImageView::kClickZoomStep);

    // A rectangle of a quarter of the view zooms four times.
    p.page->ZoomByTag(4); // 100 %
    EXPECT_DOUBLE_EQ(view->zoom(), 100);
    // A rectangle a quarter as wide and as high as the view scales the zoom by 4 from 100, with 2
    // allowed for rounding.
    view->zoomToRect(QRect(0, 0, view->width() / 4, view->height() / 4));
    EXPECT_NEAR(view->zoom(), 400, 2);

    p.page->ZoomByTag(0);
    EXPECT_DOUBLE_EQ(view->zoom(), view->fitZoom());
    EXPECT_FALSE(p.page->repositionEnabled());
    p.page->ZoomByTag(2);
    EXPECT_DOUBLE_EQ(view->zoom(), view->fitWidthZoom());
    p.page->ZoomByTag(1);
    EXPECT_DOUBLE_EQ(view->zoom(), view->fitHeightZoom());
    p.page->ZoomByTag(7);
    EXPECT_DOUBLE_EQ(view->zoom(), 400);
    // Tag 7 gives 400; an unknown tag such as 99 changes nothing, so the zoom stays at 400.
    p.page->ZoomByTag(99);
    EXPECT_DOUBLE_EQ(view->zoom(), 400);

    // "Reposition" presses the move button; going back to the fit switches zoom mode on again.
    p.page->Reposition1Click();
    EXPECT_TRUE(p.page->RepositionBtn->isChecked());
    EXPECT_EQ(view->mouseMode(), ImageView::MouseMode::Move);
    // The press at (300, 300), dragged to (250, 280), moves the mouse by (-50, -20); the view
    // origin moves the other way, by (50, 20).
    const QPointF before = view->viewOrigin();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 300), view->mapToGlobal(QPointF(300, 300)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 280), view->mapToGlobal(QPointF(250, 280)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(250, 280), view->mapToGlobal(QPointF(250, 280)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &move);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(view->viewOrigin(), before + QPointF(50, 20));
    EXPECT_DOUBLE_EQ(view->zoom(), 400); // a pan is no zoom
    // Back at the fit, the zoom button is checked again and clicks zoom once more.
    p.page->ZoomByTag(0);
    EXPECT_TRUE(p.page->ZoomInBtn->isChecked());
    EXPECT_EQ(view->mouseMode(), ImageView::MouseMode::Zoom);
}

TEST(PhotoPage, AltOrSpaceSwitchToMoveModeAndBack) {
    PhotoPage p(3000, 2000);
    ImageView* view = p.page->ImageEn1;
    // Tag 7 zooms to 400 first, so the picture is larger than the view.
    p.page->ZoomByTag(7);
    // Holding Space switches to move mode and checks the move button; releasing it switches back.
    key(view, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(view->mouseMode(), ImageView::MouseMode::Move);
    EXPECT_TRUE(p.page->RepositionBtn->isChecked());
    key(view, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(view->mouseMode(), ImageView::MouseMode::Zoom);
    EXPECT_TRUE(p.page->ZoomInBtn->isChecked());

    key(view, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(view->mouseMode(), ImageView::MouseMode::Move);
    // Alt released while Shift is still held: stays in move mode.
    key(view, QEvent::KeyRelease, Qt::Key_Alt, Qt::ShiftModifier);
    EXPECT_EQ(view->mouseMode(), ImageView::MouseMode::Move);
    // Only a release with no modifier left brings zoom mode back.
    key(view, QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_EQ(view->mouseMode(), ImageView::MouseMode::Zoom);
}

TEST(PhotoPage, SavePhotoWritesTheChosenFormat) {
    PhotoPage p(640, 480);
    // "saved/x" with its last character chopped gives a folder path ending in "/", so file names
    // can be appended to it directly.
    const QString folder = vxtest::Sandbox::current()->path("saved/x").chopped(1);
    QDir().mkpath(folder);
    p.host.docs = folder;
    // These are what the host's save question hands back: a .tif name with filter 3.
    p.host.saveAnswer = folder + "photo.tif";
    p.host.saveFilter = 3;
    p.page->SavePhoto();
    ASSERT_EQ(p.host.asked.size(), 1);
    // The proposed name is the caption with "/" turned into "-" and ".JPG" appended.
    EXPECT_EQ(p.host.asked[0].fileName, "Kestrin 8110 - Front-Left.JPG");
    EXPECT_EQ(p.host.asked[0].title, "Save Image");
    // The file at the answered path is readable as a picture of the original 640 x 480.
    EXPECT_EQ(QImageReader(p.host.saveAnswer).size(), QSize(640, 480));
    // The host's export log gets the package name without ".KV".
    EXPECT_EQ(p.host.exports, QStringList{"ph_k_1"});
    // The chosen filter is stored under App Settings for the next save.
    EXPECT_EQ(ReadRegInteger("App Settings", "Save Photos Filter", 0), 3);
}

TEST(ImageWindow, PlacementStoredOnCloseAndDoubleClick) {
    RecordingHost host;
    // A stored place beyond the desktop: centred on the main window.
    WriteRegInteger("Image Viewer", "Left", 20000);
    WriteRegInteger("Image Viewer", "Top", 40);
    WriteRegInteger("Image Viewer", "Width", 640);
    WriteRegInteger("Image Viewer", "Height", 480);
    {
        TImageWindow w(&host, vxtest::jpeg(1600, 1200, QColor(200, 80, 40)), "Kestrin Dock", "ph_d.KV");
        // Centred on the host's main frame (100, 100, 1000, 700): 100 + 500 - 320 = 280 across and
        // 100 + 350 - 240 = 210 down, keeping the stored 640 x 480 size.
        EXPECT_EQ(w.pos(), QPoint(100 + 1000 / 2 - 640 / 2, 100 + 700 / 2 - 480 / 2));
        EXPECT_EQ(w.size(), QSize(640, 480));
        EXPECT_EQ(w.windowTitle(), "Kestrin Dock");
        w.show();
        vxtest::waitMs(20);
        // Once shown, the window fits the 1600 x 1200 picture and reports the rounded zoom in its
        // status label.
        EXPECT_DOUBLE_EQ(w.ImageEn1->zoom(), w.ImageEn1->fitZoom());
        EXPECT_EQ(w.StatusText->text(), QString("Zoom = %1%").arg(qRound(w.ImageEn1->zoom())));
        vxtest::screenshot(&w, "image-window.png");

        // A double click followed by its release switches to actual size, 100 %.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 50), w.ImageEn1->mapToGlobal(QPointF(50, 50)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), w.ImageEn1->mapToGlobal(QPointF(50, 50)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.ImageEn1, &dbl);
        QApplication::sendEvent(w.ImageEn1, &release);
        EXPECT_DOUBLE_EQ(w.ImageEn1->zoom(), 100);
        EXPECT_EQ(w.StatusText->text(), "Zoom = 100%");

        // FitToWidth and ActualSize are actions, and trigger runs them as a menu choice would.
        w.FitToWidth->trigger();
        EXPECT_DOUBLE_EQ(w.ImageEn1->zoom(), w.ImageEn1->fitWidthZoom());
        w.ActualSize->trigger();
        EXPECT_DOUBLE_EQ(w.ImageEn1->zoom(), 100);

        // This moved and resized geometry is what the checks below expect to find stored.
        w.move(30, 50);
        w.resize(700, 500);
        w.ExitClick();
    }
    // Read after the block, once the window has been closed and destroyed.
    EXPECT_EQ(ReadRegInteger("Image Viewer", "Left", -1), 30);
    EXPECT_EQ(ReadRegInteger("Image Viewer", "Top", -1), 50);
    EXPECT_EQ(ReadRegInteger("Image Viewer", "Width", -1), 700);
    EXPECT_EQ(ReadRegInteger("Image Viewer", "Height", -1), 500);
    // The stored place is inside the desktop now: it is used.
    TImageWindow again(&host, QImage(10, 10, QImage::Format_RGB32), "Again");
    EXPECT_EQ(again.pos(), QPoint(30, 50));
}

TEST(ImageWindow, SaveAsPdfWithoutPrinterWritesOneLetterPage) {
    RecordingHost host;
    const QString folder = vxtest::Sandbox::current()->path("pdf/x").chopped(1);
    QDir().mkpath(folder);
    host.docs = folder;
    // The PDF is saved into the sandbox folder, and no message box may appear on the way.
    host.saveAnswer = folder + "Kestrin Dock.pdf";
    TImageWindow w(&host, vxtest::jpeg(1600, 1200, QColor(200, 80, 40)), "Kestrin Dock", "ph_d.KV");
    w.SaveImageAsPDFClick();
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_EQ(host.asked[0].title, "Save Image as PDF");
    EXPECT_EQ(host.asked[0].fileName, "Kestrin Dock.pdf");
    // The filter string takes the form "description|pattern".
    EXPECT_EQ(host.asked[0].filter, "PDF Files|*.PDF");
    EXPECT_TRUE(host.boxes.shown.isEmpty());
    QProcess info;
    // pdfinfo reads the document's metadata; each pattern below allows a run of spaces after the
    // colon, and the parentheses are escaped for the regular expression.
    info.start("pdfinfo", {host.saveAnswer});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // 612 x 792 points is US Letter at 72 points per inch, that is 8.5 x 11 inches.
    for (const char* line : {"Title: +Kestrin Dock\n", "Author: +Copyright \\(c\\) Quelt Computers\n",
                             "Subject: +Product Image Library Image\n", "Keywords: +Quelt Varnex, Kestrin Dock\n",
                             "Creator: +Quelt Varnex Desktop Application\n", "Producer: +Version 7.40\n", "Pages: +1\n",
                             "Page size: +612 x 792 pts"})
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(line)))) << line << "\n" << text.toStdString();
    QProcess render;
    // pdftoppm renders the page at 40 dpi into a single PNG beside the screenshots; only that it
    // finishes is checked.
    render.start("pdftoppm",
                 {"-png", "-r", "40", "-singlefile", host.saveAnswer, QString(VX_SCREENSHOTS) + "/image-window-pdf"});
    QDir().mkpath(VX_SCREENSHOTS);
    EXPECT_TRUE(render.waitForFinished(20000));

    // Images as files from the window: same save rules as the photo page.
    host.saveAnswer = folder + "dock.gif";
    host.saveFilter = 2;
    w.SaveImageAsClick();
    EXPECT_EQ(host.asked.last().title, "Save Image As");
    EXPECT_EQ(QImageReader(host.saveAnswer).size(), QSize(1600, 1200));
    EXPECT_EQ(host.exports, QStringList{"ph_d"});
}

TEST(ImageWindow, PrintsWithinHalfInchMargins) {
    RecordingHost host;
    TImageWindow w(&host, vxtest::jpeg(800, 600, QColor(200, 80, 40)), "Kestrin Dock");
    // Printing into a PDF file lets pdfinfo count the pages without a real printer.
    QPrinter printer(QPrinter::HighResolution);
    const QString pdf = vxtest::Sandbox::current()->path("print/page.pdf");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    w.PreparePrinter(printer);
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Inch), QMarginsF(0.5, 0.5, 0.5, 0.5));
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    // The 800 x 600 picture fits on one page within the margins.
    w.PaintForPrinter(&printer);
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages: +1\n")));
}

TEST(PhotoPage, GeneratedPhotoFromItsPackage) {
    // As the page opening hands it over: the member `Primary_Filename` of the node's package.
    const QString data = vxtest::Sandbox::current()->path("data");
    catgen::Options o;
    // The 12 photos give the search below photo nodes to find.
    o.documents = 60;
    o.photos = 12;
    o.textKb = 1;
    QString error;
    ASSERT_TRUE(catgen::generateDataFolder(data, o, nullptr, &error)) << error.toStdString();
    TQueltTree tree;
    ASSERT_TRUE(tree.LoadFromFile(data + "/Product Photos/Catalog.man").ok());
    TQueltTreeNode* photo = nullptr;
    // Takes the first node whose file name is a photo; the loop stops as soon as one is found.
    for (int i = 0; i < tree.GetCount() && !photo; ++i)
        if (isPhotoFilename(tree.GetItem(i)->Filename))
            photo = tree.GetItem(i);
    ASSERT_NE(photo, nullptr);
    ZipReader zip;
    ASSERT_TRUE(zip.open(data + "/Product Photos/" + photo->Filename));
    // The page receives the raw bytes of that member, as it does when it is opened from the tree.
    const std::optional<QByteArray> bytes = zip.read(photo->Primary_Filename);
    ASSERT_TRUE(bytes);
    RecordingHost host;
    TImageForm page(&host, photo->Text(), *bytes, photo->Filename);
    page.resize(900, 650);
    page.show();
    page.Activate(true);
    EXPECT_TRUE(page.ImageEn1->hasImage());
    // zoomText formats a zoom the same way as the status text the page sends.
    EXPECT_EQ(host.statusTexts.last(), zoomText(page.ImageEn1->zoom()));
    vxtest::screenshot(&page, "photo-page-generated.png");
}

TEST(ImageWindow, OpensFromAPackageMemberAsTheDocumentPageAsks) {
    RecordingHost host;
    const QString folder = vxtest::Sandbox::current()->path("docs/x").chopped(1);
    QDir().mkpath(folder);
    QString error;
    // The package holds one HTML member and one JPEG member.
    ASSERT_TRUE(writeZipFile(
        folder + "doc_1.KV",
        {{"doc_1.html", "<html></html>", false, {}}, {"Dock_Main.JPG", vxtest::jpeg(320, 240, Qt::darkCyan), true, {}}},
        "06292012.1", &error));
    QString shownTitle;
    double shownZoom = 0;
    // The wrapper arms a 200 ms timer before calling Open. If Open shows a modal TImageWindow, the
    // timer finds it as the active modal widget, records its title and zoom and closes it, which
    // lets Open return.
    host.openImageWindow = [&](const QString& p, const QString& m, const QString& c) {
        QTimer::singleShot(200, [&] {
            if (auto* w = qobject_cast<TImageWindow*>(QApplication::activeModalWidget())) {
                shownTitle = w->windowTitle();
                shownZoom = w->ImageEn1->zoom();
                w->ExitClick();
            }
        });
        TImageWindow::Open(&host, p, m, c);
    };
    // A member that is no picture opens nothing.
    host.openImageWindow(folder + "doc_1.KV", "doc_1.html", "Kestrin Dock");
    // The 300 ms wait lets the first timer fire, with no window to find, before the second call
    // arms a timer of its own.
    vxtest::waitMs(300);
    EXPECT_TRUE(shownTitle.isEmpty());
    // No window was shown, so no placement was stored.
    EXPECT_FALSE(RegValueExists("Image Viewer", "Left"));

    // The member is asked for in lower case while the package holds "Dock_Main.JPG", and the
    // window still opens.
    host.openImageWindow(folder + "doc_1.KV", "dock_main.jpg", "Kestrin Dock");
    EXPECT_EQ(shownTitle, "Kestrin Dock");
    EXPECT_GT(shownZoom, 0);
    // Closing the window stored its placement.
    EXPECT_TRUE(RegValueExists("Image Viewer", "Left"));
}
