#pragma once
// The main window's application hook and its small commands: the wheel, clicks outside drop-down
// panels, the hint line, the menu-open flag, the window's own keys, help, Find Text, copying, the
// settings export and the commands that open another window or a web page.
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QEvent;
class QKeyEvent;
class QMenu;
class QString;

namespace vx::viewer {

class TMainForm;
class ViewerSession;

class MainCommands {
public:
    // A floating panel that a click elsewhere (or the window's deactivation) closes: the lookup
    // list here; the price window's part-number list and the search page's panels plug in.
    struct DropDownPanel {
        std::function<bool()> shown;
        std::function<bool(QObject* clicked)> inside;
        std::function<void()> close;
        bool consumesClick = true;
    };

    // Connects the commands to the window's menus and buttons.
    explicit MainCommands(TMainForm& form);
    ~MainCommands();
    MainCommands(const MainCommands&) = delete;
    MainCommands& operator=(const MainCommands&) = delete;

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

private:
    void buildCommands();
    void buildHelpCommands(QMenu* help, QMenu* links);
    void buildWindowHooks();
    void menuSignal(int signal);
    bool wheelMessage(QObject* watched);
    bool clickMessage(QObject* watched);

    TMainForm& m_form;
    ViewerSession& m_session;
    // Owned here: deleting it takes it off the application before this part goes.
    std::unique_ptr<QObject> m_appMessage;
    QList<DropDownPanel> m_dropDowns;
    bool m_findTextDown = false;
    // The receiver of this part's connections: they end before the rest of the part goes.
    QObject m_context;
};

} // namespace vx::viewer
