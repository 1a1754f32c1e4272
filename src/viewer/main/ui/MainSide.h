#pragma once
// The main window's side windows and services: Favorites, help, highlighted items, the status
// bar's hints and link menu, drag-out, copied links, support links, About and What's New.
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

class QString;
class QToolButton;

namespace vx::viewer {

class TMainForm;
class TFavorites;
class THelpForm;
class TAboutForm;
class SideEvents;

// A QObject: the Favorites button's Ctrl+click is told by the sender, and its connections end
// with it while the window's child windows still go.
class MainSide : public QObject {
public:
    // Builds the side's menu items, hooks, status bar and tree events on the window.
    explicit MainSide(TMainForm& form);
    ~MainSide() override;

    void btnFavoritesClick();
    void LoadFavorites();
    void ShowRightDockPanel(bool show);
    // The help window (created once) and the About window behind the commands' hooks.
    void openHelpWindow();
    void ShowHelpTopic(const QString& topic);
    // Opens the help window at its contents (the window's commands do).
    std::function<void()> showHelpContents;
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
    // The pointer hidden by typing shows again once it moved more than 5 pixels.
    void MouseTimerTimer(const QPoint& pointer);
    bool pointerHidden() const { return m_pointerHidden; }
    TFavorites* favorites() const;
    THelpForm* helpForm() const;
    TAboutForm* aboutForm() const;

private:
    void buildSide();
    void buildSideMenus();
    void buildWindowHooks();
    void buildHighlightMenus();
    void buildStatusBar();
    void openFavorites(QToolButton* button);
    void refreshFolderButtons();

    TMainForm& m_form;
    QPointer<TFavorites> m_favorites;
    QPointer<THelpForm> m_help;
    QPointer<TAboutForm> m_about;
    SideEvents* m_sideEvents = nullptr;
    QPoint m_pointerRest;
    bool m_pointerHidden = false;
    // Gone with the window's members, before its child windows: their last calls then do nothing.
    std::shared_ptr<int> m_sideAlive = std::make_shared<int>(0);
};

} // namespace vx::viewer
