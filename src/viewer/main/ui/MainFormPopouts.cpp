// Pop-out windows of the main window: a document opened in a free-standing document page, listed
// in the Window menu, brought forward and arranged from there and kept in front of the main window
// when the program becomes active.
#include "MainForm.h"

#include "catalog/stored/StoredFiles.h"
#include "viewer/main/DocumentLoad.h"
#include "viewer/main/Log.h"
#include "viewer/main/PageRoad.h"
#include "viewer/main/TreeSelection.h"
#include "viewer/main/ui/ViewerFormPage.h"

#include "catalog/QueltTree.h"
#include "common/ui/ProgressForm.h"
#include "platform/Result.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// The pictures of the Window menu's entries: a page, and a greyed page for a retired document.
QIcon popoutIcon(int image) {
    // A 16 by 16 transparent pixmap, so only the drawn page shows; the outline covers x 3 to 13
    // and y 1 to 14.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Only kRetiredPopoutImage draws in grey; every other image number draws in blue.
    const QColor ink = image == kRetiredPopoutImage ? QColor(150, 150, 150) : QColor(40, 90, 170);
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 13);
    // The loop draws three text lines, at y 4, 7 and 10, and stops before reaching 13.
    for (int y = 4; y < 13; y += 3)
        p.drawLine(5, y, 11, y);
    return QIcon(pm);
}

// A pop-out for the node, centred on the main window and as large as its page container, with the
// loading page over it when the package is large.
TViewerFormPage* makePopout(TMainForm& main, const QString& sourceId, const TQueltTreeNode& node,
                            const ViewerSession& s, QPointer<TProgressForm>& loading) {
    // With no parent widget the page becomes a top-level window instead of a child of the main
    // window.
    auto* form = new TViewerFormPage(main.pageHost(), nullptr);
    form->SetPopoutMode(s.source().FSourceName, &main);
    form->SourceId = sourceId;
    form->DocumentId = node.Record_ID;
    form->VersionText = QString::number(node.Version);
    form->DocumentDate = node.Last_Modified;
    // If the main window has no screen, placement assumes a 1920 by 1080 desktop at the origin.
    const QRect desktop = main.screen() ? main.screen()->availableVirtualGeometry() : QRect(0, 0, 1920, 1080);
    // popoutFrame sizes and centres the window from the main frame, the document panel's size and
    // the desktop.
    form->setGeometry(popoutFrame(main.frameGeometry(), main.DocumentPanel->size(), desktop));
    if (s.display().FLargerFonts) {
        QFont f = form->font();
        // Larger fonts scale the point size by 1.25, so 8 pt becomes 10 pt.
        f.setPointSizeF(f.pointSizeF() * 1.25);
        form->setFont(f);
    }
    // decidePage compares the node against the progress threshold. The loading page is returned
    // through the QPointer so the caller can delete it, and the pointer becomes null if the form
    // is freed first.
    if (decidePage(&node, false, s.display().FProgressThreshold).loadingPage) {
        loading = new TProgressForm(form);
        loading->lblStatus->setText(QLatin1Char('"') + node.Text() + QLatin1Char('"'));
        loading->setGeometry(form->rect());
        loading->show();
        loading->raise();
        // The form is shown and events are processed so the loading page paints before the
        // blocking load starts.
        form->show();
        QCoreApplication::processEvents();
    }
    return form;
}

} // namespace

void TMainForm::buildWindowMenu(QMenu* menu) {
    // Kept so that showPopout and popoutClosed can add and remove the per-window actions on this
    // menu.
    WindowMenu = menu;
    menu->setObjectName(QStringLiteral("WindowMenu"));
    QAction* open = addItem(menu, kPopoutCommandCaption, QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [this] {
        // Ctrl+O can fire without the menu opening, so this rechecks the rule that mi_WindowClick
        // only applies on aboutToShow.
        if (!popoutCommandEnabled(m_pageHost->selectedNodeIsDocument(), selectedSourceId()))
            return;
        OpenInPopout(AsQuelt(m_session->Tree.GetSelected()));
    });
    menu->addSeparator();
    connect(addItem(menu, QStringLiteral("Bring all popout windows to the front")), &QAction::triggered, this,
            &TMainForm::BringalltothefrontMIClick);
    connect(addItem(menu, QStringLiteral("Arrange all Horizontally")), &QAction::triggered, this,
            &TMainForm::ArrangeallHorizontallyMIClick);
    connect(addItem(menu, QStringLiteral("Arrange all Vertically")), &QAction::triggered, this,
            &TMainForm::ArrangeallVerticallyMIClick);
    menu->addSeparator();
    connect(menu, &QMenu::aboutToShow, this, &TMainForm::mi_WindowClick);
    // The session's menu-open flag stays true from aboutToShow until aboutToHide.
    connect(menu, &QMenu::aboutToHide, this, [this] { m_session->setMenuOpen(false); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Activation raises the pop-outs, and any other application state counts as deactivation.
        if (state == Qt::ApplicationActive)
            AppActivate();
        else
            AppDeactivate();
    });
}

void TMainForm::mi_WindowClick() {
    m_session->setMenuOpen(true);
    if (QAction* a = menuItem(kPopoutCommandCaption))
        a->setEnabled(popoutCommandEnabled(m_pageHost->selectedNodeIsDocument(), selectedSourceId()));
}

QList<TViewerForm*> TMainForm::popouts() const {
    QList<TViewerForm*> out;
    for (const WindowMenuBook::Entry& e : m_popoutBook.entries())
        out << static_cast<TViewerForm*>(const_cast<void*>(e.popout));
    return out;
}

QAction* TMainForm::popoutItem(const TViewerForm* popout) const {
    // Returns null for a window that has no Window menu item.
    return m_popoutItems.value(popout);
}

TViewerForm* TMainForm::OpenInPopout(TQueltTreeNode* node) {
    ViewerSession& s = *m_session;
    // Only leaf nodes that have a parent can open; the root and nodes with children return null.
    if (!node || !node->Parent() || node->GetCount() > 0)
        return nullptr;
    if (!popoutAllowed(selectedSourceId())) {
        message(kDataSheetRefusal, MsgType::Information);
        return nullptr;
    }
    // From here on, every path that returns restores the override cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<TProgressForm> loading;
    TViewerFormPage* form = makePopout(*this, selectedSourceId(), *node, s, loading);
    DocumentPackage package;
    DocumentLoad load(s, package, storedHeaderFooterZip);
    const DocumentPackage::Status status = load.open(*node);
    form->ArchiveName = node->Filename;
    // A missing file still shows its window with the missing-file page. It returns before
    // showPopout, so the window gets no Window menu entry and no destroyed hookup.
    if (status == DocumentPackage::Status::Missing) {
        form->setTitle(node->Text(), false);
        QCoreApplication::processEvents();
        form->showMissingFile(missingFileHtml());
        s.setPageLoading(false);
        // Deleting a null QPointer's data is harmless when no loading page was made.
        delete loading.data();
        form->show();
        QApplication::restoreOverrideCursor();
        return form;
    }
    load.prepareHeaderFooter();
    form->setTitle(node->Text(), false);
    if (status == DocumentPackage::Status::Ok) {
        form->UpdateStatusBar();
        // When the viewer does not show progress itself, the main window's status bar does.
        if (!progressFollowsViewer(s.display().FProgressThreshold, node->Signature))
            StatusPanels[0]->setText(QStringLiteral("Loading the document, Please Wait..."));
    }
    const DocumentContent c = load.read(*node, {false, false});
    if (c.reopen) {
        // The package went and the main window's page opens again; the hidden window is freed
        // rather than left behind.
        TreeNodeChange->setInterval(500);
        TreeNodeChange->start();
        s.setPageLoading(false);
        // The form has no destroyed connection yet, so freeing it here leaves nothing in the book.
        delete form;
        QApplication::restoreOverrideCursor();
        return nullptr;
    }
    showPopout(*form, c, *node, loading);
    QApplication::restoreOverrideCursor();
    return form;
}

// The loaded document into the pop-out, and its entry in the Window menu.
void TMainForm::showPopout(TViewerFormPage& form, const DocumentContent& c, const TQueltTreeNode& node,
                           QPointer<TProgressForm>& loading) {
    // A non-Ok status loads an empty change set into the page.
    if (c.status != DocumentPackage::Status::Ok)
        form.loadChanges(QByteArray());
    for (const QString& text : c.messages)
        message(text, MsgType::Information);
    if (c.status == DocumentPackage::Status::Ok) {
        // Content, the retired notice and placeholders are applied only for an Ok load; each
        // message is reported whatever the status.
        loadContent(form, c);
        if (!c.retired.isEmpty())
            form.setRetired(c.retired);
        form.setPlaceholders(c.placeholders);
        StatusPanels[0]->clear();
    }
    form.activate();
    // Deleted after activation, so the loading page covers the form until the content is in.
    delete loading.data();
    // The book hands out a tag. The menu action and the form both carry it, and the click handler
    // finds the window by tag through the book instead of holding a pointer.
    const WindowMenuBook::Entry& entry = m_popoutBook.add(&form, form.windowTitle(), node.ImageIndex() > 1);
    form.Tag = entry.tag;
    QAction* item = WindowMenu->addAction(popoutIcon(entry.image), node.Text());
    item->setData(entry.tag);
    const int tag = entry.tag;
    connect(item, &QAction::triggered, this, [this, tag] { BringPopuToTheFront(tag); });
    m_popoutItems.insert(&form, item);
    // Whatever closes or frees the window, its entry goes with it.
    TViewerForm* popout = &form;
    // On destroyed, the captured pointer is used only as a key into the book and the item map.
    connect(popout, &QObject::destroyed, this, [this, popout](QObject*) { popoutClosed(popout); });
    // The Window menu is made visible once a pop-out exists.
    WindowMenu->menuAction()->setVisible(true);
    form.show();
    form.raise();
}

void TMainForm::openInPopout(const QString& sourceId, const QString& itemId) {
    // An item from another source is navigated to instead; pop-outs open only from the selected
    // source's tree.
    if (sourceId != selectedSourceId()) {
        GoToItem(sourceId, itemId);
        return;
    }
    // The record id matches case-insensitively; no match opens nothing.
    if (TQueltTreeNode* n = findRecord(m_session->Tree, itemId, Qt::CaseInsensitive))
        OpenInPopout(n);
}

void TMainForm::popoutClosed(QWidget* popout) {
    m_popoutBook.remove(popout);
    if (QAction* item = m_popoutItems.take(popout)) {
        WindowMenu->removeAction(item);
        // The action is freed later through the event loop, not at once.
        item->deleteLater();
    }
}

void TMainForm::popoutActivated(QWidget* popout, bool active) {
    // The active pop-out's item stands out in the Window menu.
    if (QAction* item = m_popoutItems.value(popout)) {
        QFont f = item->font();
        f.setBold(active);
        item->setFont(f);
    }
}

void TMainForm::bringToFront() {
    // A minimised window is restored first, because raising it alone would not show it.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TMainForm::BringPopuToTheFront(int tag) {
    // A number no open pop-out carries brings nothing forward.
    if (auto* w = static_cast<TViewerForm*>(const_cast<void*>(m_popoutBook.popoutOf(tag)))) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

void TMainForm::BringalltothefrontMIClick() {
    for (TViewerForm* w : popouts()) {
        if (w->isMinimized())
            w->showNormal();
        // Each window is raised but not activated, so focus does not move to the last one raised.
        w->raise();
    }
}

void TMainForm::ArrangeallHorizontallyMIClick() {
    const QList<TViewerForm*> open = popouts();
    if (!open.isEmpty())
        open.first()->ArrangeHorizontallyMIClick();
}

void TMainForm::ArrangeallVerticallyMIClick() {
    const QList<TViewerForm*> open = popouts();
    if (!open.isEmpty())
        open.first()->ArrangeVerticallyMIClick();
}

void TMainForm::AppActivate() {
    // Nothing is raised while the program is closing.
    if (m_session->guards().FClosing)
        return;
    attempt(lcViewer(), "bringing the floating windows forward", [&] {
        for (TViewerForm* w : popouts())
            if (w->isVisible())
                w->raise();
        raiseQuoteWindows();
    });
}

void TMainForm::AppDeactivate() {
    QToolTip::hideText();
    // Tooltips are hidden, and then the environment waits 10.
    m_session->env().wait(10);
}

} // namespace vx::viewer
