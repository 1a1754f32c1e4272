#pragma once
// The data-source list and the data-source switch of the main window: the list above the tree, its
// menus, the switch on the DSChange timer and the tree's pop-up menu of start-up marks.
#include "TreeHandlers.h"

class QMenu;
class QPoint;
class QWidget;

namespace vx {
class TDCTreeNode;
class TQueltTreeNode;
} // namespace vx

namespace vx::viewer {

class TMainForm;
class SourceSwitch;
struct SourceSwitchHost;
struct SourceSwitchResult;

class MainSources {
public:
    // Builds the source button, its menu, the loading panel and the tree's pop-up menu in the
    // tree panel.
    MainSources(TMainForm& form, TreeHandlers handlers, QWidget* treePanel);
    MainSources(const MainSources&) = delete;
    MainSources& operator=(const MainSources&) = delete;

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

private:
    void buildControls(QWidget* treePanel);
    // The switch's calls into the window, and what the window shows after it.
    SourceSwitchHost switchHost();
    void showSwitchedSource(SourceSwitch& sw, SourceSwitchResult& result, const TQueltTreeNode& source);

    TMainForm& m_form;
    TreeHandlers m_handlers;
    bool m_partialList = false;
};

} // namespace vx::viewer
