/*
 * Shows one quote image in a separate top-level window, with a toolbar above an ImageView for
 * copying the bitmap, copying the file and closing. LoadFile reads a file and, on failure, reports
 * it through the Setup's message boxes or through desktop boxes parented to the owner. ShowImage
 * then stores the native path, sets the caption to the file name and shows the image at actual
 * size. FitToImage sizes the window from the image already in the view, so it belongs after
 * LoadFile or ShowImage. Activation, show and close events go to the Setup callbacks, and the
 * destructor reports inactive and hands activation back to a visible owner.
 */
#include "viewer/quotes/ui/TQuoteViewerForm.h"

#include "common/MessageBoxes.h"
#include "common/ui/WidgetMessageBoxes.h"
#include "platform/Paths.h"
#include "platform/ui/ImageView.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QScreen>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace vx::viewer::quotes {

TQuoteViewerForm::TQuoteViewerForm(Setup setup, QWidget* owner)
    : QWidget(owner, Qt::Window), m_setup(std::move(setup)) {
    setObjectName(QStringLiteral("TQuoteViewerForm"));
    // With this attribute every close deletes the window, so the destructor's activeChanged(false)
    // and the owner's reactivation follow each close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    // Each toolbar action gets its caption, a tool tip and a status tip split from hint, and a
    // connection from triggered to slot, which may be a member of this class or QWidget::close.
    auto add = [this](const QString& text, const QString& hint, auto slot) {
        QAction* a = ToolBar->addAction(text);
        // A hint is "short|long": the short part as tool tip, the long one for the status line.
        const QString tip = hint.section(QLatin1Char('|'), 0, 0).trimmed();
        // The Exit hint starts with the bar, so its short part is empty and the tool tip falls
        // back to the caption.
        a->setToolTip(tip.isEmpty() ? text : tip);
        // Section from index 1 onward keeps all text after the first bar, so a long part that
        // holds further bars stays whole.
        a->setStatusTip(hint.section(QLatin1Char('|'), 1).trimmed());
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("Copy Image"),
        QStringLiteral("Copy Quote Image| Copy the bitmap image of the quote to the clipboard"),
        &TQuoteViewerForm::CopyImageClick);
    add(QStringLiteral("Copy File"),
        QStringLiteral("Copy Quote Image File| Copy the bitmap image file of the quote to the clipboard"),
        &TQuoteViewerForm::CopyFileClick);
    add(QStringLiteral("Exit"), QStringLiteral("|Close the Image Viewer window"), &QWidget::close);
    layout->addWidget(ToolBar);
    PhotoViewer = new ImageView(this);
    PhotoViewer->setObjectName(QStringLiteral("PhotoViewer"));
    PhotoViewer->setToolTip(QStringLiteral("Left click to Zoom in/Right click to Zoom out"));
    layout->addWidget(PhotoViewer, 1);
}

TQuoteViewerForm::~TQuoteViewerForm() {
    if (m_setup.activeChanged)
        m_setup.activeChanged(false);
    // Back to the quote window when it is still on screen.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        owner->activateWindow();
}

// Example: a 2000x900 image with a 30-pixel toolbar in a 3840x1080 work area, halving on, starts
// at 2000x930; 3840 is at least 2160, so the work width is 1920 and the result is 1920x930. An
// empty work area leaves the size unclipped.
QSize TQuoteViewerForm::clientSizeFor(QSize image, int toolbarHeight, const QRect& workArea, bool halveWideDesktop) {
    QSize client(image.width(), image.height() + toolbarHeight);
    if (workArea.isEmpty())
        return client;
    const int workWidth =
        halveWideDesktop && workArea.width() >= 2 * workArea.height() ? workArea.width() / 2 : workArea.width();
    client.setWidth(qMin(client.width(), workWidth));
    client.setHeight(qMin(client.height(), workArea.height()));
    return client;
}

void TQuoteViewerForm::FitToImage(bool halveWideDesktop, int toolbarHeights) {
    // Before the window has a screen the primary one is used; with neither, the work area stays
    // empty and clientSizeFor clips nothing.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect work = s ? s->availableGeometry() : QRect();
    // The frame is the window manager's; keep room for it where one is known.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QRect room = work.isEmpty() ? work : work.adjusted(0, 0, -frame.width(), -frame.height());
    // The toolbar height is multiplied by toolbarHeights, and the image size is read from the
    // view, so an image must be shown first.
    resize(clientSizeFor(PhotoViewer->image().size(), toolbarHeights * ToolBar->sizeHint().height(), room,
                         halveWideDesktop));
}

bool TQuoteViewerForm::LoadFile(const QString& path) {
    // The same converted path is used for reading, for the error text and for ShowImage.
    const QString file = toNativePath(path);
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        const QString text =
            QStringLiteral("The quote image \"%1\" could not be read.\r\n\r\n%2").arg(file, reader.errorString());
        // These fallback boxes live only for this one message and are parented to the owner
        // window, not to this one.
        WidgetMessageBoxes desktop;
        desktop.owner = parentWidget();
        MessageBoxes* boxes = m_setup.messages ? m_setup.messages : &desktop;
        boxes->Show(kCaption, text, MsgType::Error, mbOK);
        // On failure the view, caption and stored path keep their previous values.
        return false;
    }
    ShowImage(image, file);
    return true;
}

void TQuoteViewerForm::ShowImage(const QImage& image, const QString& path) {
    // m_path is what CopyFileClick copies, so it is set for images shown directly as well as for
    // files read by LoadFile.
    m_path = toNativePath(path);
    setWindowTitle(QFileInfo(m_path).fileName());
    PhotoViewer->setImage(image);
    PhotoViewer->actualSize();
}

void TQuoteViewerForm::CopyImageClick() {
    // Nothing is put on the clipboard while the view holds no image.
    if (!PhotoViewer->image().isNull())
        QGuiApplication::clipboard()->setImage(PhotoViewer->image());
}

void TQuoteViewerForm::CopyFileClick() {
    // As file managers take a copied file: the address list and GNOME's "copy" list.
    if (m_path.isEmpty() || !QFileInfo(m_path).isFile())
        return;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath());
    // setMimeData hands ownership of mime to the clipboard, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setUrls({url});
    // The GNOME list is the word "copy" followed by one URL per line; for this single file it is
    // "copy\n" and its encoded file URL.
    mime->setData(kGnomeCopiedFiles, QByteArray("copy\n") + url.toEncoded());
    QGuiApplication::clipboard()->setMimeData(mime);
}

bool TQuoteViewerForm::event(QEvent* e) {
    // Activation reports both active and visible; deactivation clears only active, leaving visible
    // to closeEvent.
    if (e->type() == QEvent::WindowActivate) {
        if (m_setup.activeChanged)
            m_setup.activeChanged(true);
        if (m_setup.visibleChanged)
            m_setup.visibleChanged(true);
    } else if (e->type() == QEvent::WindowDeactivate && m_setup.activeChanged) {
        m_setup.activeChanged(false);
    }
    return QWidget::event(e);
}

void TQuoteViewerForm::showEvent(QShowEvent* e) {
    if (m_setup.visibleChanged)
        m_setup.visibleChanged(true);
    QWidget::showEvent(e);
}

void TQuoteViewerForm::closeEvent(QCloseEvent* e) {
    if (m_setup.visibleChanged)
        m_setup.visibleChanged(false);
    QWidget::closeEvent(e);
}

} // namespace vx::viewer::quotes
