#pragma once
// The progress windows of printing, print preview and PDF output of a paginated document, with
// Cancel, and the PDF document properties dialog.
#include "catalog/DocumentPaginator.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;

namespace vx {
class MessageBoxes;
}

namespace vx::viewer {

// The common window: a status line and Cancel; the page handler is on the paginator while a run
// lasts.
class TPrnStatusBase : public QDialog {
    Q_OBJECT
public:
    explicit TPrnStatusBase(const QString& caption, QWidget* owner);
    QLabel* StatusLabel = nullptr;
    QPushButton* CancelButton = nullptr;
    bool Cancelled = false;
    void CancelButtonClick();
    // Tests: told every status text as it shows.
    static inline std::function<void(TPrnStatusBase&, const QString&)> OnStatus;

protected:
    // Shows the window (Cancel hidden while it first shows, unless keepCancel), runs work with
    // the page handler installed, hides the window; the handler is removed also on error.
    void runWith(TDocumentPaginator& view, bool show, bool keepCancel, const std::function<void()>& work);
    void pageEvent(TDocumentPaginator& view, int page, bool& stop);
};

class TPrnStatusForm : public TPrnStatusBase {
    Q_OBJECT
public:
    explicit TPrnStatusForm(QWidget* owner = nullptr);
    // Records the pages of a preview; returns the Cancelled flag.
    bool RunPreview(TDocumentPaginator& view, TPreviewPages& pages, bool& cancelled);
    // Prints pages first..last (1-based) on the printer; returns the Cancelled flag.
    bool RunPrint(TDocumentPaginator& view, QPrinter& printer, int firstPage, int lastPage, bool& cancelled);
};

// How a PDF save ended.
struct TPdfSaveResult {
    enum Status { Complete, CutShort, Failed };
    Status status = Failed;
    int pages = 0; // pages in the file
    QString error; // Failed: why
    bool ok() const { return status == Complete; }
};

class TPrnPDFStatusForm : public TPrnStatusBase {
    Q_OBJECT
public:
    explicit TPrnPDFStatusForm(QWidget* owner = nullptr);
    // Writes the view as a PDF file; unless silent the window shows progress and Cancel, and a
    // save cut short by Cancel says that the file holds only the pages made before it.
    // Complete, cut short (with the page count) or failed; cancelled tells whether Cancel was
    // pressed.
    static TPdfSaveResult SaveViewerAsPDF(TDocumentPaginator& view, bool& cancelled, bool& silent,
                                          const QString& fileName, const QString& title, const QString& subject,
                                          const QString& author, const QString& keywords, QWidget* owner = nullptr,
                                          MessageBoxes* boxes = nullptr);
    // Tests: the window of the running save.
    static inline std::function<void(TPrnPDFStatusForm&)> OnCreated;
};

// The text of a save cut short.
QString PdfCutShortText(int pages);

class TPDFProperties : public QDialog {
    Q_OBJECT
public:
    explicit TPDFProperties(QWidget* owner = nullptr);
    ~TPDFProperties() override;
    QLineEdit* PDFTitle = nullptr;
    QLineEdit* Author = nullptr;
    QLineEdit* Subject = nullptr;
    QPushButton* CloseBtn = nullptr;
    // The one open instance, or null.
    static TPDFProperties* Instance();
};

} // namespace vx::viewer
