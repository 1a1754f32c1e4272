/*
 * Encodes a QImage into file bytes and saves them. The format comes from a file name's extension.
 * encodeImage sends GIF to a giflib encoder and every other format to a QImageWriter over an
 * in-memory buffer, and saveImageFile hands the finished bytes to atomicWriteFile. Each step
 * reports failure as an empty result plus a text in the optional error string, so callers test for
 * emptiness rather than a flag.
 */
#include "platform/ImageFile.h"

#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <gif_lib.h>

#include <vector>

namespace vx {

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// giflib's output callback: UserData carries the QByteArray given to EGifOpen, and answering the
// full length tells giflib that every byte was taken.
int writeToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<QByteArray*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), length);
    return length;
}

} // namespace

// Matching runs after toLower, so "Photo.JPEG" gives "jpg"; a name with no extension has an empty
// suffix and so gets an empty format.
QString imageFormatForFileName(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return QStringLiteral("tif");
    if (ext == QLatin1String("gif") || ext == QLatin1String("png") || ext == QLatin1String("bmp"))
        return ext;
    return QString();
}

QByteArray encodeGif(const QImage& image, QString* error) {
    // A GIF header stores width and height in 16 bits, so larger pictures are refused before any
    // work.
    if (image.isNull() || image.width() > 0xFFFF || image.height() > 0xFFFF) {
        setError(error, QStringLiteral("no picture to write as GIF"));
        return QByteArray();
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const unsigned w = unsigned(rgb.width()), h = unsigned(rgb.height());
    const size_t n = size_t(w) * h;
    std::vector<GifByteType> red(n), green(n), blue(n), indexes(n);
    // Reading row by row through constScanLine skips any padding at the end of each RGB888 line;
    // the three separate planes are what GifQuantizeBuffer takes.
    for (unsigned y = 0; y < h; ++y) {
        const uchar* line = rgb.constScanLine(int(y));
        for (unsigned x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            red[i] = line[3 * x];
            green[i] = line[3 * x + 1];
            blue[i] = line[3 * x + 2];
        }
    }
    int colours = 256;
    std::vector<GifColorType> palette(256);
    // colours gives the quantizer its 256-entry limit; indexes receives one palette index per
    // pixel, written out line by line below.
    if (GifQuantizeBuffer(w, h, &colours, red.data(), green.data(), blue.data(), indexes.data(), palette.data()) ==
        GIF_ERROR) {
        setError(error, QStringLiteral("the picture could not be reduced to 256 colours"));
        return QByteArray();
    }
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    if (!map) {
        setError(error, QStringLiteral("out of memory"));
        return QByteArray();
    }
    QByteArray out;
    int code = 0;
    GifFileType* gif = EGifOpen(&out, writeToBuffer, &code);
    bool ok = gif != nullptr;
    if (ok) {
        // true asks for the GIF89 header; the screen uses 8 bits of colour resolution, background
        // index 0 and the global map, and the single image covers it, not interlaced, with no
        // local map.
        EGifSetGifVersion(gif, true);
        ok = EGifPutScreenDesc(gif, int(w), int(h), 8, 0, map) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, int(w), int(h), false, nullptr) == GIF_OK;
        for (unsigned y = 0; ok && y < h; ++y)
            ok = EGifPutLine(gif, indexes.data() + size_t(y) * w, int(w)) == GIF_OK;
        // The file is closed even after a failed line so giflib's state is released; a failed
        // close alone also makes the result fail.
        if (EGifCloseFile(gif, &code) != GIF_OK)
            ok = false;
    }
    GifFreeMapObject(map);
    if (!ok) {
        setError(error, QStringLiteral("GIF encoding failed: ") + QString::fromUtf8(GifErrorString(code)));
        return QByteArray();
    }
    return out;
}

QByteArray encodeImage(const QImage& image, const QString& format, QString* error) {
    if (image.isNull()) {
        setError(error, QStringLiteral("no picture"));
        return QByteArray();
    }
    if (format == QLatin1String("gif"))
        return encodeGif(image, error);
    QByteArray qtFormat;
    if (format == QLatin1String("jpg"))
        qtFormat = "jpeg";
    else if (format == QLatin1String("tif"))
        qtFormat = "tiff";
    else if (format == QLatin1String("png") || format == QLatin1String("bmp"))
        qtFormat = format.toLatin1();
    else {
        setError(error, QStringLiteral("unknown picture format ") + format);
        return QByteArray();
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    if (qtFormat == "jpeg")
        writer.setQuality(90);
    // JPEG and BMP carry no alpha: flatten it onto white as the views show it.
    QImage picture = image;
    // Pixels are premultiplied, so channel plus 255 minus alpha composites over white and never
    // exceeds 255. A red pixel at alpha 128 is stored as 128, 0, 0 and becomes 255, 127, 127; a
    // fully transparent pixel becomes white.
    if (image.hasAlphaChannel() && (qtFormat == "jpeg" || qtFormat == "bmp")) {
        picture = QImage(image.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < src.height(); ++y) {
            const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            QRgb* d = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < src.width(); ++x) {
                const int a = qAlpha(s[x]);
                d[x] = qRgb(qRed(s[x]) + 255 - a, qGreen(s[x]) + 255 - a, qBlue(s[x]) + 255 - a);
            }
        }
    }
    if (!writer.write(picture)) {
        setError(error, writer.errorString());
        return QByteArray();
    }
    return out;
}

bool saveImageFile(const QImage& image, const QString& fileName, const QString& format, QString* error) {
    const QByteArray data = encodeImage(image, format, error);
    // An empty result already carries encodeImage's error text, so nothing is written and any
    // existing file stays as it was.
    if (data.isEmpty())
        return false;
    return atomicWriteFile(fileName, data, -1, error);
}

} // namespace vx
