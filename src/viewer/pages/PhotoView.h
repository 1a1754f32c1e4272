#pragma once
// Rules the photo page and the image window share: the zoom text, the photo page's zoom cap, the
// zoom items of the main window's Zoom menu, and where the image window opens.
#include <QRect>
#include <QString>

namespace vx::viewer {

inline constexpr double kPhotoMaxZoom = 2000;

// "Zoom = " + the percentage with the locale's thousands separator and no decimals + "%".
QString zoomText(double percent);
// The photo page caps a requested zoom above 2000 % at 2000 %.
double capPhotoZoom(double percent);

// Items of the Zoom menu by tag: 0 fit, 1 fit height, 2 fit width, 3 to 7 zoom to 50, 100, 200,
// 300 and 400 %; other tags do nothing.
enum class ZoomCommand { None, Fit, FitHeight, FitWidth, Percent };
struct ZoomItem {
    ZoomCommand command = ZoomCommand::None;
    double percent = 0;
};
ZoomItem zoomItemForTag(int tag);

// The image window's frame: the stored one ("Image Viewer": Left, Top, Width, Height) when it lies
// inside the desktop, else its size centred on the main window. stored invalid: nothing stored.
QRect imageWindowFrame(const QRect& stored, const QRect& desktop, const QRect& mainWindow,
                       const QSize& defaultSize = QSize(800, 600));

// The stored frame, invalid when "Left" was never written.
QRect storedImageWindowFrame();
void storeImageWindowFrame(const QRect& frame);

} // namespace vx::viewer
