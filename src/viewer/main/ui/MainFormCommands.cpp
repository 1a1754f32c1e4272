// Which view of the document page is the active one.
#include "MainForm.h"
#include "viewer/main/ui/StandInDocumentPage.h"
#include "viewer/pages/ui/ViewerForm.h"

#include <QTabWidget>

namespace vx::viewer {

bool TMainForm::documentPageShown() const {
    return m_documentPage && m_page && currentPage() == m_documentPage->widget();
}

HtmlView* TMainForm::activeDocumentView() const {
    if (!documentPageShown())
        return nullptr;
    QWidget* page = m_documentPage->widget();
    if (auto* form = qobject_cast<TViewerForm*>(page))
        return form->PageControl->currentWidget() == form->ChangesPage ? form->ChangesViewer : form->Viewer;
    if (auto* standIn = qobject_cast<TStandInDocumentPage*>(page))
        return standIn->Tabs->currentWidget() == standIn->ChangesViewer ? standIn->ChangesViewer : standIn->Viewer;
    return nullptr;
}

} // namespace vx::viewer
