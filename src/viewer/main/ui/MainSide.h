#pragma once
// The main window's side windows and services: Favorites, help, highlighted items, the status
// bar's hints and link menu, drag-out, copied links, support links, About and What's New.
#include "common/MessageBoxes.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainLayout.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QString;
class QTimer;
class QToolButton;
class QWidget;

namespace vx::viewer {

class CommandActions;
class ViewerSession;
class PageHost;
class TFavorites;
class THelpForm;
class TAboutForm;
class SideEvents;
class WindowDialogs;

// What the side asks of the window it sits in, and the window's widgets it puts its items into.
struct SideServices {
    // The window's commands (their actions and buttons) and the menus the side adds its items to.
    const CommandActions* commands = nullptr;
    QMenu *viewMenu = nullptr, *linksMenu = nullptr;
    // The current data source's caption, as its button shows it.
    std::function<QString()> currentSourceCaption;
    // The shown document saved as a PDF without asking (the print part's export).
    std::function<bool(const QString& path)> silentPdfExport;
    PageHost* pageHost = nullptr;
    QList<QLabel*> statusPanels; // the five panels of the status bar
    QWidget* treeViewport = nullptr;
    QMenu* currentSourceMenu = nullptr;
    QMenu* highlightLogsMenu = nullptr;
    QMenu* treeMenu = nullptr;
    QAction* goToSelectUponOpening = nullptr;
};

// A QObject: the Favorites button's Ctrl+click is told by the sender, and its connections end
// with it while the window's child windows still go.
class MainSide : public QObject {
    Q_OBJECT
public:
    // Builds the side's menu items, status bar and tree events on the window; its windows open
    // over it.
    MainSide(ViewerSession& session, SideServices services, QMainWindow* window);
    ~MainSide() override;

    void btnFavoritesClick();
    void LoadFavorites();
    void ShowRightDockPanel(bool show);
    // The help window (created once) and the About window behind the commands' hooks.
    void openHelpWindow();
    void ShowHelpTopic(const QString& topic);
    void GoToNextHighlightedItem1Click();
    void GoToPreviousHighlightedItem1Click();
    void ClearSearchHighlights1Click();
    void HighLightItemsFromLastUpdateClick();
    void HightlightFilesupdatedinthelastupdate1Click();
    void HighlightfilesfromClick(const QString& logPath);
    void HighlightfilesupdatedinthelastweekClick(int days);
    void H2Click();
    void GoToSelectUponOpeningMIClick();
    void ReportContentErrorClick();
    void ReportApplicationErrorClick();
    void RequestFeatureClick();
    void WebsiteClick();
    void RemoteAssistanceClick();
    void About1Click();
    void openAboutWindow();
    void W1Click();
    void WhatsNewTimerTimer();
    void ShowWhatsNew();
    void CopyURLClick(int kind);
    void CopyShortcutClick();
    void StatusBarMouseMove(int panel);
    void StatusBarClick(int panel);
    void TreeEndDrag();
    // Typing in the lookup box hides the pointer until the mouse moves more than 5 pixels.
    void LookupTyped();
    void MouseTimerTimer(const QPoint& pointer);
    bool pointerHidden() const { return m_pointerHidden; }
    TFavorites* favorites() const;
    THelpForm* helpForm() const;
    TAboutForm* aboutForm() const;
    // The About window is open (the main window refuses to close meanwhile).
    bool aboutOpen() const { return m_aboutOpen; }
    // The Favorites or the help window is the active one.
    bool favoritesActive() const { return m_favoritesActive; }
    bool helpActive() const { return m_helpActive; }
    QMenu* copyUrlMenu() const { return m_copyUrl; }
    QTimer* whatsNewTimer() const { return m_whatsNewTimer; }
    QTimer* mouseTimer() const { return m_mouseTimer; }

    // The help window as the commands ask for it.
    void showHelpWindow();
    // The shown document saved as a PDF without asking (the print part's export).
    bool exportSilently(const QString& path);
    // The dialogs and windows the side opens (the real ones until others are installed).
    void setDialogs(WindowDialogs& dialogs) { m_dialogs = &dialogs; }

signals:
    // The Favorites window opened or closed (the button follows it).
    void favoritesOpenChanged(bool open);
    // The Favorites window closes the search page before it opens an entry.
    void searchCloseRequested();
    // The tree's highlighted items changed: the shown page repaints its marks.
    void highlightsChanged();
    // The help window opens at its contents before it shows a topic.
    void helpContentsRequested();
    void goToItemRequested(const QString& sourceId, const QString& itemId);

private:
    void buildSide();
    void buildSideMenus();
    void buildHighlightMenus();
    void buildStatusBar();
    void openFavorites(QToolButton* button);

    ViewerSession& m_session;
    SideServices m_services;
    QMainWindow* m_window;
    WindowDialogs* m_dialogs;
    QMenu* m_copyUrl = nullptr;
    QTimer* m_whatsNewTimer = nullptr;
    QTimer* m_mouseTimer = nullptr;
    QPointer<TFavorites> m_favorites;
    QPointer<THelpForm> m_help;
    QPointer<TAboutForm> m_about;
    SideEvents* m_sideEvents = nullptr;
    QPoint m_pointerRest;
    bool m_pointerHidden = false;
    bool m_aboutOpen = false;
    bool m_favoritesActive = false, m_helpActive = false;
    // Gone with the window's members, before its child windows: their last calls then do nothing.
    std::shared_ptr<int> m_sideAlive = std::make_shared<int>(0);
    // The favourites window closes the toolbar while it closes.
    // The favourites close the toolbar while they close.
    ToolbarSwitch m_favoritesToolbar{m_session};
};

} // namespace vx::viewer
