#pragma once
// The size rule of the main window's toolbar: 13 image buttons whose width follows the window,
// within limits, with optional captions and reflected images.
namespace vx::viewer {

inline constexpr int kToolbarButtonCount = 13;
// A button is never narrower or wider than this (before the caption reduction).
inline constexpr int kToolbarButtonMin = 64;
inline constexpr int kToolbarButtonMax = 94;

// The toolbar settings of "App Settings".
struct ToolbarSettings {
    bool showCaptions = true; // "Show Toolbar Captions"
    bool autoSize = true;     // "Auto Size Toolbar Images"
    int imageSize = 64;       // "Toolbar Image Size": the button width without auto size
    bool reflected = true;    // "Reflected Toolbar Images"
};

struct ToolbarLayout {
    int shownButtons = kToolbarButtonCount;
    int buttonWidth = 0; // every button
    int imageSize = 0;   // the images are square
    int toolbarHeight = 0;
    int spacing = 0; // between the image (with its reflection) and the caption
    bool captions = true;
    bool reflected = true;
};

// The layout for a toolbar of the given client width. Zoom shows on the photo page only, Update
// is hidden when the data lies on the network.
ToolbarLayout toolbarLayout(const ToolbarSettings& settings, int toolbarWidth, bool zoomShown, bool updateShown);

} // namespace vx::viewer
