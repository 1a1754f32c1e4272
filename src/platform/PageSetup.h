#pragma once
// Page geometry for printing and preview: the default printer's page when a printer exists
// (platform/ui/PrinterSetup.h asks the printer), a configured page otherwise (build machines have
// no printer).
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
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

// The page the user chose in the printer setup: it holds for every printer, queue or PDF output,
// until chosen again or cleared.
void setChosenPageLayout(const QPageLayout& layout);
void clearChosenPageLayout();
bool hasChosenPageLayout();

// The configured page, without asking for a printer.
PageSetup configuredPageSetup();

// The paper of a locale that has no printer to ask: Letter where it is the custom (the United
// States, Canada, Mexico and a few more), A4 elsewhere.
QPageSize::PageSizeId localePaperSize(const QLocale& locale);

// The configured page on the paper given, as a desktop without a print queue lays it out; for the
// tools, which ask no printer.
PageSetup paperPageSetup(QPageSize::PageSizeId paper);

} // namespace vx
