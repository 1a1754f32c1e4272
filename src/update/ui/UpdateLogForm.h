#pragma once
// The update log window of the Viewer and the Gateway: the run's log tree while a run writes into
// it, or a saved log, with the counters, the status line, the progress bar and the cancel button.
// It shows state and calls the run; the run never needs it.
#include "catalog/QueltTree.h"
#include "platform/Progress.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace vx {

class TDCTreeWidget;
class TImageList;

// The Viewer's window follows the main window's data source on a double-click; the Gateway's keeps
// its caption during runs, shows the status without the item's id and frees itself when closed
// outside a run.
enum class LogWindowVariant { Viewer, Gateway };

// What the window asks of the main window when an item is double-clicked.
class LogFormHost {
public:
    virtual ~LogFormHost() = default;
    // The folder name of the data source shown in the main window ("U.S. Tessels").
    virtual QString currentSourceFolder() const { return QString(); }
    // Selects the data source whose Filename is folder + "\" (switching to it); false when none.
    virtual bool selectSourceByFolder(const QString& folder) {
        (void)folder;
        return false;
    }
    // Selects the first catalogue node whose Filename is the given one.
    virtual void selectCatalogueItem(const QString& filename) { (void)filename; }
    // The main window's `UpdateStatusLabel`.
    virtual void setUpdateStatusText(const QString& text) { (void)text; }
    virtual void waitMs(int ms) { (void)ms; }
};

class TUpdateLogForm : public QWidget {
    Q_OBJECT
public:
    // log: the tree the window shows (the driver's run log); cancelRun: sets the run's cancel flag
    // and ends its transfer in flight (empty: no run to cancel).
    TUpdateLogForm(TQueltTree& log, std::function<void()> cancelRun, LogFormHost* host = nullptr,
                   QWidget* parent = nullptr, LogWindowVariant variant = LogWindowVariant::Viewer);
    ~TUpdateLogForm() override;

    // Run mode: caption "Update Status", "Cancel the Update" enabled, no double-click handler.
    void beginRun();
    // After the run (the driver's step 13 and 17).
    void setDoubleClickEnabled(bool enabled);
    void setCancelEnabled(bool enabled);
    void setRunning(bool running) { m_running = running; }
    bool running() const { return m_running; }

    // The recount after each source and when a saved log opens.
    void Recount();
    void setDownloading(const QString& text) { Downloading->setText(text); }
    // Opens a saved log; during a run it shows the running log and warns instead.
    bool OpenUpdateLogFile(const QString& path);
    // "Larger Fonts": the window 125 % larger and the log in 10 points; off, back by 80 % and 8 points.
    void setLargerFonts(bool on);

    // Handlers.
    void UpdateLogChange(TDCTreeNode* node);
    void UpdateLogDblClick(TDCTreeNode* node);
    void UpdateLogExpanded(TDCTreeNode* node);
    void CollapseTheTree();
    void ExpandTheTree();
    void CancelUpdateBtnClick();

    // Questions and warnings; tests replace them.
    std::function<bool(const QString& text)> confirm;
    std::function<void(const QString& text)> warn;

    // The window's status label and bar as the run's progress sinks.
    ProgressSink* statusSink() { return m_statusSink.get(); }
    ProgressSink* progressSink() { return m_progressSink.get(); }

    QLabel* Files;
    QLabel* Downloading;
    TDCTreeWidget* UpdateLog;
    QLabel* StatusLabel;
    QProgressBar* ProgressBar;
    QPushButton* CancelUpdateBtn;
    QPushButton* CloseBtn;

    static const QString kRunningWarning;

signals:
    // The window closed (not only hidden during a run).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void bindTree();
    TQueltTree& m_log;
    std::function<void()> m_cancelRun;
    LogWindowVariant m_variant;
    LogFormHost m_defaultHost;
    LogFormHost* m_host;
    std::unique_ptr<TImageList> m_images;
    std::unique_ptr<ProgressSink> m_statusSink;
    std::unique_ptr<ProgressSink> m_progressSink;
    bool m_running = false;
    bool m_doubleClick = false;
    bool m_largerFonts = false;
};

} // namespace vx
