#include "viewer/main/Log.h"

namespace vx::viewer {
Q_LOGGING_CATEGORY(lcViewer, "vx.viewer")
} // namespace vx::viewer
