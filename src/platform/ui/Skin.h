#pragma once
// The skin manager of the programs: when active, the program's own palette and style sheet over
// the Fusion style; when not, plain Fusion. Extended borders are kept as a setting only: on Linux the
// window manager draws the frames.
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace vx {

class SkinManager {
public:
    static void SetActive(bool active);
    static bool Active();
    static void SetExtendedBorders(bool on) { s_extendedBorders = on; }
    static bool ExtendedBorders() { return s_extendedBorders; }
    // The style sheet of the active skin.
    static QString StyleSheet();
    // Told after every SetActive, so windows redo what they draw from the skin. One handler per
    // key; an empty handler removes the key's.
    static void SetAfterChange(const void* key, std::function<void()> handler);

private:
    static std::vector<std::pair<const void*, std::function<void()>>>& afterChange();
    static inline bool s_active = false;
    static inline bool s_extendedBorders = true;
};

} // namespace vx
