#include "platform/ui/PrinterSetup.h"

#include <QPrinterInfo>

namespace vx {

namespace {
bool g_ignorePrinters = false;
} // namespace

void setIgnorePrinters(bool ignore) {
    g_ignorePrinters = ignore;
}

PageSetup currentPageSetup() {
    PageSetup s = configuredPageSetup();
    if (g_ignorePrinters)
        return s;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return s;
    s.printerName = info.printerName();
    const QPageSize size = info.defaultPageSize();
    if (size.isValid())
        s.layout.setPageSize(size);
    return s;
}

} // namespace vx
