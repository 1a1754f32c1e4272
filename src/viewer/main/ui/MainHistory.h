#pragma once
// The documents viewed in the current data source (the History button's menu and the keys that
// move through it), and the tree's full collapse and expand.
#include "viewer/main/History.h"

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace vx {
class TDCTreeNode;
}

namespace vx::viewer {

class ViewerSession;

class MainHistory : public QObject {
    Q_OBJECT
public:
    // Builds the History button's menu and the two move keys on the window (their shortcuts work
    // while no menu shows them).
    MainHistory(ViewerSession& session, QWidget* window);

    HistoryList& list() { return m_history; }
    // Up to date with the list whenever it is asked for.
    QMenu* historyMenu();
    QAction* moveBackwards() const { return m_backwards; }
    QAction* moveForwards() const { return m_forwards; }

    // The History button's menu and its enabled state from the list. The menu is filled when it is
    // next asked for or shown: most documents are opened without the menu ever dropping down.
    void rebuildHistoryMenu();
    void HistoryItemClick(int index);
    void MoveBackwardsThroughViewedClick();
    void MoveForwardsThroughViewedClick();
    void CompletelyCollapsetheTree1Click();
    void CompletelyExpandtheTree1Click();

signals:
    // A node to select as the program does.
    void selectRequested(vx::TDCTreeNode* node);
    // The History button has somewhere to go, or no longer.
    void enabledChanged(bool enabled);

private:
    void fillMenu();

    ViewerSession& m_session;
    HistoryList m_history;
    QMenu* m_menu = nullptr;
    bool m_menuStale = false;
    QAction* m_backwards = nullptr;
    QAction* m_forwards = nullptr;
};

} // namespace vx::viewer
