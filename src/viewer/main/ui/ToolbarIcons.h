#pragma once
// The pictures of the main toolbar's 13 buttons and of the folder page's buttons, drawn for the
// program: a rounded tile in the button's colour with a white pictogram. Each is painted once at
// its full size and kept; the buttons scale it.
#include <QImage>

namespace vx::viewer {

// The full size of a toolbar picture; the buttons show it at (button width - 40) pixels.
inline constexpr int kToolbarPictureSize = 128;

// Picture of toolbar button index (0 "Data Source" ... 12 "Help"); null for another index.
QImage toolbarPicture(int index);

// The 48 x 48 picture of a folder-page button by the node's image index: 0 a folder, 1 a
// document, 2 a retired document; any other index a plain document.
QImage folderButtonPicture(int imageIndex);
inline constexpr int kFolderButtonPictures = 3;

// A fading mirror of the picture's lower part, height pixels high, for the reflected toolbar.
QImage reflectionOf(const QImage& picture, int height);

} // namespace vx::viewer
