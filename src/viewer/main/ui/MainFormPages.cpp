// The page road of the main window: the checks before a selection changes, the debounce, the page
// of the selected node and the document loading.
#include "MainForm.h"

#include "catalog/stored/StoredFiles.h"
#include "viewer/main/DocumentHtml.h"
#include "viewer/main/DocumentLoad.h"
#include "viewer/main/Log.h"
#include "viewer/main/PrintCommands.h"
#include "viewer/main/SourceSwitch.h"
#include "viewer/main/TreeSelection.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainPopouts.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/main/ui/StandInDocumentPage.h"
#include "viewer/pages/PopoutLayout.h"
#include "viewer/search/ui/SearchDlg.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/ui/ProgressForm.h"
#include "platform/Result.h"
#include "update/UsageStats.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace vx::viewer {

namespace {

// A readable package gives the page its document; every page but the missing-file page gets the
// retired text and the placeholders.
void fillDocumentPage(DocumentPage& page, const DocumentContent& c) {
    // Only an Ok package has content to load; a damaged one still gets the retired text, the
    // placeholders and the activation.
    if (c.status == DocumentPackage::Status::Ok)
        loadContent(page, c);
    if (!c.retired.isEmpty())
        page.setRetired(c.retired);
    page.setPlaceholders(c.placeholders);
    page.activate();
}

} // namespace

void TMainForm::resetStatusBar() {
    // Panels 2 to 4 hold the details written by ShowDocumentInfo, and panel 0 holds the loading
    // message.
    for (int i = 1; i < 5; ++i)
        StatusPanels[i]->clear();
    StatusPanels[0]->clear();
}

QWidget* TMainForm::currentPage() const {
    return DocumentPanel->currentWidget();
}

QWidget* TMainForm::loadingPage() const {
    return m_loading.data();
}

void TMainForm::closePages(bool keepSearch, bool keepDocument) {
    // The document page is kept only when asked and only while it is still m_page. The search page
    // is spared when keepSearch is set.
    const bool keep = keepDocument && m_page && m_documentPage && m_page == m_documentPage->widget();
    if (m_page && !keep && !(keepSearch && m_page == search().searchPage())) {
        DocumentPanel->removeWidget(m_page);
        delete m_page.data();
    }
    if (!keepSearch)
        search().dropSearchPage();
    // A kept page that is already current stays on screen. Otherwise the pointers to the deleted
    // page are cleared, and the panel falls back to the visible loading page or the blank page.
    if (keep && DocumentPanel->currentWidget() == m_page)
        return; // it shows until the next document is in
    if (!keep) {
        m_page = nullptr;
        m_documentPage = nullptr;
    }
    DocumentPanel->setCurrentWidget(m_loading && m_loading->isVisible() ? static_cast<QWidget*>(m_loading)
                                                                        : m_blankPage);
}

void TMainForm::showPage(QWidget* page) {
    if (DocumentPanel->indexOf(page) < 0)
        DocumentPanel->addWidget(page);
    // Updates were paused when a kept document page was reused, so they are switched back on
    // before the page blends in.
    page->setUpdatesEnabled(true);
    QuickBlend(page);
    // The grab of the last document fades out once; exchange empties it, so a later showPage has
    // nothing to fade.
    if (!m_pageBefore.isNull())
        fadeOut(std::exchange(m_pageBefore, QPixmap()));
    if (m_loading) {
        // The new page replaces the loading page.
        DocumentPanel->removeWidget(m_loading);
        delete m_loading.data();
    }
}

bool TMainForm::openUrl(const QString& url) {
    // A host-supplied opener takes precedence, and the desktop's default handler is used only when
    // none is set.
    if (m_session->env().openUrl)
        return m_session->env().openUrl(url);
    return QDesktopServices::openUrl(QUrl(url));
}

void TMainForm::TreeChanging(TDCTreeNode* node, bool& allow) {
    ViewerSession& s = *m_session;
    TreeChangingState state;
    // A Ctrl held while the program itself selects a node is ignored, so a programmatic selection
    // never counts as a Ctrl-click.
    state.ctrl = modifierHeld(Qt::ControlModifier) && !m_programmatic;
    state.alt = modifierHeld(Qt::AltModifier);
    state.pageLoading = s.guards().FPageLoading;
    state.pageEnabled = DocumentPanel->isEnabled();
    TQueltTreeNode* n = AsQuelt(node);
    const TreeChangingDecision d = decideTreeChanging(state, n, selectedSourceId(), s.program().FUpdateBaseURL);
    allow = d.allow;
    // Before the selection moves, the scroll position of the document on show is stored in the
    // checked history entry's tag, which openDocumentPage reads back.
    if (allow) {
        if (m_documentPage && currentPage() == m_documentPage->widget())
            if (HistoryEntry* e = m_history->list().checkedEntry())
                e->tag = m_documentPage->verticalPosition();
        m_treeMouse = false;
        return;
    }
    // A refused change runs the decided action instead: a popout through the host hook or the
    // window's own popouts, a refusal message, or an external address, with a message if no
    // browser opens it.
    switch (d.action) {
    case TreeChangingAction::Popout:
        if (s.env().openPopout)
            s.env().openPopout(n->Record_ID);
        else
            m_popouts->OpenInPopout(n);
        break;
    case TreeChangingAction::PopoutRefused:
        message(kPopoutRefusalText, MsgType::Information);
        break;
    case TreeChangingAction::OpenAddress:
        if (!openUrl(d.address))
            message(kBrowserErrorText, MsgType::Information);
        break;
    case TreeChangingAction::None:
        break;
    }
}

void TMainForm::TreeChange(TDCTreeNode* node) {
    ViewerSession& s = *m_session;
    TreeNodeChange->stop();
    // Each change restarts the debounce timer. The delay depends on whether this is a repeat since
    // the last mouse press and whether the node has children, so a quick run through the tree
    // opens only the page where it stops.
    TreeNodeChange->setInterval(treeChangeDelay(m_repeatedChange, node && node->GetCount() > 0));
    TreeNodeChange->start();
    m_repeatedChange = true;
    GoToSelectUponOpeningMI->setVisible(false);
    GoToSelectUponOpeningMI->setEnabled(false);
    // The menu item stays hidden and disabled unless the source switch reports another startup
    // item for this node.
    if (SourceSwitch(s).otherStartupItem(AsQuelt(node))) {
        GoToSelectUponOpeningMI->setVisible(true);
        GoToSelectUponOpeningMI->setEnabled(true);
    }
}

void TMainForm::TreeKeyDown(int key) {
    // Left and Right restart the debounce for the current selection.
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        TreeChange(m_session->Tree.GetSelected());
}

void TMainForm::TreeMouseDown() {
    // Clearing the flag makes the next TreeChange use the delay for a first change.
    m_repeatedChange = false;
}

// A folder page's button: as a click on the tree row, so the page opens after the short wait.
void TMainForm::selectNodeFromPage(int absoluteIndex) {
    // An out-of-range index is ignored. The mouse-down reset and the program flag make the
    // selection count as a plain click without Ctrl.
    ViewerSession& s = *m_session;
    if (absoluteIndex < 0 || absoluteIndex >= s.Tree.GetCount())
        return;
    TreeView->setFocus();
    TreeMouseDown();
    m_programmatic = true;
    s.Tree.SetSelected(s.Tree.Items().GetItem(absoluteIndex));
    m_programmatic = false;
}

void TMainForm::ShowDocumentInfo(int nodeIndex) {
    const ViewerSession& s = *m_session;
    if (nodeIndex < 0 || nodeIndex >= s.Tree.GetCount())
        return;
    const TQueltTreeNode* n = s.Tree.GetItem(nodeIndex);
    if (!n)
        return;
    // Panels 2 to 4 show the record id, the version and the last-modified date as text relative to
    // now.
    StatusPanels[2]->setText(n->Record_ID);
    StatusPanels[3]->setText(QString::number(n->Version));
    StatusPanels[4]->setText(StatusDateText(n->Last_Modified, Now()));
}

void TMainForm::TreeNodeChangeTimer() {
    ViewerSession& s = *m_session;
    // The toolbar stays disabled while the page is built. It is enabled again both on the no-node
    // return and at the normal end.
    setToolbarEnabled(false);
    TreeNodeChange->stop();
    TQueltTreeNode* node = AsQuelt(s.Tree.GetSelected());
    if (!node) {
        setToolbarEnabled(true);
        return;
    }
    const bool first = node == s.Tree.Items().GetFirstNode();
    // History records the opening before the page is built, so the checked entry belongs to this
    // node when openDocumentPage looks up its scroll position.
    m_history->list().opened(node->Text(), node->Record_ID, first, node->GetCount() > 0);
    m_history->rebuildHistoryMenu();
    // The loading guard spans the whole opening, although the document paths can end it earlier
    // through loading.end().
    ViewerSession::PageLoading loading(s);
    const PageDecision d = decidePage(node, first, s.display().FProgressThreshold);
    // The search page stays beside the new page, whether it shows or not; a document page
    // takes the next document.
    closePages(search().searchPage() != nullptr, d.kind == PageKind::Document);
    resetStatusBar();
    bestEffort(lcViewer(), "opening the page", [&] { openNodePage(node, first, d, loading); });
    // On the first activation only, a 500 ms timer starts and the session is told it has been
    // activated.
    if (s.guards().FFirstActivation) {
        DiscontinuedTimer->start(500);
        s.activated();
    }
    // The flag comes from the property openPhotoPage sets. Saving the image and zooming show only
    // for photo pages, and the layout is redone only when the zoom button's visibility actually
    // changes.
    const bool photo = m_page && m_page->property("vxPhotoPage").toBool();
    if (QAction* a = menuItem(QStringLiteral("Save Image as..."))) {
        a->setVisible(photo);
        a->setEnabled(photo);
    }
    if (auto* zoom = qvariant_cast<QAction*>(button(QStringLiteral("Zoom"))->property("vxAction"));
        zoom && zoom->isVisible() != photo) {
        zoom->setVisible(photo);
        FormResize();
    }
    m_treeMouse = true;
    // Usage is logged only for leaf nodes that are neither the first node nor a photo.
    if (!first && node->GetCount() == 0 && !photo)
        bestEffort(lcViewer(), "counting the view", [&] { LogUsage(usageName(node->Filename), 0); });
    LoadingPanel->hide();
    setToolbarEnabled(true);
}

void TMainForm::openNodePage(TQueltTreeNode* node, bool first, const PageDecision& d,
                             ViewerSession::PageLoading& loading) {
    if (d.kind == PageKind::Folder) {
        // The commands follow the folder page even when no page is made.
        m_pageHost->folderPageActivated();
        if (m_factory.folder) {
            if (QWidget* page = m_factory.folder(*m_pageHost, node, DocumentPanel)) {
                m_page = page;
                preparePage();
                showPage(page);
            }
        }
        // Pending events run so the folder page paints before returning.
        QCoreApplication::processEvents();
        return;
    }
    // The first node puts no details in the status bar.
    if (!first)
        ShowDocumentInfo(node->GetAbsoluteIndex());
    QCoreApplication::processEvents();
    if (d.kind == PageKind::Photo) {
        openPhotoPage(node);
        return;
    }
    if (d.loadingPage) {
        // The loading page shows the quoted title. Processing events here paints it before the
        // slow load begins.
        showLoadingPage();
        m_loading->lblStatus->setText(QLatin1Char('"') + node->Text() + QLatin1Char('"'));
        QCoreApplication::processEvents();
    }
    openDocumentPage(node, first, loading);
}

void TMainForm::preparePage() {
    ViewerSession& s = *m_session;
    // The temp folder is created on demand before any page uses it.
    if (!s.folders().FTempDir.isEmpty())
        QDir().mkpath(s.folders().FTempDir);
    StatusPanels[0]->clear();
    // Every page waits for the main window, at least one step.
    int steps = 0;
    // At least one and at most nine waits of 250 ms each for the window to show. If it shows after
    // three waits, steps is 3 and the tree gets focus. If it never shows, steps ends at 9 and
    // focus stays put. First activation, closing and full screen also skip the focus.
    do {
        s.env().wait(250);
        ++steps;
    } while (!isVisible() && steps < 9);
    if (steps <= 7 && !s.guards().FFirstActivation && !s.guards().FClosing && !m_layout->fullScreen() && isVisible())
        TreeView->setFocus();
}

void TMainForm::openPhotoPage(TQueltTreeNode* node) {
    ViewerSession& s = *m_session;
    // The picture is read before the factory check. With no photo factory nothing is shown, and
    // the panel keeps its current page.
    const QByteArray picture = DocumentLoad(s, m_package, {}).photo(*node);
    if (!m_factory.photo)
        return;
    if (QWidget* page = m_factory.photo(*m_pageHost, node->Text(), picture, DocumentPanel)) {
        page->setProperty("vxPhotoPage", true);
        m_page = page;
        preparePage();
        showPage(page);
    }
}

DocumentPage* TMainForm::nextDocumentPage(bool& kept) {
    // The page kept from the last document: no page to build, and its view lays the document out
    // once, at the width it shows with.
    kept = false;
    if (m_documentPage && m_page == m_documentPage->widget()) {
        if (m_documentPage->reusable()) {
            // The last document stays on screen until the next one is in, then fades into it.
            if (m_session->display().formTransitions && DocumentPanel->currentWidget() == m_page &&
                DocumentPanel->isVisible())
                m_pageBefore = m_page->grab();
            // Nothing of the page is painted until it shows the next document (then once, whole).
            m_page->setUpdatesEnabled(false);
            kept = true;
            return m_documentPage;
        }
        DocumentPanel->removeWidget(m_page);
        delete m_page.data();
    }
    DocumentPage* page =
        m_factory.document ? m_factory.document(*m_pageHost, DocumentPanel) : new TStandInDocumentPage(DocumentPanel);
    m_documentPage = page;
    m_page = page->widget();
    return page;
}

void TMainForm::openDocumentPage(TQueltTreeNode* node, bool homePage, ViewerSession::PageLoading& loading) {
    ViewerSession& s = *m_session;
    bool kept = false;
    DocumentPage* page = nextDocumentPage(kept);
    // The kept page is made as new only after the last wait for messages before it fills:
    // emptied and filled in one go, it is laid out once.
    const auto asNew = [page, &kept] {
        // exchange makes reuse run at most once, whichever of the three call sites reaches it
        // first.
        if (std::exchange(kept, false))
            page->reuse();
    };
    DocumentLoad load(s, m_package, storedHeaderFooterZip);
    const DocumentPackage::Status status = load.open(*node);
    // A missing file skips the read. The page is emptied and shows the missing-file text, and the
    // loading guard ends before the wait in preparePage.
    if (status == DocumentPackage::Status::Missing) {
        asNew();
        page->showMissingFile(missingFileHtml());
        showPage(page->widget());
        QCoreApplication::processEvents();
        loading.end();
        preparePage();
        return;
    }
    const Result filled = attempt(lcViewer(), "filling the document page", [&] {
        load.prepareHeaderFooter();
        QCoreApplication::processEvents();
        asNew();
        page->setTitle(node->Text(), homePage);
        if (status == DocumentPackage::Status::Ok &&
            !progressFollowsViewer(s.display().FProgressThreshold, node->Signature))
            StatusPanels[0]->setText(QStringLiteral("Loading the document, Please Wait..."));
        const DocumentContent c = load.read(*node, {homePage, true});
        if (c.stampCorrected)
            ShowDocumentInfo(node->GetAbsoluteIndex());
        // A damaged package gets its changes loaded from an empty buffer.
        if (status == DocumentPackage::Status::Damaged)
            page->loadChanges(QByteArray());
        // The 500 ms restart runs TreeNodeChangeTimer again for the same selection. The cancelled
        // result makes this method return before the scroll restore and preparePage.
        if (c.reopen) {
            // Deleted: opened again, the node then shows the missing-file page.
            TreeNodeChange->setInterval(500);
            TreeNodeChange->start();
            loading.end();
            showPage(page->widget());
            return Result::cancelled();
        }
        for (const QString& text : c.messages)
            message(text, MsgType::Information);
        fillDocumentPage(*page, c);
        return Result::success();
    });
    if (filled.status == Result::Status::Cancelled)
        return;
    // Called again so a kept page is still reset when the attempt stopped before reaching its own
    // call.
    asNew();
    showPage(page->widget());
    // Back where the user left it, once the page shows.
    if (const HistoryEntry* e = m_history->list().checkedEntry(); e && e->tag > 25)
        page->setVerticalPosition(e->tag);
    preparePage();
}

void TMainForm::GoToItem(const QString& sourceId, const QString& itemId) {
    ViewerSession& s = *m_session;
    // For another source only the catalogue selection changes. In the same source the item is
    // selected as by the program, the debounce starts and the pending start item is cleared.
    if (sourceId != selectedSourceId()) {
        if (TQueltTreeNode* n = findRecord(s.Catalogs, sourceId))
            s.Catalogs.SetSelected(n); // the switch comes back here with the pending ids
    } else if (TQueltTreeNode* n = findRecord(s.Tree, itemId)) {
        m_programmatic = true;
        s.Tree.SetSelected(n);
        m_programmatic = false;
        TreeChange(n);
        s.clearStartItem();
    }
    if (isMinimized())
        showNormal();
}

void TMainForm::selectByProgram(TDCTreeNode* node) {
    // The flag keeps a held Ctrl from turning this selection into a Ctrl-click in TreeChanging.
    m_programmatic = true;
    m_session->Tree.SetSelected(node);
    m_programmatic = false;
}

} // namespace vx::viewer
