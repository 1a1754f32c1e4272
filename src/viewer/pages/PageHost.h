#pragma once
// What a page (document, folder, photo) may ask of the main window. Every member has a safe
// default, so a page runs alone in tests and in a pop-out; the main window overrides what it offers.
#include "catalog/dcTreeNodes.h"
#include "common/VersionInfo.h"
#include "platform/PageSetup.h"

#include <QCoreApplication>
#include <QRect>
#include <QString>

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

    // Folder and photo pages
    struct SaveFileQuestion {
        QString title, folder, fileName, filter, defaultSuffix;
        int filterIndex = 1; // 1-based, as the dialog's filter list counts
    };
    virtual TQueltTree* tree() { return nullptr; }
    virtual QString sourceDir() { return QString(); }           // FSourceDir: the packages of the source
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
