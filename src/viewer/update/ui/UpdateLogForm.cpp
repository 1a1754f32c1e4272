/*
 * Binds the shared update log window to the Viewer's run, so that the window's cancel action calls
 * the run's Cancel. It also forwards the run's window calls to the form, and only while a form is
 * set and still alive.
 */
#include "viewer/update/ui/UpdateLogForm.h"

#include "catalog/dcTreeNodes.h"

namespace vx::viewer {

TUpdateLogForm::TUpdateLogForm(TQueltTree& log, ViewerUpdateRun* run, LogFormHost* host, QWidget* parent)
    : vx::TUpdateLogForm(
          log,
          [run] {
              if (run)
                  run->Cancel();
          },
          host, parent, LogWindowVariant::Viewer) {}

void LogWindowRunHost::setDownloadingText(const QString& text) {
    if (m_form)
        m_form->setDownloading(text);
}

void LogWindowRunHost::logRecount(int) {
    if (m_form)
        m_form->Recount();
}

void LogWindowRunHost::logNodeSelected(TDCTreeNode* node) {
    if (m_form && node)
        node->ScrollIntoView();
}

void LogWindowRunHost::logNodeReached(TDCTreeNode* node) {
    if (!m_form || !node)
        return;
    // Walks up the ancestors, and only if one of them is collapsed is the node expanded into view
    // and scrolled to, once.
    for (TDCTreeNode* p = node->Parent(); p; p = p->Parent())
        if (!p->Expanded()) {
            node->MakeVisible();
            node->ScrollIntoView();
            break;
        }
}

} // namespace vx::viewer
