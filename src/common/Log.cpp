#include "common/Log.h"

namespace vx {
Q_LOGGING_CATEGORY(lcCommon, "vx.common")
} // namespace vx
