#pragma once
// The logging category of the Viewer's main library and its window ("vx.viewer").
#include <QLoggingCategory>

namespace vx::viewer {
Q_DECLARE_LOGGING_CATEGORY(lcViewer)
} // namespace vx::viewer
