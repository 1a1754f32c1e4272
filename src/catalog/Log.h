#pragma once
// The logging category of the catalog library ("vx.catalog"). Failures a routine swallows are logged
// here, never with a credential in them.
#include <QLoggingCategory>

namespace vx {
Q_DECLARE_LOGGING_CATEGORY(lcCatalog)
} // namespace vx
