// The main window's application hook and its small commands: the wheel, clicks outside drop-down
// panels, the hint line, the menu-open flag, the window's own keys, help, What's New, About, Find
// Text, copying, the settings export and the commands that open another window or a web page.
#include "MainForm.h"
#include "common/ViewerSettingNames.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"

#include "viewer/main/MainCommands.h"
#include "viewer/main/ui/StandInDocumentPage.h"

#include "BuildSettings.h"
#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/ui/PopupListEx.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/ImageView.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace vx::viewer {

namespace {

// Hands every event of the application to the main window's hook first.
class AppMessageFilter : public QObject {
public:
    // The form is the filter's Qt parent, so the filter is deleted with the window and never
    // outlives the hook it calls.
    explicit AppMessageFilter(TMainForm* form) : QObject(form), m_form(form) {}
    // Every event of every object in the application passes through AppMessage first; a true
    // return stops the event before it reaches its target, false lets it go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override { return m_form->AppMessage(watched, event); }

private:
    TMainForm* m_form;
};

// True only when o is a widget that is outer itself or lies inside it; a null outer, or an object
// that is not a widget (a QWindow, say), gives false.
bool within(const QWidget* outer, const QObject* o) {
    const auto* w = qobject_cast<const QWidget*>(o);
    return outer && w && (w == outer || outer->isAncestorOf(w));
}

// The window system's window of one of our widgets: the press it gets goes on to a widget.
bool isWidgetWindow(const QObject* o) {
    // A press seen on a QWindow is a copy of one its widget gets next, so only QWindow objects
    // that belong to a top-level widget answer true.
    const auto* window = qobject_cast<const QWindow*>(o);
    if (!window)
        return false;
    const QWidgetList tops = QApplication::topLevelWidgets();
    // Matches the window against each top-level widget's native handle, so windows with no widget
    // behind them give false.
    return std::any_of(tops.cbegin(), tops.cend(), [window](QWidget* w) { return w->windowHandle() == window; });
}

// The text a hint shows in the status line: the part after "|", or all of it.
QString longHint(const QString& hint) {
    // For "Copy|Copies the selection" the bar sits at 4 and the status line shows "Copies the
    // selection"; a hint with no bar is shown whole and untrimmed.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1).trimmed();
}

TViewerForm* activePopout() {
    // Only the active window counts, and only a viewer form that says it is a pop-out; a docked
    // page or any other window gives null.
    auto* form = qobject_cast<TViewerForm*>(QApplication::activeWindow());
    return form && form->IsPopout() ? form : nullptr;
}

} // namespace

void TMainForm::buildCommands() {
    // The menus are looked up by their position in m_mainMenus: 1 Edit, 3 Links, 5 Window, 6 Help.
    QMenu* edit = m_mainMenus.value(1);
    QMenu* links = m_mainMenus.value(3);
    QMenu* window = m_mainMenus.value(5);
    QMenu* help = m_mainMenus.value(6);

    connect(edit, &QMenu::aboutToShow, this, &TMainForm::EditMenuPopup);
    connect(menuItem(QStringLiteral("&Copy")), &QAction::triggered, this, [this] { Copy1Click(false); });
    connect(menuItem(QStringLiteral("Copy HTML Text")), &QAction::triggered, this, [this] { Copy1Click(true); });
    // Hidden until the Edit menu opens, when EditMenuPopup decides from the active view and its
    // selection.
    menuItem(QStringLiteral("Copy HTML Text"))->setVisible(false);
    connect(menuItem(QStringLiteral("&Find...")), &QAction::triggered, this, &TMainForm::btnFindTextClick);

    buildHelpCommands(help, links);

    // Opening these menus pauses the update scheduler; the menu loop's end (the forwarder's
    // message, or the menu bar's menu closing) lets it go on.
    for (QMenu* m : {help, links, window}) {
        // Each open and close feeds menuSignal, which keeps the session's menu-open flag and the
        // scheduler's interval in step.
        connect(m, &QMenu::aboutToShow, this, [this] { menuSignal(int(MenuSignal::MenuOpened)); });
        connect(m, &QMenu::aboutToHide, this, [this] { menuSignal(int(MenuSignal::LoopExited)); });
    }
    // Edit's opening goes through EditMenuPopup, which sends MenuOpened itself, so only its
    // closing is wired here.
    connect(edit, &QMenu::aboutToHide, this, [this] { menuSignal(int(MenuSignal::LoopExited)); });

    connect(addItem(TreePopUpMenu, QStringLiteral("Copy Name")), &QAction::triggered, this, &TMainForm::CopyNameClick);

    // F1 anywhere in the window (the window's help event).
    auto* f1 = new QAction(QStringLiteral("Help Contents"), this);
    // Added to the window itself, so F1 works whichever child holds the focus, with no menu item
    // needed.
    f1->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(f1);
    connect(f1, &QAction::triggered, this, &TMainForm::Contents1Click);

    QToolButton* find = button(QStringLiteral("Find Text"));
    // Checkable so it can show whether the find panel is down; btnFindTextClick sets the check
    // from m_findTextDown after each click.
    find->setCheckable(true);
    connect(find, &QToolButton::clicked, this, &TMainForm::btnFindTextClick);
    connect(button(QStringLiteral("Help")), &QToolButton::clicked, this, &TMainForm::Contents1Click);

    // The CD packager works on this session's folders and update location.
    showCdPackager = [this] {
        // The context is built at each call, so the packager gets the engine's folders and version
        // as they are then, not as they were at start-up.
        CdPackagerContext context;
        context.engine = m_session->updateEngine().context();
        context.productVersion = m_session->program().productVersion;
        ShowCdPackager(this, context, m_session->env().messages);
    };
    showUpdaterDownload = [this] {
        UpdaterDownloadContext context;
        context.engine = m_session->updateEngine().context();
        context.publicKeyHex = m_session->env().signingPublicKey;
        // The update-running guard goes with the download so both share one flag; the callback
        // closes the window once the updater has been started.
        ShowUpdaterDownload(this, context, m_session->env().messages, m_session->guards().FUpdateRunning,
                            [this] { updaterDownloadStarted(); });
    };

    DropDownPanel lookup;
    // The lookup panel closes on any press outside both the panel and its edit, and on the window
    // losing activation; consumesClick keeps its default.
    lookup.shown = [this] { return LookupByNamePanel->isVisible(); };
    lookup.inside = [this](QObject* o) { return within(LookupByNamePanel, o) || within(LookupEdit, o); };
    lookup.close = [this] { showLookupPanel(false); };
    addDropDownPanel(lookup);
}

// The Help menu's own items and utilities, and the Links menu's addresses.
void TMainForm::buildHelpCommands(QMenu* help, QMenu* links) {
    QAction* utilities = menuItem(QStringLiteral("Utilities"));
    // Each item goes before Utilities, so the menu reads Contents, What's New, a separator, then
    // Utilities and whatever followed it.
    const auto insertItem = [&](const QString& caption) {
        auto* a = new QAction(caption, help);
        help->insertAction(utilities, a);
        m_items.append(a);
        return a;
    };
    connect(insertItem(QStringLiteral("&Contents")), &QAction::triggered, this, &TMainForm::Contents1Click);
    connect(insertItem(QStringLiteral("What's New...")), &QAction::triggered, this, &TMainForm::W1Click);
    help->insertSeparator(utilities);
    // With no Utilities item, or one without a submenu, the updater, CD and settings-export items
    // are not made.
    if (QMenu* tools = utilities ? utilities->menu() : nullptr) {
        connect(addItem(tools, QStringLiteral("Get the latest version (TavroUpdater.exe)...")), &QAction::triggered,
                this, &TMainForm::G1Click);
        menuItem(QStringLiteral("Get the latest version (TavroUpdater.exe)..."))
            ->setStatusTip(QStringLiteral("Download the latest version of the Varnex updater"));
        connect(addItem(tools, QStringLiteral("Create an Installation CD...")), &QAction::triggered, this,
                &TMainForm::P1Click);
        tools->addSeparator();
        connect(addItem(tools, QStringLiteral("Save Registry settings to a file...")), &QAction::triggered, this,
                &TMainForm::S1Click);
    }
    connect(menuItem(QStringLiteral("&About...")), &QAction::triggered, this, &TMainForm::About1Click);
    links->addSeparator();
    connect(addItem(links, QStringLiteral("Varnex Install Files")), &QAction::triggered, this, &TMainForm::D1Click);
    connect(addItem(links, QStringLiteral("Support Website...")), &QAction::triggered, this,
            &TMainForm::SupportWebsite1Click);
}

// The check on m_appMessage keeps repeated calls from installing a second filter, which would run
// the hook twice per event.
void TMainForm::installAppMessage() {
    TPopupListEx::Install();
    if (!m_appMessage) {
        m_appMessage = new AppMessageFilter(this);
        qApp->installEventFilter(m_appMessage);
    }
}

void TMainForm::addDropDownPanel(DropDownPanel panel) {
    m_dropDowns.append(std::move(panel));
}

bool TMainForm::AppMessage(QObject* watched, QEvent* event) {
    try {
        // The whole hook sits inside try, so a failure in any handler is logged and the event goes
        // on unhandled.
        switch (event->type()) {
        case QEvent::Wheel:
            return wheelMessage(watched, event);
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress: {
            // A press reaches the window first, then the control under the pointer, then the
            // parents the control left it to: only the control that was clicked counts.
            if (isWidgetWindow(watched))
                return false;
            // A press bubbles up from the clicked child to its parents; if a child lies under the
            // point, this is a parent's copy and is ignored so the panels see one press.
            auto* w = qobject_cast<QWidget*>(watched);
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Non-client presses skip the child check, since their position is not in the widget's
            // client coordinates.
            if (w && event->type() == QEvent::MouseButtonPress && w->childAt(at))
                return false;
            return clickMessage(watched);
        }
        // Losing activation closes every shown panel: clickMessage with null treats nothing as
        // inside and never consumes.
        case QEvent::WindowDeactivate:
            if (watched == this)
                clickMessage(nullptr);
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* w = qobject_cast<QWidget*>(watched);
            // Keys of pop-outs and other top-level windows pass untouched; only widgets of this
            // window reach FormKeyDown and FormKeyUp.
            if (!w || w->window() != this)
                return false;
            auto* key = static_cast<QKeyEvent*>(event);
            return event->type() == QEvent::KeyPress ? FormKeyDown(key) : FormKeyUp(key);
        }
        case QEvent::StatusTip: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || w->window() != this)
                return false;
            // The tip is consumed after it is shown, so Qt's own status-bar handling does not
            // overwrite panel 0.
            StatusHint(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        }
        default:
            break;
        }
        if (watched == this) {
            // These menu-loop events matter only when sent to the main window itself.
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
    return false;
}

// Always returns false: the wheel is never taken away from its target, only the tips and the focus
// are adjusted.
bool TMainForm::wheelMessage(QObject* watched, QEvent* /*event*/) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != this)
        return false;
    // No tree tip stays up while the wheel turns; the tips come back once the event is done.
    m_session->Tree.ToolTips = false;
    QToolTip::hideText();
    // A zero-length single shot runs after control returns to the event loop, so the tips come
    // back once this wheel event has been delivered.
    QTimer::singleShot(0, this, [this] { m_session->Tree.ToolTips = true; });

    HtmlView* active = activeDocumentView();
    QWidget* focus = QApplication::focusWidget();
    // True only while the document page is shown and o lies inside one of its HTML views.
    const auto isDocumentSurface = [this](const QObject* o) {
        if (!m_documentPage || !documentPageShown())
            return false;
        for (HtmlView* v : m_documentPage->widget()->findChildren<HtmlView*>())
            if (within(v, o))
                return true;
        return false;
    };
    if (!isDocumentSurface(target)) {
        // The control under the pointer takes the wheel; away from a document that holds the
        // focus it takes the focus too, so that the next keys go where the user looks.
        if (focus && isDocumentSurface(focus) && !within(focus, target)) {
            QWidget* taker = target;
            // Walks up from the target to the first ancestor that takes click focus, stopping at a
            // window; a plain label inside a list passes the focus to the list.
            while (taker && !(taker->focusPolicy() & Qt::ClickFocus) && !taker->isWindow())
                taker = taker->parentWidget();
            // The main window itself is never given the focus.
            if (taker && taker != this)
                taker->setFocus(Qt::MouseFocusReason);
        }
        return false;
    }
    // Over the document the view of the active tab scrolls; typing in the lookup edit goes on
    // with its caret and selection as they were.
    if (active && focus != LookupEdit && !within(active, focus))
        active->browser()->setFocus(Qt::MouseFocusReason);
    return false;
}

bool TMainForm::clickMessage(QObject* clicked) {
    // Every shown panel the press fell outside of is closed; panels with no shown test, or not
    // shown, are skipped.
    for (const DropDownPanel& d : std::as_const(m_dropDowns)) {
        if (!d.shown || !d.shown() || (clicked && d.inside && d.inside(clicked)))
            continue;
        if (d.close)
            d.close();
        // A panel that consumes the click stops the loop and the press, so later panels stay open;
        // a null click never consumes.
        if (clicked && d.consumesClick)
            return true;
    }
    return false;
}

void TMainForm::StatusHint(const QString& hint) {
    StatusPanels[0]->setText(longHint(hint));
}

void TMainForm::menuSignal(int signal) {
    ViewerSession& s = *m_session;
    // applyMenuSignal works out the new state from the current flag and the signal; the scheduler
    // interval changes only when it returns one.
    const MenuStateChange c = applyMenuSignal(s.guards().FMenuOpen, MenuSignal(signal));
    s.setMenuOpen(c.menuOpen);
    if (c.schedulerInterval)
        TimerUpdateSchedule->setInterval(*c.schedulerInterval);
}

void TMainForm::EditMenuPopup() {
    menuSignal(int(MenuSignal::MenuOpened));
    QAction* copyHtml = menuItem(QStringLiteral("Copy HTML Text"));
    try {
        const HtmlView* view = activeDocumentView();
        // copyHtmlTextShown is asked with whether a document view is active and whether it has
        // selected text; any failure hides the item.
        copyHtml->setVisible(copyHtmlTextShown(view != nullptr, view && !view->selectedText().isEmpty()));
    } catch (...) {
        copyHtml->setVisible(false);
    }
}

bool TMainForm::documentPageShown() const {
    // The document page counts only while m_page is set and the page container is showing that
    // page's widget.
    return m_documentPage && m_page && currentPage() == m_documentPage->widget();
}

HtmlView* TMainForm::activeDocumentView() const {
    if (!documentPageShown())
        return nullptr;
    QWidget* page = m_documentPage->widget();
    if (auto* form = qobject_cast<TViewerForm*>(page))
        return form->PageControl->currentWidget() == form->ChangesPage ? form->ChangesViewer : form->Viewer;
    if (auto* standIn = qobject_cast<TStandInDocumentPage*>(page))
        return standIn->Tabs->currentWidget() == standIn->ChangesViewer ? standIn->ChangesViewer : standIn->Viewer;
    return nullptr;
}

bool TMainForm::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::ControlModifier)) {
        QToolButton* history = button(QStringLiteral("History"));
        // A disabled or hidden History button lets Ctrl+Down pass on to the focused control.
        if (!history->isEnabled() || !history->isVisible())
            return false;
        // The history menu drops down with its first entry active, so that Down moves on in it.
        if (!HistoryMenu->isVisible()) {
            // Drops below the button; activating the first entry lets the next Down move to the
            // second.
            HistoryMenu->popup(history->mapToGlobal(QPoint(0, history->height())));
            if (!HistoryMenu->actions().isEmpty())
                HistoryMenu->setActiveAction(HistoryMenu->actions().constFirst());
        }
        // Consumed even when the menu is already open, so the focused control never sees the key.
        return true;
    }
    return false;
}

bool TMainForm::FormKeyUp(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // F3 with neither Ctrl nor Alt (Shift allowed) opens the find panel if needed, then finds the
    // next match; it is consumed even when no viewer form is shown.
    if (event->key() == Qt::Key_F3 && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!button(QStringLiteral("Find Text"))->isEnabled())
            return false;
        auto* form = documentPageShown() ? qobject_cast<TViewerForm*>(m_documentPage->widget()) : nullptr;
        if (form) {
            if (!form->FindPanel->isVisible())
                btnFindTextClick();
            form->btnFindNextClick();
        }
        return true;
    }
    // Alt+F4 is acted on at release and closes the window through the normal close path.
    if (event->key() == Qt::Key_F4 && mods.testFlag(Qt::AltModifier)) {
        close();
        return true;
    }
    return false;
}

void TMainForm::Contents1Click() {
    ViewerSession& s = *m_session;
    // The toolbar is off while the help opens; processEvents lets the disabled state paint first.
    setToolbarEnabled(false);
    QCoreApplication::processEvents();
    try {
        if (!findHelpArchive(s.folders().FDataSourcesDir).isEmpty()) {
            if (showHelpWindow)
                showHelpWindow();
        } else {
            message(kHelpMissing, MsgType::Information);
        }
    } catch (...) {
        logCaught("opening the help");
    }
    // Re-enabled after the try, so a failure in opening the help still gives the toolbar back.
    setToolbarEnabled(true);
}

void TMainForm::ShowHelpTopic(const QString& topic) {
    // The wait cursor is pushed before and popped after the attempt, keeping the override cursor
    // stack balanced.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    vx::attempt(lcViewer(), "showing a help topic", [&] {
        // The help window builds its contents as it opens: the topic can be chosen at once.
        Contents1Click();
        if (selectHelpTopic)
            selectHelpTopic(topic);
    });
    QApplication::restoreOverrideCursor();
}

void TMainForm::W1Click() {
    // Only starts the timer; the version write and the window come in WhatsNewTimerTimer.
    WhatsNewTimer->start();
}

void TMainForm::WhatsNewTimerTimer() {
    // Stopped first so it fires once; the 100 ms interval serves the next start.
    WhatsNewTimer->stop();
    WhatsNewTimer->setInterval(100);
    vx::attempt(lcViewer(), "writing the What's New version", [&] {
        // Records the running version under the What's New key.
        WriteRegString(viewersettings::kAppSection, kWhatsNewDisplay, m_session->program().productVersion);
    });
    if (showWhatsNew)
        showWhatsNew();
}

void TMainForm::About1Click() {
    // Set for the duration of the call; afterwards it stays true only if the About window still
    // exists.
    aboutOpen = true;
    vx::attempt(lcViewer(), "showing the About box", [&] {
        if (showAboutBox)
            showAboutBox();
    });
    // A modal box has closed by now; the About window stays open until it closes.
    aboutOpen = aboutForm() != nullptr;
}

void TMainForm::btnFindTextClick() {
    // When a pop-out is the active window the command goes to its own find panel and the main
    // window's toolbar is left as it is.
    if (TViewerForm* popout = activePopout()) {
        if (popout->FindPanel->isVisible())
            popout->FindText->setFocus();
        else
            popout->FindBtnClick();
        return;
    }
    setToolbarEnabled(false);
    vx::attempt(lcViewer(), "the Find Text command", [&] {
        auto* form = documentPageShown() ? qobject_cast<TViewerForm*>(m_documentPage->widget()) : nullptr;
        const TDCTreeNode* selected = m_session->Tree.GetSelected();
        // Nothing happens unless a viewer form is shown and the selected node is not the tree's
        // first node.
        if (form && selected && selected != m_session->Tree.Items().GetFirstNode()) {
            if (form->FindPanel->isVisible()) {
                form->FindText->setFocus();
            } else {
                // An empty find box with past entries keeps the newest entry in
                // FFindAfterSearchText before the panel opens.
                if (form->FindText->currentText().isEmpty() && form->FindText->count() > 0)
                    FFindAfterSearchText = form->FindText->itemText(0);
                form->FindBtnClick();
                form->FindText->setFocus();
            }
        }
        // The Find Text button's check follows whether the panel ended up visible, whatever path
        // was taken.
        m_findTextDown = form && form->FindPanel->isVisible();
    });
    button(QStringLiteral("Find Text"))->setChecked(m_findTextDown);
    setToolbarEnabled(true);
}

void TMainForm::Copy1Click(bool html) {
    try {
        if (HtmlView* view = activeDocumentView()) {
            if (html) {
                // The HTML copy carries both the HTML and plain text forms; the clipboard takes
                // ownership of the mime data.
                auto* mime = new QMimeData;
                mime->setHtml(view->selectedHtml());
                mime->setText(view->selectedText());
                QApplication::clipboard()->setMimeData(mime);
            } else {
                QApplication::clipboard()->setText(view->selectedText());
            }
            return;
        }
        // With no document view active, a photo page copies its image, and only when it holds one.
        if (m_page && m_page->property("vxPhotoPage").toBool())
            if (auto* photo = qobject_cast<TImageForm*>(m_page.data()); photo && photo->ImageEn1->hasImage())
                QApplication::clipboard()->setImage(photo->ImageEn1->image());
    } catch (...) {
        logCaught("copying the selection");
    }
}

void TMainForm::CopyNameClick() {
    // With no selected node the clipboard is left as it was.
    if (const TDCTreeNode* node = m_session->Tree.GetSelected())
        QApplication::clipboard()->setText(node->Text());
}

void TMainForm::S1Click() {
    QFileDialog dialog(this, QStringLiteral("Save Registry Text File"), specialFolderPath(SpecialFolder::Desktop),
                       QStringLiteral("Registry Text Files (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("Quelt Varnex Registry Entries.txt"));
    // The runDialog hook, when set, runs the dialog in place of exec; a cancel or an empty
    // selection writes nothing.
    const int result = runDialog ? runDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Stored credentials stay out of the file (the export leaves them out).
    ExportRegistrySettings(QStringLiteral("Software\\Quelt Varnex"), dialog.selectedFiles().constFirst());
}

void TMainForm::G1Click() {
    // While an update runs the updater download is not offered at all.
    if (m_session->guards().FUpdateRunning)
        return;
    if (showUpdaterDownload)
        showUpdaterDownload();
}

void TMainForm::updaterDownloadStarted() {
    // The updater just placed and started replaces this program: the close must not start it again.
    m_updaterStarted = true;
    close();
}

void TMainForm::P1Click() {
    if (showCdPackager)
        showCdPackager();
}

void TMainForm::btnCancelClick() {
    if (hideNotice)
        hideNotice();
}

void TMainForm::D1Click() {
    // The address is built from the update server host in the environment.
    openUrl(installFilesAddress(m_session->env().updateServerHost));
}

void TMainForm::SupportWebsite1Click() {
    // Built from SupportWeb and the same update server host.
    openUrl(supportSiteAddress(QString::fromUtf8(SupportWeb), m_session->env().updateServerHost));
}

} // namespace vx::viewer
