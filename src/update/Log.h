#pragma once
// The logging category of the update library ("vx.update"). Failures a routine swallows are logged
// here, never with a credential in them.
#include <QLoggingCategory>

namespace vx {
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
} // namespace vx
