#pragma once
// Where the main window opens: the stored "App Settings" values, their defaults by screen size, the
// smallest window, and the pull back onto a single screen.
#include <QRect>

#include <optional>

namespace vx::viewer {

struct StoredGeometry {
    std::optional<int> left, top, width, height, treePanelWidth;
};

struct WindowPlacement {
    QRect frame;
    int treePanelWidth = 0;
};

constexpr int kMinWindowWidth = 700;
constexpr int kMinWindowHeight = 500;

// screen: the primary screen's rectangle; monitors: how many screens there are.
WindowPlacement placeMainWindow(const StoredGeometry& stored, const QRect& screen, int monitors);

} // namespace vx::viewer
