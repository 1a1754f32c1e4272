#pragma once
// The logging category of the Gateway library ("vx.gateway"). Failures a routine swallows and
// names it refuses are logged here.
#include <QLoggingCategory>

namespace vx::gateway {
Q_DECLARE_LOGGING_CATEGORY(lcGateway)
} // namespace vx::gateway
