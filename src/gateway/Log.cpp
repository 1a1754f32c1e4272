/*
 * Defines the "vx.gateway" logging category declared in Log.h.
 */
#include "gateway/Log.h"

namespace vx::gateway {
Q_LOGGING_CATEGORY(lcGateway, "vx.gateway")
} // namespace vx::gateway
