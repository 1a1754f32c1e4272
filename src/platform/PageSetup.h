#pragma once
// Page geometry for printing and preview: the default printer's page when a printer exists
// (platform/ui/PrinterSetup.h asks the printer), a configured page otherwise (build machines have
// no printer).
#include <QPageLayout>
#include <QString>

namespace vx {

// The printer that stands in when the system has no print queue: the toolkit's PDF output, as
// its print dialog names it.
inline const QString kPdfPrinterName = QStringLiteral("Print to File (PDF)");

struct PageSetup {
    QPageLayout layout;
    QString printerName;    // empty: no printer, the configured page
    bool pdfOutput = false; // the printer is the PDF output (kPdfPrinterName), not a queue
    bool hasPrinter() const { return !printerName.isEmpty(); }
};

// The page used when no printer exists; Letter with half-inch margins unless set.
QPageLayout configuredPageLayout();
void setConfiguredPageLayout(const QPageLayout& layout);

// The configured page, without asking for a printer.
PageSetup configuredPageSetup();

} // namespace vx
