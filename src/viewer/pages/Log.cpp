/*
 * Defines the pages library's logging category that Log.h declares.
 */
#include "viewer/pages/Log.h"

namespace vx::viewer {
Q_LOGGING_CATEGORY(lcPages, "vx.pages")
} // namespace vx::viewer
