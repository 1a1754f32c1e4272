/*
 * Computes the print preview's layout as plain values. LayoutPreview turns a zoom entry, the
 * client size, the screen's ppi and the page size in inches into a zoom factor, a page panel size
 * and position, the scroll needs and the fit-button states. The other functions give the
 * navigation buttons' state, the last reachable index, the page label and the zoom tool's steps.
 * The dialog supplies its state and applies the result.
 */
#include "viewer/pages/PreviewGeometry.h"

#include <QLocale>

#include <cmath>

namespace vx::viewer {

QStringList PreviewZoomEntries() {
    return {QStringLiteral("Fit To Page"), QStringLiteral("Fit To Width"), QStringLiteral("Custom"),
            QStringLiteral("25%"),         QStringLiteral("50%"),          QStringLiteral("75%"),
            QStringLiteral("100%"),        QStringLiteral("125%"),         QStringLiteral("150%"),
            QStringLiteral("200%"),        QStringLiteral("300%"),         QStringLiteral("400%")};
}

namespace {

double entryZoom(const PreviewLayoutInput& in) {
    // A non-positive page dimension counts as 1 inch, so the fit divisions never divide by zero.
    const double w = in.pageInches.width() > 0 ? in.pageInches.width() : 1;
    const double h = in.pageInches.height() > 0 ? in.pageInches.height() : 1;
    switch (in.entry) {
    case zeFitToPage:
        // A fit factor is the client size less 10 pixels, divided by ppi and then by the page's
        // inches: a client height of 1010 at 96 ppi with an 11-inch page gives 1000/96/11 ≈ 0.947.
        return (in.client.height() - 10) / in.ppi / h;
    case zeFitToWidth:
        return (in.client.width() - 10) / in.ppi / w;
    case zeCustom:
        return in.currentZoom;
    case ze25:
        return 0.25;
    case ze50:
        return 0.5;
    case ze75:
        return 0.75;
    case ze100:
        return 1.0;
    case ze125:
        return 1.25;
    case ze150:
        return 1.5;
    case ze200:
        return 2.0;
    case ze300:
        return 3.0;
    case ze400:
        return 4.0;
    default:
        // An entry outside the enum shows at 100 %.
        return 1.0;
    }
}

QSize pagePanel(const PreviewLayoutInput& in, double zoom) {
    // Pixels are ppi × zoom × inches, rounded, less 5.
    return {int(std::lround(in.ppi * zoom * in.pageInches.width())) - 5,
            int(std::lround(in.ppi * zoom * in.pageInches.height())) - 5};
}

} // namespace

PreviewLayout LayoutPreview(const PreviewLayoutInput& in) {
    PreviewLayout out;
    out.zoom = entryZoom(in);
    out.fitPageDown = in.entry == zeFitToPage;
    out.fitWidthDown = in.entry == zeFitToWidth;
    out.onePageDown = in.entry != zeFitToPage;
    out.pageSize = pagePanel(in, out.zoom);
    // This check overrides any entry, including the fixed percentages. Example: client 1000, an
    // 8.5-inch page at 96 ppi: (960 - 10)/96/8.5 ≈ 1.164, halved ≈ 0.582.
    if (in.twoPage && in.client.width() < 2 * out.pageSize.width() + 40) {
        // Half the fit-to-width factor, less the gap between the pages, so the pair fits.
        PreviewLayoutInput fit = in;
        fit.entry = zeFitToWidth;
        fit.client.setWidth(in.client.width() - 40);
        out.zoom = entryZoom(fit) / 2;
        out.pageSize = pagePanel(in, out.zoom);
    }
    out.showSecond = in.twoPage;
    const QSize page = out.pageSize;
    // A page is centred when it fits with 10 pixels to spare, else it sits 5 pixels from the edge;
    // the same rule applies horizontally in one-page mode.
    const int top = page.height() + 10 <= in.client.height() ? (in.client.height() - page.height()) / 2 : 5;
    if (in.twoPage) {
        const int left = std::max(5, (in.client.width() - 2 * page.width() - 40) / 2);
        out.firstPage = {left, top};
        out.secondPage = {left + page.width() + 20, top};
        out.horizontalScroll = 2 * page.width() + 40 > in.client.width();
    } else {
        const int left = page.width() + 10 <= in.client.width() ? (in.client.width() - page.width()) / 2 : 5;
        out.firstPage = {left, top};
        out.horizontalScroll = page.width() + 10 > in.client.width();
    }
    out.verticalScroll = page.height() + 10 > in.client.height();
    // The label uses the system locale with no decimals: a zoom of 0.947 shows as "95%".
    out.zoomText = QLocale().toString(out.zoom * 100, 'f', 0) + u'%';
    return out;
}

PreviewButtonState PreviewButtons(int index, int pageCount, bool twoPage) {
    PreviewButtonState s;
    // With 5 pages in two-page mode, index 3 shows the last two pages; 3 + 2 < 5 fails, so Next
    // and Last are disabled.
    s.next = index + 1 + (twoPage ? 1 : 0) < pageCount;
    s.previous = index > 0;
    s.first = s.previous;
    s.last = s.next;
    // Jumping to a page number and two-page mode both need more pages than fit on screen at once.
    s.pageNumber = pageCount > (twoPage ? 2 : 1);
    s.twoPage = s.pageNumber;
    return s;
}

int PreviewLastIndex(int pageCount, bool twoPage) {
    // Clamped at 0, so a document with no pages, or one page in two-page mode, still yields 0.
    return std::max(0, pageCount - (twoPage ? 2 : 1));
}

QString PreviewPageText(int index, int pageCount) {
    return QStringLiteral("Page %1 of %2").arg(index + 1).arg(pageCount);
}

double PreviewZoomIn(double zoom) {
    // The bound is checked before the step, so the result can pass it: 15 becomes 22.5, and 0.12
    // becomes 0.08 on zooming out.
    return zoom >= 20 ? zoom : zoom * 1.5;
}

double PreviewZoomOut(double zoom) {
    return zoom <= 0.1 ? zoom : zoom / 1.5;
}

} // namespace vx::viewer
