#pragma once
// What a page (document, folder, photo) may ask of the main window. Every member has a safe
// default, so a page runs alone in tests and in a pop-out; the main window overrides what it offers.
#include "catalog/dcTreeNodes.h"
#include "common/VersionInfo.h"
#include "platform/PageSetup.h"

#include <QCoreApplication>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QPrinter;
class QWidget;

namespace vx {
class MessageBoxes;
class TImageList;
class TQueltTree;
} // namespace vx

namespace vx::viewer {

class PageHost {
public:
    virtual ~PageHost() = default;

    // Every page
    virtual MessageBoxes* messages() { return nullptr; }
    virtual void setStatusText(const QString& /*text*/) {}

    // Document page
    // The main window's selection: the data source's Record_ID and folder (native), the
    // selected catalogue node.
    virtual QString currentSourceId() { return {}; }
    virtual QString currentSourceName() { return {}; }
    virtual QString sourceFolder() { return {}; }
    virtual QString selectedNodeCaption() { return {}; }
    virtual QString selectedPrimaryFilename() { return {}; }
    virtual bool selectedNodeIsDocument() { return false; } // level above 0, no children
    virtual bool selectedNodeIsFirst() { return true; }     // the catalogue's home page
    // Check marks of the data-source list's entries 1 to 4.
    virtual std::array<bool, 4> sourcesChecked() { return {}; }
    // Catalogue links: the main window selects the source and opens the item (its id matched
    // without regard to case) in the page or in a pop-out.
    virtual void goToItem(const QString& /*sourceId*/, const QString& /*itemId*/) {}
    virtual void openInPopout(const QString& /*sourceId*/, const QString& /*itemId*/) {}
    // The private work folder ("Tavro"), native with a trailing "/"; empty: none.
    virtual QString workFolder() { return {}; }
    // The header-footer work folder ("Tavro HF"), native with a trailing "/": the page header and
    // footer files a document names are read from there (or from the document's own folder).
    virtual QString headerFooterFolder() { return {}; }
    // The print rule's result for the main window's print, preview, PDF, find and full-screen
    // commands (the find command stays on for a pop-out).
    virtual void applyPrintRule(bool /*enabled*/, bool /*popout*/) {}
    // The document page became active: the main window binds its own print, preview, PDF,
    // drag and Internet-price commands again.
    virtual void documentPageActivated() {}
    // The PDF button and menu item: off while the change list shows.
    virtual void setPdfCommandEnabled(bool /*enabled*/) {}
    // "Locate Product By Name": whether a node caption holds the text; selecting the first
    // whose caption equals it.
    virtual bool nodeCaptionContains(const QString& /*text*/) { return false; }
    virtual void locateNode(const QString& /*caption*/) {}
    // The Internet price: the first cells of the price grid; opening the price window.
    virtual QStringList priceGridFirstCells() { return {}; }
    virtual void openInternetPrice(const QString& /*partNumber*/) {}
    // The search page asked for a find after the next load; cleared once run.
    virtual bool findRequested() { return false; }
    virtual void clearFindRequest() {}
    // The main window's find command (its button and menu item).
    virtual void showFindCommand() {}
    // The main window's current search text, shared with the search page (as stored).
    virtual QString currentSearchText() { return {}; }
    virtual void setCurrentSearchText(const QString& /*text*/) {}
    // "Larger Fonts" and the document margins of printing (cm: top, right, bottom).
    virtual bool largerFonts() { return false; }
    virtual std::array<double, 3> documentMargins() { return {0.5, 0.75, 0.5}; }
    // Printing: whether a printer exists; the print dialog (null: cancelled), with the page range
    // chosen (1-based, to 9999 for all pages); the printer setup.
    virtual bool hasPrinter() { return false; }
    virtual QPrinter* printDialog(int& /*fromPage*/, int& /*toPage*/) { return nullptr; }
    virtual void printerSetup() {}
    // The toolbar is off while a print or preview runs.
    virtual void setToolbarEnabled(bool /*enabled*/) {}
    // The catalogue documents' web address base (ending in "/products/tessels/").
    virtual QString documentsBaseUrl() { return {}; }
    // The main window's copy command: the selection as text, or as HTML.
    virtual void copySelection(bool /*html*/) {}
    // Help context of F1.
    virtual void showHelp(int /*context*/) {}
    // Pop-outs: their window-menu book and the active mark.
    virtual void popoutClosed(QWidget* /*popout*/) {}
    virtual void popoutActivated(QWidget* /*popout*/, bool /*active*/) {}
    virtual void bringToFront() {}
    // Ctrl+click on a picture: opens the image window for the package path, the member and the
    // caption in place of the page's own modal image window (empty: the page opens it).
    std::function<void(const QString& packagePath, const QString& member, const QString& caption)> openImageWindow;

    // Folder and photo pages
    struct SaveFileQuestion {
        QString title, folder, fileName, filter, defaultSuffix;
        int filterIndex = 1; // 1-based, as the dialog's filter list counts
    };
    virtual TQueltTree* tree() { return nullptr; }
    virtual QString documentsDir() { return QString(); }        // FDocumentsDir
    virtual TColor highlightColor() { return 128; }             // FHighlightColor
    virtual const TImageList* buttonIcons() { return nullptr; } // the 48 x 48 icons of folder buttons
    virtual bool formTransitions() { return false; }
    // The program is active, no floating window is (help, favourites, quote, price, quote viewer,
    // pop-out) and neither the lookup box nor its list holds the focus.
    virtual bool mayTakeHoverFocus() { return true; }
    // Gives Tree the focus, marks the coming change as a direct click and selects the node.
    virtual void selectNodeFromPage(int /*absoluteIndex*/) {}
    // Activation: the main window sets its commands for the page.
    virtual void folderPageActivated() {}
    virtual void photoPageActivated(bool /*printCommands*/) {}
    virtual void setRepositionEnabled(bool /*enabled*/) {}
    // The save dialog; empty when cancelled, else the file and *filterIndex the filter chosen.
    virtual QString askSaveFileName(const SaveFileQuestion& /*question*/, int* /*filterIndex*/) { return QString(); }
    // The export statistic of a package (kind 2).
    virtual void logExport(const QString& /*packageName*/) {}
    virtual QRect mainWindowFrame() { return QRect(); }
    virtual PageSetup pageSetup() { return configuredPageSetup(); }
    // The running program's version block: its legal notice and product version.
    virtual QString legalCopyright() { return programVersionValue(2); }
    virtual QString productVersion() { return programVersionValue(9); }

private:
    static QString programVersionValue(int key) {
        TProjInfo info;
        info.setEXEName(QCoreApplication::applicationFilePath());
        info.Refresh();
        return key == 2 ? info.LegalCopyright() : info.ProductVersion();
    }
};

} // namespace vx::viewer
