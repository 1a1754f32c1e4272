/*
 * Ties the search page and the search index to the main window. MainIndexerHost passes the index
 * controller's requests on to the notice panel, the status label, message boxes and MainSearch's
 * signals. MainSearch owns that host, the index controller and the search controller, and points
 * both controllers at the session's tree and the search controller at the index one. The search
 * page is made on demand through the page factory's search entry and lives in the page stack. It
 * is dropped with deleteLater, or deleted outright at destruction before the index controller is
 * closed. Results, close requests and the find-after-open hand-off leave as signals or through the
 * session's findHandOff.
 */
#include "viewer/main/ui/MainSearch.h"
#include "common/scUtils.h"

#include "viewer/main/CommandStates.h"
#include "viewer/main/Log.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/Pages.h"
#include "viewer/pages/PageHost.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/MessageBoxes.h"
#include "viewer/pages/ui/TFM_Navigation.h"
#include "viewer/pages/ui/TImageForm.h"
#include "viewer/search/IndexerThread.h"
#include "viewer/search/SearchController.h"
#include "viewer/search/SearchIndex.h"
#include "viewer/search/ui/SearchDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>

namespace vx::viewer {

// The main window's panels as the index commands see them.
class MainIndexerHost : public IndexerHost {
public:
    // The panels are borrowed from the main window and used without null checks, so each must be
    // set.
    struct Panels {
        QFrame* notice = nullptr; // `IndexNoticePanel`
        QLabel* noticeText = nullptr;
        QProgressBar* noticeProgress = nullptr;
        QLabel* status = nullptr; // the status bar's first panel
    };
    // searchPage and messages may return null: status calls are then skipped, messages are not
    // shown, and Confirm answers false.
    struct Calls {
        QString caption;
        std::function<void()> closePages;
        std::function<TSearch*()> searchPage;
        std::function<MessageBoxes*()> messages;
    };
    MainIndexerHost(Panels panels, Calls calls) : m_panels(panels), m_calls(std::move(calls)) {}

    // The panel is raised after it is shown, so it sits above its sibling widgets in the tree
    // panel.
    void ShowIndexNotice(const QString& text) override {
        m_panels.noticeText->setText(text);
        m_panels.notice->show();
        m_panels.notice->raise();
    }
    void SetIndexNoticeText(const QString& text) override { m_panels.noticeText->setText(text); }
    // The maximum is set first, since a value outside the old range would leave the bar's value
    // unchanged.
    void SetIndexNoticeProgress(int position, int maximum) override {
        m_panels.noticeProgress->setMaximum(maximum);
        m_panels.noticeProgress->setValue(position);
    }
    void HideIndexNotice() override {
        m_panels.notice->hide();
        // The text returns to the closing notice, the same default that MainQuotes restores after
        // a price load.
        m_panels.noticeText->setText(IndexTexts::ClosingNotice);
    }
    // Qt stacks override cursors, so every busy call must be matched by exactly one call that
    // clears it.
    void SetBusyCursor(bool busy) override {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void CloseDocumentPages() override { m_calls.closePages(); }
    void ShowIndexerStatus(const QString& text) override {
        if (TSearch* page = m_calls.searchPage())
            page->ShowIndexerStatus(text);
    }
    void IndexerThreadTerminated() override {
        if (TSearch* page = m_calls.searchPage())
            page->cbSearchStringChange();
    }
    void SetStatusText(const QString& text) override { m_panels.status->setText(text); }
    bool Confirm(const QString& text) override {
        MessageBoxes* boxes = m_calls.messages();
        // No is the default button; only an explicit Yes confirms.
        return boxes && boxes->Show(m_calls.caption, text, MsgType::Confirmation, mbYes | mbNo, mbNo) == mbYes;
    }
    void ShowError(const QString& text) override { show(text, MsgType::Error); }
    void ShowInformation(const QString& text) override { show(text, MsgType::Information); }

private:
    void show(const QString& text, MsgType type) {
        if (MessageBoxes* boxes = m_calls.messages())
            boxes->Show(m_calls.caption, text, type, mbOK, mbOK);
    }
    Panels m_panels;
    Calls m_calls;
};

MainSearch::MainSearch(ViewerSession& session, PageFactory& factory, PageHost& host, const ShownPages& shown,
                       Services services)
    : m_session(session), m_factory(factory), m_host(host), m_shown(shown), m_services(std::move(services)) {
    m_indexerHost = std::make_unique<MainIndexerHost>(
        MainIndexerHost::Panels{m_services.notice, m_services.noticeText, m_services.noticeProgress, m_services.status},
        MainIndexerHost::Calls{m_services.caption, [this] { emit pagesCloseRequested(); },
                               [this] { return searchPage(); }, [this] { return m_session.env().messages; }});
    m_indexer = std::make_unique<SearchIndexController>(m_indexerHost.get());
    // Both controllers work on the session's tree, and the search controller consults the index
    // controller.
    m_indexer->SetTree(&session.Tree);
    m_search = std::make_unique<SearchController>();
    m_search->SetTree(&session.Tree);
    m_search->SetIndexer(m_indexer.get());
    m_search->OnSearchingChanged = [this](bool searching) { searchingChanged(searching); };
    // The button stays down while the search page shows; hiding it releases the button.
    connect(m_services.pages, &QStackedWidget::currentChanged, this, [this](int) { reportSearchPageShown(); });
    // The factory's search entry is replaced, so every search page is built by makeSearchPage; the
    // host argument is ignored.
    factory.search = [this](PageHost& /*host*/, QWidget* parent) { return makeSearchPage(parent); };
}

MainSearch::~MainSearch() {
    destroySearch();
}

QWidget* MainSearch::makeSearchPage(QWidget* parent) {
    ViewerSession& s = m_session;
    // The source and colour are read afresh for each new page, so a page made after a source
    // change searches the new source.
    m_search->SetSource({m_session.selectedSourceId(), s.source().FSourceName, s.source().FSourceDir});
    m_search->SetHighlightColor(s.display().FHighlightColor);
    m_search->Setup();
    auto* page = new TSearch(m_search.get(), parent);
    page->OnOpenResult = [this](const OpenResultDecision& d) { openSearchResult(d); };
    page->OnCloseSearch = [this] {
        // When no other page can be shown, the pages are closed instead.
        if (!showPageBesideSearch())
            emit pagesCloseRequested();
    };
    page->OnMainStatus = [this](const QString& text) { m_services.status->setText(text); };
    page->OnRebuildHint = [this](const QString& hint) { emit rebuildHintChanged(hint); };
    // The page starts from the text handed off by the last find.
    page->SetupFromSettings(m_session.findHandOff().text);
    return page;
}

void MainSearch::cancelSearch() {
    m_search->Cancel();
}

void MainSearch::closeAfterSearch() {
    // The flag is consumed in searchingChanged: the search's end then emits closeDue once.
    m_search->Cancel();
    m_closeAfterSearch = true;
}

bool MainSearch::indexerRunning() const {
    return m_indexer->Running();
}

// At a close the index thread is given a second to end.
void MainSearch::stopIndexer() {
    // The method returns when nothing runs, when StopIndexer succeeds, or when the window is not
    // closing. Only a failed stop during a close shows the notice and waits 1000 ms.
    if (!m_indexer->Running() || m_indexer->StopIndexer() || !m_session.guards().FClosing)
        return;
    m_services.status->setText(IndexTexts::ClosingFailed);
    m_session.env().wait(1000);
}

void MainSearch::startIndexer() {
    ViewerSession& s = m_session;
    if (m_indexer->Running())
        return;
    // Each start follows a (re)load of the tree: a result of an earlier run is not for it.
    m_indexer->TreeReplaced();
    m_indexer->SetSource(
        {s.folders().FAppDataDir, s.source().FSourceDir, s.source().FSourceName, m_session.selectedSourceId()});
    // Whether a rebuild is allowed depends on the controller and on whether updates are enabled.
    emit rebuildIndexAllowedChanged(m_indexer->CanRebuild(m_services.updateEnabled()));
    // The texts come when the search page opens: a start or an update run that changed nothing
    // inflates none of them.
    m_indexer->StartIndexer(false);
}

// The source has no search index yet: made from the freshly loaded catalogue.
void MainSearch::createSearchIndex(const QString& sourceName) {
    ViewerSession& s = m_session;
    const IndexSource source{s.folders().FAppDataDir, s.source().FSourceDir, sourceName, m_session.selectedSourceId()};
    // Without an index path for the source, nothing is made.
    if (const auto index = source.indexPath())
        createSearchIndexIfMissing(s.Tree, *index, source.manifestPath());
}

// An index of the earlier structure is deleted and the user told.
void MainSearch::deleteEarlierIndex(const QString& sourceName) {
    const auto legacy = legacySearchIndexPath(m_session.folders().FAppDataDir, sourceName);
    // The user is told only when an old index existed and was removed.
    if (legacy && removeLegacySearchIndex(*legacy))
        m_indexerHost->ShowInformation(legacyIndexNotice(sourceName));
}

void MainSearch::dropSearchPage() {
    if (!m_searchPage)
        return;
    // The page leaves the stack first, and the pointer is cleared at once, so searchPage() gives
    // null before the deferred delete runs.
    m_services.pages->removeWidget(m_searchPage);
    m_searchPage->hide();
    m_searchPage->deleteLater();
    m_searchPage = nullptr;
}

void MainSearch::destroySearch() {
    // The page holds the controller; the worker is joined before the trees go.
    if (m_searchPage) {
        m_services.pages->removeWidget(m_searchPage);
        // The page is deleted now rather than deferred, because the controllers it uses go with
        // MainSearch.
        delete m_searchPage.data();
    }
    // A page dropped a moment ago waits for its deleteLater, still a child of the page container:
    // it goes now, while the controller it holds is alive.
    for (TSearch* dropped : m_services.pages->findChildren<TSearch*>())
        delete dropped;
    // The index controller closes last, after no page can call into it.
    if (m_indexer)
        m_indexer->Close();
}

bool MainSearch::findAfterOpen() const {
    return m_session.findHandOff().afterOpen;
}

void MainSearch::setFindAfterOpen(bool on) {
    m_session.findHandOff().afterOpen = on;
}

QString MainSearch::findAfterSearchText() const {
    return m_session.findHandOff().text;
}

void MainSearch::setFindAfterSearchText(const QString& text) {
    m_session.findHandOff().text = text;
}

TSearch* MainSearch::searchPage() const {
    // The stored page is cast to TSearch; a null or different widget gives null.
    return qobject_cast<TSearch*>(m_searchPage.data());
}

bool MainSearch::showPageBesideSearch() {
    QWidget* other = pageBesideSearch();
    // Without another page, the caller decides: OnCloseSearch closes the pages, and a second
    // button press does nothing.
    if (!other)
        return false;
    emit pageShowRequested(other);
    // The page takes its commands back (print, find, zoom) as when it opened.
    DocumentPage* document = m_shown.documentPage();
    if (document && other == document->widget()) {
        document->activate();
    } else if (auto* photo = qobject_cast<TImageForm*>(other)) {
        const TQueltTreeNode* node = AsQuelt(m_session.Tree.GetSelected());
        // The photo page is told whether the selected node is a quelt node, other than the tree's
        // first node, with no children.
        photo->Activate(node && node != m_session.Tree.Items().GetFirstNode() && node->GetCount() == 0);
    } else if (auto* folder = qobject_cast<TFM_Navigation*>(other)) {
        folder->Activate();
    }
    return true;
}

QWidget* MainSearch::pageBesideSearch() const {
    QWidget* page = m_shown.nodePage();
    // The node page counts only when it is not the search page and is still in the stack.
    return page && page != m_searchPage && m_services.pages->indexOf(page) >= 0 ? page : nullptr;
}

void MainSearch::searchingChanged(bool searching) {
    // The session hears each change, but the hand-off and the close run only when a search ends.
    m_session.setSearching(searching);
    if (searching)
        return;
    // Only a non-empty find text replaces the hand-off, so a search without one keeps the last
    // text.
    if (!m_search->FindAfterSearchText.isEmpty())
        m_session.findHandOff().text = m_search->FindAfterSearchText;
    if (m_closeAfterSearch) {
        m_closeAfterSearch = false;
        emit closeDue();
    }
}

void MainSearch::reportSearchPageShown() {
    // The button state is worked out from whether a search page exists and whether it is the
    // stack's current widget.
    emit searchPageShownChanged(searchButtonChecked(m_searchPage, m_services.pages->currentWidget() == m_searchPage));
}

void MainSearch::btnSearchClick() {
    ViewerSession::ToolbarClosed closed(m_session);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Every exit path calls done, so the override cursor set above is restored exactly once and
    // the button matches the page.
    const auto done = [&] {
        // The button's own toggle does not count: down exactly while the search page shows.
        reportSearchPageShown();
        QApplication::restoreOverrideCursor();
    };
    TSearch* page = searchPage();
    // A second press gives the panel back to the page the search covered.
    if (page && m_services.pages->currentWidget() == page) {
        // A second press gives the panel back to the page the search covered.
        showPageBesideSearch();
        done();
        return;
    }
    // Down, and no zoom, while the page is made.
    emit searchPageShownChanged(true);
    if (!page) {
        QWidget* made = nullptr;
        try {
            // A missing factory entry or a throw gives null, and the click ends there.
            made = m_factory.search ? m_factory.search(m_host, m_services.pages) : nullptr;
        } catch (...) {
            logCaught("making the search page");
            made = nullptr;
        }
        page = qobject_cast<TSearch*>(made);
        if (!page) {
            // A widget that is not a TSearch is deleted; deleting null does nothing.
            delete made;
            done();
            return;
        }
        m_searchPage = page;
        // The page is kept and added to the stack only once, then reused on later presses.
        m_services.pages->addWidget(page);
    }
    emit pageShowRequested(page);
    // Nothing on the search page prints, finds or goes full screen.
    m_host.applyPrintRule(false, false);
    m_search->PageOpened();
    // While the index thread runs, the page starts with the loading status at 0.
    if (m_indexer->Running())
        page->ShowIndexerStatus(formatIndexerStatus(IndexTexts::Loading, 0));
    page->RefreshGroupCaption();
    // Focus goes to the search-string box on the text search tab, and otherwise to the start date.
    if (page->SearchType->currentWidget() == page->TextSearchPage) {
        page->cbSearchString->setFocus();
        // The last term selected, so typing replaces it.
        page->cbSearchString->lineEdit()->selectAll();
    } else
        page->FromDate->setFocus();
    emit searchPageOpened();
    done();
}

void MainSearch::openSearchResult(const OpenResultDecision& d) {
    if (!d.node)
        return;
    // The hand-off is set before the action, so the page that opens can find the text.
    if (d.findAfterOpen) {
        m_session.findHandOff().text = d.findText;
        m_session.findHandOff().afterOpen = true;
    }
    switch (d.action) {
    case OpenResultAction::None:
        break;
    case OpenResultAction::SelectNode:
        // The node is passed on by its absolute index in the tree.
        emit selectNodeRequested(d.node->GetAbsoluteIndex());
        break;
    case OpenResultAction::OpenInPopout:
        emit popoutRequested(d.node);
        break;
    case OpenResultAction::CloseSearchPage:
        showPageBesideSearch();
        break;
    }
}

void MainSearch::RebuildSearchIndex1Click() {
    ViewerSession& s = m_session;
    // The source is set again before each rebuild, because it may have changed since the indexer
    // last started.
    m_indexer->SetSource(
        {s.folders().FAppDataDir, s.source().FSourceDir, s.source().FSourceName, m_session.selectedSourceId()});
    m_indexer->RebuildSearchIndex1Click();
}

} // namespace vx::viewer
