/*
 * Defines the library's logging category, named "vx.viewer.quotes", declared in Log.h.
 */
#include "viewer/quotes/Log.h"

namespace vx::viewer::quotes {
Q_LOGGING_CATEGORY(lcQuotes, "vx.viewer.quotes")
} // namespace vx::viewer::quotes
