#pragma once
// The print preview's geometry without its window: the zoom factor of each zoom entry, the size
// and place of one or two pages in the scroll box, the navigation buttons and the zoom tool.
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace vx::viewer {

// The zoom box's entries, in order.
enum PreviewZoomEntry {
    zeFitToPage,
    zeFitToWidth,
    zeCustom,
    ze25,
    ze50,
    ze75,
    ze100,
    ze125,
    ze150,
    ze200,
    ze300,
    ze400
};
QStringList PreviewZoomEntries();

struct PreviewLayoutInput {
    int entry = zeFitToPage;
    double currentZoom = 1.0; // "Custom" keeps it
    bool twoPage = false;
    QSize client;      // the scroll box's client area
    double ppi = 96;   // the form's pixels per inch
    QSizeF pageInches; // the printer's physical page
};

struct PreviewLayout {
    double zoom = 1.0;
    QSize pageSize;    // each page panel
    QPoint firstPage;  // top left of the first page panel
    QPoint secondPage; // of the second (two-page mode)
    bool showSecond = false;
    bool horizontalScroll = false;
    bool verticalScroll = false;
    bool fitPageDown = false;
    bool fitWidthDown = false;
    bool onePageDown = false; // an entry other than "Fit To Page" puts the one-page button down
    QString zoomText;         // status panel 1: "100%"
};

PreviewLayout LayoutPreview(const PreviewLayoutInput& in);

struct PreviewButtonState {
    bool first = false, previous = false, next = false, last = false, pageNumber = false, twoPage = false;
};
PreviewButtonState PreviewButtons(int index, int pageCount, bool twoPage);
// The index "Last" goes to: the last page, or the one before it in two-page mode.
int PreviewLastIndex(int pageCount, bool twoPage);
// "Page %d of %d"
QString PreviewPageText(int index, int pageCount);

// The zoom tool: left click ×1.5 until 20, right click ÷1.5 down to 0.1.
double PreviewZoomIn(double zoom);
double PreviewZoomOut(double zoom);

} // namespace vx::viewer
