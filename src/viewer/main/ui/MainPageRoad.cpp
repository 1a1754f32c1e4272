#include "MainPageRoad.h"
#include "common/ui/ProgressForm.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/StandInDocumentPage.h"
#include "viewer/pages/ui/ViewerForm.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTabWidget>
#include <utility>

namespace vx::viewer {

MainPageRoad::MainPageRoad(ViewerSession& session, QStackedWidget* pages, QWidget* blankPage)
    : m_session(session), m_pages(pages), m_blankPage(blankPage) {}

QWidget* MainPageRoad::currentPage() const {
    return m_pages->currentWidget();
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

} // namespace vx::viewer
