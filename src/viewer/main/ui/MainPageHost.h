#pragma once
// What the pages (document, folder, photo), the pop-outs and the side windows ask of the main
// window: its selection and folders, the print settings and dialogs, the save question and the
// window's commands.
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainLayout.h"
#include "viewer/main/ui/WindowCalls.h"
#include "viewer/pages/PageHost.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QPrinter;

namespace vx::viewer {

class ViewerSession;
struct ViewerState;

// Asks the window by signals, which the window connects to the parts that answer; reads the
// session for the rest.
class MainPageHost : public QObject, public PageHost {
    Q_OBJECT
public:
    // The dialogs open over window, whose frame the pages ask for.
    MainPageHost(ViewerSession& session, QWidget* window);
    ~MainPageHost() override;

    MessageBoxes* messages() override;
    void setStatusText(const QString& text) override;
    QString sourceFolder() override;
    QString documentsDir() override;
    bool largerFonts() override;
    TQueltTree* tree() override;
    void selectNodeFromPage(int absoluteIndex) override;

    // print, preview, PDF
    void applyPrintRule(bool enabled, bool popout) override;
    bool hasPrinter() override;
    QPrinter* printDialog(int& fromPage, int& toPage) override;
    void printerSetup() override;
    PageSetup pageSetup() override;
    std::array<double, 3> documentMargins() override;
    void setPdfCommandEnabled(bool enabled) override;
    void photoPageActivated(bool printCommands) override;
    void folderPageActivated() override;
    QString headerFooterFolder() override;
    QString askSaveFileName(const SaveFileQuestion& question, int* filterIndex) override;
    QRect mainWindowFrame() override;
    // The version block of the program the session counts (PDF author and producer).
    QString legalCopyright() override;
    QString productVersion() override;

    // the selection
    QString selectedNodeCaption() override;
    QString selectedPrimaryFilename() override;
    bool selectedNodeIsDocument() override;
    bool selectedNodeIsFirst() override;
    void goToItem(const QString& sourceId, const QString& itemId) override;

    // find, copy, help, toolbar
    bool findRequested() override;
    void clearFindRequest() override;
    void showFindCommand() override;
    QString currentSearchText() override;
    void setCurrentSearchText(const QString& text) override;
    void copySelection(bool html) override;
    void showHelp(int context) override;
    void setToolbarEnabled(bool enabled) override;
    const TImageList* buttonIcons() override;

    // pop-outs and prices
    void openInPopout(const QString& sourceId, const QString& itemId) override;
    void popoutClosed(QWidget* popout) override;
    void popoutActivated(QWidget* popout, bool active) override;
    void bringToFront() override;
    QStringList priceGridFirstCells() override;
    void openInternetPrice(const QString& partNumber) override;
    bool mayTakeHoverFocus() override;
    // Whether a page may take the keyboard focus when the pointer enters it (the window's floating
    // windows say no while one is active).
    void setHoverFocusRule(std::function<bool()> rule) { m_hoverFocusRule = std::move(rule); }
    // The printer of a print, a preview and the print dialog, set up anew from the page setup.
    QPrinter* preparedPrinter();

signals:
    void statusTextRequested(const QString& text);
    void selectNodeRequested(int absoluteIndex);
    void goToItemRequested(const QString& sourceId, const QString& itemId);
    void printerSetupRequested();
    void findCommandRequested();
    void copyRequested(bool html);
    void helpContentsRequested();
    void popoutRequested(const QString& sourceId, const QString& itemId);
    void popoutClosedReported(QWidget* popout);
    void popoutActivatedReported(QWidget* popout, bool active);
    void bringToFrontRequested();
    void internetPriceRequested(const QString& partNumber);

private:
    ViewerSession& m_session;
    QWidget* m_window;
    std::function<bool()> m_hoverFocusRule;
    std::unique_ptr<QPrinter> m_printer;
    // A page's print closes the toolbar until it has done.
    ToolbarSwitch m_printToolbar{m_session};
    std::unique_ptr<TImageList> m_buttonIcons; // made when a folder page first asks
};

} // namespace vx::viewer
