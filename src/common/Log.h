#pragma once
// The logging category of the common library ("vx.common"). Failures a routine swallows are logged
// here, never with a credential in them.
#include <QLoggingCategory>

namespace vx {
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
} // namespace vx
