// The page road of the main window: the checks before a selection changes, the debounce, the page
// of the selected node, the document loading, and the history.
#include "MainForm.h"

#include "viewer/main/DocumentHtml.h"
#include "viewer/main/stored/StoredFiles.h"
#include "viewer/main/ui/StandInDocumentPage.h"
#include "viewer/pages/PopoutLayout.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "common/ui/ProgressForm.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "update/UpdateSettingNames.h"
#include "update/UsageStats.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace vx::viewer {

void TMainForm::setStatusText(const QString& text) {
    StatusPanels[0]->setText(text);
}

void TMainForm::resetStatusBar() {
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
    const bool keep = keepDocument && m_page && m_documentPage && m_page == m_documentPage->widget();
    if (m_page && !keep && !(keepSearch && m_page == m_searchPage)) {
        DocumentPanel->removeWidget(m_page);
        delete m_page.data();
    }
    if (!keepSearch && m_searchPage) {
        // Later: a search (or its closing wait) may still be running inside the page.
        DocumentPanel->removeWidget(m_searchPage);
        m_searchPage->hide();
        m_searchPage->deleteLater();
        m_searchPage = nullptr;
    }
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
    page->setUpdatesEnabled(true);
    QuickBlend(page);
    if (!m_pageBefore.isNull())
        fadeOut(std::exchange(m_pageBefore, QPixmap()));
    if (m_loading) {
        // The new page replaces the loading page.
        DocumentPanel->removeWidget(m_loading);
        delete m_loading.data();
    }
}

bool TMainForm::openUrl(const QString& url) {
    if (m_session->env().openUrl)
        return m_session->env().openUrl(url);
    return QDesktopServices::openUrl(QUrl(url));
}

void TMainForm::TreeChanging(TDCTreeNode* node, bool& allow) {
    ViewerSession& s = *m_session;
    const bool ctrl = modifierHeld(Qt::ControlModifier) && !m_programmatic;
    const bool alt = modifierHeld(Qt::AltModifier);
    allow = !ctrl && !alt && !s.guards().FPageLoading && DocumentPanel->isEnabled();
    if (allow) {
        if (m_documentPage && currentPage() == m_documentPage->widget())
            if (HistoryEntry* e = m_history.checkedEntry())
                e->tag = m_documentPage->verticalPosition();
        m_treeMouse = false;
        return;
    }
    TQueltTreeNode* n = AsQuelt(node);
    if (!n)
        return;
    const bool document = n->Parent() && n->GetCount() == 0;
    if (ctrl && document) {
        if (popoutAllowed(selectedSourceId())) {
            if (s.env().openPopout)
                s.env().openPopout(n->Record_ID);
            else
                OpenInPopout(n);
        } else {
            message(QStringLiteral("Only Tessels can be viewed in a popout window."), MsgType::Information);
        }
    } else if (alt && !ctrl) {
        const QString address = catalogWebAddress(s.program().FUpdateBaseURL, selectedSourceId(), n->GetCount() > 0,
                                                  n->Record_ID, n->Filename);
        if (!openUrl(address))
            message(QStringLiteral("An error occurred when trying to open the link in your default browser!"),
                    MsgType::Information);
    }
}

void TMainForm::TreeChange(TDCTreeNode* node) {
    ViewerSession& s = *m_session;
    TreeNodeChange->stop();
    TreeNodeChange->setInterval(treeChangeDelay(m_repeatedChange, node && node->GetCount() > 0));
    TreeNodeChange->start();
    m_repeatedChange = true;
    GoToSelectUponOpeningMI->setVisible(false);
    GoToSelectUponOpeningMI->setEnabled(false);
    const QString def =
        ReadRegString(QStringLiteral("Startup"), s.source().FSourceName + QStringLiteral(" - Default"), QString());
    const TQueltTreeNode* n = AsQuelt(node);
    if (!def.isEmpty() && (!n || def != n->Record_ID)) {
        GoToSelectUponOpeningMI->setVisible(true);
        GoToSelectUponOpeningMI->setEnabled(true);
    }
}

void TMainForm::TreeKeyDown(int key) {
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        TreeChange(m_session->Tree.GetSelected());
}

void TMainForm::TreeMouseDown() {
    m_repeatedChange = false;
}

QString TMainForm::sourceFolder() {
    return m_session->source().FSourceDir;
}

QString TMainForm::documentsDir() {
    return m_session->folders().FDocumentsDir;
}

bool TMainForm::largerFonts() {
    return m_session->display().FLargerFonts;
}

TQueltTree* TMainForm::tree() {
    return &m_session->Tree;
}

// A folder page's button: as a click on the tree row, so the page opens after the short wait.
void TMainForm::selectNodeFromPage(int absoluteIndex) {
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
    StatusPanels[2]->setText(n->Record_ID);
    StatusPanels[3]->setText(QString::number(n->Version));
    StatusPanels[4]->setText(StatusDateText(n->Last_Modified, Now()));
}

void TMainForm::TreeNodeChangeTimer() {
    ViewerSession& s = *m_session;
    setToolbarEnabled(false);
    TreeNodeChange->stop();
    TQueltTreeNode* node = AsQuelt(s.Tree.GetSelected());
    if (!node) {
        setToolbarEnabled(true);
        return;
    }
    const bool first = node == s.Tree.Items().GetFirstNode();
    m_history.opened(node->Text(), node->Record_ID, first, node->GetCount() > 0);
    rebuildHistoryMenu();
    s.setPageLoading(true);
    const PageDecision d = decidePage(node, first, s.display().FProgressThreshold);
    // The search page stays beside the new page, whether it shows or not; a document page
    // takes the next document.
    closePages(!m_searchPage.isNull(), d.kind == PageKind::Document);
    resetStatusBar();
    try {
        if (d.kind == PageKind::Folder) {
            // The commands follow the folder page even when no page is made.
            folderPageActivated();
            if (m_factory.folder) {
                if (QWidget* page = m_factory.folder(*this, node, DocumentPanel)) {
                    m_page = page;
                    preparePage();
                    showPage(page);
                }
            }
            QCoreApplication::processEvents();
        } else {
            if (!first)
                ShowDocumentInfo(node->GetAbsoluteIndex());
            QCoreApplication::processEvents();
            if (d.kind == PageKind::Photo) {
                openPhotoPage(node);
            } else {
                if (d.loadingPage) {
                    showLoadingPage();
                    m_loading->lblStatus->setText(QLatin1Char('"') + node->Text() + QLatin1Char('"'));
                    QCoreApplication::processEvents();
                }
                openDocumentPage(node, first);
            }
        }
    } catch (...) {
    }
    if (s.guards().FFirstActivation) {
        DiscontinuedTimer->start(500);
        s.activated();
    }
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
    if (!first && node->GetCount() == 0 && !photo) {
        QString name = node->Filename;
        if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
            name.truncate(dot);
        try {
            LogUsage(name, 0);
        } catch (...) {
        }
    }
    LoadingPanel->hide();
    setToolbarEnabled(true);
    s.setPageLoading(false);
}

void TMainForm::preparePage() {
    ViewerSession& s = *m_session;
    if (!s.folders().FTempDir.isEmpty())
        QDir().mkpath(s.folders().FTempDir);
    StatusPanels[0]->clear();
    // Every page waits for the main window, at least one step.
    int steps = 0;
    do {
        s.env().wait(250);
        ++steps;
    } while (!isVisible() && steps < 9);
    if (steps <= 7 && !s.guards().FFirstActivation && !s.guards().FClosing && !m_fullScreen && isVisible())
        TreeView->setFocus();
}

void TMainForm::openPhotoPage(TQueltTreeNode* node) {
    ViewerSession& s = *m_session;
    QByteArray picture;
    if (m_package.open(s.source().FSourceDir, node->Filename) == DocumentPackage::Status::Ok)
        picture = m_package.member(node->Primary_Filename).value_or(QByteArray());
    if (!m_factory.photo)
        return;
    if (QWidget* page = m_factory.photo(*this, node->Text(), picture, DocumentPanel)) {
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
        m_factory.document ? m_factory.document(*this, DocumentPanel) : new TStandInDocumentPage(DocumentPanel);
    m_documentPage = page;
    m_page = page->widget();
    return page;
}

void TMainForm::openDocumentPage(TQueltTreeNode* node, bool homePage) {
    ViewerSession& s = *m_session;
    bool kept = false;
    DocumentPage* page = nextDocumentPage(kept);
    // The kept page is made as new only after the last wait for messages before it fills:
    // emptied and filled in one go, it is laid out once.
    const auto asNew = [page, &kept] {
        if (std::exchange(kept, false))
            page->reuse();
    };
    try {
        const DocumentPackage::Status status = m_package.open(s.source().FSourceDir, node->Filename);
        if (status == DocumentPackage::Status::Missing) {
            asNew();
            page->showMissingFile(missingFileHtml());
            showPage(page->widget());
            QCoreApplication::processEvents();
            s.setPageLoading(false);
            preparePage();
            return;
        }
        ensureHeaderFooter();
        QCoreApplication::processEvents();
        asNew();
        page->setTitle(node->Text(), homePage);
        if (status == DocumentPackage::Status::Damaged) {
            page->loadChanges(QByteArray());
            if (!s.folders().FNetworkData) {
                // Deleted and opened again: the node then shows the missing-file page.
                QFile::remove(m_package.path());
                TreeNodeChange->setInterval(500);
                TreeNodeChange->start();
                s.setPageLoading(false);
                showPage(page->widget());
                return;
            }
            message(QStringLiteral("This file is corrupt and cannot be read."), MsgType::Information);
        } else if (status == DocumentPackage::Status::OpenError) {
            // Busy or not ours to read: the file stays.
            message(QStringLiteral("This file is corrupt and cannot be read."), MsgType::Information);
        } else {
            const QString comment = m_package.comment();
            if (comment != expectedArchiveComment(node->Last_Modified, node->Version)) {
                if (const auto stamp = parseArchiveComment(comment)) {
                    node->Last_Modified = stamp->date;
                    node->Version = stamp->version;
                    ShowDocumentInfo(node->GetAbsoluteIndex());
                    // Only that record changes on disk: the file keeps every item the user does not see.
                    if (!s.folders().FNetworkData)
                        if (const auto manifest =
                                findInFolder(toNativePath(s.source().FSourceDir), QStringLiteral("Catalog.man")))
                            patchManifestRecord(*manifest, node->Record_ID, *stamp);
                }
            }
            const bool changes = m_package.hasChangesMember();
            if (!progressFollowsViewer(s.display().FProgressThreshold, node->Signature))
                StatusPanels[0]->setText(QStringLiteral("Loading the document, Please Wait..."));
            QByteArray html = ExtractDocumentHtml(node->Primary_Filename, true);
            // Printing takes the document without the larger fonts.
            QByteArray printText;
            if (s.display().FLargerFonts && !html.isEmpty())
                printText = ExtractDocumentHtml(node->Primary_Filename, true, true);
            if (homePage) {
                HomePageOptions o;
                o.productVersion = s.program().productVersion;
                o.fileVersion = s.program().fileVersion;
                o.gatewayProblem = IsGatewayConfigurationProblem();
                const TQueltTreeNode* source = AsQuelt(s.Catalogs.GetSelected());
                o.lastUpdate = source ? source->Last_Modified : 0;
                o.sourceName = s.source().FSourceName;
                html = rewriteHomePage(html, o);
                if (!printText.isEmpty())
                    printText = rewriteHomePage(printText, o);
            }
            loadPackageDocument(*page, m_package, node, html, printText, changes);
        }
        if (node->ImageIndex() > 1)
            page->setRetired(retiredText(node));
        page->setPlaceholders(nodePlaceholders(node));
        page->activate();
    } catch (...) {
    }
    asNew();
    showPage(page->widget());
    // Back where the user left it, once the page shows.
    if (const HistoryEntry* e = m_history.checkedEntry(); e && e->tag > 25)
        page->setVerticalPosition(e->tag);
    preparePage();
}

QByteArray TMainForm::ExtractDocumentHtml(const QString& member, bool withHeaderFooter, bool forPrint) {
    return extractHtml(m_package, member, withHeaderFooter, forPrint);
}

QByteArray TMainForm::extractHtml(DocumentPackage& package, const QString& member, bool withHeaderFooter,
                                  bool forPrint) {
    ViewerSession& s = *m_session;
    bool error = false;
    const auto text = package.member(member, &error);
    if (error) {
        message(QStringLiteral("Unable to load the file. An unexpected error occured."), MsgType::Information);
        return {};
    }
    if (!text)
        return {};
    DocumentRewriteOptions o;
    o.headerFooter = withHeaderFooter;
    o.headerFooterDir = s.folders().FHeaderFooterDir;
    o.forceArial = ReadRegBool(QStringLiteral("App Settings"), QStringLiteral("Force Arial"), false);
    o.largerFonts = s.display().FLargerFonts && !forPrint;
    return rewriteDocumentHtml(*text, o);
}

void TMainForm::ensureHeaderFooter() {
    const QString hf = m_session->folders().FHeaderFooterDir;
    if (hf.isEmpty() || (QFileInfo::exists(hf + QStringLiteral("Header.html")) &&
                         QFileInfo::exists(hf + QStringLiteral("Footer.html")) &&
                         QFileInfo::exists(hf + QStringLiteral("QueltLogo.gif"))))
        return;
    QDir().mkpath(hf);
    ZipReader templates;
    if (templates.openData(storedHeaderFooterZip()))
        templates.extractAll(hf);
    if (ReadRegBool(QStringLiteral("App Settings"), QStringLiteral("Force Arial"), false)) {
        QFile header(hf + QStringLiteral("Header.html"));
        if (header.open(QIODevice::ReadOnly)) {
            const QByteArray text = removeFuturaFonts(header.readAll());
            header.close();
            atomicWriteFile(hf + QStringLiteral("Header.html"), text);
        }
    }
}

void TMainForm::loadPackageDocument(DocumentPage& page, DocumentPackage& package, const TQueltTreeNode* node,
                                    const QByteArray& html, const QByteArray& printText, bool changes) {
    page.setArchiveName(package.path(), package.shared());
    page.loadChanges(QByteArray());
    page.setPrintText(printText);
    page.loadDocument(html, QFileInfo(package.path()).absolutePath() + QLatin1Char('/'));
    if (changes)
        if (const QByteArray text = changesHtml(package, node); !text.isEmpty())
            page.loadChanges(text);
}

QByteArray TMainForm::changesHtml(DocumentPackage& package, const TQueltTreeNode* node) {
    try {
        DocumentRewriteOptions o;
        o.headerFooter = false;
        o.forceArial = ReadRegBool(QStringLiteral("App Settings"), QStringLiteral("Force Arial"), false);
        o.largerFonts = m_session->display().FLargerFonts;
        bool error = false;
        const auto member = package.member(changesMemberName(node->Primary_Filename), &error);
        if (member && !member->isEmpty())
            return rewriteDocumentHtml(*member, o);
    } catch (...) {
    }
    return {};
}

QList<Placeholder> TMainForm::nodePlaceholders(const TQueltTreeNode* node) const {
    return {{QStringLiteral("[title]"), node->Text()},
            {QStringLiteral("[id]"), node->Record_ID},
            {QStringLiteral("[division]"), m_session->source().FSourceName},
            {QStringLiteral("[version]"), QString::number(node->Version)},
            {QStringLiteral("[date]"), FormatDateText(QStringLiteral("m/d/yyyy"), true, node->Last_Modified)},
            {QStringLiteral("width=\"726\""), QStringLiteral("width=\"710\"")},
            {QStringLiteral("width=\"720\""), QStringLiteral("width=\"710\"")}};
}

QString TMainForm::retiredText(const TQueltTreeNode* node) {
    return QStringLiteral("Retired on ") +
           FormatDateText(QStringLiteral("dddd - mmmm d^, yyyy"), true, node->Discontinued_Date);
}

bool TMainForm::IsGatewayConfigurationProblem() const {
    namespace us = updatesettings;
    return vx::viewer::IsGatewayConfigurationProblem(
        ReadRegBool(us::kSection, us::kInternetUpdate.name, us::kInternetUpdate.fallback),
        ReadRegString(us::kSection, us::kAlternateFileLocation.name, QString()));
}

void TMainForm::GoToItem(const QString& sourceId, const QString& itemId) {
    ViewerSession& s = *m_session;
    if (sourceId != selectedSourceId()) {
        for (int i = 0; i < s.Catalogs.GetCount(); ++i) {
            TQueltTreeNode* n = s.Catalogs.GetItem(i);
            if (n && n->Record_ID == sourceId) {
                s.Catalogs.SetSelected(n); // the switch comes back here with the pending ids
                break;
            }
        }
    } else {
        for (int i = 0; i < s.Tree.GetCount(); ++i) {
            TQueltTreeNode* n = s.Tree.GetItem(i);
            if (n && n->Record_ID == itemId) {
                m_programmatic = true;
                s.Tree.SetSelected(n);
                m_programmatic = false;
                TreeChange(n);
                s.clearStartItem();
                break;
            }
        }
    }
    if (isMinimized())
        showNormal();
}

void TMainForm::rebuildHistoryMenu() {
    HistoryMenu->clear();
    const QList<HistoryEntry>& entries = m_history.entries();
    for (int i = 0; i < entries.size(); ++i) {
        QAction* a = HistoryMenu->addAction(entries[i].caption);
        a->setCheckable(true);
        a->setChecked(entries[i].checked);
        a->setToolTip(entries[i].recordId);
        connect(a, &QAction::triggered, this, [this, i] { HistoryItemClick(i); });
    }
    button(QStringLiteral("History"))->setEnabled(m_history.buttonEnabled());
}

void TMainForm::HistoryItemClick(int index) {
    ViewerSession& s = *m_session;
    if (index < 0 || index >= m_history.entries().size())
        return;
    const QString id = m_history.entries()[index].recordId;
    for (int i = 0; i < s.Tree.GetCount(); ++i) {
        TQueltTreeNode* n = s.Tree.GetItem(i);
        if (n && n->Record_ID == id) {
            m_programmatic = true;
            s.Tree.SetSelected(n);
            m_programmatic = false;
            return;
        }
    }
}

void TMainForm::MoveBackwardsThroughViewedClick() {
    if (const auto i = m_history.backward())
        HistoryItemClick(*i);
}

void TMainForm::MoveForwardsThroughViewedClick() {
    if (const auto i = m_history.forward())
        HistoryItemClick(*i);
}

void TMainForm::CompletelyCollapsetheTree1Click() {
    ViewerSession& s = *m_session;
    if (TDCTreeNode* first = s.Tree.Items().GetFirstNode()) {
        m_programmatic = true;
        s.Tree.SetSelected(first);
        m_programmatic = false;
    }
    s.Tree.FullCollapse();
}

void TMainForm::CompletelyExpandtheTree1Click() {
    m_session->Tree.FullExpand();
}

} // namespace vx::viewer
