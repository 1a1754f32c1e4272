#pragma once
// The printers and file dialogs of the main window, as its environment gives them: the system's
// default printer and the toolkit's dialogs unless replaced. Tests name a test printer that
// prints into a PDF file and answer the dialogs themselves.
#include "viewer/pages/PageHost.h"

#include <QString>

#include <functional>

class QPrinter;

namespace vx {
class TDocumentPaginator;
}

namespace vx::viewer {

struct PrinterEnvironment {
    // A test printer: the computer has a printer of this name, and what is printed goes into the
    // PDF file testPrinterFile. Empty: the system's default printer (none with setIgnorePrinters).
    QString testPrinterName;
    QString testPrinterFile;
    // The print dialog on the prepared printer (its page range 1 to 9999); false: cancelled.
    std::function<bool(QPrinter& printer)> printDialog;
    std::function<void()> printerSetupDialog;
    // The save dialog: the chosen file, empty when cancelled; filterIndex is 1-based.
    std::function<QString(const PageHost::SaveFileQuestion& question, int* filterIndex)> saveDialog;
    // The help window's document view, for its PDF (null: no help window).
    std::function<TDocumentPaginator*()> helpDocumentView;
};

} // namespace vx::viewer
