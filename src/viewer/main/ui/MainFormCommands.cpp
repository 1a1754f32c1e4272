// The main window's What's New, About and help-topic commands, and which view of the document
// page is the active one.
#include "MainForm.h"
#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"
#include "viewer/main/MainCommands.h"
#include "viewer/main/ui/StandInDocumentPage.h"
#include "viewer/pages/ui/ViewerForm.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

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

void TMainForm::ShowHelpTopic(const QString& topic) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    vx::attempt(lcViewer(), "showing a help topic", [&] {
        // The help window builds its contents as it opens: the topic can be chosen at once.
        commands().Contents1Click();
        if (selectHelpTopic)
            selectHelpTopic(topic);
    });
    QApplication::restoreOverrideCursor();
}

void TMainForm::W1Click() {
    WhatsNewTimer->start();
}

void TMainForm::WhatsNewTimerTimer() {
    WhatsNewTimer->stop();
    WhatsNewTimer->setInterval(100);
    vx::attempt(lcViewer(), "writing the What's New version", [&] {
        WriteRegString(viewersettings::kAppSection, kWhatsNewDisplay, m_session->program().productVersion);
    });
    if (showWhatsNew)
        showWhatsNew();
}

void TMainForm::About1Click() {
    aboutOpen = true;
    vx::attempt(lcViewer(), "showing the About box", [&] {
        if (showAboutBox)
            showAboutBox();
    });
    // A modal box has closed by now; the About window stays open until it closes.
    aboutOpen = aboutForm() != nullptr;
}

void TMainForm::updaterDownloadStarted() {
    // The updater just placed and started replaces this program: the close must not start it again.
    m_updaterStarted = true;
    close();
}

} // namespace vx::viewer
