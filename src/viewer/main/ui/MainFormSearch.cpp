// The search page in the page container and the index thread behind it: the Search button and
// menu item, opening results through the page road, "Rebuild Search Index...", the index runs of
// the data-source switch and of the update run, and `FSearching` for the close.
#include "viewer/main/ui/MainForm.h"

#include "viewer/main/MenuState.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/MessageBoxes.h"
#include "viewer/pages/ui/TFM_Navigation.h"
#include "viewer/pages/ui/TImageForm.h"
#include "viewer/search/IndexerThread.h"
#include "viewer/search/SearchController.h"
#include "viewer/search/SearchIndex.h"
#include "viewer/search/ui/SearchDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace vx::viewer {

// The main window's panels as the index commands see them.
class MainIndexerHost : public IndexerHost {
public:
    // Widgets the host writes to, held as plain pointers and not owned. The notice methods use
    // them without a null check, so buildSearch must pass all four: IndexNoticePanel, Label1,
    // NoticeProgress and the first status panel.
    struct Panels {
        QFrame* notice = nullptr; // `IndexNoticePanel`
        QLabel* noticeText = nullptr;
        QProgressBar* noticeProgress = nullptr;
        QLabel* status = nullptr; // the status bar's first panel
    };
    // Callbacks into the window, run at each use rather than once. searchPage therefore gives the
    // page that exists at that moment or null, and messages may also yield null; the methods below
    // check both.
    struct Calls {
        std::function<void()> closePages;
        std::function<TSearch*()> searchPage;
        std::function<MessageBoxes*()> messages;
    };
    MainIndexerHost(Panels panels, Calls calls) : m_panels(panels), m_calls(std::move(calls)) {}

    // The text is set before the panel shows, so it never appears with an older message; raise()
    // puts it above its sibling widgets.
    void ShowIndexNotice(const QString& text) override {
        m_panels.noticeText->setText(text);
        m_panels.notice->show();
        m_panels.notice->raise();
    }
    void SetIndexNoticeText(const QString& text) override { m_panels.noticeText->setText(text); }
    // The maximum goes in first because QProgressBar ignores a value outside its range. Going from
    // maximum 100 to 500 at position 300, setting the value first would leave the bar where it
    // was.
    void SetIndexNoticeProgress(int position, int maximum) override {
        m_panels.noticeProgress->setMaximum(maximum);
        m_panels.noticeProgress->setValue(position);
    }
    // After hiding, the label is reset to IndexTexts::ClosingNotice, which it keeps until
    // ShowIndexNotice or SetIndexNoticeText writes another text.
    void HideIndexNotice() override {
        m_panels.notice->hide();
        m_panels.noticeText->setText(IndexTexts::ClosingNotice);
    }
    // Qt keeps override cursors on a stack, so every SetBusyCursor(true) needs its own
    // SetBusyCursor(false), or the wait cursor stays.
    void SetBusyCursor(bool busy) override {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void CloseDocumentPages() override { m_calls.closePages(); }
    // Both indexer reports are dropped while no search page exists; when the thread ends, the
    // page's cbSearchStringChange runs again.
    void ShowIndexerStatus(const QString& text) override {
        if (TSearch* page = m_calls.searchPage())
            page->ShowIndexerStatus(text);
    }
    void IndexerThreadTerminated() override {
        if (TSearch* page = m_calls.searchPage())
            page->cbSearchStringChange();
    }
    void SetStatusText(const QString& text) override { m_panels.status->setText(text); }
    // With no message boxes the answer counts as No. The box offers Yes and No with No as default,
    // and only an explicit Yes returns true.
    bool Confirm(const QString& text) override {
        MessageBoxes* boxes = m_calls.messages();
        return boxes && boxes->Show(TMainForm::kCaption, text, MsgType::Confirmation, mbYes | mbNo, mbNo) == mbYes;
    }
    void ShowError(const QString& text) override { show(text, MsgType::Error); }
    void ShowInformation(const QString& text) override { show(text, MsgType::Information); }
    // A zero or negative wait pumps pending events once and returns without asking stop; longer
    // waits go to IndexerHost::Wait.
    void Wait(int ms, const std::function<bool()>& stop) override {
        if (ms <= 0) {
            QCoreApplication::processEvents();
            return;
        }
        IndexerHost::Wait(ms, stop);
    }

private:
    // Shows with an OK button only; when messages yields null the text is dropped silently.
    void show(const QString& text, MsgType type) {
        if (MessageBoxes* boxes = m_calls.messages())
            boxes->Show(TMainForm::kCaption, text, type, mbOK, mbOK);
    }
    Panels m_panels;
    Calls m_calls;
};

// Order matters here. The host is made before the index controller, which receives only its raw
// pointer while m_indexerHost keeps it alive; the search controller in turn gets the index
// controller's raw pointer. The search page itself is not built here, only the factory that
// btnSearchClick calls when no page exists yet.
void TMainForm::buildSearch() {
    ViewerSession& s = *m_session;
    m_indexerHost = std::make_shared<MainIndexerHost>(
        MainIndexerHost::Panels{IndexNoticePanel, Label1, NoticeProgress, StatusPanels[0]},
        MainIndexerHost::Calls{[this] { closePages(); }, [this] { return searchPage(); },
                               [this] { return m_session->env().messages; }});
    m_indexer = std::make_shared<SearchIndexController>(m_indexerHost.get());
    m_indexer->SetTree(&s.Tree);
    m_search = std::make_shared<SearchController>();
    m_search->SetTree(&s.Tree);
    m_search->SetIndexer(m_indexer.get());
    m_search->OnSearchingChanged = [this](bool searching) { searchingChanged(searching); };

    QToolButton* searchButton = button(QStringLiteral("Search"));
    searchButton->setCheckable(true);
    // The button stays down while the search page shows; hiding it releases the button.
    connect(DocumentPanel, &QStackedWidget::currentChanged, this, [this](int) {
        button(QStringLiteral("Search"))->setChecked(searchButtonChecked(m_searchPage, currentPage() == m_searchPage));
    });
    connect(searchButton, &QToolButton::clicked, this, &TMainForm::btnSearchClick);
    if (QAction* item = menuItem(QStringLiteral("Search...")))
        connect(item, &QAction::triggered, this, &TMainForm::btnSearchClick);
    // Looks for a top-level menu whose text is exactly "&Update", ampersand included. Each such
    // menu gets a Rebuild item, which stays disabled until startIndexer decides through
    // CanRebuild.
    for (QAction* menu : menuBar()->actions()) {
        if (menu->text() == QLatin1String("&Update") && menu->menu()) {
            QAction* rebuild = addItem(menu->menu(), QStringLiteral("Rebuild Search Index..."));
            rebuild->setEnabled(false);
            connect(rebuild, &QAction::triggered, this, &TMainForm::RebuildSearchIndex1Click);
        }
    }

    // Each page build first hands the controller the current source id, name, folder and highlight
    // colour, then calls Setup, so a page made after a source switch starts from that source. The
    // page host argument is not used.
    m_factory.search = [this](PageHost& /*host*/, QWidget* parent) -> QWidget* {
        ViewerSession& s = *m_session;
        m_search->SetSource({selectedSourceId(), s.source().FSourceName, s.source().FSourceDir});
        m_search->SetHighlightColor(s.display().FHighlightColor);
        m_search->Setup();
        auto* page = new TSearch(m_search.get(), parent);
        page->OnOpenResult = [this](const OpenResultDecision& d) { openSearchResult(d); };
        // Closing the search returns the panel to the page it covered, or closes all pages when
        // none is left beside it.
        page->OnCloseSearch = [this] {
            if (!showPageBesideSearch())
                closePages();
        };
        page->OnMainStatus = [this](const QString& text) { StatusPanels[0]->setText(text); };
        // The page's hint goes into the Rebuild item's status tip; nothing happens when that item
        // is absent.
        page->OnRebuildHint = [this](const QString& hint) {
            if (QAction* rebuild = menuItem(QStringLiteral("Rebuild Search Index...")))
                rebuild->setStatusTip(hint);
        };
        // FFindAfterSearchText carries the find text kept from earlier searches (see
        // searchingChanged) into the new page.
        page->SetupFromSettings(FFindAfterSearchText);
        return page;
    };
}

void TMainForm::cancelSearch() {
    m_search->Cancel();
}

bool TMainForm::indexerRunning() const {
    return m_indexer->Running();
}

// At a close the index thread is given a second to end.
void TMainForm::stopIndexer() {
    // Nothing happens unless the thread is running, StopIndexer returns false and the window is
    // closing. Only then is the failure shown in the status bar and the close held back for 1000
    // ms through the session's wait.
    if (!m_indexer->Running() || m_indexer->StopIndexer() || !m_session->guards().FClosing)
        return;
    StatusPanels[0]->setText(IndexTexts::ClosingFailed);
    m_session->env().wait(1000);
}

void TMainForm::startIndexer() {
    ViewerSession& s = *m_session;
    // A running thread is left alone, so a tree reload during a run starts no second one.
    if (m_indexer->Running())
        return;
    // Each start follows a (re)load of the tree: a result of an earlier run is not for it.
    m_indexer->TreeReplaced();
    m_indexer->SetSource({s.folders().FAppDataDir, s.source().FSourceDir, s.source().FSourceName, selectedSourceId()});
    // The Rebuild item's state is recomputed at each start from CanRebuild, given whether the
    // Update button is enabled.
    if (QAction* rebuild = menuItem(QStringLiteral("Rebuild Search Index...")))
        rebuild->setEnabled(m_indexer->CanRebuild(button(QStringLiteral("Update"))->isEnabled()));
    m_indexer->StartIndexer();
}

// The source has no search index yet: made from the freshly loaded catalogue.
void TMainForm::createSearchIndex(const QString& sourceName) {
    ViewerSession& s = *m_session;
    const IndexSource source{s.folders().FAppDataDir, s.source().FSourceDir, sourceName, selectedSourceId()};
    // indexPath is optional: with no path for this source nothing is created. The name comes from
    // the argument, not from the session's current source name.
    if (const auto index = source.indexPath())
        createSearchIndexIfMissing(s.Tree, *index, source.manifestPath());
}

// An index of the earlier structure is deleted and the user told.
void TMainForm::deleteEarlierIndex(const QString& sourceName) {
    const auto legacy = legacySearchIndexPath(m_session->folders().FAppDataDir, sourceName);
    // The user is told only when a legacy path exists and removeLegacySearchIndex reports that it
    // removed it.
    if (legacy && removeLegacySearchIndex(*legacy))
        message(legacyIndexNotice(sourceName), MsgType::Information);
}

void TMainForm::destroySearch() {
    // The page holds the controller; the worker is joined before the trees go.
    if (m_searchPage) {
        // The page is taken out of the stacked panel before it is deleted; the index controller is
        // closed only after that.
        DocumentPanel->removeWidget(m_searchPage);
        delete m_searchPage.data();
    }
    if (m_indexer)
        m_indexer->Close();
}

TSearch* TMainForm::searchPage() const {
    // Null when no search page exists or when the stored widget is not a TSearch.
    return qobject_cast<TSearch*>(m_searchPage.data());
}

bool TMainForm::showPageBesideSearch() {
    // Returns false without touching the panel when no other page is held; otherwise it blends to
    // that page and reactivates it according to its kind.
    QWidget* other = pageBesideSearch();
    if (!other)
        return false;
    QuickBlend(other);
    // The page takes its commands back (print, find, zoom) as when it opened.
    if (m_documentPage && other == m_documentPage->widget()) {
        m_documentPage->activate();
    } else if (auto* photo = qobject_cast<TImageForm*>(other)) {
        // The image page is activated with true only for a selected quelt node that is not the
        // tree's first node and has no children. Zoom is re-enabled in both button and menu
        // because btnSearchClick turned them off.
        const TQueltTreeNode* node = AsQuelt(m_session->Tree.GetSelected());
        photo->Activate(node && node != m_session->Tree.Items().GetFirstNode() && node->GetCount() == 0);
        button(QStringLiteral("Zoom"))->setEnabled(true);
        if (QAction* zoom = menuItem(QStringLiteral("Zoom")))
            zoom->setEnabled(true);
    } else if (auto* folder = qobject_cast<TFM_Navigation*>(other)) {
        folder->Activate();
    }
    return true;
}

QWidget* TMainForm::pageBesideSearch() const {
    // The page counts only when it exists, is not the search page itself and is still inside
    // DocumentPanel.
    return m_page && m_page != m_searchPage && DocumentPanel->indexOf(m_page) >= 0 ? m_page.data() : nullptr;
}

void TMainForm::searchingChanged(bool searching) {
    // The session flag follows every change; the rest runs only when a search ends.
    m_session->setSearching(searching);
    if (searching)
        return;
    // An empty find text leaves the earlier FFindAfterSearchText in place.
    if (!m_search->FindAfterSearchText.isEmpty())
        FFindAfterSearchText = m_search->FindAfterSearchText;
    if (m_closeAfterSearch) {
        // The flag is cleared before the close is queued, so a second end of search queues no
        // second close. singleShot(0) runs close() from the event loop after this handler returns.
        m_closeAfterSearch = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TMainForm::btnSearchClick() {
    QToolButton* searchButton = button(QStringLiteral("Search"));
    // The toolbar is disabled and the wait cursor set for the whole handler. done undoes both and
    // sets the button from the page state on every return path; it captures by reference, so it
    // may only run before this function returns.
    setToolbarEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto done = [&] {
        // The button's own toggle does not count: down exactly while the search page shows.
        searchButton->setChecked(searchButtonChecked(m_searchPage, currentPage() == m_searchPage));
        setToolbarEnabled(true);
        QApplication::restoreOverrideCursor();
    };
    TSearch* page = searchPage();
    if (page && currentPage() == page) {
        // A second press gives the panel back to the page the search covered.
        showPageBesideSearch();
        done();
        return;
    }
    // Zoom is switched off in menu and toolbar while the search page shows; showPageBesideSearch
    // turns it back on for an image page.
    searchButton->setChecked(true);
    if (QAction* zoom = menuItem(QStringLiteral("Zoom")))
        zoom->setEnabled(false);
    button(QStringLiteral("Zoom"))->setEnabled(false);
    if (!page) {
        QWidget* made = nullptr;
        try {
            // A missing factory, a throwing factory and a widget that is not a TSearch all end the
            // same way: the widget, if any, is deleted, the button released and the press ends
            // with no page.
            made = m_factory.search ? m_factory.search(*m_pageHost, DocumentPanel) : nullptr;
        } catch (...) {
            made = nullptr;
        }
        page = qobject_cast<TSearch*>(made);
        if (!page) {
            delete made;
            searchButton->setChecked(false);
            done();
            return;
        }
        // The page is stored and added to the panel once; later presses reuse it.
        m_searchPage = page;
        DocumentPanel->addWidget(page);
    }
    QuickBlend(page);
    // Nothing on the search page prints, finds or goes full screen.
    m_pageHost->applyPrintRule(false, false);
    m_search->PageOpened();
    // While an index run is on, the page shows the Loading status with 0 at once rather than
    // waiting for the next report.
    if (m_indexer->Running())
        page->ShowIndexerStatus(formatIndexerStatus(IndexTexts::Loading, 0));
    page->RefreshGroupCaption();
    // Focus goes to the search string on the text tab, otherwise to the start date.
    if (page->SearchType->currentWidget() == page->TextSearchPage)
        page->cbSearchString->setFocus();
    else
        page->FromDate->setFocus();
    // With the Find Text button down, btnFindTextClick runs again for the page now shown.
    if (findTextDown())
        btnFindTextClick();
    done();
}

void TMainForm::openSearchResult(const OpenResultDecision& d) {
    // A decision without a node is ignored entirely, including its find text.
    if (!d.node)
        return;
    // FFindAfterOpen is only ever set here, never cleared.
    if (d.findAfterOpen) {
        FFindAfterSearchText = d.findText;
        FFindAfterOpen = true;
    }
    switch (d.action) {
    case OpenResultAction::None:
        break;
    case OpenResultAction::SelectNode:
        selectNodeFromPage(d.node->GetAbsoluteIndex());
        break;
    case OpenResultAction::OpenInPopout:
        OpenInPopout(d.node);
        break;
    case OpenResultAction::CloseSearchPage:
        showPageBesideSearch();
        break;
    }
}

void TMainForm::RebuildSearchIndex1Click() {
    ViewerSession& s = *m_session;
    // The source is refreshed before the rebuild, as in startIndexer, so the rebuild works on the
    // source selected now.
    m_indexer->SetSource({s.folders().FAppDataDir, s.source().FSourceDir, s.source().FSourceName, selectedSourceId()});
    m_indexer->RebuildSearchIndex1Click();
}

} // namespace vx::viewer
