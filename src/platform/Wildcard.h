#pragma once
// Windows file-mask matching: "*" any run, "?" one character, letters without regard to case;
// "*.*" matches every name, with or without a dot.
#include <QString>

namespace vx {

bool matchesMask(const QString& name, const QString& mask);

} // namespace vx
