#include "platform/PageSetup.h"

#include <QPrinterInfo>

namespace vx {

namespace {
QPageLayout g_configured(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                         QPageLayout::Point);
bool g_ignorePrinters = false;
} // namespace

QPageLayout configuredPageLayout() {
    return g_configured;
}
void setConfiguredPageLayout(const QPageLayout& layout) {
    g_configured = layout;
}
void setIgnorePrinters(bool ignore) {
    g_ignorePrinters = ignore;
}

PageSetup currentPageSetup() {
    PageSetup s;
    s.layout = g_configured;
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
