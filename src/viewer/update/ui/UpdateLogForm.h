#pragma once
// The Viewer's update log window: the shared window bound to the Viewer's run, and the run's
// window calls forwarded to it.
#include "update/ui/UpdateLogForm.h"
#include "viewer/update/ViewerUpdateRun.h"

#include <QPointer>

namespace vx::viewer {

using LogFormHost = vx::LogFormHost;

class TUpdateLogForm : public vx::TUpdateLogForm {
public:
    // log: the tree the window shows (the driver's run log); run: the run to cancel (may be null).
    TUpdateLogForm(TQueltTree& log, ViewerUpdateRun* run, LogFormHost* host = nullptr, QWidget* parent = nullptr);
};

// The run's window calls of UpdateRunHost forwarded to a log window (when one is open).
class LogWindowRunHost : public UpdateRunHost {
public:
    void setForm(vx::TUpdateLogForm* form) { m_form = form; }
    ProgressSink* logStatus() override { return m_form ? m_form->statusSink() : nullptr; }
    ProgressSink* logProgress() override { return m_form ? m_form->progressSink() : nullptr; }
    void setDownloadingText(const QString& text) override;
    void logRecount(int updatedFiles) override;
    void logNodeSelected(TDCTreeNode* node) override;
    void logNodeReached(TDCTreeNode* node) override;
    bool logVisible() const override { return m_form && m_form->isVisible(); }

private:
    QPointer<vx::TUpdateLogForm> m_form;
};

} // namespace vx::viewer
