#pragma once
// The data-source list and the data-source switch of the main window: the list above the tree, its
// menus, the switch on the DSChange timer and the tree's pop-up menu of start-up marks.
#include "TreeHandlers.h"
#include "viewer/main/CommandStates.h"
#include "viewer/main/ViewerSession.h"

#include "common/MessageBoxes.h"

#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QPoint;
class QTimer;
class QToolButton;
class QWidget;

namespace vx {
class TDCTreeNode;
class TDCTreeWidget;
class TQueltTreeNode;
} // namespace vx

namespace vx::viewer {

class SourceSwitch;
class ViewerSession;
struct SourceSwitchHost;
struct SourceSwitchResult;

class MainSources : public QObject {
    Q_OBJECT
public:
    // The window's widgets the part places its own into, or works beside.
    struct Placement {
        QWidget* window = nullptr;               // parent of the menus and the dialogs
        QWidget* treePanel = nullptr;            // the source row and the loading panel go in here
        TDCTreeWidget* catalogsView = nullptr;   // the data-source list
        TDCTreeWidget* treeView = nullptr;       // the catalogue tree, covered while a catalogue loads
        QToolButton* dataSourceButton = nullptr; // drops down the source menu
        QMenu* fileMenu = nullptr;               // takes the "Data Source" menu as its first item
    };
    // What the part asks of the others and no signal can answer.
    struct Services {
        std::function<bool()> indexerRunning;
    };

    // Builds the source button, its menus, the loading panel, the tree's pop-up menu and the
    // switch's timers.
    MainSources(ViewerSession& session, TreeHandlers handlers, const Placement& placement, Services services);
    MainSources(const MainSources&) = delete;
    MainSources& operator=(const MainSources&) = delete;

    QToolButton* currentDS() const { return m_currentDS; } // the loaded source; drops down menuCurrentDS
    QToolButton* partialListButton() const { return m_partialListButton; } // hint and colour of a partial list
    QLabel* loadingPanel() const { return m_loadingPanel; }                // over the tree while a catalogue loads
    QMenu* dataSourcesMenu() const { return m_dataSourcesMenu; }           // the "Data Source" button's menu
    QMenu* fileDataSourceMenu() const { return m_fileDataSourceMenu; }     // File - "Data Source"
    QMenu* menuCurrentDS() const { return m_menuCurrentDS; }
    QMenu* highlightLogsMenu() const { return m_highlightLogsMenu; } // "Highlight files downloaded in the update of"
    QMenu* treePopUpMenu() const { return m_treePopUpMenu; }
    QAction* selectUponOpeningMI() const { return m_selectUponOpeningMI; }
    QAction* expandUponOpeningMI() const { return m_expandUponOpeningMI; }
    QAction* goToSelectUponOpeningMI() const { return m_goToSelectUponOpeningMI; }
    // The switch is over (its page shows, or none comes): the toolbar it closed opens.
    void switchEnded() { m_switchClosed.reset(); }
    // Active while a picked source waits for its debounce.
    QTimer* dsChange() const { return m_dsChange; }
    // A picked source is still to load (an update run waits for it).
    bool switchPending() const;
    QTimer* partialListTimer() const { return m_partialListTimer; }

    void LoadDataSourceList();
    void CatalogsChanging(TDCTreeNode* node, bool& allow);
    void CatalogsChange(TDCTreeNode* node);
    void CatalogsMouseDown(const QPoint& pos);
    void DSChangeTimer();
    void PartialListTimerTimer();
    void DataSourcesMenuPopup(QMenu* menu);
    void DataSourceClick(int index);
    void menuCurrentDSPopup();
    void TreePopUpMenuPopup();
    void SelectUponOpeningMIClick();
    void ExpandUponOpeningMIClick();
    bool partialList() const { return m_partialList; }

signals:
    // What the commands follow.
    void dataSourcesDirMissingChanged(bool missing);
    void switchingChanged(bool switching);
    // The page's print commands and "&Find..." wait for the next page.
    void pageCommandsWithdrawn();
    // The new source has nothing viewed yet.
    void historyWithdrawn();
    void startupMarksRead(bool expand, bool expandEnabled, bool select);
    void selectUponOpeningChanged(bool select);
    void expandUponOpeningChanged(bool expand);

    // What the window does for the switch.
    void interfaceDisableRequested();
    void messageRequested(const QString& text, vx::MsgType type);
    void pagesCloseRequested();
    void statusBarResetRequested();
    // A toolbar command's hint.
    void toolTipChanged(vx::viewer::CommandId command, const QString& tip);
    // The new catalogue shows: what was viewed before is gone.
    void catalogueShown();
    // The catalogue is in and coloured: the lookup runs again over it.
    void catalogueReady();
    // The switch is over: the toolbar comes back unless a page is on its way.
    void sourceShown();
    void goToItemRequested(const QString& sourceId, const QString& itemId);

    // The search page and the index thread.
    void searchCancelRequested();
    void indexerStopRequested();
    void indexerStartRequested();
    void searchIndexRequested(const QString& sourceName);
    void earlierIndexDeleteRequested(const QString& sourceName);

private:
    void buildControls(const Placement& placement);
    // The switch's calls into the window, and what the window shows after it.
    SourceSwitchHost switchHost();
    // The loading panel over the tree, named for the source; the tree takes no clicks meanwhile.
    void showLoadingPanel(const QString& name);
    // The picked source loads (its turn came after the loading panel was painted).
    void openPickedSource(quint64 generation, int index);
    void showSwitchedSource(SourceSwitch& sw, SourceSwitchResult& result, const TQueltTreeNode& source);

    ViewerSession& m_session;
    TreeHandlers m_handlers;
    Services m_services;
    QWidget* m_window;
    TDCTreeWidget* m_catalogsView;
    TDCTreeWidget* m_treeView;
    bool m_partialList = false;
    // From a data-source click until the switch is over.
    std::optional<ViewerSession::ToolbarClosed> m_switchClosed;

    QToolButton* m_currentDS = nullptr;
    QToolButton* m_partialListButton = nullptr;
    QLabel* m_loadingPanel = nullptr;
    QMenu* m_dataSourcesMenu = nullptr;
    QMenu* m_fileDataSourceMenu = nullptr;
    QMenu* m_menuCurrentDS = nullptr;
    QMenu* m_highlightLogsMenu = nullptr;
    QMenu* m_treePopUpMenu = nullptr;
    QAction* m_selectUponOpeningMI = nullptr;
    QAction* m_expandUponOpeningMI = nullptr;
    QAction* m_goToSelectUponOpeningMI = nullptr;
    QTimer* m_dsChange = nullptr;
    QTimer* m_partialListTimer = nullptr;
    quint64 m_switchGeneration = 0; // each pick: only the newest loads
    bool m_switchPending = false;
};

} // namespace vx::viewer
