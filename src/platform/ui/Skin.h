#pragma once
// The skin manager of the programs: when active, the program's own palette and style sheet over
// the Fusion style; when not, plain Fusion. Extended borders are kept as a setting only: on Linux the
// window manager draws the frames.
#include <QString>

namespace vx {

class SkinManager {
public:
    static void SetActive(bool active);
    static bool Active();
    static void SetExtendedBorders(bool on) { s_extendedBorders = on; }
    static bool ExtendedBorders() { return s_extendedBorders; }
    // The style sheet of the active skin.
    static QString StyleSheet();

private:
    static inline bool s_active = false;
    static inline bool s_extendedBorders = true;
};

} // namespace vx
