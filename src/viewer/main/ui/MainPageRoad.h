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

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace vx {
class HtmlView;
} // namespace vx

namespace vx::viewer {

class DocumentLoad;
class HistoryList;
class MainPageHost;

// What an open holds until its page shows: the toolbar stays closed and the page counts as loading.
struct PageOpening {
    explicit PageOpening(ViewerSession& session) : closed(session), loading(std::in_place, session) {}
    ViewerSession::ToolbarClosed closed;
    std::optional<ViewerSession::PageLoading> loading;
};

class MainPageRoad : public QObject, public ShownPages {
    Q_OBJECT
public:
    // pages: the container, with its blank page showing; statusPanels: the status bar's five panels.
    MainPageRoad(ViewerSession& session, QStackedWidget* pages, QWidget* blankPage, MainPageHost& host,
                 HistoryList& history, QList<QLabel*> statusPanels);

    // The page of the selected node, by its kind. A folder page opens at once; a photo or document
    // opens once what shows now (the node's record, the loading page) is painted. nodePageOpened
    // follows, unless a newer open, a closed page container or the closing window came first.
    void openNodePage(TQueltTreeNode* node, bool first, const PageDecision& decision,
                      std::unique_ptr<PageOpening> opening);
    // The open still to come is dropped, its toolbar and loading flag released.
    void cancelPendingOpen();
    // An open is queued, its page not yet made.
    bool openPending() const { return m_pending != nullptr; }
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
    // The page of the node opened by openNodePage shows (the toolbar is still closed).
    void nodePageOpened(TQueltTreeNode* node, bool first);

private:
    // The photo or document of an open, once its turn comes.
    void continueOpen(quint64 generation, const QString& id, PageKind kind);
    void openDocumentPage(TQueltTreeNode* node, bool homePage, PageOpening& opening);
    // The document read into the page; cancelled when the node is to open again.
    Result fillDocumentPage(DocumentLoad& load, DocumentPackage::Status status, TQueltTreeNode& node, bool homePage,
                            DocumentPage& page, bool& kept, PageOpening& opening);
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
    QPixmap m_pageBefore;                   // the reused page before its document, for the transition
    std::unique_ptr<PageOpening> m_pending; // the open waiting for its turn
    quint64 m_generation = 0;               // each open and each cancel: only the newest continues
};

} // namespace vx::viewer
