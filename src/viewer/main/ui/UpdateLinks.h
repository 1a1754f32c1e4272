#pragma once
// What the update part and its host are handed: the window's links of the part, and the part's own
// widgets and timers that the host works with.
#include <QPointer>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QWidget;

namespace vx {
class TDCTreeWidget;
}

namespace vx::viewer {

class TUpdateLogForm;

// What the update part uses of the window: the widgets it works with and the answers of other parts.
struct UpdateWindowLinks {
    QWidget* window = nullptr;      // the parent of the dialogs, the log window and the notices
    QWidget* panelParent = nullptr; // the status panel's parent (the window places the panel)
    // The Update button's command (its hint says what a click does) and the button, whose hint
    // is made as the pointer enters it.
    QAction* updateCommand = nullptr;
    QWidget* updateButton = nullptr;
    QAction* checkForUpdates = nullptr;
    QMenu* logsMenu = nullptr;         // "Last 10 Update Log Files"
    TDCTreeWidget* treeView = nullptr; // shows the catalogue the run reloads
    std::function<bool()> indexerRunning;
    // The switch to another data source is still to run.
    std::function<bool()> sourceSwitchPending;
};

// The update part's own widgets and timers that the host works with, and the log window they share.
struct UpdateRunWidgets {
    QFrame* panel = nullptr; // the status panel above the tree
    QLabel* updateStatusLabel = nullptr;
    QLabel* fileNumberLabel = nullptr;
    QProgressBar* updateProgress = nullptr;
    QTimer* scheduleTimer = nullptr;
    QTimer* noticesTimer = nullptr;
    QTimer* discontinuedTimer = nullptr;
    QPointer<TUpdateLogForm>* logForm = nullptr;
    QPointer<TDCTreeWidget> treeView; // shows the catalogue the run reloads
};

} // namespace vx::viewer
