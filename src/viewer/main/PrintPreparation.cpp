/*
 * Works out, with no window or printer involved, the values that the print, preview and PDF
 * commands pass on: messages, names, folders, margins and photo placement. Margins stay in inches
 * until the conversion to centimetres. Folders move between the stored system form and the native
 * form through the path helpers.
 */
#include "viewer/main/PrintPreparation.h"

#include "common/scUtils.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vx::viewer {

namespace {

constexpr double kCmPerInch = 2.54;

// An empty folder stays empty rather than becoming "/", and a folder that already ends in "/" gets
// no second one.
QString withSlash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString nothingViewedText(bool photoSource) {
    return QStringLiteral("There are no ") +
           (photoSource ? QStringLiteral("Product Photos") : QStringLiteral("Tessels")) +
           QStringLiteral(" currently being viewed?");
}

TDimension pdfDimension(const QString& fileName, bool documentPage, const QString& caption, const DocMargins& margins) {
    TDimension d;
    d.fileName = fileName;
    d.title = documentPage ? caption : QStringLiteral("Quelt Varnex Help File");
    d.subject = documentPage ? QStringLiteral("Tessel") : QStringLiteral("Help");
    d.left = margins.left;
    d.top = margins.top;
    d.right = margins.right;
    d.bottom = margins.bottom;
    return d;
}

// Each inch becomes 2.54 cm. The default bottom of 0.15 in gives 0.381 cm, and the default left of
// 0.6 in, used only in the PDF set, gives 1.524 cm.
std::array<double, 3> printMarginsCm(const DocMargins& margins) {
    return {margins.top * kCmPerInch, margins.right * kCmPerInch, margins.bottom * kCmPerInch};
}

std::array<double, 4> pdfMarginsCm(const TDimension& d) {
    return {d.left * kCmPerInch, d.top * kCmPerInch, d.right * kCmPerInch, d.bottom * kCmPerInch};
}

QString proposedPdfName(const QString& caption, bool documentPage) {
    if (!documentPage)
        return QStringLiteral("Quelt Varnex Help.pdf");
    QString name = caption;
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':'), QLatin1Char(';')})
        name.replace(c, QLatin1Char('-'));
    return name + QStringLiteral(".pdf");
}

QString pdfStartFolder(const QString& storedSystemPath, const QString& documentsDir) {
    // A blank or whitespace-only stored path, or one whose folder no longer exists, falls back to
    // the documents folder. cleanPath drops any trailing separator, so withSlash adds exactly one.
    if (!storedSystemPath.trimmed().isEmpty()) {
        const QString folder = toNativePath(storedSystemPath);
        if (QFileInfo(folder).isDir())
            return withSlash(QDir::cleanPath(folder));
    }
    return withSlash(toNativePath(documentsDir));
}

QString pdfFolderToStore(const QString& chosenFile) {
    return SetTrailingBackslash(toSystemPath(QFileInfo(toNativePath(chosenFile)).absolutePath()));
}

// Example: 1200×900 pixels at 300 dpi is 4×3 in. On an 8.5×11 in page with 0.5 in margins the room
// is 7.5×10, so the photo keeps its size and is placed at (2.25, 4.0). A 30×15 in image would
// shrink to 7.5×3.75. A dpi of 1 or less counts as 96.
QRectF photoPrintPlacement(const QSize& pixels, double dotsPerInch, const QSizeF& pageInches, double margin) {
    const QSizeF room(std::max(0.0, pageInches.width() - 2 * margin), std::max(0.0, pageInches.height() - 2 * margin));
    if (pixels.isEmpty())
        return QRectF(QPointF(margin, margin), QSizeF(0, 0));
    const double dpi = dotsPerInch > 1 ? dotsPerInch : 96;
    QSizeF size(pixels.width() / dpi, pixels.height() / dpi);
    if (size.width() > room.width() || size.height() > room.height())
        size = size.scaled(room, Qt::KeepAspectRatio);
    return QRectF(QPointF(margin + (room.width() - size.width()) / 2, margin + (room.height() - size.height()) / 2),
                  size);
}

} // namespace vx::viewer
