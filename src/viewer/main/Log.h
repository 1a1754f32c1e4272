#pragma once
// The logging category of the Viewer's main window and its controllers ("vx.viewer"). Failures a
// step swallows are logged here, never with a credential in them.
#include <QLoggingCategory>

namespace vx::viewer {
Q_DECLARE_LOGGING_CATEGORY(lcViewer)
} // namespace vx::viewer
