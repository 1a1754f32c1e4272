#pragma once
// What the pages (document, folder, photo), the pop-outs and the side windows ask of the main
// window: its selection and folders, the print settings and dialogs, the save question and the
// window's commands.
#include "viewer/pages/PageHost.h"

#include <memory>

namespace vx::viewer {

class TMainForm;

class MainPageHost : public PageHost {
public:
    explicit MainPageHost(TMainForm& form);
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
    TMainForm& m_form;
    std::unique_ptr<TImageList> m_buttonIcons; // made when a folder page first asks
};

} // namespace vx::viewer
