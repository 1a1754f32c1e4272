#pragma once
// Saving a photo as an image file (the photo page's "Save Image as..." and the image window's
// "Save Images as..."): suggested name, start folder, the file written in the format its
// extension names, and the settings kept after a good save.
#include "viewer/pages/PageHost.h"

#include <QImage>
#include <QString>

namespace vx::viewer {

inline const QString kPhotoSaveFilter = QStringLiteral(
    "JPEG Bitmap (JPG)|*.jpg|CompuServe Bitmap (GIF)|*.gif|TIFF Bitmap (TIF)|*.tif|Portable Network Graphics "
    "(PNG)|*.png|Windows Bitmap (BMP)|*.bmp");

// ".JPG", ".GIF", ".TIF", ".PNG", ".BMP" for filters 1 to 5; another index counts as 1.
QString photoFilterExtension(int filterIndex);
// "jpg", "gif", "tif", "png", "bmp" for filters 1 to 5.
QString photoFilterFormat(int filterIndex);
// A caption as a file name: every "/" and "\" becomes "-".
QString captionFileName(const QString& caption);
// The caption with the filter's extension, every "/" and "\" as "-".
QString suggestedPhotoName(const QString& caption, int filterIndex);
// "Save Photos Directory" when that folder exists, else the documents folder (native, with "/").
QString photoSaveFolder(const QString& documentsDir);
int storedPhotoFilter();

struct PhotoSaveOutcome {
    bool cancelled = false;
    bool saved = false;
    QString fileName; // native path chosen
    QString error;
};

// The whole save: asks through the host, writes, keeps the settings after a good save, shows an
// error naming the file after a failed one, and records the export statistic in any case.
PhotoSaveOutcome savePhotoAs(PageHost& host, const QImage& image, const QString& caption, const QString& packageName,
                             const QString& dialogTitle);

// "Save Image as PDF": asks through the host (starting in folder, the caption + ".pdf"), writes
// the one-page PDF on the host's printer page and shows an error naming the file when it could not
// be written. The file chosen (native), empty when cancelled.
QString savePhotoAsPdf(PageHost& host, const QImage& image, const QString& caption, const QString& folder);

} // namespace vx::viewer
