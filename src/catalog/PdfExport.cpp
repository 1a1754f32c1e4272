#include "catalog/PdfExport.h"

#include "catalog/DocumentOutline.h"

#include <QtMath>

#include <cmath>
#include <cstdint>

namespace vx {

namespace {

// v × num / den, rounded half away from zero, as the printer code of the original did it.
int mulDiv(int v, int num, int den) {
    if (den == 0)
        return 0;
    const std::int64_t p = std::int64_t(v) * num;
    const std::int64_t half = den / 2;
    return int(p >= 0 ? (p + half) / den : -((-p + half) / den));
}

int marginPixels(double cm, int dpi) {
    return int(std::trunc(cm / 2.54 * dpi));
}

} // namespace

TPdfPageGeometry PdfPageGeometry(const TPdfGeometryInput& in) {
    TPdfPageGeometry g;
    const int dpiX = in.DpiX > 0 ? in.DpiX : 96;
    const int dpiY = in.DpiY > 0 ? in.DpiY : 96;
    g.LayoutPpi = qMax(1, qRound(in.ScreenPpi * in.PrintScale));
    const int L = g.LayoutPpi;
    const int printableW = in.PrintableWidth > 0 ? in.PrintableWidth : in.PageWidth;
    const int printableH = in.PrintableHeight > 0 ? in.PrintableHeight : in.PageHeight;

    g.ml = marginPixels(in.MarginLeft, dpiX);
    g.mr = marginPixels(in.MarginRight, dpiX);
    g.mt = marginPixels(in.MarginTop, dpiY);
    g.mb = marginPixels(in.MarginBottom, dpiY);

    // The paper's border outside the printable area, when the page is the whole paper.
    const bool onPaper = in.PrintableLeft >= 0 && in.PrintableTop >= 0;
    const int borderX = onPaper ? in.PrintableLeft : 0;
    const int borderY = onPaper ? in.PrintableTop : 0;

    g.W = qMax(1, mulDiv(printableW - g.ml - g.mr, L, dpiX));
    g.X0 = mulDiv(borderX + g.ml, L, dpiX);
    g.MarginTopUnits = mulDiv(borderY + g.mt, L, dpiY);
    g.T = g.MarginTopUnits + in.HeaderHeight;
    const int content = qMax(1, mulDiv(printableH - g.mt - g.mb, L, dpiY));
    // Header and footer never take more than three quarters of the page.
    g.H = qMax(content - in.HeaderHeight - in.FooterHeight, content / 4);
    // The page is the printable area, margins inside it: a page of the paper less the margins
    // would cut the right and bottom margins' worth of content off.
    g.PW = mulDiv(onPaper ? in.PageWidth : printableW, L, dpiX);
    g.PH = mulDiv(onPaper ? in.PageHeight : printableH, L, dpiY);
    return g;
}

QString PdfOutlineTitle(const QString& title) {
    QString out;
    out.reserve(title.size());
    for (const QChar c : title) {
        const ushort u = c.unicode();
        if (u >= 32 && u <= 126)
            out += c;
        else if (u > 126 && (c.isLetterOrNumber() || c.isMark() || c.isSurrogate()))
            out += c;
        else if (u > 126 && c.isSpace())
            out += u' '; // a no-break space still parts two words
    }
    return out;
}

namespace {

void addItems(const TDocumentOutline& parent, bool topLevel, int top, int pageCount, double unitsToPoints,
              std::vector<PdfOutlineItem>& out) {
    for (const auto& e : parent.Children) {
        // The page the anchor was drawn on; a moved entry counts for page headers from the next
        // page, its bookmark stays where it was drawn (also on the last page).
        const int page = e->Moved ? e->StartPage - 1 : e->StartPage;
        // An entry whose anchor was never drawn (inside a hidden block, say) has no page: skipped
        // with its children rather than failing the export.
        if (e->StartPage < 1 || page < 1 || page > pageCount)
            continue;
        PdfOutlineItem item;
        item.title = PdfOutlineTitle(e->Title);
        item.destination.pageIndex = page - 1;
        const int offset = topLevel ? 1 : top + e->AnchorY - e->PageTopY;
        item.destination.top = offset * unitsToPoints;
        addItems(*e, false, top, pageCount, unitsToPoints, item.children);
        out.push_back(std::move(item));
    }
}

} // namespace

std::vector<PdfOutlineItem> AddOutlineItems(const TDocumentOutline& root, int top, int pageCount,
                                            double unitsToPoints) {
    std::vector<PdfOutlineItem> items;
    addItems(root, true, top, pageCount, unitsToPoints, items);
    return items;
}

std::map<QString, PdfDestination> PdfAnchorDestinations(const std::vector<TPlacedAnchor>& anchors, int top,
                                                        int pageCount, double unitsToPoints) {
    std::map<QString, PdfDestination> out;
    for (const TPlacedAnchor& a : anchors) {
        if (a.Name.isEmpty() || a.Page < 1 || a.Page > pageCount)
            continue;
        out.emplace(a.Name, PdfDestination{a.Page - 1, (top + a.OffsetY) * unitsToPoints});
    }
    return out;
}

} // namespace vx
