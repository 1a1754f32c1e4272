#pragma once
// The search page `TSearch` of the document panel: text and date pages, the hint, the advanced
// panel with its two grids, the group panel, the results with their tool bar and status bar.
// The logic lives in SearchController; the page shows it and forwards its events. The main window
// reaches it through its public handlers and the two callbacks.
#include "viewer/search/SearchController.h"
#include "viewer/search/SearchGroups.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;
class QAction;

namespace vx {
class TDCTreeWidget;
}

namespace vx::viewer {

// The date edits show two-digit day and month in the locale's order, "/" between them.
QString searchDateFormat(const QLocale& locale);

class TSearch : public QWidget, public SearchPageHost {
    Q_OBJECT
public:
    explicit TSearch(SearchController* controller, QWidget* parent = nullptr);
    ~TSearch() override;

    // Page creation after the controller's Setup: history, query box, dates, page type.
    void SetupFromSettings(const QString& findAfterSearchText);

    // Handlers the Parts name.
    void cbSearchStringChange();
    void SearchBtnClick();
    void SearchGroupsBtnClick();
    void AdvSearchPanelBtnClick();
    void CloseAdvancedPanel() override;
    void CloseGroupPanel();
    void RefreshGroupCaption();
    void QuickSettingsClick(QuickDate which, int tag);
    // The index thread's status, shown in the hint while it runs.
    void ShowIndexerStatus(const QString& text);
    // The main window's message hook: a mouse press on target. True when it closed the advanced
    // panel (presses inside the panel, its grids, their editors and the Search button keep it).
    bool HandleOutsidePress(QWidget* target);

    // Opening a result: the main window carries out the decision.
    std::function<void(const OpenResultDecision&)> OnOpenResult;
    // `btnCloseSearch`.
    std::function<void()> OnCloseSearch;
    // The main window's hint setting and the Find-after-open state.
    void OpenSelectedResult(bool newWindow);

    // Widgets, by the Parts' names (tests and the main window read them).
    QTabWidget* SearchType = nullptr;
    QWidget* TextSearchPage = nullptr;
    QWidget* DateSearchPage = nullptr;
    QComboBox* cbSearchString = nullptr;
    QPushButton* SearchBtn = nullptr;
    QPushButton* SearchGroupsBtn = nullptr;
    QToolButton* AdvSearchPanelBtn = nullptr;
    QLabel* SearchHint = nullptr;
    QLabel* sLabel3 = nullptr;
    QWidget* SizerPanel = nullptr;
    QFrame* Resizer = nullptr;
    QDateEdit* FromDate = nullptr;
    QDateEdit* ToDate = nullptr;
    QPushButton* DateSearchBtn = nullptr;
    QPushButton* PNGButton1 = nullptr;
    QMenu* QuickSettings = nullptr;
    QFrame* AdvSearchPanel = nullptr;
    QTableWidget* DoContain = nullptr;
    QTableWidget* DoNotContain = nullptr;
    QFrame* SearchGroupsPanel = nullptr;
    TDCTreeWidget* SearchTree = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnActiveOnly = nullptr;
    QPushButton* btnRetiredOnly = nullptr;
    QPushButton* btnSelectNone = nullptr;
    TDCTreeWidget* SearchResults = nullptr;
    QStatusBar* SearchStatusBar = nullptr;
    QLabel* StatusPanels[3] = {};
    QToolBar* ToolBar = nullptr;
    QAction* btnOpen = nullptr;
    QAction* btnOpenInNewWindow = nullptr;
    QAction* btnCopyResults = nullptr;
    QCheckBox* InitiateFindCB = nullptr;
    QAction* InitiateFindAction = nullptr;
    QAction* InitiateFindSeparator = nullptr;
    QFrame* NavPanel = nullptr;
    QToolButton* btnCloseSearch = nullptr;

    // SearchPageHost
    bool AskYesNo(const QString& text) override;
    void ShowMessage(const QString& text) override;
    void OpenGroupPanel() override { SearchGroupsBtnClick(); }
    void SetMainStatus(const QString& text) override;
    void SetPanels(const QString& matches, const QString& searched, const QString& took) override;
    void ResultsChanged() override;
    void SetToolBarVisible(bool visible) override;
    void SelectFirstResult() override;
    void Wait(int ms, const std::function<bool()>& stop) override;

    // The main status bar's panel 0, and the hint of "Rebuild Search Index..." (optional).
    std::function<void(const QString&)> OnMainStatus;
    std::function<void(const QString&)> OnRebuildHint;
    // F1: "Search - Date" on the date page, "Search - Text" on the text page.
    QString HelpTopic() const;
    // Closing: "Do Find After Search" and "Search Settings Panel Width" are stored.
    void FormClose();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTextPage();
    void buildDatePage();
    void buildAdvancedPanel();
    void buildGroupPanel();
    void buildResults();
    void gridsEdited();
    void placePanels();
    // The settings panel at its wanted width, as far as the text page has room.
    void fitSizerPanel();
    int panelRoom() const;
    void setHintHtml(const QString& html);

    SearchController* m_ctl;
    TQueltTree m_results; // the flat list of results
    bool m_updating = false;
    QString m_lastQuery;
    int m_resizeFrom = -1;
    int m_panelWidth = -1; // stored or dragged; -1: the design width
};

} // namespace vx::viewer
