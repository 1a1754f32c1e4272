#include "ToolbarRule.h"

#include <algorithm>

namespace vx::viewer {

ToolbarLayout toolbarLayout(const ToolbarSettings& settings, int toolbarWidth, bool zoomShown, bool updateShown) {
    ToolbarLayout l;
    l.captions = settings.showCaptions;
    l.reflected = settings.reflected;
    l.spacing = settings.reflected ? 1 : 5;
    l.shownButtons = kToolbarButtonCount - (zoomShown ? 0 : 1) - (updateShown ? 0 : 1);
    int w = 0;
    if (settings.autoSize) {
        // What the dividers and margins take besides the buttons.
        const int reserve = (zoomShown ? 56 : 53) - (updateShown ? 0 : 5);
        w = (toolbarWidth - reserve) / l.shownButtons;
    } else {
        w = settings.imageSize;
    }
    // A size typed into the settings outside the range the preferences offer would leave no image.
    w = std::clamp(w, kToolbarButtonMin, kToolbarButtonMax);
    l.imageSize = w - 40;
    if (!settings.showCaptions)
        w -= 14;
    l.buttonWidth = w;
    l.toolbarHeight = w + 6 - (settings.reflected ? 0 : 7);
    return l;
}

} // namespace vx::viewer
