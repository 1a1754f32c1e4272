#pragma once
// What the pages (document, folder, photo), the pop-outs and the side windows ask of the main
// window: its selection and folders, the print settings and dialogs, the save question and the
// window's commands.
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainLayout.h"
#include "viewer/pages/PageHost.h"

#include <functional>
#include <memory>
#include <optional>

class QDialog;

namespace vx::viewer {

class ViewerSession;
struct ViewerState;

class MainPageHost : public PageHost {
public:
    // What the window and its parts do for the pages; each is called when a page asks.
    struct Calls {
        // the window
        std::function<void(const QString& text)> setStatusText;
        std::function<void(int absoluteIndex)> selectNodeFromPage;
        std::function<void(const QString& sourceId, const QString& itemId)> goToItem;
        // A change of what the commands follow.
        std::function<void(const std::function<void(ViewerState&)>& change)> changeState;
        // Runs a modal dialog as the window runs its own.
        std::function<int(QDialog& dialog)> runDialog;
        // print
        std::function<QPrinter*()> preparedPrinter;
        std::function<void()> printerSetup;
        // the search page's request to find in the next document opened, and its text
        std::function<bool()> findRequested;
        std::function<void()> clearFindRequest;
        std::function<QString()> searchText;
        std::function<void(const QString& text)> setSearchText;
        // the window's commands
        std::function<void()> showFindCommand;
        std::function<void(bool html)> copySelection;
        std::function<void()> showHelpContents;
        // pop-outs
        std::function<void(const QString& sourceId, const QString& itemId)> openInPopout;
        std::function<void(QWidget* popout)> popoutClosed;
        std::function<void(QWidget* popout, bool active)> popoutActivated;
        std::function<void()> bringToFront;
        // prices
        std::function<QStringList()> priceGridFirstCells;
        std::function<void(const QString& partNumber)> openInternetPrice;
        std::function<bool()> mayTakeHoverFocus;
    };

    // The dialogs open over window, whose frame the pages ask for.
    MainPageHost(ViewerSession& session, QWidget* window, Calls calls);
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

private:
    ViewerSession& m_session;
    QWidget* m_window;
    Calls m_calls;
    // A page's print closes the toolbar until it has done.
    ToolbarSwitch m_printToolbar{m_session};
    std::unique_ptr<TImageList> m_buttonIcons; // made when a folder page first asks
};

} // namespace vx::viewer
