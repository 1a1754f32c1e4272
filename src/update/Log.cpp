#include "update/Log.h"

namespace vx {
Q_LOGGING_CATEGORY(lcUpdate, "vx.update")
} // namespace vx
