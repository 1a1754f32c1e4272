#pragma once
// The page setup of the default printer, for the windows and tools that print.
#include "platform/PageSetup.h"

#include <QLocale>
#include <QPageSize>

class QPrinter;

namespace vx {

// Tests: pretend no printer exists even when one does (not even the PDF output).
void setIgnorePrinters(bool ignore);
// Tests: pretend the system has no print queue, so the PDF output stands in.
void setIgnorePrintQueues(bool ignore);

// The default printer's page and name. Without a print queue, the toolkit's PDF output is the
// installed default printer (kPdfPrinterName, paper from the locale); with setIgnorePrinters, no
// printer and the configured page. A page chosen in the printer setup keeps its paper on every
// printer.
PageSetup currentPageSetup();

// Points the printer at the setup's printer: a print queue by name, or PDF output for the PDF
// printer (its file is the print dialog's to choose). The page layout is the setup's.
void usePrinter(QPrinter& printer, const PageSetup& setup);

} // namespace vx
