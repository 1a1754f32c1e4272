#pragma once
// The main window's own widgets and timers, as the system names them (the parts keep theirs).
#include <QList>

#include <memory>

class QLabel;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QWidget;

namespace vx {
class TDCTreeWidget;
}

namespace vx::viewer {

struct MainWidgets {
    MainWidgets();
    ~MainWidgets();
    MainWidgets(const MainWidgets&) = delete;
    MainWidgets& operator=(const MainWidgets&) = delete;

    QToolBar* ToolBar = nullptr;
    QWidget* TreePanel = nullptr;
    QSplitter* Splitter = nullptr;
    // The page container and its blank page.
    QStackedWidget* DocumentPanel = nullptr;
    QWidget* blankPage = nullptr;
    // The views of the session's trees, owned here: they go before the trees they show.
    std::unique_ptr<TDCTreeWidget> CatalogsView; // shows session().Catalogs
    std::unique_ptr<TDCTreeWidget> TreeView;     // shows session().Tree
    QList<QLabel*> StatusPanels;                 // the five panels of the status bar
    // Timers of the window, all off at creation except RunDateTimer.
    QTimer* TreeNodeChange = nullptr;
    QTimer* CloseTimer = nullptr;
    QTimer* RunDateTimer = nullptr;
};

} // namespace vx::viewer
