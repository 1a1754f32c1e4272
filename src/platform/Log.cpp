#include "platform/Log.h"

namespace vx {
Q_LOGGING_CATEGORY(lcPlatform, "vx.platform")
} // namespace vx
