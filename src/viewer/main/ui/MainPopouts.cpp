#include "MainPopouts.h"

#include "MainForm.h"

#include "catalog/stored/StoredFiles.h"
#include "common/scUtils.h"
#include "viewer/main/DocumentLoad.h"
#include "viewer/main/Log.h"
#include "viewer/main/PageRoad.h"
#include "viewer/main/TreeSelection.h"
#include "viewer/main/ui/MainQuotes.h"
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
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor ink = image == kRetiredPopoutImage ? QColor(150, 150, 150) : QColor(40, 90, 170);
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 13);
    for (int y = 4; y < 13; y += 3)
        p.drawLine(5, y, 11, y);
    return QIcon(pm);
}

// A pop-out for the node, centred on the main window and as large as its page container, with the
// loading page over it when the package is large.
TViewerFormPage* makePopout(TMainForm& main, const QString& sourceId, const TQueltTreeNode& node,
                            const ViewerSession& s, QPointer<TProgressForm>& loading) {
    auto* form = new TViewerFormPage(main.pageHost(), nullptr);
    form->SetPopoutMode(s.source().FSourceName, &main);
    form->SourceId = sourceId;
    form->DocumentId = node.Record_ID;
    form->VersionText = QString::number(node.Version);
    form->DocumentDate = node.Last_Modified;
    const QRect desktop = main.screen() ? main.screen()->availableVirtualGeometry() : QRect(0, 0, 1920, 1080);
    form->setGeometry(popoutFrame(main.frameGeometry(), main.DocumentPanel->size(), desktop));
    if (s.display().FLargerFonts) {
        QFont f = form->font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        form->setFont(f);
    }
    if (decidePage(&node, false, s.display().FProgressThreshold).loadingPage) {
        loading = new TProgressForm(form);
        loading->lblStatus->setText(QLatin1Char('"') + node.Text() + QLatin1Char('"'));
        loading->setGeometry(form->rect());
        loading->show();
        loading->raise();
        form->show();
        ProcessMessages();
    }
    return form;
}

} // namespace

MainPopouts::MainPopouts(TMainForm& form, QMenu& menu) : m_form(form) {
    buildWindowMenu(menu);
}

MainPopouts::~MainPopouts() {
    // The application outlives the window.
    QObject::disconnect(m_appState);
}

void MainPopouts::buildWindowMenu(QMenu& menu) {
    TMainForm& f = m_form;
    f.WindowMenu = &menu;
    menu.setObjectName(QStringLiteral("WindowMenu"));
    QAction* open = f.addItem(&menu, kPopoutCommandCaption, QKeySequence(Qt::CTRL | Qt::Key_O));
    QObject::connect(open, &QAction::triggered, &f, [this] {
        if (!popoutCommandEnabled(m_form.pageHost().selectedNodeIsDocument(), m_form.selectedSourceId()))
            return;
        OpenInPopout(AsQuelt(m_form.session().Tree.GetSelected()));
    });
    menu.addSeparator();
    QObject::connect(f.addItem(&menu, QStringLiteral("Bring all popout windows to the front")), &QAction::triggered, &f,
                     [this] { BringalltothefrontMIClick(); });
    QObject::connect(f.addItem(&menu, QStringLiteral("Arrange all Horizontally")), &QAction::triggered, &f,
                     [this] { ArrangeallHorizontallyMIClick(); });
    QObject::connect(f.addItem(&menu, QStringLiteral("Arrange all Vertically")), &QAction::triggered, &f,
                     [this] { ArrangeallVerticallyMIClick(); });
    menu.addSeparator();
    QObject::connect(&menu, &QMenu::aboutToShow, &f, [this] { mi_WindowClick(); });
    QObject::connect(&menu, &QMenu::aboutToHide, &f, [this] { m_form.session().setMenuOpen(false); });
    m_appState =
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &f, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                AppActivate();
            else
                AppDeactivate();
        });
}

void MainPopouts::mi_WindowClick() {
    m_form.session().setMenuOpen(true);
    const bool allowed = popoutCommandEnabled(m_form.pageHost().selectedNodeIsDocument(), m_form.selectedSourceId());
    m_form.changeState([allowed](ViewerState& st) { st.popoutAllowed = allowed; });
}

QList<TViewerForm*> MainPopouts::windows() const {
    QList<TViewerForm*> out;
    for (const WindowMenuBook::Entry& e : m_popoutBook.entries())
        out << static_cast<TViewerForm*>(const_cast<void*>(e.popout));
    return out;
}

QAction* MainPopouts::popoutItem(const TViewerForm* popout) const {
    return m_popoutItems.value(popout);
}

TViewerForm* MainPopouts::OpenInPopout(TQueltTreeNode* node) {
    ViewerSession& s = m_form.session();
    if (!node || !node->Parent() || node->GetCount() > 0)
        return nullptr;
    if (!popoutAllowed(m_form.selectedSourceId())) {
        m_form.message(kDataSheetRefusal, MsgType::Information);
        return nullptr;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<TProgressForm> loading;
    TViewerFormPage* form = makePopout(m_form, m_form.selectedSourceId(), *node, s, loading);
    DocumentPackage package;
    DocumentLoad load(s, package, storedHeaderFooterZip);
    const DocumentPackage::Status status = load.open(*node);
    form->ArchiveName = node->Filename;
    if (status == DocumentPackage::Status::Missing) {
        form->setTitle(node->Text(), false);
        ProcessMessages();
        form->showMissingFile(missingFileHtml());
        s.endPageLoading();
        delete loading.data();
        form->show();
        QApplication::restoreOverrideCursor();
        return form;
    }
    load.prepareHeaderFooter();
    form->setTitle(node->Text(), false);
    if (status == DocumentPackage::Status::Ok) {
        form->UpdateStatusBar();
        if (!progressFollowsViewer(s.display().FProgressThreshold, node->Signature))
            m_form.StatusPanels[0]->setText(QStringLiteral("Loading the document, Please Wait..."));
    }
    const DocumentContent c = load.read(*node, {false, false});
    if (c.reopen) {
        // The package went and the main window's page opens again; the hidden window is freed
        // rather than left behind.
        m_form.TreeNodeChange->setInterval(500);
        m_form.TreeNodeChange->start();
        s.endPageLoading();
        delete form;
        QApplication::restoreOverrideCursor();
        return nullptr;
    }
    showPopout(*form, c, *node, loading);
    QApplication::restoreOverrideCursor();
    return form;
}

// The loaded document into the pop-out, and its entry in the Window menu.
void MainPopouts::showPopout(TViewerFormPage& form, const DocumentContent& c, const TQueltTreeNode& node,
                             QPointer<TProgressForm>& loading) {
    if (c.status != DocumentPackage::Status::Ok)
        form.loadChanges(QByteArray());
    for (const QString& text : c.messages)
        m_form.message(text, MsgType::Information);
    if (c.status == DocumentPackage::Status::Ok) {
        loadContent(form, c);
        if (!c.retired.isEmpty())
            form.setRetired(c.retired);
        form.setPlaceholders(c.placeholders);
        m_form.StatusPanels[0]->clear();
    }
    form.activate();
    delete loading.data();
    const WindowMenuBook::Entry& entry = m_popoutBook.add(&form, form.windowTitle(), node.ImageIndex() > 1);
    form.Tag = entry.tag;
    QAction* item = m_form.WindowMenu->addAction(popoutIcon(entry.image), node.Text());
    item->setData(entry.tag);
    const int tag = entry.tag;
    QObject::connect(item, &QAction::triggered, &m_form, [this, tag] { BringPopuToTheFront(tag); });
    m_popoutItems.insert(&form, item);
    // Whatever closes or frees the window, its entry goes with it.
    TViewerForm* popout = &form;
    QObject::connect(popout, &QObject::destroyed, &m_form, [this, popout](QObject*) { popoutClosed(popout); });
    m_form.changeState([](ViewerState& st) { st.windowMenuShown = true; });
    form.show();
    form.raise();
}

void MainPopouts::openInPopout(const QString& sourceId, const QString& itemId) {
    if (sourceId != m_form.selectedSourceId()) {
        m_form.GoToItem(sourceId, itemId);
        return;
    }
    if (TQueltTreeNode* n = findRecord(m_form.session().Tree, itemId, Qt::CaseInsensitive))
        OpenInPopout(n);
}

void MainPopouts::popoutClosed(QWidget* popout) {
    m_popoutBook.remove(popout);
    if (QAction* item = m_popoutItems.take(popout)) {
        m_form.WindowMenu->removeAction(item);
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
    if (m_form.isMinimized())
        m_form.showNormal();
    m_form.raise();
    m_form.activateWindow();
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
    for (TViewerForm* w : windows()) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
    }
}

void MainPopouts::ArrangeallHorizontallyMIClick() {
    const QList<TViewerForm*> open = windows();
    if (!open.isEmpty())
        open.first()->ArrangeHorizontallyMIClick();
}

void MainPopouts::ArrangeallVerticallyMIClick() {
    const QList<TViewerForm*> open = windows();
    if (!open.isEmpty())
        open.first()->ArrangeVerticallyMIClick();
}

void MainPopouts::AppActivate() {
    if (m_form.session().guards().FClosing)
        return;
    bestEffort(lcViewer(), "bringing the floating windows forward", [&] {
        for (TViewerForm* w : windows())
            if (w->isVisible())
                w->raise();
        m_form.quotes().raiseQuoteWindows();
    });
}

void MainPopouts::AppDeactivate() {
    QToolTip::hideText();
    m_form.session().env().wait(10);
}

} // namespace vx::viewer
