#pragma once
// Rounding helpers shared by layout code.
#include <climits>

namespace vx {

// The even number at or above v (the tree keeps row heights and label widths even). The largest
// int rounds down, as no even int lies above it.
constexpr int roundUpToEven(int v) {
    if ((v & 1) == 0)
        return v;
    return v == INT_MAX ? INT_MAX - 1 : v + 1;
}

} // namespace vx
