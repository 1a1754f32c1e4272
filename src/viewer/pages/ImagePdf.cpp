/*
 * Works out the page, placement and metadata of a PDF holding one picture, and writes it through a
 * PdfSink. writeImagePdf draws the image at imagePdfPlacement on one page of the given size, then
 * finishes with the given info and no outlines. Any std::exception aborts the sink and returns
 * false.
 */
#include "viewer/pages/ImagePdf.h"

#include "platform/PdfSink.h"

#include <QPainter>

#include <algorithm>
#include <stdexcept>

namespace vx::viewer {

QSizeF imagePdfPageSize(const PageSetup& setup) {
    // Without a printer the page is Letter, whatever page the documents are laid out on.
    if (setup.hasPrinter()) {
        const QSizeF size = setup.layout.fullRectPoints().size();
        // The printer's page is used only when both sides are positive; otherwise the page is
        // Letter.
        if (size.width() > 0 && size.height() > 0)
            return size;
    }
    return QSizeF(612, 792);
}

QRectF imagePdfPlacement(const QSize& picture, const QSizeF& page, double margin) {
    // The room never drops below 1 point a side, even on a page smaller than its margins.
    const QSizeF room(std::max(1.0, page.width() - 2 * margin), std::max(1.0, page.height() - 2 * margin));
    if (picture.isEmpty())
        return QRectF(margin, margin, 0, 0);
    const QSizeF size = QSizeF(picture).scaled(room, Qt::KeepAspectRatio);
    // For example, a 400 x 800 picture on Letter with margin 36 has 540 x 720 of room. It is
    // scaled to 360 x 720 and placed at left 126, top 36.
    return QRectF(margin + (room.width() - size.width()) / 2, margin, size.width(), size.height());
}

PdfDocumentInfo imagePdfInfo(const QString& caption, const QString& author, const QString& productVersion) {
    PdfDocumentInfo info;
    info.title = caption;
    info.author = author;
    info.subject = QStringLiteral("Product Image Library Image");
    info.keywords = QStringLiteral("Quelt Varnex, ") + caption;
    info.creator = QStringLiteral("Quelt Varnex Desktop Application");
    info.producer = QStringLiteral("Version ") + productVersion;
    return info;
}

bool writeImagePdf(const QImage& image, const QString& fileName, const QSizeF& page, const PdfDocumentInfo& info,
                   QString* error) {
    std::unique_ptr<PdfSink> sink = makePdfSink();
    try {
        sink->begin(fileName, 72);
        QPainter* p = sink->newPage(page);
        // A null image still yields one blank page.
        if (!image.isNull()) {
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(imagePdfPlacement(image.size(), page), image);
        }
        PdfFinishOptions options;
        options.info = info;
        options.useOutlines = false;
        sink->finish(options);
    } catch (const std::exception& e) {
        // The sink is aborted, and e.what() is passed back as local 8-bit text when error is
        // given.
        sink->abort();
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

} // namespace vx::viewer
