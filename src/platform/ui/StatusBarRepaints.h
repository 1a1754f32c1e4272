#pragma once
// A status bar repaints itself whole on every layout request, and each new text of a panel posts
// one: with many panels that changes little, the frames and the size grip are painted again for
// nothing.

class QStatusBar;

namespace vx {

// From now on bar repaints whole only when a request moved one of its panels; otherwise only the
// panels whose text changed repaint (as each label does itself).
void repaintStatusBarOnlyWhenPanelsMove(QStatusBar* bar);

} // namespace vx
