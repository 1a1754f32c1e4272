#pragma once
// The logging category of the price and quote library ("vx.viewer.quotes").
#include <QLoggingCategory>

namespace vx::viewer::quotes {
Q_DECLARE_LOGGING_CATEGORY(lcQuotes)
} // namespace vx::viewer::quotes
