/*
 * Works out which printer and page the program prints to, and points a QPrinter at that choice.
 * currentPageSetup starts from the configured setup and takes the default print queue's name and
 * paper, falling back to PDF output when there is no queue. Two test switches can pretend either
 * that no printer or that no queue exists.
 */
#include "platform/ui/PrinterSetup.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace vx {

namespace {
bool g_ignorePrinters = false;
bool g_ignoreQueues = false;
} // namespace

void setIgnorePrinters(bool ignore) {
    g_ignorePrinters = ignore;
}

void setIgnorePrintQueues(bool ignore) {
    g_ignoreQueues = ignore;
}

PageSetup currentPageSetup() {
    PageSetup s = configuredPageSetup();
    if (g_ignorePrinters)
        return s;
    // An ignored queue becomes a null QPrinterInfo, so it takes the same PDF branch as a system
    // without queues.
    const QPrinterInfo info = g_ignoreQueues ? QPrinterInfo() : QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        // A desktop without a print queue still prints to PDF files.
        s.printerName = kPdfPrinterName;
        s.pdfOutput = true;
        if (!hasChosenPageLayout())
            s.layout.setPageSize(QPageSize(localePaperSize(QLocale())));
        return s;
    }
    s.printerName = info.printerName();
    // The printer's own paper until the user chooses one.
    const QPageSize size = info.defaultPageSize();
    // A paper size the user chose, or an invalid default, keeps the configured layout.
    if (size.isValid() && !hasChosenPageLayout())
        s.layout.setPageSize(size);
    return s;
}

void usePrinter(QPrinter& printer, const PageSetup& setup) {
    // PDF output wins over a printer name; with neither, the printer keeps its own default target.
    if (setup.pdfOutput)
        printer.setOutputFormat(QPrinter::PdfFormat);
    else if (setup.hasPrinter())
        printer.setPrinterName(setup.printerName);
    printer.setPageLayout(setup.layout);
}

} // namespace vx
