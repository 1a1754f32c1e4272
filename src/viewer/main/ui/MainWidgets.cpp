/*
 * Out-of-line defaults, so unique_ptr members see TDCTreeWidget complete.
 */
#include "MainWidgets.h"
#include "catalog/ui/dcTreeWidget.h"

namespace vx::viewer {

MainWidgets::MainWidgets() = default;
MainWidgets::~MainWidgets() = default;

} // namespace vx::viewer
