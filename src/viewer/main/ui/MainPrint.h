#pragma once
// Print, print preview and PDF of the shown page from the main window, and the photo page's zoom:
// the Print and Zoom buttons' menus and the zoom keys.
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QMenu;
class QPrinter;
class QToolButton;
class QWidget;

namespace vx {
enum class MsgType;
}

namespace vx::viewer {

class DocumentPage;
class MainPageHost;
class ShownPages;
class TImageForm;
class ViewerSession;

class MainPrint : public QObject {
    Q_OBJECT
public:
    // What printing needs of the main window.
    struct Services {
        // The caption of the loaded data source.
        std::function<QString()> sourceCaption;
        // The buttons whose menus drop down below them.
        QToolButton* printButton = nullptr;
        QToolButton* zoomButton = nullptr;
    };

    // Makes the Print and Zoom menus; the zoom keys work in the whole window. The dialogs open
    // over window; pages: what the page container shows.
    MainPrint(ViewerSession& session, QWidget* window, MainPageHost& host, const ShownPages& pages, Services services);
    ~MainPrint() override;

    QMenu* printMenu() const { return m_printMenu; }
    QMenu* zoomMenu() const { return m_zoomMenu; }
    // The print menu's "Print" and "Print Preview...": they follow the page as the File menu's do.
    QAction* printMenuPrint() const { return m_printMenuPrint; }
    QAction* printMenuPreview() const { return m_printMenuPreview; }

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

    // The photo page when it is the page shown; null otherwise.
    TImageForm* photoPage() const;

private:
    void buildMenus();
    // The document page when it is the page shown; null otherwise.
    DocumentPage* shownDocumentPage() const;

    ViewerSession& m_session;
    QWidget* m_window;
    MainPageHost& m_host;
    const ShownPages& m_pages;
    Services m_services;
    QMenu* m_printMenu = nullptr; // the Print button's: "Print", "Print Preview...", "Print Setup..."
    QMenu* m_zoomMenu = nullptr;  // the Zoom button's, items by tag
    QAction *m_printMenuPrint = nullptr, *m_printMenuPreview = nullptr;
};

} // namespace vx::viewer
