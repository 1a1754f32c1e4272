/*
 * Work behind dragging the selected document out, and text for the status bar. Two functions write
 * the dragged file into the work folder: a photo copied from the package, and a document made by a
 * PDF exporter the caller supplies. The others map a source id, a status-bar panel or a menu item
 * to text. SourceKindOf feeds StatusBarHint and LinkMenuItems, and LinkMenuCaption labels the
 * items that LinkMenuItems returns.
 */
#include "viewer/pages/DragOut.h"

#include "platform/Paths.h"
#include "platform/ZipArchive.h"

#include <QFile>
#include <QSaveFile>

namespace vx::viewer {

QString DragFileName(const QString& caption, const QString& extension) {
    QString name = caption + extension;
    // Example: "A/B: C" with ".PDF" becomes "A-B- C.PDF".
    for (QChar& c : name)
        if (c == u'\\' || c == u'/' || c == u':' || c == u';' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'-';
    return name;
}

std::optional<QString> PreparePhotoDrag(const ZipReader& package, const QString& primaryFilename,
                                        const QString& caption, const QString& workFolder) {
    QString member = primaryFilename;
    member = member.mid(std::max(member.lastIndexOf(u'/'), member.lastIndexOf(u'\\')) + 1);
    // A member name that isSafeName rejects ends the drag before the package is read.
    if (!isSafeName(member))
        return std::nullopt;
    const std::optional<QByteArray> data = package.read(member);
    const auto target = checkedJoin(workFolder, DragFileName(caption, QStringLiteral(".JPG")));
    if (!data || !target)
        return std::nullopt;
    QSaveFile file(*target);
    // QSaveFile leaves the target untouched unless commit succeeds. A short write therefore leaves
    // no partial photo behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit())
        return std::nullopt;
    return *target;
}

std::optional<QString> PrepareDocumentDrag(const QString& caption, const QString& workFolder,
                                           const std::function<DragExport(const QString& path)>& exportPdf) {
    const auto target = checkedJoin(workFolder, DragFileName(caption, QStringLiteral(".PDF")));
    if (!target || !exportPdf)
        return std::nullopt;
    // An older file is removed first so that a failed export cannot pass the exists check below; a
    // file that cannot be removed ends the drag.
    if (QFile::exists(*target) && !QFile::remove(*target))
        return std::nullopt;
    const DragExport result = exportPdf(*target);
    // Any partial file from a failed or cancelled export is deleted, so it is not offered later.
    if (!result.ok || result.cancelled || !QFile::exists(*target)) {
        QFile::remove(*target);
        return std::nullopt;
    }
    return *target;
}

SourceKind SourceKindOf(const QString& sourceId) {
    if (sourceId == QLatin1String("7"))
        return SourceKind::Photos;
    if (sourceId == QLatin1String("9"))
        return SourceKind::DataSheets;
    return SourceKind::Tessels;
}

QString StatusBarHint(int panel, SourceKind kind, const QString& caption) {
    // Example: panel 2, a photo, caption X gives | Varnex ID Number for the "X" Product Photo.
    // Panel 0 and out-of-range panels give an empty hint.
    const QString word = kind == SourceKind::Photos       ? QStringLiteral(" Product Photo")
                         : kind == SourceKind::DataSheets ? QStringLiteral(" Data Sheet")
                                                          : QStringLiteral(" Tessel");
    const QString quoted = QLatin1Char('"') + caption + QLatin1Char('"');
    switch (panel) {
    case 1:
        return QStringLiteral("| Quelt Varnex Website Links");
    case 2:
        return QStringLiteral("| Varnex ID Number for the ") + quoted + word;
    case 3:
        return QStringLiteral("| Version Number for the ") + quoted + word;
    case 4:
        return QStringLiteral("| Date that the ") + quoted + word + QStringLiteral(" was last modified");
    default:
        return {};
    }
}

int StatusPanelAt(int x, const QList<int>& widths) {
    int right = 0;
    for (int i = 0; i < widths.size(); ++i) {
        // The +1 counts the divider between panels. Widths 50 and 80 give boundaries at 51 and
        // 132, so x 50 is panel 0, x 51 is panel 1, and x 132 is -1. A negative x is panel 0.
        right += widths[i] + 1;
        if (x < right)
            return i;
    }
    return -1;
}

QList<WebAddressKind> LinkMenuItems(SourceKind kind, const QString& caption) {
    if (kind == SourceKind::Photos)
        return {WebAddressKind::Photo};
    // Photos are checked first. The caption test applies only to the other kinds, and it matches
    // "Data Sheet" in any case.
    if (kind == SourceKind::DataSheets || caption.contains(QLatin1String("Data Sheet"), Qt::CaseInsensitive))
        return {WebAddressKind::Pdf};
    return {WebAddressKind::Html, WebAddressKind::Pdf};
}

QString LinkMenuCaption(WebAddressKind kind) {
    switch (kind) {
    case WebAddressKind::Html:
        return QStringLiteral("Copy the HTML Internet URL");
    case WebAddressKind::Pdf:
        return QStringLiteral("Copy the PDF Internet URL");
    case WebAddressKind::Photo:
        return QStringLiteral("Copy the Product Photo URL");
    }
    return {};
}

QString ShortcutText(const QString& programPath, const QString& sourceId, const QString& recordId) {
    static const QList<QPair<QString, QString>> codes{
        {QStringLiteral("2"), QStringLiteral(" -WW -")},         {QStringLiteral("3"), QStringLiteral(" -US -")},
        {QStringLiteral("4"), QStringLiteral(" -Canada -")},     {QStringLiteral("5"), QStringLiteral(" -EMEA -")},
        {QStringLiteral("9"), QStringLiteral(" -DataSheets -")}, {QStringLiteral("7"), QStringLiteral(" -Photos -")}};
    QString code;
    // An unknown source adds no code. Source "3" with record 123 gives the quoted path, then " -US
    // -123".
    for (const auto& [id, text] : codes)
        if (id == sourceId)
            code = text;
    return QLatin1Char('"') + programPath + QLatin1Char('"') + code + recordId;
}

} // namespace vx::viewer
