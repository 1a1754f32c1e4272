#pragma once
// The document page's rules that need no window: picture widths, the print rule, the text of a
// selection, the part number of the Internet-price item, the copied web addresses, the section
// list and its panel, and the package's own PDF.
#include "catalog/HelpContents.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vx {
class TKVInfo;
class ZipReader;
} // namespace vx

namespace vx::viewer {

// Pictures. The width a document asks for a picture: the five characters after the first
// "width=" within the 256 characters from the first mention of the picture's name (from the top
// when it is not mentioned), quotes removed, their digits; 100 without a width or digits; 0 (no
// pixel width: the picture stays as it is) when the digits are followed by "%".
int WantedPictureWidth(const QString& html, const QString& pictureName);
// A picture is made smaller (never larger) to the width asked for.
inline bool ShouldResamplePicture(int pictureWidth, int wantedWidth) {
    return wantedWidth < pictureWidth;
}
// The picture's bytes after the width rule: resampled (height in proportion) and written back in
// its own format for ".jpg", ".gif" and ".png"; anything else, and data that does not decode,
// stays as it is.
QByteArray FitPictureToDocument(const QByteArray& data, const QString& pictureName, const QString& html);

// Printing, finding and PDF are off in the data-sheet source ("9"), for a node whose caption
// holds "Data Sheet" and for the tree's first node (the catalogue's home page).
bool PrintAllowed(const QString& sourceId, const QString& nodeCaption, bool firstNode);

// The first 150 characters of a selection without trailing blanks and CR LF pairs, then without
// leading blanks, tabs, CR LF pairs, CR and LF.
QString CleanSelection(const QString& selection);

// The part number of the Internet-price item: blanks removed; cut before the character that
// precedes a "#", else before "-xxx", else before "-xx" (letter case ignored). withDash false
// (the lookup itself) cuts at "xxx" or "xx" without the dash.
QString PriceLookupPartNumber(const QString& selection, bool withDash = true);
// Whether the popup menu offers the Internet price for that part number.
bool OffersInternetPrice(const QString& partNumber, const QStringList& priceGridFirstCells);

// The catalogue documents' web address of a package: documentsBase (ending in "/"), the package
// name without extension, "/", the name again and ".HTML", ".PDF" or the photo's ".JPG".
// The status bar's link menu copies it entirely lower-cased.
enum class WebAddressKind { Html, Pdf, Photo };
QString DocumentWebAddress(const QString& documentsBase, const QString& packageName, WebAddressKind kind,
                           bool lowerCase);
// The documents base from the catalogue base: its first "tavro_catalogs/" removed.
QString DocumentsBaseFromCatalogBase(const QString& catalogBase);

// The section list: one entry per top-level section with a title; the number of its anchor after
// "KVBookmark_" (1000000 when it does not read).
struct SectionEntry {
    QString title;
    int anchorNumber = 0;
};
using vx::SectionAnchorNumber;
using vx::SectionJumpAnchor;
using vx::SectionJumpDelay;
std::vector<SectionEntry> BuildSectionEntries(const TKVInfo& info);

// The size of the section panel. widestCaption: the widest entry's text width; titleWidth: the
// title button's width; lastNodeBottom: bottom of the last entry; maxHeight: the form's client
// height − the panel's top; scrollBarWidth: added when the list has to scroll.
QSize SectionPanelSize(int widestCaption, int titleWidth, int lastNodeBottom, int maxHeight, int scrollBarWidth);
// The title button offers the list only with two sections or more.
inline bool SectionListOffered(int entries) {
    return entries >= 2;
}

// The package's own PDF (the "EmbeddedPDF" link): the member whose base name is the node's
// primary file name with ".pdf", written into the work folder under that base name only. The
// file's path, or nothing.
std::optional<QString> ExtractEmbeddedPdf(const ZipReader& package, const QString& primaryFilename,
                                          const QString& workFolder);

} // namespace vx::viewer
