#pragma once
// Page geometry for printing and preview: the default printer's page when a printer exists
// (platform/ui/PrinterSetup.h asks the printer), a configured page otherwise (build machines have
// no printer).
#include <QPageLayout>
#include <QString>

namespace vx {

struct PageSetup {
    QPageLayout layout;
    QString printerName; // empty: no printer, the configured page
    bool hasPrinter() const { return !printerName.isEmpty(); }
};

// The page used when no printer exists; Letter with half-inch margins unless set.
QPageLayout configuredPageLayout();
void setConfiguredPageLayout(const QPageLayout& layout);

// The configured page, without asking for a printer.
PageSetup configuredPageSetup();

} // namespace vx
