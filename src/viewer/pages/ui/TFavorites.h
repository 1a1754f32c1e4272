#pragma once
// The Favorites window: the favourite documents of the current source, floating above the main
// window or docked along its right side.
#include "viewer/pages/Favorites.h"

#include <QDockWidget>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMainWindow;
class QStatusBar;
class QToolBar;

namespace vx::viewer {

class PageHost;

// What the window needs of the main window beyond the page host.
struct FavoritesHost {
    std::function<QString()> sourceName;          // the stored value's name
    std::function<QPoint()> defaultTopLeft;       // bottom left of the Find Text button, screen
    std::function<bool()> searchOpen;             // the search page shows
    std::function<void()> closeSearch;            // closes it
    std::function<void(bool)> switchToolbar;      // the main tool bar's window on or off
    std::function<void(bool)> setFavoritesButton; // the Favorites button's down state
    std::function<void(bool)> setActive;          // FFavoritesActive
    std::function<void(const QString&)> showHelp; // F1: a help topic
    std::function<void(int ms)> wait;             // waits with the event loop running
    // "Open the Current Tessel in a Popout Window" (empty: the page host's pop-out).
    std::function<void(const QString& recordId)> openPopout;
};

class TFavorites : public QDockWidget {
    Q_OBJECT
public:
    TFavorites(PageHost* page, FavoritesHost host, QMainWindow* mainWindow);
    ~TFavorites() override;

    QToolBar* ToolBar = nullptr;
    QAction* AddAction = nullptr;
    QAction* RemoveAction = nullptr;
    QListWidget* FavoritesListBox = nullptr;
    QStatusBar* DocumentStatusbar = nullptr;
    QList<QLabel*> StatusPanels; // identifier, version, date

    // Places the window from the stored bounds and docks it when "Docked" is on.
    void FormCreate();
    void LoadFavorites();
    void AddClick();
    void RemoveClick();
    // Double click or Enter on a line.
    void OpenEntry(int row);
    // A line dropped onto the place of another (row count or more: the end).
    void MoveEntry(int from, int to);
    void ShowDetails(int row);
    // Stores the bounds and "Docked", releases the button and hides the right dock area.
    void FormClose();
    // The floating bounds kept while docked.
    QRect floatingBounds() const { return m_floating; }
    const FavoritesList& list() const { return m_list; }
    // The status bar's hint over a panel for the selected line.
    QString panelHint(int panel) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void store();
    void refresh(int select);
    void placeDocked(bool docked);
    void fitDock();
    void rememberFloating();

    PageHost* m_page;
    FavoritesHost m_host;
    QMainWindow* m_main;
    FavoritesList m_list;
    QRect m_floating;
    bool m_closing = false;
    bool m_filling = false;
};

} // namespace vx::viewer
