/*
 * Opens tree nodes' documents in free-standing pop-out windows and lists them in a Window menu
 * added to the main window's menu bar. OpenInPopout checks the node and the source, and makePopout
 * builds and places the window. fillPopout then loads the package through DocumentLoad, either at
 * once or, when a loading page shows, in a zero-delay timer that finds the node again by its id.
 * showPopout fills the window, enters it in m_popoutBook and adds a menu action keyed by the form
 * in m_popoutItems; the form's destroyed signal removes both. The menu's commands and the
 * program's activation walk the book's entries through windows().
 */
#include "MainPopouts.h"

#include "catalog/stored/StoredFiles.h"
#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "viewer/main/DocumentLoad.h"
#include "viewer/main/Log.h"
#include "viewer/main/PageRoad.h"
#include "viewer/main/TreeSelection.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/ViewerFormPage.h"
#include "viewer/main/ui/WindowCalls.h"
#include "viewer/pages/PageHost.h"

#include "catalog/QueltTree.h"
#include "common/ui/ProgressForm.h"
#include "platform/Result.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// The pictures of the Window menu's entries: a page, and a greyed page for a retired document.
QIcon popoutIcon(int image) {
    // A 16 by 16 transparent picture of a page outline; only the ink tells a retired entry (grey)
    // from the others (blue).
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor ink = image == kRetiredPopoutImage ? QColor(150, 150, 150) : QColor(40, 90, 170);
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 13);
    // Rules at y 4, 7 and 10; y 13 fails the bound, so every rule stays inside the rectangle,
    // which runs from y 1 to y 14.
    for (int y = 4; y < 13; y += 3)
        p.drawLine(5, y, 11, y);
    return QIcon(pm);
}

} // namespace

MainPopouts::MainPopouts(ViewerSession& session, QWidget* window, QMenuBar* bar, PageHost& host, Services services)
    : m_session(session), m_window(window), m_host(host), m_services(std::move(services)) {
    // The menu is built here, so windowMenu and popoutCommand are set as soon as the object
    // exists.
    buildWindowMenu(bar);
}

MainPopouts::~MainPopouts() {
    // The application outlives the window.
    QObject::disconnect(m_appState);
    // Pop-outs report their end to the window: they go while it is whole, and say nothing more.
    for (TViewerForm* popout : windows()) {
        // Cutting the window's links to this object also drops the destroyed handler, so deleting
        // the pop-out does not run popoutClosed against the book and menu while they are being
        // torn down.
        popout->disconnect(m_window);
        popout->disconnect(this);
        delete popout;
    }
    // Those still waiting for their document are in no book yet.
    for (const QPointer<TViewerFormPage>& popout : std::as_const(m_loadingPopouts))
        delete popout.data();
}

void MainPopouts::buildWindowMenu(QMenuBar* bar) {
    m_menu = bar->addMenu(QStringLiteral("&Window"));
    m_menu->setObjectName(QStringLiteral("WindowMenu"));
    // The shortcut can fire while the menu is closed. The allowed state is only refreshed when the
    // menu shows, so the trigger checks again before opening.
    m_popoutCommand = addItem(m_menu, kPopoutCommandCaption, QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_popoutCommand, &QAction::triggered, this, [this] {
        if (!popoutCommandEnabled(m_host.selectedNodeIsDocument(), m_session.selectedSourceId()))
            return;
        OpenInPopout(AsQuelt(m_session.Tree.GetSelected()));
    });
    m_menu->addSeparator();
    connect(addItem(m_menu, QStringLiteral("Bring all popout windows to the front"), {}), &QAction::triggered, this,
            &MainPopouts::BringalltothefrontMIClick);
    connect(addItem(m_menu, QStringLiteral("Arrange all Horizontally"), {}), &QAction::triggered, this,
            &MainPopouts::ArrangeallHorizontallyMIClick);
    connect(addItem(m_menu, QStringLiteral("Arrange all Vertically"), {}), &QAction::triggered, this,
            &MainPopouts::ArrangeallVerticallyMIClick);
    m_menu->addSeparator();
    // Each showing of the menu marks it open and emits whether the pop-out command may run now;
    // hiding clears the mark.
    connect(m_menu, &QMenu::aboutToShow, this, &MainPopouts::mi_WindowClick);
    connect(m_menu, &QMenu::aboutToHide, this, [this] { m_session.setMenuOpen(false); });
    // The connection is kept so the destructor can cut it, because qApp outlives this object.
    m_appState = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            AppActivate();
        else
            AppDeactivate();
    });
}

void MainPopouts::mi_WindowClick() {
    m_session.setMenuOpen(true);
    emit popoutAllowedChanged(popoutCommandEnabled(m_host.selectedNodeIsDocument(), m_session.selectedSourceId()));
}

// The book holds the windows as untyped pointers; the list follows the book's order.
QList<TViewerForm*> MainPopouts::windows() const {
    QList<TViewerForm*> out;
    for (const WindowMenuBook::Entry& e : m_popoutBook.entries())
        out << static_cast<TViewerForm*>(const_cast<void*>(e.popout));
    return out;
}

QAction* MainPopouts::popoutItem(const TViewerForm* popout) const {
    // A form with no entry gives null, QHash's default value.
    return m_popoutItems.value(popout);
}

// A pop-out for the node, centred on the main window and as large as its page container, with the
// loading page over it when the package is large.
TViewerFormPage* MainPopouts::makePopout(const TQueltTreeNode& node, QPointer<TProgressForm>& loading) {
    const ViewerSession& s = m_session;
    auto* form = new TViewerFormPage(m_host, nullptr);
    form->SetPopoutMode(s.source().FSourceName, m_window);
    form->SourceId = m_session.selectedSourceId();
    form->DocumentId = node.Record_ID;
    form->VersionText = QString::number(node.Version);
    form->DocumentDate = node.Last_Modified;
    // Without a screen, the window is placed against a fixed 1920 by 1080 desktop.
    const QRect desktop = m_window->screen() ? m_window->screen()->availableVirtualGeometry() : QRect(0, 0, 1920, 1080);
    form->setGeometry(popoutFrame(m_window->frameGeometry(), m_services.pageSize(), desktop));
    if (s.display().FLargerFonts) {
        QFont f = form->font();
        // Larger fonts scale by a quarter: a 10 pt font becomes 12.5 pt.
        f.setPointSizeF(f.pointSizeF() * 1.25);
        form->setFont(f);
    }
    // Only when decidePage asks for a loading page does the form show now, covered by the progress
    // form. Otherwise it stays hidden until showPopout shows it.
    if (decidePage(&node, false, s.display().FProgressThreshold).loadingPage) {
        loading = new TProgressForm(form);
        loading->lblStatus->setText(QLatin1Char('"') + node.Text() + QLatin1Char('"'));
        loading->setGeometry(form->rect());
        loading->show();
        loading->raise();
        form->show();
    }
    return form;
}

namespace {

// The busy cursor from a pop-out's making until its document is in, or until its load is dropped.
struct PopoutBusy {
    // Each instance pushes one override cursor and pops it once, so nested pop-out loads stack
    // correctly.
    PopoutBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~PopoutBusy() { QApplication::restoreOverrideCursor(); }
    PopoutBusy(const PopoutBusy&) = delete;
    PopoutBusy& operator=(const PopoutBusy&) = delete;
};

} // namespace

TViewerForm* MainPopouts::OpenInPopout(TQueltTreeNode* node) {
    // Rejects null, the root (no parent) and any node with children; only leaf nodes open in a
    // pop-out.
    if (!node || !node->Parent() || node->GetCount() > 0)
        return nullptr;
    if (!popoutAllowed(m_session.selectedSourceId())) {
        m_session.showMessage(kDataSheetRefusal, MsgType::Information);
        return nullptr;
    }
    // Shared so that the timer's copy keeps the wait cursor until the deferred load ends. On the
    // direct path, the cursor ends when this call returns.
    auto busy = std::make_shared<PopoutBusy>();
    QPointer<TProgressForm> loading;
    TViewerFormPage* form = makePopout(*node, loading);
    // With no loading page, the load runs now, and its result, possibly null, is returned.
    if (!loading)
        return fillPopout(form, *node, loading);
    // A large package loads once its loading page is painted; the window may be closed meanwhile,
    // and the node is found again by its id (the tree may have been loaded anew).
    m_loadingPopouts.append(form);
    // With this as the context, the timer's call is dropped if this object is destroyed first.
    QTimer::singleShot(0, this, [this, busy, popout = QPointer<TViewerFormPage>(form), id = node->Record_ID, loading] {
        m_loadingPopouts.removeAll(popout);
        // Also sweeps out any other waiting pop-out already deleted elsewhere.
        m_loadingPopouts.removeAll(nullptr);
        if (!popout)
            return;
        // While the program closes, no node is looked up and the waiting window is deleted.
        TQueltTreeNode* n = m_session.guards().FClosing ? nullptr : findRecord(m_session.Tree, id, Qt::CaseSensitive);
        if (!n) {
            delete popout.data();
            return;
        }
        // The lambda's captures are const, and fillPopout takes a non-const reference, hence the
        // copy.
        QPointer<TProgressForm> page = loading;
        fillPopout(popout, *n, page);
    });
    return form;
}

TViewerForm* MainPopouts::fillPopout(TViewerFormPage* form, TQueltTreeNode& node, QPointer<TProgressForm>& loading) {
    ViewerSession& s = m_session;
    // The package lives only for this call; the window keeps what read returns.
    DocumentPackage package;
    DocumentLoad load(s, package, storedHeaderFooterZip);
    const DocumentPackage::Status status = load.open(node);
    form->ArchiveName = node.Filename;
    // A missing file gets the missing-file page and is shown, but showPopout is skipped, so it has
    // no book entry or menu item.
    if (status == DocumentPackage::Status::Missing) {
        form->setTitle(node.Text(), false);
        form->showMissingFile(missingFileHtml());
        s.endPageLoading();
        delete loading.data();
        form->show();
        return form;
    }
    // Header and footer are prepared before read, for any status other than Missing.
    load.prepareHeaderFooter();
    form->setTitle(node.Text(), false);
    if (status == DocumentPackage::Status::Ok) {
        form->UpdateStatusBar();
        // The wait text goes to the main status bar only when the progress does not follow the
        // viewer; showPopout clears it on success.
        if (!progressFollowsViewer(s.display().FProgressThreshold, node.Signature))
            m_host.setStatusText(QStringLiteral("Loading the document, Please Wait..."));
    }
    const DocumentContent c = load.read(node, {false, false});
    // The window is deleted and null returned, after the main page has been asked to reopen.
    if (c.reopen) {
        // The package went and the main window's page opens again; the hidden window is freed
        // rather than left behind.
        emit reopenRequested();
        s.endPageLoading();
        delete form;
        return nullptr;
    }
    showPopout(*form, c, node, loading);
    return form;
}

// The loaded document into the pop-out, and its entry in the Window menu.
void MainPopouts::showPopout(TViewerFormPage& form, const DocumentContent& c, const TQueltTreeNode& node,
                             QPointer<TProgressForm>& loading) {
    // A non-Ok status loads empty changes, and the content steps below are skipped.
    if (c.status != DocumentPackage::Status::Ok)
        form.loadChanges(QByteArray());
    for (const QString& text : c.messages)
        m_session.showMessage(text, MsgType::Information);
    if (c.status == DocumentPackage::Status::Ok) {
        loadContent(form, c);
        if (!c.retired.isEmpty())
            form.setRetired(c.retired);
        form.setPlaceholders(c.placeholders);
        m_host.setStatusText(QString());
    }
    form.activate();
    // The loading page goes once the document is in; deleting a null pointer is harmless.
    delete loading.data();
    // The book hands out the tag, stored both on the form and in the action's data, and the image
    // that picks the icon.
    const WindowMenuBook::Entry& entry = m_popoutBook.add(&form, form.windowTitle(), node.ImageIndex() > 1);
    form.Tag = entry.tag;
    QAction* item = m_menu->addAction(popoutIcon(entry.image), node.Text());
    item->setData(entry.tag);
    const int tag = entry.tag;
    // The action captures the tag, not the form, so a click after the window has gone finds
    // nothing in the book and does nothing.
    connect(item, &QAction::triggered, this, [this, tag] { BringPopuToTheFront(tag); });
    m_popoutItems.insert(&form, item);
    // Whatever closes or frees the window, its entry goes with it.
    TViewerForm* popout = &form;
    // Only the pointer's value is used as a key here, since at destroyed time the form is no
    // longer a full TViewerForm.
    connect(popout, &QObject::destroyed, this, [this, popout](QObject*) { popoutClosed(popout); });
    emit popoutShown();
    form.show();
    form.raise();
}

void MainPopouts::openInPopout(const QString& sourceId, const QString& itemId) {
    // An item of another source is passed to the window; on this source, a lookup that finds
    // nothing does nothing.
    if (sourceId != m_session.selectedSourceId()) {
        emit goToItemRequested(sourceId, itemId);
        return;
    }
    if (TQueltTreeNode* n = findRecord(m_session.Tree, itemId, Qt::CaseInsensitive))
        OpenInPopout(n);
}

void MainPopouts::popoutClosed(QWidget* popout) {
    // The book entry and the menu action both go; the action is deleted later rather than at once.
    m_popoutBook.remove(popout);
    if (QAction* item = m_popoutItems.take(popout)) {
        m_menu->removeAction(item);
        item->deleteLater();
    }
}

void MainPopouts::popoutActivated(QWidget* popout, bool active) {
    // The active pop-out's item stands out in the Window menu.
    if (QAction* item = m_popoutItems.value(popout)) {
        QFont f = item->font();
        f.setBold(active);
        item->setFont(f);
    }
}

void MainPopouts::bringToFront() {
    // A minimized main window is restored before it is raised and activated.
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void MainPopouts::BringPopuToTheFront(int tag) {
    // A number no open pop-out carries brings nothing forward.
    if (auto* w = static_cast<TViewerForm*>(const_cast<void*>(m_popoutBook.popoutOf(tag)))) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

void MainPopouts::BringalltothefrontMIClick() {
    // Each pop-out is raised but not activated, so the focus stays where it is.
    for (TViewerForm* w : windows()) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
    }
}

void MainPopouts::ArrangeallHorizontallyMIClick() {
    const QList<TViewerForm*> open = windows();
    // The arranging itself is left to the first opened pop-out's own command.
    if (!open.isEmpty())
        open.first()->ArrangeHorizontallyMIClick();
}

void MainPopouts::ArrangeallVerticallyMIClick() {
    const QList<TViewerForm*> open = windows();
    if (!open.isEmpty())
        open.first()->ArrangeVerticallyMIClick();
}

void MainPopouts::AppActivate() {
    // Nothing is raised while the program closes.
    if (m_session.guards().FClosing)
        return;
    // A failure while raising is logged rather than passed on; popoutsRaised follows only after
    // every visible pop-out has been raised.
    bestEffort(lcViewer(), "bringing the floating windows forward", [&] {
        for (TViewerForm* w : windows())
            if (w->isVisible())
                w->raise();
        emit popoutsRaised();
    });
}

void MainPopouts::AppDeactivate() {
    // Tooltips are hidden when the program loses activation, then the environment's wait runs.
    QToolTip::hideText();
    m_session.env().wait(10);
}

} // namespace vx::viewer
