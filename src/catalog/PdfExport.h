#pragma once
// The pure parts of the PDF export: the page geometry, the outline made from the document's
// sections and the destinations of "#name" links.
#include "platform/PdfPostProcess.h"

#include <QString>

#include <map>
#include <vector>

namespace vx {

class TDocumentOutline;

struct TPdfGeometryInput {
    int DpiX = 600; // printer resolution
    int DpiY = 600;
    int ScreenPpi = 96; // layout pixels per inch before scaling
    double PrintScale = 1.0;
    double MarginLeft = 2.0; // centimetres
    double MarginRight = 2.0;
    double MarginTop = 2.0;
    double MarginBottom = 2.0;
    int HeaderHeight = 0; // layout units
    int FooterHeight = 0;
    int PageWidth = 0; // paper, printer pixels
    int PageHeight = 0;
    int PrintableWidth = 0; // printable area, printer pixels; 0: the whole paper
    int PrintableHeight = 0;
    // Where the printable area lies on the paper (printer pixels). Negative: the PDF page is the
    // printable area itself; otherwise the page is the whole paper with the area at this place.
    int PrintableLeft = -1;
    int PrintableTop = -1;
};

struct TPdfPageGeometry {
    int LayoutPpi = 96;                 // L: layout units per inch
    int ml = 0, mr = 0, mt = 0, mb = 0; // margins in printer pixels
    int X0 = 0;                         // content left, layout units
    int W = 0;                          // content width
    int MarginTopUnits = 0;             // mt in layout units: where the header band starts
    int T = 0;                          // content top (below the header)
    int H = 0;                          // content height (between header and footer)
    int PW = 0;                         // PDF page width and height, layout units
    int PH = 0;
};

TPdfPageGeometry PdfPageGeometry(const TPdfGeometryInput& in);

// The PDF outline of a placed document outline: an entry counts when it was drawn on one of the
// pageCount pages; its children only when it counts. top is the content top T; unitsToPoints
// converts layout units to PDF points.
std::vector<PdfOutlineItem> AddOutlineItems(const TDocumentOutline& root, int top, int pageCount, double unitsToPoints);

// A section title as an outline title: control characters and non-letter symbols outside
// printable ASCII (such as "®" or a dash) go, letters of any script stay, other spaces become
// blanks.
QString PdfOutlineTitle(const QString& title);

// Where a named anchor was drawn: its page (from 1) and its distance below the page top.
struct TPlacedAnchor {
    QString Name;
    int Page = 0;
    int OffsetY = 0; // layout units below the top of the page's content
};

// Destinations for "#name" links; the first placement of a name wins, pages beyond pageCount
// are left out.
std::map<QString, PdfDestination> PdfAnchorDestinations(const std::vector<TPlacedAnchor>& anchors, int top,
                                                        int pageCount, double unitsToPoints);

} // namespace vx
