#pragma once
// Print, print preview and PDF of the shown page from the main window, and the photo page's zoom:
// the Print, PDF and Zoom buttons, their menus and the File menu's items.
#include <QString>

#include <memory>

class QMenu;
class QPrinter;

namespace vx::viewer {

class TImageForm;
class TMainForm;

class MainPrint {
public:
    // Makes the Print and Zoom menus and connects the window's print, PDF and zoom commands.
    explicit MainPrint(TMainForm& form);
    ~MainPrint();

    QMenu* PrintMenu = nullptr; // the Print button's: "Print", "Print Preview...", "Print Setup..."
    QMenu* ZoomMenu = nullptr;  // the Zoom button's, items by tag

    // Print (tag 1) or preview (tag 0) of the shown page.
    void PrintClick(int tag);
    void btnPrintClick();
    void PrinterSetup1Click();
    void SaveAsPDFClick();
    // The document page's (or else the help window's) document as a PDF file; false when no file
    // was written.
    bool ExportDocumentToPDF(const QString& fileName, bool silent);
    void PrintImageClick(int tag);
    void SaveImageAsPDFClick();
    void SavePhotoAsClick();
    void btnZoomClick();
    void F1Click(int tag);
    void Zoom1Click();

    // The printer of a print, a preview and the print dialog, set up anew from the page setup.
    QPrinter* preparedPrinter();
    // The photo page when it is the page shown; null otherwise.
    TImageForm* photoPage() const;

private:
    void buildPrintCommands();

    TMainForm& m_form;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace vx::viewer
