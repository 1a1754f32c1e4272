#pragma once
// The main window's application hook and its small commands: the wheel, clicks outside drop-down
// panels, the hint line, the menu-open flag, the window's own keys, help, Find Text, copying, the
// settings export and the commands that open another window or a web page.
#include "common/MessageBoxes.h"
#include "viewer/main/ui/DropDownPanel.h"

#include <QList>
#include <QObject>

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
class ShownPages;
class ViewerSession;
class WindowDialogs;

// A QObject so that the connections to its handlers end with it, before the window's widgets go.
class MainCommands : public QObject {
    Q_OBJECT
public:
    // What the part takes from the main window.
    struct Services {
        QMenu *editMenu = nullptr, *linksMenu = nullptr, *windowMenu = nullptr, *helpMenu = nullptr;
        QMenu* treePopUpMenu = nullptr;
        // The window's commands; this part adds its Help menu's "What's New..." to them.
        CommandActions* commands = nullptr;
        QWidget* lookupEdit = nullptr; // keeps its caret when the wheel turns over the document
    };

    // Connects the commands to the window's menus and buttons; window is the main window (its
    // keys, hints and menu-loop messages; the dialogs open over it); pages: what its page
    // container shows.
    MainCommands(ViewerSession& session, QWidget* window, const ShownPages& pages, Services services);
    ~MainCommands() override;

    // Puts AppMessage in front of every event of the application (once the window is built).
    void installAppMessage();
    // A panel that a click elsewhere closes (the lookup list); it outlives this part.
    void addDropDownPanel(DropDownPanel& panel);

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

    // The updater download and the CD packager, the real windows behind the dialogs' defaults.
    void openUpdaterDownload();
    void openCdPackager();
    // The dialogs and windows the commands open (the real ones until others are installed).
    void setDialogs(WindowDialogs& dialogs) { m_dialogs = &dialogs; }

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
    // A message box over the window (the help archive is missing).
    void messageRequested(const QString& text, vx::MsgType type);

private:
    void buildCommands();
    void buildHelpCommands(QMenu* help, QMenu* links);
    void menuSignal(int signal);
    bool wheelMessage(QObject* watched);
    bool clickMessage(QObject* watched);
    // The document page's widget while it shows, else null.
    QWidget* shownDocumentPage() const;

    ViewerSession& m_session;
    QWidget* m_window;
    const ShownPages& m_pages;
    Services m_services;
    WindowDialogs* m_dialogs;
    // Owned here: deleting it takes it off the application before this part goes.
    std::unique_ptr<QObject> m_appMessage;
    QList<DropDownPanel*> m_dropDowns;
    bool m_findTextDown = false;
};

} // namespace vx::viewer
