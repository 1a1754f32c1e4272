#pragma once
// Writing pictures to files in the formats the Viewer saves photos in: JPEG, PNG and BMP through
// Qt's writers, TIFF through Qt's image-format plugin and GIF through giflib (reduced to 256
// colours). The file is written beside the target and renamed over it, so a failed write leaves
// an older file of that name as it was.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace vx {

// The format a file name's extension names: "jpg", "gif", "tif", "png" or "bmp" (lower case; ".jpeg"
// and ".tiff" count too); empty for any other extension.
QString imageFormatForFileName(const QString& fileName);

// The picture encoded in one of the formats above; empty on failure (error says why).
QByteArray encodeImage(const QImage& image, const QString& format, QString* error = nullptr);

// The picture as GIF: median-cut reduction to at most 256 colours, no transparency.
QByteArray encodeGif(const QImage& image, QString* error = nullptr);

// Encodes the picture in format and replaces fileName with it.
bool saveImageFile(const QImage& image, const QString& fileName, const QString& format, QString* error = nullptr);

} // namespace vx
