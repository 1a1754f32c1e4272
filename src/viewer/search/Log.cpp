/*
 * Defines the search library's logging category that the header declares.
 */
#include "viewer/search/Log.h"

namespace vx::viewer {
Q_LOGGING_CATEGORY(lcSearch, "vx.search")
} // namespace vx::viewer
