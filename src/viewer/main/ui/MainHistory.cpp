#include "MainHistory.h"

#include "MainForm.h"

#include "viewer/main/TreeSelection.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace vx::viewer {

MainHistory::MainHistory(TMainForm& form) : m_form(form) {
    const auto wire = [&](QAction* item, void (MainHistory::*handler)()) {
        QObject::connect(item, &QAction::triggered, &m_form, [this, handler] { (this->*handler)(); });
    };
    wire(form.menuItem(QStringLiteral("Completely Collapse the Tree")), &MainHistory::CompletelyCollapsetheTree1Click);
    wire(form.menuItem(QStringLiteral("Completely Expand the Tree")), &MainHistory::CompletelyExpandtheTree1Click);
    wire(form.MoveBackwardsThroughViewed, &MainHistory::MoveBackwardsThroughViewedClick);
    wire(form.MoveForwardsThroughViewed, &MainHistory::MoveForwardsThroughViewedClick);
}

void MainHistory::rebuildHistoryMenu() {
    m_form.HistoryMenu->clear();
    const QList<HistoryEntry>& entries = m_history.entries();
    for (int i = 0; i < entries.size(); ++i) {
        QAction* a = m_form.HistoryMenu->addAction(entries[i].caption);
        a->setCheckable(true);
        a->setChecked(entries[i].checked);
        a->setToolTip(entries[i].recordId);
        QObject::connect(a, &QAction::triggered, &m_form, [this, i] { HistoryItemClick(i); });
    }
    m_form.changeState([enabled = m_history.buttonEnabled()](ViewerState& st) { st.historyEnabled = enabled; });
}

void MainHistory::HistoryItemClick(int index) {
    if (index < 0 || index >= m_history.entries().size())
        return;
    if (TQueltTreeNode* n = findRecord(m_form.session().Tree, m_history.entries()[index].recordId))
        m_form.selectByProgram(n);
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
    ViewerSession& s = m_form.session();
    if (TDCTreeNode* first = s.Tree.Items().GetFirstNode())
        m_form.selectByProgram(first);
    s.Tree.FullCollapse();
}

void MainHistory::CompletelyExpandtheTree1Click() {
    m_form.session().Tree.FullExpand();
}

} // namespace vx::viewer
