#pragma once
// The page setup of the default printer, for the windows and tools that print.
#include "platform/PageSetup.h"

namespace vx {

// Tests: pretend no printer exists even when one does.
void setIgnorePrinters(bool ignore);

// The default printer's page and name, or the configured page when there is no printer.
PageSetup currentPageSetup();

} // namespace vx
