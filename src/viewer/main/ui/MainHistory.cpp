/*
 * Keeps the History button's menu and two window shortcuts in step with a HistoryList, and turns a
 * chosen entry into a selectRequested node found by its record id in the session's tree.
 * rebuildHistoryMenu only marks the menu stale and reports the button's enabled state; the menu is
 * filled when it is asked for, about to show or already open.
 */
#include "MainHistory.h"

#include "viewer/main/TreeSelection.h"
#include "viewer/main/ViewerSession.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace vx::viewer {

MainHistory::MainHistory(ViewerSession& session, QWidget* window) : m_session(session) {
    m_backwards = new QAction(QStringLiteral("Move Backwards Through Previously Viewed Documents"), window);
    // Ctrl+Down goes back and Ctrl+Up forward; adding both actions to the window lets the
    // shortcuts fire while no menu holds them.
    m_backwards->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    m_forwards = new QAction(QStringLiteral("Move Forwards Through Previously Viewed Documents"), window);
    m_forwards->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    window->addAction(m_backwards);
    window->addAction(m_forwards);
    connect(m_backwards, &QAction::triggered, this, &MainHistory::MoveBackwardsThroughViewedClick);
    connect(m_forwards, &QAction::triggered, this, &MainHistory::MoveForwardsThroughViewedClick);
    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("HistoryMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (m_menuStale)
            fillMenu();
    });
}

QMenu* MainHistory::historyMenu() {
    if (m_menuStale)
        fillMenu();
    return m_menu;
}

void MainHistory::rebuildHistoryMenu() {
    m_menuStale = true;
    // An open menu is refilled at once, since aboutToShow will not fire again while it stays
    // shown.
    if (m_menu->isVisible())
        fillMenu();
    emit enabledChanged(m_history.buttonEnabled());
}

void MainHistory::fillMenu() {
    m_menuStale = false;
    m_menu->clear();
    const QList<HistoryEntry>& entries = m_history.entries();
    for (int i = 0; i < entries.size(); ++i) {
        QAction* a = m_menu->addAction(entries[i].caption);
        a->setCheckable(true);
        a->setChecked(entries[i].checked);
        a->setToolTip(entries[i].recordId);
        // Each item captures its entry's index at fill time; HistoryItemClick checks it against
        // the list as it then stands.
        connect(a, &QAction::triggered, this, [this, i] { HistoryItemClick(i); });
    }
}

void MainHistory::HistoryItemClick(int index) {
    if (index < 0 || index >= m_history.entries().size())
        return;
    // An entry whose record id matches no tree node selects nothing.
    if (TQueltTreeNode* n = findRecord(m_session.Tree, m_history.entries()[index].recordId))
        emit selectRequested(n);
}

void MainHistory::MoveBackwardsThroughViewedClick() {
    if (const auto i = m_history.backward())
        HistoryItemClick(*i);
}

void MainHistory::MoveForwardsThroughViewedClick() {
    if (const auto i = m_history.forward())
        HistoryItemClick(*i);
}

void MainHistory::CompletelyCollapsetheTree1Click() {
    if (TDCTreeNode* first = m_session.Tree.Items().GetFirstNode())
        emit selectRequested(first);
    m_session.Tree.FullCollapse();
}

void MainHistory::CompletelyExpandtheTree1Click() {
    m_session.Tree.FullExpand();
}

} // namespace vx::viewer
