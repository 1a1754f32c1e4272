#pragma once
// The documents viewed in the current data source (the History button's menu and the keys that
// move through it), and the tree's full collapse and expand.
#include "viewer/main/History.h"

namespace vx::viewer {

class TMainForm;

class MainHistory {
public:
    // Wires the two move keys and the View menu's collapse and expand items.
    explicit MainHistory(TMainForm& form);
    MainHistory(const MainHistory&) = delete;
    MainHistory& operator=(const MainHistory&) = delete;

    HistoryList& list() { return m_history; }
    // The History button's menu and its enabled state from the list.
    void rebuildHistoryMenu();
    void HistoryItemClick(int index);
    void MoveBackwardsThroughViewedClick();
    void MoveForwardsThroughViewedClick();
    void CompletelyCollapsetheTree1Click();
    void CompletelyExpandtheTree1Click();

private:
    TMainForm& m_form;
    HistoryList m_history;
};

} // namespace vx::viewer
