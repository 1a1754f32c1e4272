#pragma once
// A picture as a one-page PDF (the image window's "Save Image as PDF..." and the main window's
// photo PDF): the page is the printer's physical page, or Letter without a printer;
// the picture keeps its aspect inside half-inch margins.
#include "platform/PageSetup.h"
#include "platform/PdfPostProcess.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace vx::viewer {

// The physical page of the setup's printer in points; Letter (612 x 792) without a printer.
QSizeF imagePdfPageSize(const PageSetup& setup);
// Where the picture goes on a page of that size (points): scaled to fit within the margins,
// centred across, from the top margin down.
QRectF imagePdfPlacement(const QSize& picture, const QSizeF& page, double margin = 36);
// Title, author, subject "Product Image Library Image", keywords "Quelt Varnex, " + caption,
// creator and producer of a picture PDF.
PdfDocumentInfo imagePdfInfo(const QString& caption, const QString& author, const QString& productVersion);
// Writes the one-page PDF; false (and error) when the file could not be written, leaving an older
// file of that name as it was.
bool writeImagePdf(const QImage& image, const QString& fileName, const QSizeF& page, const PdfDocumentInfo& info,
                   QString* error = nullptr);

} // namespace vx::viewer
