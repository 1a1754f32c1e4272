#pragma once
// The main window's application hook and its small commands: the wheel, clicks outside drop-down
// panels, the hint line, the menu-open flag, the window's own keys, help, Find Text, copying, the
// settings export and the commands that open another window or a web page.
#include "common/MessageBoxes.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QEvent;
class QKeyEvent;
class QMenu;
class QString;
class QToolButton;
class QWidget;

namespace vx {
class HtmlView;
}

namespace vx::viewer {

class CommandActions;
class ViewerSession;

// A QObject so that the connections to its handlers end with it, before the window's widgets go.
class MainCommands : public QObject {
    Q_OBJECT
public:
    // A floating panel that a click elsewhere (or the window's deactivation) closes: the lookup
    // list, the price window's part-number list and the search page's panels plug in.
    struct DropDownPanel {
        std::function<bool()> shown;
        std::function<bool(QObject* clicked)> inside;
        std::function<void()> close;
        bool consumesClick = true;
    };

    // What the part takes from the main window.
    struct Services {
        QMenu *editMenu = nullptr, *linksMenu = nullptr, *windowMenu = nullptr, *helpMenu = nullptr;
        QMenu* treePopUpMenu = nullptr;
        // The window's commands; this part adds its Help menu's "What's New..." to them.
        CommandActions* commands = nullptr;
        // A new item of a menu.
        std::function<QAction*(QMenu* menu, const QString& caption)> addItem;
        // The view of the document page's active tab; null when the document page does not show.
        std::function<HtmlView*()> activeDocumentView;
        // The document page's widget while it shows, else null.
        std::function<QWidget*()> shownDocumentPage;
        // The page of the selected node while the page container holds it (also under the search
        // page), else null.
        std::function<QWidget*()> containedNodePage;
        QWidget* lookupEdit = nullptr; // keeps its caret when the wheel turns over the document
        std::function<int(QDialog&)> runDialog;
        std::function<bool(const QString& url)> openUrl;
        std::function<void(const QString& text, MsgType type)> message;
    };

    // Connects the commands to the window's menus and buttons; window is the main window (its
    // keys, hints and menu-loop messages; the dialogs open over it).
    MainCommands(ViewerSession& session, QWidget* window, Services services);
    ~MainCommands() override;

    // Puts AppMessage in front of every event of the application (once the window is built).
    void installAppMessage();
    void addDropDownPanel(DropDownPanel panel);

    // The application's event hook (the wheel, clicks outside drop-down panels, the window's own
    // keys, hints and the menu-loop messages).
    bool AppMessage(QObject* watched, QEvent* event);
    void StatusHint(const QString& hint);
    void EditMenuPopup();
    // FormKeyDown and FormKeyUp: true when the key was consumed.
    bool FormKeyDown(QKeyEvent* event);
    bool FormKeyUp(QKeyEvent* event);
    void Contents1Click();
    void btnFindTextClick();
    // "&Copy" (html false) and "Copy HTML Text" (html true).
    void Copy1Click(bool html);
    void CopyNameClick();
    void S1Click();
    void G1Click();
    void P1Click();
    void btnCancelClick();
    void D1Click();
    void SupportWebsite1Click();
    bool findTextDown() const { return m_findTextDown; }

    // Windows of other pieces; each may stay empty (nothing opens). The updater download and the
    // CD packager are this part's own; tests replace them.
    std::function<void()> showUpdaterDownload;
    std::function<void()> showCdPackager; // modal
    std::function<void()> hideNotice;

signals:
    // The hint line's text.
    void statusHint(const QString& text);
    // A menu loop changed how often the update scheduler looks.
    void schedulerIntervalChanged(int ms);
    void copyHtmlShownChanged(bool shown);
    void findBarShownChanged(bool shown);
    // Ctrl+Down with the History button at hand: its menu drops down with its first entry active.
    void historyMenuRequested();
    void helpWindowRequested();
    // The term the next document's find bar starts with.
    void findAfterSearchTextChanged(const QString& text);
    void updaterDownloadStarted();

private:
    void buildCommands();
    void buildHelpCommands(QMenu* help, QMenu* links);
    void buildWindowHooks();
    void menuSignal(int signal);
    bool wheelMessage(QObject* watched);
    bool clickMessage(QObject* watched);

    ViewerSession& m_session;
    QWidget* m_window;
    Services m_services;
    // Owned here: deleting it takes it off the application before this part goes.
    std::unique_ptr<QObject> m_appMessage;
    QList<DropDownPanel> m_dropDowns;
    bool m_findTextDown = false;
};

} // namespace vx::viewer
