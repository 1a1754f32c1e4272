#include "MainPageRoad.h"
#include "catalog/stored/StoredFiles.h"
#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "common/ui/ProgressForm.h"
#include "platform/DateTime.h"
#include "platform/Result.h"
#include "viewer/main/DocumentHtml.h"
#include "viewer/main/DocumentLoad.h"
#include "viewer/main/History.h"
#include "viewer/main/Log.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/StandInDocumentPage.h"
#include "viewer/pages/PopoutLayout.h"
#include "viewer/pages/ui/ViewerForm.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <utility>

namespace vx::viewer {

MainPageRoad::MainPageRoad(ViewerSession& session, QStackedWidget* pages, QWidget* blankPage, MainPageHost& host,
                           HistoryList& history, QList<QLabel*> statusPanels)
    : m_session(session), m_pages(pages), m_blankPage(blankPage), m_host(host), m_history(history),
      m_status(std::move(statusPanels)) {}

QWidget* MainPageRoad::currentPage() const {
    return m_pages->currentWidget();
}

QWidget* MainPageRoad::containedNodePage() const {
    return m_page && m_pages->indexOf(m_page) >= 0 ? m_page.data() : nullptr;
}

QWidget* MainPageRoad::loadingPage() const {
    return m_loading.data();
}

bool MainPageRoad::documentPageShown() const {
    return m_documentPage && m_page && currentPage() == m_documentPage->widget();
}

HtmlView* MainPageRoad::activeDocumentView() const {
    if (!documentPageShown())
        return nullptr;
    QWidget* page = m_documentPage->widget();
    if (auto* form = qobject_cast<TViewerForm*>(page))
        return form->PageControl->currentWidget() == form->ChangesPage ? form->ChangesViewer : form->Viewer;
    if (auto* standIn = qobject_cast<TStandInDocumentPage*>(page))
        return standIn->Tabs->currentWidget() == standIn->ChangesViewer ? standIn->ChangesViewer : standIn->Viewer;
    return nullptr;
}

void MainPageRoad::showLoadingPage() {
    if (!m_loading) {
        m_loading = new TProgressForm(m_pages);
        m_pages->addWidget(m_loading);
    }
    QuickBlend(m_loading);
    m_loading->setVisible(true);
}

void MainPageRoad::hideLoadingPage() {
    if (m_loading)
        m_loading->setVisible(false);
}

void MainPageRoad::dropLoadingPage() {
    cancelPendingOpen();
    if (m_loading) {
        delete m_loading;
        m_loading = nullptr;
    }
    m_pages->setCurrentWidget(m_blankPage);
}

void MainPageRoad::QuickBlend(QWidget* page) {
    QWidget* old = m_pages->currentWidget();
    if (!m_session.display().formTransitions || !old || old == page || !m_pages->isVisible()) {
        m_pages->setCurrentWidget(page);
        return;
    }
    const QPixmap picture = old->grab();
    m_pages->setCurrentWidget(page);
    fadeOut(picture);
}

void MainPageRoad::fadeOut(const QPixmap& picture) {
    auto* cover = new QLabel(m_pages);
    cover->setPixmap(picture);
    cover->setGeometry(m_pages->rect());
    auto* effect = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(effect);
    cover->show();
    cover->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", cover);
    fade->setDuration(150);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

void MainPageRoad::showPage(QWidget* page) {
    if (m_pages->indexOf(page) < 0)
        m_pages->addWidget(page);
    page->setUpdatesEnabled(true);
    QuickBlend(page);
    if (!m_pageBefore.isNull())
        fadeOut(std::exchange(m_pageBefore, QPixmap()));
    if (m_loading) {
        // The new page replaces the loading page.
        m_pages->removeWidget(m_loading);
        delete m_loading.data();
    }
}

DocumentPage* MainPageRoad::nextDocumentPage(PageHost& host, bool& kept) {
    // The page kept from the last document: no page to build, and its view lays the document out
    // once, at the width it shows with.
    kept = false;
    if (m_documentPage && m_page == m_documentPage->widget()) {
        if (m_documentPage->reusable()) {
            // The last document stays on screen until the next one is in, then fades into it.
            if (m_session.display().formTransitions && m_pages->currentWidget() == m_page && m_pages->isVisible())
                m_pageBefore = m_page->grab();
            // No events run between emptying the page and filling it, so nothing half-filled is
            // painted; what changed is painted once it shows, not the whole page (its frames and
            // bars stay as they are).
            kept = true;
            return m_documentPage;
        }
        m_pages->removeWidget(m_page);
        delete m_page.data();
    }
    DocumentPage* page = m_factory.document ? m_factory.document(host, m_pages) : new TStandInDocumentPage(m_pages);
    m_documentPage = page;
    m_page = page->widget();
    return page;
}

bool MainPageRoad::dropNodePage(QWidget* keptPage, bool keepDocument) {
    cancelPendingOpen();
    const bool keep = keepDocument && m_page && m_documentPage && m_page == m_documentPage->widget();
    if (m_page && !keep && m_page != keptPage) {
        m_pages->removeWidget(m_page);
        delete m_page.data();
    }
    return keep;
}

void MainPageRoad::showLoadingOrBlank() {
    m_pages->setCurrentWidget(m_loading && m_loading->isVisible() ? static_cast<QWidget*>(m_loading) : m_blankPage);
}

void MainPageRoad::setNoDocumentShown(bool none) {
    if (m_session.viewerState().state().noDocumentShown != none)
        m_session.viewerState().change([none](ViewerState& st) { st.noDocumentShown = none; });
}

void MainPageRoad::ShowDocumentInfo(int nodeIndex) {
    const ViewerSession& s = m_session;
    if (nodeIndex < 0 || nodeIndex >= s.Tree.GetCount())
        return;
    const TQueltTreeNode* n = s.Tree.GetItem(nodeIndex);
    if (!n)
        return;
    m_status[2]->setText(n->Record_ID);
    m_status[3]->setText(QString::number(n->Version));
    m_status[4]->setText(StatusDateText(n->Last_Modified, Now()));
}

void MainPageRoad::openNodePage(TQueltTreeNode* node, bool first, const PageDecision& d,
                                std::unique_ptr<PageOpening> opening) {
    // An open still to come gives way; dropping it cleared the loading flag this one holds.
    cancelPendingOpen();
    if (opening->loading)
        opening->loading.emplace(m_session);
    setNoDocumentShown(false);
    if (d.kind == PageKind::Folder) {
        bestEffort(lcViewer(), "opening the page", [&] {
            // The commands follow the folder page even when no page is made.
            m_host.folderPageActivated();
            if (!m_factory.folder)
                return;
            if (QWidget* page = m_factory.folder(m_host, node, m_pages)) {
                m_page = page;
                preparePage();
                showPage(page);
            }
        });
        emit nodePageOpened(node, first);
        return;
    }
    bestEffort(lcViewer(), "opening the page", [&] {
        if (!first)
            ShowDocumentInfo(node->GetAbsoluteIndex());
        if (d.kind == PageKind::Document && d.loadingPage) {
            showLoadingPage();
            loadingForm()->lblStatus->setText(QLatin1Char('"') + node->Text() + QLatin1Char('"'));
        }
    });
    // The long work waits one turn of the event loop: what shows now is painted first.
    m_pending = std::move(opening);
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this,
                       [this, generation, id = node->Record_ID, kind = d.kind] { continueOpen(generation, id, kind); });
}

void MainPageRoad::cancelPendingOpen() {
    ++m_generation;
    m_pending.reset();
}

void MainPageRoad::continueOpen(quint64 generation, const QString& id, PageKind kind) {
    // A newer open or a cancel came first, or the window closes.
    if (generation != m_generation || !m_pending)
        return;
    std::unique_ptr<PageOpening> opening = std::move(m_pending);
    if (m_session.guards().FClosing)
        return;
    // The tree may have been loaded again in the meantime (an update run's reload): the open goes on
    // for the node selected now, and only while it is still the one asked for.
    TQueltTreeNode* node = AsQuelt(m_session.Tree.GetSelected());
    if (!node || node->Record_ID != id)
        return;
    const bool first = node == m_session.Tree.Items().GetFirstNode();
    bestEffort(lcViewer(), "opening the page", [&] {
        if (kind == PageKind::Photo)
            openPhotoPage(node);
        else
            openDocumentPage(node, first, *opening);
    });
    if (generation != m_generation) {
        // Overtaken in this open's waits: the newer open has its page to come and keeps the flag.
        opening.reset();
        if (m_pending)
            m_pending->loading.emplace(m_session);
        return;
    }
    emit nodePageOpened(node, first);
}

void MainPageRoad::preparePage() {
    ViewerSession& s = m_session;
    if (!s.folders().FTempDir.isEmpty())
        QDir().mkpath(s.folders().FTempDir);
    m_status[0]->setText(QString());
    // Every page waits for the main window, at least one step.
    int steps = 0;
    do {
        s.env().wait(250);
        ++steps;
    } while (!m_pages->window()->isVisible() && steps < 9);
    if (steps <= 7 && !s.guards().FFirstActivation && !s.guards().FClosing)
        emit treeFocusDue();
}

void MainPageRoad::openPhotoPage(TQueltTreeNode* node) {
    ViewerSession& s = m_session;
    const QByteArray picture = DocumentLoad(s, m_package, {}).photo(*node);
    if (!m_factory.photo)
        return;
    if (QWidget* page = m_factory.photo(m_host, node->Text(), picture, m_pages)) {
        page->setProperty("vxPhotoPage", true);
        m_page = page;
        preparePage();
        showPage(page);
    }
}

namespace {

// A readable package gives the page its document; every page but the missing-file page gets the
// retired text and the placeholders.
void fillPage(DocumentPage& page, const DocumentContent& c) {
    if (c.status == DocumentPackage::Status::Ok)
        loadContent(page, c);
    if (!c.retired.isEmpty())
        page.setRetired(c.retired);
    page.setPlaceholders(c.placeholders);
    page.activate();
}

// The kept page is made as new only after the last wait for messages before it fills: emptied
// and filled in one go, it is laid out once. Its view keeps the old text until the new one
// replaces it, as nothing runs in between; a page that gets none is emptied.
void renew(DocumentPage& page, bool& kept, bool textFollows = false) {
    if (!std::exchange(kept, false))
        return;
    if (textFollows)
        page.reuseKeepingText();
    else
        page.reuse();
}

} // namespace

void MainPageRoad::openDocumentPage(TQueltTreeNode* node, bool homePage, PageOpening& opening) {
    ViewerSession& s = m_session;
    bool kept = false;
    DocumentPage* page = nextDocumentPage(m_host, kept);
    DocumentLoad load(s, m_package, storedHeaderFooterZip);
    const DocumentPackage::Status status = load.open(*node);
    if (status == DocumentPackage::Status::Missing) {
        renew(*page, kept);
        page->showMissingFile(missingFileHtml());
        showPage(page->widget());
        opening.loading.reset();
        preparePage();
        return;
    }
    const Result filled = attempt(lcViewer(), "filling the document page", [&] {
        return fillDocumentPage(load, status, *node, homePage, *page, kept, opening);
    });
    page->settle();
    if (filled.status == Result::Status::Cancelled)
        return;
    renew(*page, kept);
    showPage(page->widget());
    // Back where the user left it, once the page shows.
    if (const HistoryEntry* e = m_history.checkedEntry(); e && e->tag > 25)
        page->setVerticalPosition(e->tag);
    preparePage();
}

Result MainPageRoad::fillDocumentPage(DocumentLoad& load, DocumentPackage::Status status, TQueltTreeNode& node,
                                      bool homePage, DocumentPage& page, bool& kept, PageOpening& opening) {
    load.prepareHeaderFooter();
    if (status == DocumentPackage::Status::Ok &&
        !progressFollowsViewer(m_session.display().FProgressThreshold, node.Signature))
        m_status[0]->setText(QStringLiteral("Loading the document, Please Wait..."));
    const DocumentContent c = load.read(node, {homePage, true});
    // A load that failed shows no document: the last one's text goes before any message runs
    // events, and the commands that act on a document go off until one shows.
    const bool failed = c.reopen || !c.messages.isEmpty();
    renew(page, kept, !failed);
    setNoDocumentShown(failed);
    page.setTitle(node.Text(), homePage);
    if (c.stampCorrected)
        ShowDocumentInfo(node.GetAbsoluteIndex());
    if (status != DocumentPackage::Status::Ok || c.reopen || !c.messages.isEmpty())
        page.settle();
    if (status == DocumentPackage::Status::Damaged)
        page.loadChanges(QByteArray());
    if (c.reopen) {
        // Deleted: opened again, the node then shows the missing-file page.
        emit reopenRequested();
        opening.loading.reset();
        showPage(page.widget());
        return Result::cancelled();
    }
    // A message runs events: the emptied page is what shows under it.
    if (!c.messages.isEmpty()) {
        m_pageBefore = QPixmap();
        showPage(page.widget());
    }
    for (const QString& text : c.messages)
        m_session.showMessage(text, MsgType::Information);
    fillPage(page, c);
    return Result::success();
}

} // namespace vx::viewer
