#pragma once
// A scroll bar the style fills whole hides what lies under it: marked so, a new range or position
// repaints the bar alone, not the frames and panels under its strip.

class QScrollBar;

namespace vx {

// Marks bar opaque to painting while its style fills it whole (no style sheet rule, no transient
// bars), and again after each polish, which takes the flag away.
void keepScrollBarOpaque(QScrollBar* bar);

} // namespace vx
