#pragma once
// The logging category of the pages library ("vx.pages"). A stored window place or a setting that
// cannot be read or written is a convenience lost: logged here, never shown.
#include <QLoggingCategory>

namespace vx::viewer {
Q_DECLARE_LOGGING_CATEGORY(lcPages)
} // namespace vx::viewer
