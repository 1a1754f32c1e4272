#pragma once
// What the main window's layout reads from the settings each time it needs it.

namespace vx::viewer {

// "Extended Borders", read again when the full-screen view ends (a value that cannot be read
// counts as on).
bool extendedBordersSetting();

} // namespace vx::viewer
