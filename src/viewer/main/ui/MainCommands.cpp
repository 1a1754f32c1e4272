/*
 * Connects the main window's Edit, Help, Links and Window menus and its buttons to small handlers,
 * and filters every application event through AppMessage once installAppMessage has run after the
 * window is built. AppMessage sends wheel turns, presses, the window's deactivation, its keys,
 * status tips and three custom menu-loop events to private handlers. The menu open and close
 * signals become MenuSignal values that change the session's menu-open flag and, through a signal,
 * the update scheduler's interval. Find Text keeps m_findTextDown and a watcher on each document's
 * find bar. The updater and CD packager go through the installed WindowDialogs, which call back
 * into openUpdaterDownload and openCdPackager.
 */
#include "viewer/main/ui/MainCommands.h"

#include "BuildSettings.h"
#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "common/ui/PopupListEx.h"
#include "platform/Result.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/ImageView.h"
#include "viewer/main/CommandRules.h"
#include "viewer/main/Log.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/CommandActions.h"
#include "viewer/main/ui/Pages.h"
#include "viewer/main/ui/WindowCalls.h"
#include "viewer/main/ui/WindowDialogs.h"
#include "viewer/pages/ui/THelpForm.h"
#include "viewer/pages/ui/TImageForm.h"
#include "viewer/pages/ui/ViewerForm.h"
#include "viewer/update/ui/CDPackager.h"
#include "viewer/update/ui/TavroUpdaterDownload.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusTipEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace vx::viewer {

namespace {

// Hands every event of the application to the main window's hook first.
class AppMessageHook : public QObject {
public:
    explicit AppMessageHook(MainCommands& commands) : m_commands(commands) {}
    // Qt's filter contract: returning true stops the event before its target sees it, so every
    // false answer of AppMessage lets the event go on.
    bool eventFilter(QObject* watched, QEvent* event) override { return m_commands.AppMessage(watched, event); }

private:
    MainCommands& m_commands;
};

// True when o is a widget that is outer itself or lies inside it; a null outer, or a non-widget
// object such as a QWindow, gives false.
bool widgetWithin(const QWidget* outer, const QObject* o) {
    const auto* w = qobject_cast<const QWidget*>(o);
    return outer && w && (w == outer || outer->isAncestorOf(w));
}

// The window system's window of one of our widgets: the press it gets goes on to a widget.
bool isOwnWidgetWindow(const QObject* o) {
    const auto* window = qobject_cast<const QWindow*>(o);
    if (!window)
        return false;
    const QWidgetList tops = QApplication::topLevelWidgets();
    // A QWindow that is the handle of none of the top-level widgets, such as another program's
    // window, gives false, and its press goes on to clickMessage.
    return std::any_of(tops.cbegin(), tops.cend(), [window](QWidget* w) { return w->windowHandle() == window; });
}

// The text a hint shows in the status line: the part after "|", or all of it.
QString statusLineHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    // For example "Print | Prints the page" gives "Prints the page", "Print" stays "Print", and
    // "Print|" gives an empty hint.
    return bar < 0 ? hint : hint.mid(bar + 1).trimmed();
}

TViewerForm* activePopoutForm() {
    auto* form = qobject_cast<TViewerForm*>(QApplication::activeWindow());
    // The main window, a dialog or a viewer form that is not a pop-out all give null.
    return form && form->IsPopout() ? form : nullptr;
}

} // namespace

// The dialogs start as the real ones until setDialogs replaces them. The hook is not installed
// here; installAppMessage does that once the window exists.
MainCommands::MainCommands(ViewerSession& session, QWidget* window, const ShownPages& pages, Services services)
    : m_session(session), m_window(window), m_pages(pages), m_services(std::move(services)),
      m_dialogs(&WindowDialogs::real()) {
    buildCommands();
    buildHelpCommands(m_services.helpMenu, m_services.linksMenu);
}

MainCommands::~MainCommands() {
    // Off the application before the rest of the part goes.
    m_appMessage.reset();
}

void MainCommands::buildCommands() {
    QMenu* edit = m_services.editMenu;
    QMenu* links = m_services.linksMenu;
    QMenu* window = m_services.windowMenu;
    QMenu* help = m_services.helpMenu;

    // EditMenuPopup sends MenuOpened itself, which is why the Edit menu is left out of the loop
    // below and only its hiding is connected there.
    connect(edit, &QMenu::aboutToShow, this, [this] { EditMenuPopup(); });
    const CommandActions& commands = *m_services.commands;
    // Both copy commands share one handler; the flag chooses plain text or HTML together with
    // text.
    connect(commands[CommandId::Copy], &QAction::triggered, this, [this] { Copy1Click(false); });
    connect(commands[CommandId::CopyHtml], &QAction::triggered, this, [this] { Copy1Click(true); });
    connect(commands[CommandId::Find], &QAction::triggered, this, [this] { btnFindTextClick(); });

    // Opening these menus pauses the update scheduler; the menu loop's end (the forwarder's
    // message, or the menu bar's menu closing) lets it go on.
    for (QMenu* m : {help, links, window}) {
        connect(m, &QMenu::aboutToShow, this, [this] { menuSignal(int(MenuSignal::MenuOpened)); });
        connect(m, &QMenu::aboutToHide, this, [this] { menuSignal(int(MenuSignal::LoopExited)); });
    }
    connect(edit, &QMenu::aboutToHide, this, [this] { menuSignal(int(MenuSignal::LoopExited)); });

    // The tree's pop-up item copies the selected node's caption to the clipboard.
    connect(addItem(m_services.treePopUpMenu, QStringLiteral("Copy Name")), &QAction::triggered, this,
            [this] { CopyNameClick(); });

    // F1 anywhere in the window (the window's help event).
    auto* f1 = new QAction(QStringLiteral("Help Contents"), m_window);
    // A shortcut of an action added to the window works with the focus anywhere inside that
    // window, which is Qt's default window shortcut context.
    f1->setShortcut(QKeySequence(Qt::Key_F1));
    m_window->addAction(f1);
    connect(f1, &QAction::triggered, this, [this] { Contents1Click(); });

    // The toolbar's Find Text and Help buttons run the same handlers as the menu commands.
    connect(commands[CommandId::FindTextButton], &QAction::triggered, this, [this] { btnFindTextClick(); });
    connect(commands[CommandId::HelpButton], &QAction::triggered, this, [this] { Contents1Click(); });
}

// The Help menu's own items and utilities, and the Links menu's addresses.
void MainCommands::buildHelpCommands(QMenu* help, QMenu* links) {
    const Services& f = m_services;
    QAction* utilities = (*f.commands)[CommandId::Utilities];
    // Each item is placed before the Utilities action, so Contents and What's New come in that
    // order above it; a null Utilities action makes Qt append them instead.
    const auto insertItem = [&](const QString& caption) {
        QAction* a = addItem(help, caption);
        help->insertAction(utilities, a);
        return a;
    };
    // Binds a member handler by pointer, so every help item connects the same way.
    const auto onClick = [this](QAction* a, void (MainCommands::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    onClick(insertItem(QStringLiteral("&Contents")), &MainCommands::Contents1Click);
    // Registered rather than connected: the window wires its trigger to the side part later, in
    // connectSide.
    f.commands->add(CommandId::WhatsNew, insertItem(QStringLiteral("What's New..."))); // the side shows it
    help->insertSeparator(utilities);
    // The utility items go into Utilities' submenu only when that action exists and carries a
    // menu; otherwise none of them is made.
    if (QMenu* tools = utilities ? utilities->menu() : nullptr) {
        QAction* updater = addItem(tools, QStringLiteral("Get the latest version (TavroUpdater.exe)..."));
        onClick(updater, &MainCommands::G1Click);
        updater->setStatusTip(QStringLiteral("Download the latest version of the Varnex updater"));
        onClick(addItem(tools, QStringLiteral("Create an Installation CD...")), &MainCommands::P1Click);
        tools->addSeparator();
        onClick(addItem(tools, QStringLiteral("Save Registry settings to a file...")), &MainCommands::S1Click);
    }
    links->addSeparator();
    onClick(addItem(links, QStringLiteral("Varnex Install Files")), &MainCommands::D1Click);
    onClick(addItem(links, QStringLiteral("Support Website...")), &MainCommands::SupportWebsite1Click);
}

// The CD packager works on this session's folders and update location.
void MainCommands::openCdPackager() {
    CdPackagerContext context;
    // The packager gets the update engine's context and the program's version, and reports through
    // the session's message boxes.
    context.engine = m_session.updateEngine().context();
    context.productVersion = m_session.program().productVersion;
    ShowCdPackager(m_window, context, m_session.env().messages);
}

void MainCommands::openUpdaterDownload() {
    UpdaterDownloadContext context;
    context.engine = m_session.updateEngine().context();
    context.publicKeyHex = m_session.env().signingPublicKey;
    // The running-update flag goes in by reference to the download window; its start reaches the
    // window as updaterDownloadStarted, which the main window passes to the update part.
    ShowUpdaterDownload(m_window, context, m_session.env().messages, m_session.guards().FUpdateRunning,
                        [this] { emit updaterDownloadStarted(); });
}

void MainCommands::installAppMessage() {
    // The pop-up list install runs on each call; the hook itself is made and installed only once,
    // guarded by m_appMessage.
    TPopupListEx::Install();
    if (!m_appMessage) {
        m_appMessage = std::make_unique<AppMessageHook>(*this);
        // A filter on the application sees the events of every object, so each handler below first
        // checks that the object belongs to the main window.
        qApp->installEventFilter(m_appMessage.get());
    }
}

void MainCommands::addDropDownPanel(DropDownPanel& panel) {
    // The pointer is kept, not owned; a panel added twice is asked twice on each click.
    m_dropDowns.append(&panel);
}

bool MainCommands::AppMessage(QObject* watched, QEvent* event) {
    try {
        switch (event->type()) {
        case QEvent::Wheel:
            return wheelMessage(watched);
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress: {
            // A press reaches the window first, then the control under the pointer, then the
            // parents the control left it to: only the control that was clicked counts.
            if (isOwnWidgetWindow(watched))
                return false;
            auto* w = qobject_cast<QWidget*>(watched);
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // A press handled by a child at that point is left to the child's own turn, so only
            // the deepest widget under the pointer reaches clickMessage; non-client presses skip
            // this test.
            if (w && event->type() == QEvent::MouseButtonPress && w->childAt(at))
                return false;
            return clickMessage(watched);
        }
        case QEvent::WindowDeactivate:
            // A null click closes every shown panel and never consumes the deactivation.
            if (watched == m_window)
                clickMessage(nullptr);
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* w = qobject_cast<QWidget*>(watched);
            // Keys of pop-outs and other top-level windows pass untouched.
            if (!w || w->window() != m_window)
                return false;
            auto* key = static_cast<QKeyEvent*>(event);
            return event->type() == QEvent::KeyPress ? FormKeyDown(key) : FormKeyUp(key);
        }
        case QEvent::StatusTip: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || w->window() != m_window)
                return false;
            StatusHint(static_cast<QStatusTipEvent*>(event)->tip());
            // Consumed so that the tip shows only through statusHint, which the window puts in its
            // first status panel.
            return true;
        }
        default:
            break;
        }
        if (watched == m_window) {
            // The three custom event types arrive only on the main window and map onto the same
            // menu signals as the menus' own show and hide.
            if (event->type() == WM_ENTERMENULOOP_EX)
                menuSignal(int(MenuSignal::LoopEntered));
            else if (event->type() == WM_MENUCLOSED_EX)
                menuSignal(int(MenuSignal::MenuClosed));
            else if (event->type() == WM_EXITMENULOOP_EX)
                menuSignal(int(MenuSignal::LoopExited));
        }
    } catch (...) {
        // The hook never stops an event by failing.
        logCaught("the application's event hook");
    }
    // Any event the switch did not return for, and any event whose handler threw, goes on to its
    // target.
    return false;
}

// Every path returns false, so the wheel event still reaches its target; this handler only changes
// tooltips and focus.
bool MainCommands::wheelMessage(QObject* watched) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != m_window)
        return false;
    // No tree tip stays up while the wheel turns; the tips come back once the event is done.
    m_session.Tree.ToolTips = false;
    QToolTip::hideText();
    // A zero-delay timer runs after the current event is done, so the tree's tooltips stay off
    // only while this wheel event is handled.
    QTimer::singleShot(0, this, [this] { m_session.Tree.ToolTips = true; });

    HtmlView* active = m_pages.activeDocumentView();
    QWidget* focus = QApplication::focusWidget();
    // True when o lies inside any HtmlView of the shown document page; with no document page shown
    // nothing counts as a document surface.
    const auto isDocumentSurface = [this](const QObject* o) {
        QWidget* page = shownDocumentPage();
        if (!page)
            return false;
        for (HtmlView* v : page->findChildren<HtmlView*>())
            if (widgetWithin(v, o))
                return true;
        return false;
    };
    if (!isDocumentSurface(target)) {
        // The control under the pointer takes the wheel; away from a document that holds the
        // focus it takes the focus too, so that the next keys go where the user looks.
        if (focus && isDocumentSurface(focus) && !widgetWithin(focus, target)) {
            QWidget* taker = target;
            // Walks up to the first ancestor that accepts click focus, stopping at a window; the
            // main window itself never takes the focus.
            while (taker && !(taker->focusPolicy() & Qt::ClickFocus) && !taker->isWindow())
                taker = taker->parentWidget();
            if (taker && taker != m_window)
                taker->setFocus(Qt::MouseFocusReason);
        }
        return false;
    }
    // Over the document the view of the active tab scrolls; typing in the lookup edit goes on
    // with its caret and selection as they were.
    if (active && focus != m_services.lookupEdit && !widgetWithin(active, focus))
        active->browser()->setFocus(Qt::MouseFocusReason);
    return false;
}

bool MainCommands::clickMessage(QObject* clicked) {
    for (DropDownPanel* d : std::as_const(m_dropDowns)) {
        // Hidden panels and the panel that holds the click are passed over.
        if (!d->dropDownShown() || (clicked && d->clickedInside(clicked)))
            continue;
        d->closeDropDown();
        // With a real click, the first panel that consumes it ends the loop and swallows the
        // press, so any later panels stay open until the next click.
        if (clicked && d->clickConsumed())
            return true;
    }
    return false;
}

void MainCommands::StatusHint(const QString& hint) {
    emit statusHint(statusLineHint(hint));
}

void MainCommands::menuSignal(int signal) {
    ViewerSession& s = m_session;
    // The new menu-open flag is derived from the current one and the signal; the scheduler's
    // interval is emitted only when the change carries one.
    const MenuStateChange c = applyMenuSignal(s.guards().FMenuOpen, MenuSignal(signal));
    s.setMenuOpen(c.menuOpen);
    if (c.schedulerInterval)
        emit schedulerIntervalChanged(*c.schedulerInterval);
}

void MainCommands::EditMenuPopup() {
    menuSignal(int(MenuSignal::MenuOpened));
    bool shown = false;
    try {
        const HtmlView* view = m_pages.activeDocumentView();
        // Copy HTML Text shows according to whether a document view is active and has a non-empty
        // selection; a failure while asking hides it.
        shown = copyHtmlTextShown(view != nullptr, view && !view->selectedText().isEmpty());
    } catch (...) {
        logCaught("showing the edit menu");
        shown = false;
    }
    emit copyHtmlShownChanged(shown);
}

bool MainCommands::FormKeyDown(QKeyEvent* event) {
    // Ctrl+Down opens the History menu only when its command is enabled and its button exists and
    // is visible; otherwise the key goes on unconsumed.
    if (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::ControlModifier)) {
        // The menu drops down under the button: it must be on and on the screen.
        const CommandActions& commands = *m_services.commands;
        const QToolButton* history = commands.button(CommandId::HistoryButton);
        if (!commands[CommandId::HistoryButton]->isEnabled() || !history || !history->isVisible())
            return false;
        emit historyMenuRequested();
        return true;
    }
    return false;
}

bool MainCommands::FormKeyUp(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Handled on release; Shift+F3 passes the test since only Ctrl and Alt are excluded.
    if (event->key() == Qt::Key_F3 && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // A disabled Find Text command lets F3 go on to the focused widget.
        if (!(*m_services.commands)[CommandId::FindTextButton]->isEnabled())
            return false;
        auto* form = qobject_cast<TViewerForm*>(shownDocumentPage());
        if (form) {
            // A hidden find bar is opened first, so F3 both shows the bar and searches onward.
            if (!form->FindPanel->isVisible())
                btnFindTextClick();
            form->btnFindNextClick();
        }
        // F3 is consumed even when no document form shows.
        return true;
    }
    // Alt+F4 on release closes the main window through its normal close path, so the close query
    // still runs.
    if (event->key() == Qt::Key_F4 && mods.testFlag(Qt::AltModifier)) {
        m_window->close();
        return true;
    }
    return false;
}

void MainCommands::Contents1Click() {
    ViewerSession& s = m_session;
    // The help window is made once and kept: a click that reaches the toolbar after this one only
    // brings it forward.
    ViewerSession::ToolbarClosed closed(s);
    try {
        // The help window is asked for only when an archive is found in the data-sources folder;
        // an empty path gives an information message instead.
        if (!findHelpArchive(s.folders().FDataSourcesDir).isEmpty())
            emit helpWindowRequested();
        else
            emit messageRequested(kHelpMissing, MsgType::Information);
    } catch (...) {
        logCaught("opening the help");
    }
}

namespace {

// Runs a call when the watched widget hides or goes.
class HideWatch : public QObject {
public:
    // Parented to the watched widget, so the watcher is deleted with it and its destructor runs
    // the call once more; each Hide event runs it too.
    HideWatch(QWidget* watched, std::function<void()> call) : QObject(watched), m_call(std::move(call)) {
        watched->installEventFilter(this);
    }
    ~HideWatch() override { m_call(); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide)
            m_call();
        // The watcher only observes: the hide still reaches the widget.
        return false;
    }

private:
    std::function<void()> m_call;
};

// Marks a find panel that already has its watcher, so repeated clicks never stack watchers on the
// same bar.
constexpr char kWatchedProperty[] = "vxFindTextWatched";

// The find bar's term selected, so typing replaces it.
void focusFindTerm(TViewerForm* form) {
    form->FindText->setFocus();
    form->FindText->lineEdit()->selectAll();
}

} // namespace

void MainCommands::btnFindTextClick() {
    // In an active pop-out only the pop-out's own bar is handled: an open bar gets its term
    // selected, a closed one opens, and the main window's flag and signal stay as they were.
    if (TViewerForm* popout = activePopoutForm()) {
        if (popout->FindPanel->isVisible())
            focusFindTerm(popout);
        else
            popout->FindBtnClick();
        return;
    }
    ViewerSession::ToolbarClosed closed(m_session);
    vx::bestEffort(lcViewer(), "the Find Text command", [&] {
        auto* form = qobject_cast<TViewerForm*>(shownDocumentPage());
        const TDCTreeNode* selected = m_session.Tree.GetSelected();
        // Nothing opens when no document form shows, nothing is selected, or the selection is the
        // tree's first node.
        if (form && selected && selected != m_session.Tree.Items().GetFirstNode()) {
            if (form->FindPanel->isVisible()) {
                focusFindTerm(form);
            } else {
                // With an empty term and a history in the combo, its first entry becomes the term
                // the next document's find bar starts with.
                if (form->FindText->currentText().isEmpty() && form->FindText->count() > 0)
                    emit findAfterSearchTextChanged(form->FindText->itemText(0));
                form->FindBtnClick();
                focusFindTerm(form);
            }
        }
        // Read back from the bar after the steps above, so the flag follows what the form did; no
        // document form gives false.
        m_findTextDown = form && form->FindPanel->isVisible();
        // The button comes up when the bar closes by its own button or goes with its page.
        if (m_findTextDown && !form->FindPanel->property(kWatchedProperty).toBool()) {
            form->FindPanel->setProperty(kWatchedProperty, true);
            // While this part lives (it goes first when the window does).
            new HideWatch(form->FindPanel, [alive = QPointer<MainCommands>(this)] {
                if (alive)
                    emit alive->findBarShownChanged(false);
            });
        }
    });
    // Emitted after the guarded body even when it failed; the flag then keeps its last value.
    emit findBarShownChanged(m_findTextDown);
}

void MainCommands::Copy1Click(bool html) {
    try {
        if (HtmlView* view = m_pages.activeDocumentView()) {
            if (html) {
                // The clipboard takes ownership of the mime data; carrying text beside the HTML
                // lets plain-text targets paste too.
                auto* mime = new QMimeData;
                mime->setHtml(view->selectedHtml());
                mime->setText(view->selectedText());
                QApplication::clipboard()->setMimeData(mime);
            } else {
                QApplication::clipboard()->setText(view->selectedText());
            }
            return;
        }
        // The photo page, also while the search page covers it.
        if (QWidget* shown = m_pages.containedNodePage(); shown && shown->property("vxPhotoPage").toBool())
            if (auto* photo = qobject_cast<TImageForm*>(shown); photo && photo->ImageEn1->hasImage())
                QApplication::clipboard()->setImage(photo->ImageEn1->image());
    } catch (...) {
        logCaught("copying the selection");
    }
}

void MainCommands::CopyNameClick() {
    // With nothing selected the clipboard is left alone.
    if (const TDCTreeNode* node = m_session.Tree.GetSelected())
        QApplication::clipboard()->setText(node->Text());
}

void MainCommands::S1Click() {
    // Opens on the desktop, filtered to text files; the default suffix adds .txt to a name typed
    // without one.
    QFileDialog dialog(m_window, QStringLiteral("Save Registry Text File"), specialFolderPath(SpecialFolder::Desktop),
                       QStringLiteral("Registry Text Files (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("Quelt Varnex Registry Entries.txt"));
    const int result = runModal(m_session, dialog);
    // A cancelled dialog, or an accepted one with no file, writes nothing.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Stored credentials stay out of the file (the export leaves them out).
    ExportRegistrySettings(QStringLiteral("Software\\Quelt Varnex"), dialog.selectedFiles().constFirst());
}

void MainCommands::G1Click() {
    // While an update runs the command does nothing.
    if (m_session.guards().FUpdateRunning)
        return;
    // The installed dialogs decide what opens; the real ones call openUpdaterDownload.
    m_dialogs->showUpdaterDownload(*this);
}

void MainCommands::P1Click() {
    m_dialogs->showCdPackager(*this);
}

void MainCommands::btnCancelClick() {
    m_dialogs->hideNotice();
}

void MainCommands::D1Click() {
    // Both addresses are built from the update server host the session's environment names.
    openUrl(m_session, installFilesAddress(m_session.env().updateServerHost));
}

void MainCommands::SupportWebsite1Click() {
    openUrl(m_session, supportSiteAddress(QString::fromUtf8(SupportWeb), m_session.env().updateServerHost));
}

QWidget* MainCommands::shownDocumentPage() const {
    // Null while the container shows anything but the document page, such as the search or a
    // folder page.
    return m_pages.documentPageShown() ? m_pages.documentPage()->widget() : nullptr;
}

// --- the commands' real windows ---

void WindowDialogs::showUpdaterDownload(MainCommands& commands) {
    // The real dialogs hand the work back to the part, which builds the context from its session.
    commands.openUpdaterDownload();
}

void WindowDialogs::showCdPackager(MainCommands& commands) {
    commands.openCdPackager();
}

} // namespace vx::viewer
