#pragma once
// The page container's pages: the page of the selected node, the document page kept for the next
// document, the loading page and the fade from one page to the next.
#include "common/ui/ProgressForm.h"
#include "platform/Result.h"
#include "viewer/main/PageRoad.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/Pages.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QLabel;
class QStackedWidget;

namespace vx {
class HtmlView;
} // namespace vx

namespace vx::viewer {

class DocumentLoad;
class HistoryList;
class MainPageHost;

class MainPageRoad : public QObject, public ShownPages {
    Q_OBJECT
public:
    // pages: the container, with its blank page showing; statusPanels: the status bar's five panels.
    MainPageRoad(ViewerSession& session, QStackedWidget* pages, QWidget* blankPage, MainPageHost& host,
                 HistoryList& history, QList<QLabel*> statusPanels);

    // The page of the selected node, by its kind.
    void openNodePage(TQueltTreeNode* node, bool first, const PageDecision& decision,
                      ViewerSession::PageLoading& loading);
    // The node's record, version and date in the status bar.
    void ShowDocumentInfo(int nodeIndex);
    // A failed load left the page without a document.
    void setNoDocumentShown(bool none);

    // The factory of the container's pages (tests and later pieces plug makers in).
    PageFactory& pageFactory() { return m_factory; }
    // The package of the page last opened (its reader serves the document page too).
    DocumentPackage& package() { return m_package; }
    const DocumentPackage& openPackage() const { return m_package; }

    QWidget* currentPage() const override;
    QWidget* nodePage() const override { return m_page; }
    QWidget* containedNodePage() const override;
    void setNodePage(QWidget* page) { m_page = page; }
    void forgetNodePage() {
        m_page = nullptr;
        m_documentPage = nullptr;
    }
    DocumentPage* documentPage() const override { return m_documentPage; }
    QWidget* loadingPage() const;
    TProgressForm* loadingForm() const { return m_loading.data(); }
    bool documentPageShown() const override;
    HtmlView* activeDocumentView() const override;

    // The loading page in the page container.
    void showLoadingPage();
    void hideLoadingPage();
    // The window closes: no loading page, the blank page shows.
    void dropLoadingPage();
    // Shows a page of the container; with "Form Transitions" on, the old page fades out over it.
    void QuickBlend(QWidget* page);
    // A picture of what showed, fading out over the page that shows now.
    void fadeOut(const QPixmap& picture);
    // A new page in place of the loading page.
    void showPage(QWidget* page);
    // The kept document page (kept: to be made as new), else a new page.
    DocumentPage* nextDocumentPage(PageHost& host, bool& kept);
    // No fade from the page before: what shows under a message is the emptied page.
    void forgetPageBefore() { m_pageBefore = QPixmap(); }
    // Drops the node's page unless it is keptPage or the document page kept for the next
    // document; true when the kept page still shows.
    bool dropNodePage(QWidget* keptPage, bool keepDocument);
    // The loading page, else the blank page.
    void showLoadingOrBlank();

signals:
    // A deleted document opens again (then as the missing-file page).
    void reopenRequested();
    // A page is ready while the window shows: the tree may take the focus.
    void treeFocusDue();

private:
    void openDocumentPage(TQueltTreeNode* node, bool homePage, ViewerSession::PageLoading& loading);
    // The document read into the page; cancelled when the node is to open again.
    Result fillDocumentPage(DocumentLoad& load, DocumentPackage::Status status, TQueltTreeNode& node, bool homePage,
                            DocumentPage& page, bool& kept, ViewerSession::PageLoading& loading);
    void openPhotoPage(TQueltTreeNode* node);
    void preparePage();

    ViewerSession& m_session;
    QStackedWidget* m_pages;
    QWidget* m_blankPage;
    MainPageHost& m_host;
    HistoryList& m_history;
    QList<QLabel*> m_status;
    PageFactory m_factory;
    DocumentPackage m_package;
    QPointer<TProgressForm> m_loading;
    QPointer<QWidget> m_page; // the current page (document, folder, photo)
    DocumentPage* m_documentPage = nullptr;
    QPixmap m_pageBefore; // the reused page before its document, for the transition
};

} // namespace vx::viewer
