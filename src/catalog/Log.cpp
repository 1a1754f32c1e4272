#include "catalog/Log.h"

namespace vx {
Q_LOGGING_CATEGORY(lcCatalog, "vx.catalog")
} // namespace vx
