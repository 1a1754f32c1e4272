/*
 * Lets the document paginator work on what this HTML view shows, reading its text, folder,
 * resources and font and loading documents through it, and prints through PrintTo on a given
 * printer or one set up from the page setup.
 */
#include "catalog/ui/HtmlPDFView.h"

#include "platform/ui/PrinterSetup.h"

#include <QPrinter>

#include <memory>
#include <stdexcept>

namespace vx {

THtmlPDFViewer::THtmlPDFViewer(QWidget* parent) : HtmlView(parent) {
    PageSetupProvider = currentPageSetup;
}
THtmlPDFViewer::~THtmlPDFViewer() = default;

void THtmlPDFViewer::LoadDocument(const QByteArray& cp1252, const QString& referenceName) {
    loadFromBytes(cp1252, referenceName);
}

bool THtmlPDFViewer::DocumentEmpty() const {
    return document()->isEmpty();
}

void THtmlPDFViewer::Print(int fromPage, int toPage, QPrinter* printer) {
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        const PageSetup setup = PageSetupProvider();
        if (!setup.hasPrinter())
            throw std::runtime_error("Printer not available");
        // The printer made here belongs to this call: unique_ptr frees it when PrintTo returns or
        // throws.
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        usePrinter(*own, setup);
        printer = own.get();
    }
    PrintTo(fromPage, toPage, *printer);
}

} // namespace vx
