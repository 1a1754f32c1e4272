#pragma once
// The logging category of the Viewer's main library and its window ("vx.viewer").
#include <QLoggingCategory>

namespace vx::viewer {
Q_DECLARE_LOGGING_CATEGORY(lcViewer)

// Inside a catch block: one warning under lcViewer with what was being done and the error.
void logCaught(const char* what);
} // namespace vx::viewer
