#pragma once
// The Gateway's log window: one at a time, created by a run or by a saved log from "&Log Files",
// hidden (not freed) when closed during a run, freed otherwise. During a run it shows the run's
// own log tree; a saved log loads into that tree while no run writes into it.
#include "update/ui/UpdateLogForm.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace vx::gateway {

class GatewayDriver;
class GatewaySession;

class GatewayLogWindow : public QObject {
    Q_OBJECT
public:
    GatewayLogWindow(GatewaySession& session, GatewayDriver& driver, QObject* parent = nullptr);
    ~GatewayLogWindow() override;

    // The window when one exists.
    TUpdateLogForm* form() const { return m_form; }

    // `ViewLogFile`: the schedule waits while the saved log is shown and goes on when the window
    // closes.
    void ViewLogFile(const QString& path);
    // `ShowUpdateProgressClick`: the window of the run in progress.
    void ShowUpdateProgress();

    // The driver's steps around a run: the window made ready (not shown), "Cancel the Update"
    // disabled once the log is complete, and the window freed at the end when nobody looks at it.
    void runStarted();
    void runCompleting();
    void runFinished();

    // The run's calls into the window; nothing while none exists.
    ProgressSink* logStatus() { return m_form ? m_form->statusSink() : nullptr; }
    ProgressSink* logProgress() { return m_form ? m_form->progressSink() : nullptr; }
    void setDownloadingText(const QString& text);
    void logRecount();
    void logNodeSelected(TDCTreeNode* node);
    bool logVisible() const { return m_form && m_form->isVisible(); }

    // Questions of each new window (tests answer them).
    std::function<bool(const QString& text)> confirm;

private:
    TUpdateLogForm* ensureForm();
    TQueltTree& tree();
    void formClosed();

    GatewaySession& m_session;
    GatewayDriver& m_driver;
    TQueltTree m_spareTree; // without a run (start-up failed) saved logs still open
    QPointer<TUpdateLogForm> m_form;
    bool m_scheduleHeld = false;
};

} // namespace vx::gateway
