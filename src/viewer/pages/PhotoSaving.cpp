/*
 * Builds and runs the photo save-as flow. The filter index is clamped to 1..5 and turned into an
 * extension and a format name, the caption becomes a suggested file name, and the start folder
 * comes from the stored directory when it still exists. savePhotoAs fills a SaveFileQuestion from
 * these, lets the host ask, writes the image, and stores the folder and filter only after a
 * successful write, so a cancelled or failed save leaves both settings as they were.
 * savePhotoAsPdf follows the same ask-then-write path for a PDF but stores nothing.
 */
#include "viewer/pages/PhotoSaving.h"

#include "viewer/pages/ImagePdf.h"
#include "viewer/pages/Log.h"
#include "viewer/pages/PageSettingNames.h"

#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/ImageFile.h"
#include "platform/Paths.h"
#include "platform/Result.h"

#include <QDir>
#include <QFileInfo>

namespace vx::viewer {

namespace {

const QString kApp = viewersettings::kAppSection;
const QString kDirValue = pagesettings::kSavePhotosDirectory.name;
const QString kFilterValue = pagesettings::kSavePhotosFilter.name;

// Filter indices are 1-based, one per entry of kPhotoSaveFilter; any other value, such as 0 or 6,
// falls back to 1.
int validFilter(int index) {
    return index >= 1 && index <= 5 ? index : 1;
}

// An empty folder stays empty so callers can still test it; "C:/Docs" becomes "C:/Docs/".
QString withSlash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A setting that cannot be read counts as not stored.
template <class F> auto tryRead(F f, decltype(f()) fallback) {
    // value is overwritten only when f() returns, so a read that bestEffort cuts short yields the
    // fallback.
    decltype(f()) value = fallback;
    bestEffort(lcPages(), "reading a photo-saving setting", [&] { value = f(); });
    return value;
}

} // namespace

// The table is indexed by validFilter(filterIndex) - 1, which is always 0..4: filter 4 gives
// ".PNG" and filter 9 gives ".JPG".
QString photoFilterExtension(int filterIndex) {
    static const char* const ext[] = {".JPG", ".GIF", ".TIF", ".PNG", ".BMP"};
    return QString::fromLatin1(ext[validFilter(filterIndex) - 1]);
}

QString photoFilterFormat(int filterIndex) {
    return photoFilterExtension(filterIndex).mid(1).toLower();
}

QString captionFileName(const QString& caption) {
    QString name = caption;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return name;
}

QString suggestedPhotoName(const QString& caption, int filterIndex) {
    // The extension is added before the replacement, so caption "A/B" with filter 2 gives
    // "A-B.GIF".
    return captionFileName(caption + photoFilterExtension(filterIndex));
}

// The candidate is the stored folder, or the documents folder's "Photos" when nothing is stored or
// the read fails. It is used only if it is an existing directory; otherwise the documents folder
// itself is returned.
QString photoSaveFolder(const QString& documentsDir) {
    const QString docs = withSlash(toNativePath(documentsDir));
    const QString stored = tryRead([&] { return ReadRegString(kApp, kDirValue, QString()); }, QString());
    const QString folder = stored.isEmpty() ? docs + QStringLiteral("Photos") : toNativePath(stored);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return withSlash(folder);
    return docs;
}

int storedPhotoFilter() {
    return tryRead([] { return ReadRegInteger(kApp, kFilterValue, pagesettings::kSavePhotosFilter.fallback); },
                   pagesettings::kSavePhotosFilter.fallback);
}

PhotoSaveOutcome savePhotoAs(PageHost& host, const QImage& image, const QString& caption, const QString& packageName,
                             const QString& dialogTitle) {
    PhotoSaveOutcome out;
    PageHost::SaveFileQuestion q;
    q.title = dialogTitle;
    q.filter = kPhotoSaveFilter;
    q.defaultSuffix = QStringLiteral("jpg");
    // The clamped stored filter picks both the offered filter and the suggested extension, so the
    // two agree.
    q.filterIndex = validFilter(storedPhotoFilter());
    q.fileName = suggestedPhotoName(caption, q.filterIndex);
    q.folder = photoSaveFolder(host.documentsDir());
    // askSaveFileName receives the address of chosenFilter and can replace it with the filter the
    // user picked.
    int chosenFilter = q.filterIndex;
    const QString chosen = host.askSaveFileName(q, &chosenFilter);
    if (chosen.isEmpty()) {
        out.cancelled = true;
    } else {
        out.fileName = toNativePath(chosen);
        // An extension the user typed takes precedence; the chosen filter's format applies only
        // when imageFormatForFileName returns empty.
        QString format = imageFormatForFileName(out.fileName);
        if (format.isEmpty())
            format = photoFilterFormat(chosenFilter);
        QString error;
        if (saveImageFile(image, out.fileName, format, &error)) {
            out.saved = true;
            // Keeps the saved file's folder (system form, trailing backslash) and the clamped
            // filter, so the next save starts there with the same filter.
            bestEffort(lcPages(), "storing the photo folder and filter", [&] {
                WriteRegString(kApp, kDirValue,
                               SetTrailingBackslash(toSystemPath(QFileInfo(out.fileName).absolutePath())));
                WriteRegInteger(kApp, kFilterValue, validFilter(chosenFilter));
            });
        } else {
            out.error = error;
            if (MessageBoxes* boxes = host.messages())
                boxes->Show(dialogTitle,
                            QStringLiteral("The image could not be saved as\n") + toSystemPath(out.fileName) +
                                (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error),
                            MsgType::Error, mbOK);
        }
    }
    // Runs for cancelled, failed and successful saves alike, with the package name stripped of
    // folder and last extension ("a.b.pkg" gives "a.b").
    host.logExport(QFileInfo(packageName).completeBaseName());
    return out;
}

// Unlike savePhotoAs, the caller gives the start folder, the filter is fixed at 1 and no setting
// is stored.
QString savePhotoAsPdf(PageHost& host, const QImage& image, const QString& caption, const QString& folder) {
    PageHost::SaveFileQuestion q;
    q.title = QStringLiteral("Save Image as PDF");
    q.filter = QStringLiteral("PDF Files|*.PDF");
    q.defaultSuffix = QStringLiteral("PDF");
    q.folder = folder;
    q.fileName = captionFileName(caption + QStringLiteral(".pdf"));
    int filter = 1;
    const QString chosen = host.askSaveFileName(q, &filter);
    if (chosen.isEmpty())
        return QString();
    const QString file = toNativePath(chosen);
    const PdfDocumentInfo info = imagePdfInfo(caption, host.legalCopyright(), host.productVersion());
    QString error;
    if (!writeImagePdf(image, file, imagePdfPageSize(host.pageSetup()), info, &error)) {
        if (MessageBoxes* boxes = host.messages())
            boxes->Show(q.title,
                        QStringLiteral("The PDF file could not be written:\n") + toSystemPath(file) +
                            (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error),
                        MsgType::Error, mbOK);
    }
    // The chosen file is returned even when writing failed, so a non-empty result only means a
    // name was chosen.
    return file;
}

} // namespace vx::viewer
