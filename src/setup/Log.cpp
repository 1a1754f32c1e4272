#include "setup/Log.h"

namespace vx::setup {
Q_LOGGING_CATEGORY(lcSetup, "vx.setup")
} // namespace vx::setup
