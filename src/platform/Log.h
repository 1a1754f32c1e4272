#pragma once
// The logging category of the platform library ("vx.platform"). Failures a routine swallows are logged
// here, never with a credential in them.
#include <QLoggingCategory>

namespace vx {
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
} // namespace vx
