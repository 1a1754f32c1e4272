#include "WindowGeometry.h"

#include <algorithm>

namespace vx::viewer {

WindowPlacement placeMainWindow(const StoredGeometry& stored, const QRect& screen, int monitors) {
    int left = std::max(0, stored.left.value_or(50));
    int top = std::max(0, stored.top.value_or(50));
    const bool small = screen.width() < 1161;
    int width = stored.width.value_or(small ? screen.width() - 100 : 1160);
    int height = stored.height.value_or(small ? screen.height() - 100 : 780);
    const int panelDefault = small ? 188 : 260;
    int panel = stored.treePanelWidth.value_or(panelDefault);
    if (panel < 20)
        panel = panelDefault;
    width = std::max(width, kMinWindowWidth);
    height = std::max(height, kMinWindowHeight);
    if (monitors < 2) {
        // A stored size larger than the screen would be pulled to a negative position; the screen
        // is the most the window gets.
        width = std::min(width, std::max(screen.width(), 1));
        height = std::min(height, std::max(screen.height(), 1));
        if (screen.x() + left + width > screen.right() + 1)
            left = screen.width() - width;
        if (screen.y() + top + height > screen.bottom() + 1)
            top = screen.height() - height;
    }
    return {QRect(screen.x() + left, screen.y() + top, width, height), panel};
}

} // namespace vx::viewer
