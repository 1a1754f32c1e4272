/*
 * Keeps at most one TUpdateLogForm for the Gateway and passes the driver's run events to it.
 * ensureForm creates the form on demand over the running runner's log tree, or over a spare tree
 * when there is no runner. Opening a saved log stops the driver's schedule timer. formClosed
 * restarts that timer only if this class stopped it and neither a run nor the timer is active.
 */
#include "GatewayLogWindow.h"

#include "gateway/GatewayDriver.h"
#include "gateway/GatewaySession.h"

namespace vx::gateway {

GatewayLogWindow::GatewayLogWindow(GatewaySession& session, GatewayDriver& driver, QObject* parent)
    : QObject(parent), m_session(session), m_driver(driver) {}

GatewayLogWindow::~GatewayLogWindow() {
    // The form is disconnected first, so nothing it emits while being deleted reaches formClosed
    // during this destruction.
    if (m_form) {
        disconnect(m_form, nullptr, this, nullptr);
        delete m_form.data();
    }
}

TQueltTree& GatewayLogWindow::tree() {
    GatewayRunner* runner = m_session.runner();
    return runner ? runner->run().log() : m_spareTree;
}

TUpdateLogForm* GatewayLogWindow::ensureForm() {
    if (m_form)
        return m_form;
    m_form = new TUpdateLogForm(
        tree(), [this] { m_driver.cancel(); }, nullptr, nullptr, LogWindowVariant::Gateway);
    // The form's own confirm stays unless a replacement was set.
    if (confirm)
        m_form->confirm = confirm;
    connect(m_form, &TUpdateLogForm::closed, this, &GatewayLogWindow::formClosed);
    return m_form;
}

void GatewayLogWindow::formClosed() {
    if (m_scheduleHeld && !m_driver.runInProgress() && !m_driver.TimerUpdateSchedule().isActive())
        m_driver.TimerUpdateSchedule().start();
    // The flag is cleared on every close, so a later close never restarts a schedule this window
    // did not stop.
    m_scheduleHeld = false;
}

void GatewayLogWindow::ViewLogFile(const QString& path) {
    if (m_driver.runInProgress()) {
        // The run owns the tree; its window shows instead.
        ShowUpdateProgress();
        return;
    }
    if (m_driver.TimerUpdateSchedule().isActive()) {
        m_driver.TimerUpdateSchedule().stop();
        m_scheduleHeld = true;
    }
    TUpdateLogForm* form = ensureForm();
    // A file that does not load leaves the window as it was.
    form->OpenUpdateLogFile(path);
}

void GatewayLogWindow::ShowUpdateProgress() {
    TUpdateLogForm* form = ensureForm();
    form->setWindowOpacity(1.0);
    form->show();
    form->raise();
    form->activateWindow();
}

void GatewayLogWindow::runStarted() {
    TUpdateLogForm* form = ensureForm();
    form->beginRun();
}

void GatewayLogWindow::runCompleting() {
    if (m_form)
        m_form->setCancelEnabled(false);
}

void GatewayLogWindow::runFinished() {
    if (!m_form)
        return;
    m_form->setRunning(false);
    // A window nobody is looking at is closed at the end of the run; a visible one stays open for
    // the user.
    if (!m_form->isVisible())
        m_form->close();
}

void GatewayLogWindow::setDownloadingText(const QString& text) {
    if (m_form)
        m_form->setDownloading(text);
}

void GatewayLogWindow::logRecount() {
    if (m_form)
        m_form->Recount();
}

void GatewayLogWindow::logNodeSelected(TDCTreeNode* node) {
    // The node is scrolled into view only while a window exists.
    if (m_form && node)
        node->ScrollIntoView();
}

} // namespace vx::gateway
