#pragma once
// The logging category of the search library ("vx.search").
#include <QLoggingCategory>

namespace vx::viewer {
Q_DECLARE_LOGGING_CATEGORY(lcSearch)
} // namespace vx::viewer
