/*
 * Window-free rules of the document page, mostly string and size arithmetic. Two functions touch
 * data: FitPictureToDocument decodes and re-encodes picture bytes, and ExtractEmbeddedPdf copies a
 * package member to disk. FitPictureToDocument relies on WantedPictureWidth and
 * ShouldResamplePicture to decide whether a picture is changed at all, and returns the original
 * bytes whenever a step fails.
 */
#include "viewer/pages/DocumentRules.h"

#include "catalog/KVSections.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace vx::viewer {

int WantedPictureWidth(const QString& html, const QString& pictureName) {
    // An empty name would match at 0, so it is treated as not mentioned; a name that is not found
    // also searches from the top of the page.
    qsizetype from = pictureName.isEmpty() ? -1 : html.indexOf(pictureName);
    if (from < 0)
        from = 0;
    // The window is lower-cased so that "WIDTH=" matches as well. The "width=" found may belong to
    // a nearby element rather than to this picture.
    const QString window = html.mid(from, 256).toLower();
    const qsizetype at = window.indexOf(QLatin1String("width="));
    if (at < 0)
        return 100;
    QString digits;
    // For width="640" the five characters are "640" plus a quote; with the quotes removed they
    // read 640.
    QString after = window.mid(at + 6, 5);
    after.remove(u'"');
    bool percent = false;
    // Digits are gathered across the whole five characters. A "%" counts only after at least one
    // digit, so "100%" gives 0, while "%" alone still falls back to 100.
    for (const QChar ch : std::as_const(after)) {
        if (ch.isDigit())
            digits += ch;
        else if (ch == u'%' && !digits.isEmpty())
            percent = true;
    }
    // "100%" (the rewrite's widened layout) is a share of the page, not pixels.
    if (percent)
        return 0;
    // No digits at all makes toInt fail, which gives the default 100.
    bool ok = false;
    const int width = digits.toInt(&ok);
    return ok ? width : 100;
}

QByteArray FitPictureToDocument(const QByteArray& data, const QString& pictureName, const QString& html) {
    const QString name = pictureName.toLower();
    QByteArray format;
    if (name.endsWith(QLatin1String(".jpg")))
        format = "JPG";
    else if (name.endsWith(QLatin1String(".png")))
        format = "PNG";
    else if (name.endsWith(QLatin1String(".gif")))
        // Qt reads GIF but does not write it; the view reads pictures by their content.
        format = QImageWriter::supportedImageFormats().contains("gif") ? "GIF" : "PNG";
    else
        return data;
    // The size from the picture's header: most pictures go to the view as they are, and the view
    // decodes them itself.
    QBuffer header;
    header.setData(data);
    QImageReader reader(&header);
    QSize size = reader.size();
    QImage image;
    // A header with no size makes the picture decode in full. The image is kept so that the step
    // further down does not decode it a second time.
    if (!size.isValid()) {
        if (!image.loadFromData(data))
            return data;
        size = image.size();
    }
    const int wanted = WantedPictureWidth(html, pictureName);
    // A wanted width of 0 (a percentage) and any width not smaller than the picture both leave the
    // bytes untouched.
    if (!ShouldResamplePicture(size.width(), wanted) || wanted <= 0)
        return data;
    if (image.isNull() && !image.loadFromData(data))
        return data;
    // The height follows the width ratio: 800×600 at 400 wide gives 300. The 64-bit product avoids
    // overflow, and the result is at least 1.
    const int height = std::max(1, int(qint64(image.height()) * wanted / image.width()));
    const QImage scaled = image.scaled(wanted, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // If the format cannot be written, the original bytes go to the view instead.
    if (!scaled.save(&buffer, format.constData()))
        return data;
    return out;
}

bool PrintAllowed(const QString& sourceId, const QString& nodeCaption, bool firstNode) {
    return sourceId != QLatin1String("9") && !nodeCaption.contains(QLatin1String("Data Sheet"), Qt::CaseInsensitive) &&
           !firstNode;
}

QString CleanSelection(const QString& selection) {
    QString s = selection.left(150);
    // Blanks and CR LF pairs are stripped in turns until neither is left: "ab \r\n " loses the
    // blank, then the pair, then the next blank, and ends as "ab".
    for (bool changed = true; changed;) {
        changed = false;
        while (s.endsWith(u' ')) {
            s.chop(1);
            changed = true;
        }
        while (s.endsWith(QLatin1String("\r\n"))) {
            s.chop(2);
            changed = true;
        }
    }
    // The leading steps run once, in order. " \r\n x" loses the blank, then the pair, but keeps
    // the second blank and gives " x".
    while (s.startsWith(u' ') || s.startsWith(u'\t'))
        s.remove(0, 1);
    while (s.startsWith(QLatin1String("\r\n")))
        s.remove(0, 2);
    while (s.startsWith(u'\r'))
        s.remove(0, 1);
    while (s.startsWith(u'\n'))
        s.remove(0, 1);
    return s;
}

QString PriceLookupPartNumber(const QString& selection, bool withDash) {
    QString s = selection;
    s.remove(u' ');
    const qsizetype hash = s.indexOf(u'#');
    // The character just before "#" is dropped too: "AB-123 #5" becomes "AB-123#5" and is cut to
    // "AB-12". A "#" at the start gives an empty string.
    if (hash >= 0)
        return s.left(std::max<qsizetype>(0, hash - 1));
    const QString three = withDash ? QStringLiteral("-xxx") : QStringLiteral("xxx");
    const QString two = withDash ? QStringLiteral("-xx") : QStringLiteral("xx");
    // The three-x form is tried first: "A-xxB-xxx" cuts at "-xxx" and gives "A-xxB", where cutting
    // at the first "-xx" would give "A".
    qsizetype at = s.indexOf(three, 0, Qt::CaseInsensitive);
    if (at < 0)
        at = s.indexOf(two, 0, Qt::CaseInsensitive);
    return at >= 0 ? s.left(at) : s;
}

bool OffersInternetPrice(const QString& partNumber, const QStringList& priceGridFirstCells) {
    if (partNumber.size() < 5)
        return false;
    for (const QString& cell : priceGridFirstCells)
        if (cell.startsWith(partNumber, Qt::CaseInsensitive))
            return true;
    return false;
}

QString DocumentWebAddress(const QString& documentsBase, const QString& packageName, WebAddressKind kind,
                           bool lowerCase) {
    QString name = packageName;
    // Either separator ends the folder part: "C:\pk\AB12.zip" becomes "AB12", and the address is
    // documentsBase + "AB12/AB12.HTML". When lowerCase is set, the base is lower-cased as well.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 is kept, so a name like ".x" is not emptied.
    if (dot > 0)
        name.truncate(dot);
    const char* ext = kind == WebAddressKind::Html ? ".HTML" : kind == WebAddressKind::Pdf ? ".PDF" : ".JPG";
    QString address = documentsBase + name + u'/' + name + QLatin1String(ext);
    return lowerCase ? address.toLower() : address;
}

QString DocumentsBaseFromCatalogBase(const QString& catalogBase) {
    QString base = catalogBase;
    const qsizetype at = base.indexOf(QLatin1String("tavro_catalogs/"), 0, Qt::CaseInsensitive);
    // 15 is the length of "tavro_catalogs/"; only the first occurrence, in any letter case, is
    // removed.
    if (at >= 0)
        base.remove(at, 15);
    return base;
}

std::vector<SectionEntry> BuildSectionEntries(const TKVInfo& info) {
    std::vector<SectionEntry> out;
    const TKVSection* root = info.Root();
    // Only the root's direct children are listed; a missing root gives an empty list.
    for (int i = 0; root && i < root->GetCount(); ++i) {
        const TKVSection* s = root->GetChild(i);
        if (!s->Title.isEmpty())
            out.push_back({s->Title, SectionAnchorNumber(s->Anchor)});
    }
    return out;
}

QSize SectionPanelSize(int widestCaption, int titleWidth, int lastNodeBottom, int maxHeight, int scrollBarWidth) {
    // Example: a widest caption of 100, a title of 200, a bottom of 500, a maximum of 400 and a
    // scroll bar of 17. The width is 125, then 142 with the scroll bar; the height is 500 + 20 =
    // 520, which is too tall, so it becomes 380.
    int width = widestCaption + 25 < titleWidth ? widestCaption + 25 : titleWidth;
    int height = lastNodeBottom + 20;
    if (height > maxHeight) {
        height = maxHeight - 20;
        width += scrollBarWidth;
    }
    return {width, std::max(height, 0)};
}

std::optional<QString> ExtractEmbeddedPdf(const ZipReader& package, const QString& primaryFilename,
                                          const QString& workFolder) {
    QString base = primaryFilename;
    base = base.mid(std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\')) + 1);
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0)
        base.truncate(dot);
    if (base.isEmpty())
        return std::nullopt;
    const QString wanted = base + QStringLiteral(".pdf");
    const auto target = checkedJoin(workFolder, wanted);
    if (!target)
        return std::nullopt;
    const QStringList names = package.names();
    for (int i = 0; i < names.size(); ++i) {
        const QString& member = names.at(i);
        const QString memberBase = member.mid(std::max(member.lastIndexOf(u'/'), member.lastIndexOf(u'\\')) + 1);
        // Member folders are ignored and case does not matter. The first member with a matching
        // base name decides the result; a failed read or write of it ends the search with nothing.
        if (memberBase.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const auto data = package.readAt(i);
        if (!data || !atomicWriteFile(*target, *data))
            return std::nullopt;
        return *target;
    }
    return std::nullopt;
}

} // namespace vx::viewer
