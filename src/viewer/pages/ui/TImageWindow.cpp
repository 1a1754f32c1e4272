/*
 * Shows a decoded picture in a modal tool dialog with tool bar commands to exit, print through a
 * preview, copy, save as an image or one-page PDF, fit, or show actual size. Both constructors end
 * in build, which creates the widgets, connects the fit actions to the view and places the window
 * from a stored frame. done stores the frame again, so each close that ends in done records it.
 * Open and Execute are the entry points: Open reads a package member and returns silently when it
 * is missing or does not decode. The first show fits the picture, the status label follows the
 * zoom, and Alt or Space switch the view to move mode while held.
 */
#include "viewer/pages/ui/TImageWindow.h"

#include "common/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PrinterSetup.h"
#include "viewer/pages/ImagePdf.h"
#include "viewer/pages/PhotoSaving.h"
#include "viewer/pages/PhotoView.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

TImageWindow::TImageWindow(PageHost* host, const QImage& picture, const QString& caption, const QString& packageName,
                           QWidget* parent)
    : QDialog(parent), m_host(host ? host : &m_noHost), m_caption(caption), m_packageName(packageName) {
    build(picture);
}

// Bytes that do not decode give a null QImage, which the view receives as is.
TImageWindow::TImageWindow(PageHost* host, const QByteArray& picture, const QString& caption,
                           const QString& packageName, QWidget* parent)
    : TImageWindow(host, QImage::fromData(picture), caption, packageName, parent) {}

TImageWindow::~TImageWindow() = default;

void TImageWindow::Execute(PageHost* host, const QByteArray& picture, const QString& caption,
                           const QString& packageName, QWidget* parent) {
    // The dialog lives on the stack: exec blocks until it closes, and it is destroyed on return.
    TImageWindow window(host, picture, caption, packageName, parent);
    window.exec();
}

void TImageWindow::Open(PageHost* host, const QString& packagePath, const QString& member, const QString& caption,
                        QWidget* parent) {
    ZipReader zip;
    // A package that does not open, a missing member, or bytes that QImage cannot decode all
    // return without showing anything.
    if (!zip.open(packagePath))
        return;
    const std::optional<QByteArray> data = zip.read(member);
    if (!data || QImage::fromData(*data).isNull())
        return;
    // Only the package's file name, without its folder, is passed on as packageName.
    Execute(host, *data, caption, QFileInfo(packagePath).fileName(), parent);
}

void TImageWindow::build(const QImage& picture) {
    setWindowTitle(m_caption);
    setWindowFlag(Qt::Tool);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Exit = ToolBar->addAction(QStringLiteral("Exit"), this, &TImageWindow::ExitClick);
    Print = ToolBar->addAction(QStringLiteral("Print"), this, &TImageWindow::PrintClick);
    auto* saveMenu = new QMenu(this);
    SaveImagesAs = saveMenu->addAction(QStringLiteral("Save Images as..."), this, &TImageWindow::SaveImageAsClick);
    SaveImageAsPDF =
        saveMenu->addAction(QStringLiteral("Save Image as PDF..."), this, &TImageWindow::SaveImageAsPDFClick);
    // Save As has no slot of its own: its menu supplies the two commands, and InstantPopup opens
    // the menu on a plain press. The cast guard skips this when the action's widget is not a tool
    // button.
    SaveAs = ToolBar->addAction(QStringLiteral("Save As"));
    SaveAs->setMenu(saveMenu);
    if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(SaveAs)))
        b->setPopupMode(QToolButton::InstantPopup);
    Copy = ToolBar->addAction(QStringLiteral("Copy"), this, &TImageWindow::CopyClick);
    FitToHeight = ToolBar->addAction(QStringLiteral("Fit to Height"));
    FitToWindow = ToolBar->addAction(QStringLiteral("Fit to Window"));
    FitToWidth = ToolBar->addAction(QStringLiteral("Fit to Width"));
    ActualSize = ToolBar->addAction(QStringLiteral("Actual Size"));
    layout->addWidget(ToolBar);

    ImageEn1 = new ImageView(this);
    ImageEn1->setBackground(Qt::white);
    ImageEn1->setImage(picture);
    ImageEn1->installEventFilter(this);
    layout->addWidget(ImageEn1, 1);
    connect(FitToHeight, &QAction::triggered, ImageEn1, &ImageView::fitHeight);
    connect(FitToWindow, &QAction::triggered, ImageEn1, &ImageView::fit);
    connect(FitToWidth, &QAction::triggered, ImageEn1, &ImageView::fitWidth);
    connect(ActualSize, &QAction::triggered, ImageEn1, &ImageView::actualSize);
    // Double-clicking the picture returns it to actual size.
    connect(ImageEn1, &ImageView::doubleClicked, ImageEn1, &ImageView::actualSize);
    connect(ImageEn1, &ImageView::viewChanged, this, &TImageWindow::viewChanged);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusText = new QLabel(StatusBar);
    StatusBar->addWidget(StatusText, 1);
    layout->addWidget(StatusBar);

    // The stored place when it lies on the desktop, else centred on the main window.
    QRect desktop(0, 0, 1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->availableVirtualGeometry();
    const QRect frame = imageWindowFrame(storedImageWindowFrame(), desktop, m_host->mainWindowFrame());
    resize(frame.size());
    move(frame.topLeft());
}

// Fits on the first show, once the dialog has its size; m_fitted keeps later shows from resetting
// the zoom.
void TImageWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_fitted) {
        m_fitted = true;
        ImageEn1->fit();
    }
}

void TImageWindow::done(int result) {
    // The frame is stored before QDialog::done hides the window.
    storeImageWindowFrame(QRect(pos(), size()));
    QDialog::done(result);
}

void TImageWindow::viewChanged() {
    StatusText->setText(zoomText(ImageEn1->zoom()));
}

void TImageWindow::ExitClick() {
    close();
}

void TImageWindow::CopyClick() {
    QApplication::clipboard()->setImage(ImageEn1->image());
}

void TImageWindow::PaintForPrinter(QPrinter* printer) {
    QPainter p(printer);
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const QImage& picture = ImageEn1->image();
    // The painter is already open on the printer when a null picture returns, so such a page is
    // left blank.
    if (picture.isNull())
        return;
    // The picture is scaled into the paint rectangle with its aspect kept, centred across the
    // page, then pinned to the top. For example, 1000x2000 on a 4800x6600 rectangle becomes
    // 3300x6600, placed at x 750, y 0.
    QRect target(QPoint(0, 0), picture.size().scaled(page.size(), Qt::KeepAspectRatio));
    target.moveCenter(QRect(QPoint(0, 0), page.size()).center());
    target.moveTop(0);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
}

void TImageWindow::PreparePrinter(QPrinter& printer) {
    const PageSetup setup = m_host->pageSetup();
    usePrinter(printer, setup);
    // Set after usePrinter, so these half-inch margins are the ones the printed page uses.
    printer.setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
}

void TImageWindow::PrintClick() {
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(m_caption);
    // The preview calls PaintForPrinter each time it needs its pages drawn.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &TImageWindow::PaintForPrinter);
    preview.exec();
}

void TImageWindow::SaveImageAsClick() {
    savePhotoAs(*m_host, ImageEn1->image(), m_caption, m_packageName, QStringLiteral("Save Image As"));
}

void TImageWindow::SaveImageAsPDFClick() {
    // The PDF goes to the folder that photoSaveFolder derives from the host's documents folder.
    savePhotoAsPdf(*m_host, ImageEn1->image(), m_caption, photoSaveFolder(m_host->documentsDir()));
}

bool TImageWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImageEn1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeats return false without switching modes, so holding Alt or Space does not
        // toggle on every repeat.
        if (key->isAutoRepeat())
            return false;
        if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Alt || key->key() == Qt::Key_Space)) {
            ImageEn1->setMouseMode(ImageView::MouseMode::Move);
            // Space is consumed here, while Alt still reaches the view.
            return key->key() == Qt::Key_Space;
        }
        // Any release returns to zoom mode, except while Alt stays held.
        if (event->type() == QEvent::KeyRelease && (key->key() == Qt::Key_Alt || !(key->modifiers() & Qt::AltModifier)))
            ImageEn1->setMouseMode(ImageView::MouseMode::Zoom);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vx::viewer
