#pragma once
// The document view: the HTML view showing a catalogue document, with print, preview and PDF
// export done by the paginator on what it shows.
#include "catalog/DocumentPaginator.h"
#include "platform/ui/HtmlView.h"

class QPrinter;

namespace vx {

class THtmlPDFViewer : public HtmlView, public TDocumentPaginator {
    Q_OBJECT
public:
    explicit THtmlPDFViewer(QWidget* parent = nullptr);
    ~THtmlPDFViewer() override;

    // The paginator works on the document the view shows.
    void LoadDocument(const QByteArray& cp1252, const QString& referenceName) override;
    QString DocumentText() const override { return documentSource(); }
    QString DocumentFolder() const override { return baseFolder(); }
    HtmlResourceRequest DocumentResources() const override { return resourceRequest(); }
    QFont DocumentFont() const override { return defaultFont(); }
    bool DocumentEmpty() const override;

    // Prints pages from..to (1-based, 0 = to the end) on the default printer, or on the given one.
    // Throws "Printer not available" when there is none.
    void Print(int fromPage, int toPage, QPrinter* printer = nullptr);
};

} // namespace vx
