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
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainLookup.h"
#include "viewer/main/ui/MainSources.h"
#include "viewer/main/ui/MainUpdate.h"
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
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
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
    bool eventFilter(QObject* watched, QEvent* event) override { return m_commands.AppMessage(watched, event); }

private:
    MainCommands& m_commands;
};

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
    return std::any_of(tops.cbegin(), tops.cend(), [window](QWidget* w) { return w->windowHandle() == window; });
}

// The text a hint shows in the status line: the part after "|", or all of it.
QString statusLineHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1).trimmed();
}

TViewerForm* activePopoutForm() {
    auto* form = qobject_cast<TViewerForm*>(QApplication::activeWindow());
    return form && form->IsPopout() ? form : nullptr;
}

// A menu of the window's menu bar by its title.
QMenu* barMenu(TMainForm& form, const QString& title) {
    for (QAction* a : form.menuBar()->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

} // namespace

MainCommands::MainCommands(TMainForm& form) : m_form(form), m_session(form.session()) {
    buildCommands();
    buildHelpCommands(barMenu(form, QStringLiteral("&Help")), barMenu(form, QStringLiteral("&Links")));
    buildWindowHooks();
}

MainCommands::~MainCommands() = default;

void MainCommands::buildCommands() {
    QMenu* edit = barMenu(m_form, QStringLiteral("&Edit"));
    QMenu* links = barMenu(m_form, QStringLiteral("&Links"));
    QMenu* window = barMenu(m_form, QStringLiteral("&Window"));
    QMenu* help = barMenu(m_form, QStringLiteral("&Help"));

    QObject::connect(edit, &QMenu::aboutToShow, &m_context, [this] { EditMenuPopup(); });
    QObject::connect(m_form.menuItem(QStringLiteral("&Copy")), &QAction::triggered, &m_context,
                     [this] { Copy1Click(false); });
    QObject::connect(m_form.menuItem(QStringLiteral("Copy HTML Text")), &QAction::triggered, &m_context,
                     [this] { Copy1Click(true); });
    QObject::connect(m_form.menuItem(QStringLiteral("&Find...")), &QAction::triggered, &m_context,
                     [this] { btnFindTextClick(); });

    // Opening these menus pauses the update scheduler; the menu loop's end (the forwarder's
    // message, or the menu bar's menu closing) lets it go on.
    for (QMenu* m : {help, links, window}) {
        QObject::connect(m, &QMenu::aboutToShow, &m_context, [this] { menuSignal(int(MenuSignal::MenuOpened)); });
        QObject::connect(m, &QMenu::aboutToHide, &m_context, [this] { menuSignal(int(MenuSignal::LoopExited)); });
    }
    QObject::connect(edit, &QMenu::aboutToHide, &m_context, [this] { menuSignal(int(MenuSignal::LoopExited)); });

    QObject::connect(m_form.addItem(m_form.sources().treePopUpMenu(), QStringLiteral("Copy Name")), &QAction::triggered,
                     &m_context, [this] { CopyNameClick(); });

    // F1 anywhere in the window (the window's help event).
    auto* f1 = new QAction(QStringLiteral("Help Contents"), &m_form);
    f1->setShortcut(QKeySequence(Qt::Key_F1));
    m_form.addAction(f1);
    QObject::connect(f1, &QAction::triggered, &m_context, [this] { Contents1Click(); });

    QToolButton* find = m_form.button(QStringLiteral("Find Text"));
    find->setCheckable(true);
    QObject::connect(find, &QToolButton::clicked, &m_context, [this] { btnFindTextClick(); });
    QObject::connect(m_form.button(QStringLiteral("Help")), &QToolButton::clicked, &m_context,
                     [this] { Contents1Click(); });
}

// The Help menu's own items and utilities, and the Links menu's addresses.
void MainCommands::buildHelpCommands(QMenu* help, QMenu* links) {
    TMainForm& f = m_form;
    QAction* utilities = f.menuItem(QStringLiteral("Utilities"));
    const auto insertItem = [&](const QString& caption) {
        QAction* a = f.addItem(help, caption);
        help->insertAction(utilities, a);
        return a;
    };
    const auto onClick = [this](QAction* a, void (MainCommands::*handler)()) {
        QObject::connect(a, &QAction::triggered, &m_context, [this, handler] { (this->*handler)(); });
    };
    onClick(insertItem(QStringLiteral("&Contents")), &MainCommands::Contents1Click);
    insertItem(QStringLiteral("What's New...")); // the side shows it
    help->insertSeparator(utilities);
    if (QMenu* tools = utilities ? utilities->menu() : nullptr) {
        onClick(f.addItem(tools, QStringLiteral("Get the latest version (TavroUpdater.exe)...")),
                &MainCommands::G1Click);
        f.menuItem(QStringLiteral("Get the latest version (TavroUpdater.exe)..."))
            ->setStatusTip(QStringLiteral("Download the latest version of the Varnex updater"));
        onClick(f.addItem(tools, QStringLiteral("Create an Installation CD...")), &MainCommands::P1Click);
        tools->addSeparator();
        onClick(f.addItem(tools, QStringLiteral("Save Registry settings to a file...")), &MainCommands::S1Click);
    }
    links->addSeparator();
    onClick(f.addItem(links, QStringLiteral("Varnex Install Files")), &MainCommands::D1Click);
    onClick(f.addItem(links, QStringLiteral("Support Website...")), &MainCommands::SupportWebsite1Click);
}

// The other pieces' windows this part opens, and the lookup list as a drop-down panel.
void MainCommands::buildWindowHooks() {
    TMainForm& f = m_form;
    // The CD packager works on this session's folders and update location.
    f.showCdPackager = [&f] {
        CdPackagerContext context;
        context.engine = f.session().updateEngine().context();
        context.productVersion = f.session().program().productVersion;
        ShowCdPackager(&f, context, f.session().env().messages);
    };
    f.showUpdaterDownload = [&f] {
        UpdaterDownloadContext context;
        context.engine = f.session().updateEngine().context();
        context.publicKeyHex = f.session().env().signingPublicKey;
        ShowUpdaterDownload(&f, context, f.session().env().messages, f.session().guards().FUpdateRunning,
                            [&f] { f.updateRun().updaterDownloadStarted(); });
    };

    DropDownPanel lookup;
    lookup.shown = [&f] { return f.LookupByNamePanel->isVisible(); };
    lookup.inside = [&f](QObject* o) { return widgetWithin(f.LookupByNamePanel, o) || widgetWithin(f.LookupEdit, o); };
    lookup.close = [&f] { f.lookup().showLookupPanel(false); };
    addDropDownPanel(lookup);
}

void MainCommands::installAppMessage() {
    TPopupListEx::Install();
    if (!m_appMessage) {
        m_appMessage = std::make_unique<AppMessageHook>(*this);
        qApp->installEventFilter(m_appMessage.get());
    }
}

void MainCommands::addDropDownPanel(DropDownPanel panel) {
    m_dropDowns.append(std::move(panel));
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
            if (w && event->type() == QEvent::MouseButtonPress && w->childAt(at))
                return false;
            return clickMessage(watched);
        }
        case QEvent::WindowDeactivate:
            if (watched == &m_form)
                clickMessage(nullptr);
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || w->window() != &m_form)
                return false;
            auto* key = static_cast<QKeyEvent*>(event);
            return event->type() == QEvent::KeyPress ? FormKeyDown(key) : FormKeyUp(key);
        }
        case QEvent::StatusTip: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || w->window() != &m_form)
                return false;
            StatusHint(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        }
        default:
            break;
        }
        if (watched == &m_form) {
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

bool MainCommands::wheelMessage(QObject* watched) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != &m_form)
        return false;
    // No tree tip stays up while the wheel turns; the tips come back once the event is done.
    m_session.Tree.ToolTips = false;
    QToolTip::hideText();
    QTimer::singleShot(0, &m_context, [this] { m_session.Tree.ToolTips = true; });

    HtmlView* active = m_form.activeDocumentView();
    QWidget* focus = QApplication::focusWidget();
    const auto isDocumentSurface = [this](const QObject* o) {
        if (!m_form.documentPage() || !m_form.documentPageShown())
            return false;
        for (HtmlView* v : m_form.documentPage()->widget()->findChildren<HtmlView*>())
            if (widgetWithin(v, o))
                return true;
        return false;
    };
    if (!isDocumentSurface(target)) {
        // The control under the pointer takes the wheel; away from a document that holds the
        // focus it takes the focus too, so that the next keys go where the user looks.
        if (focus && isDocumentSurface(focus) && !widgetWithin(focus, target)) {
            QWidget* taker = target;
            while (taker && !(taker->focusPolicy() & Qt::ClickFocus) && !taker->isWindow())
                taker = taker->parentWidget();
            if (taker && taker != &m_form)
                taker->setFocus(Qt::MouseFocusReason);
        }
        return false;
    }
    // Over the document the view of the active tab scrolls; typing in the lookup edit goes on
    // with its caret and selection as they were.
    if (active && focus != m_form.LookupEdit && !widgetWithin(active, focus))
        active->browser()->setFocus(Qt::MouseFocusReason);
    return false;
}

bool MainCommands::clickMessage(QObject* clicked) {
    for (const DropDownPanel& d : std::as_const(m_dropDowns)) {
        if (!d.shown || !d.shown() || (clicked && d.inside && d.inside(clicked)))
            continue;
        if (d.close)
            d.close();
        if (clicked && d.consumesClick)
            return true;
    }
    return false;
}

void MainCommands::StatusHint(const QString& hint) {
    m_form.StatusPanels[0]->setText(statusLineHint(hint));
}

void MainCommands::menuSignal(int signal) {
    ViewerSession& s = m_session;
    const MenuStateChange c = applyMenuSignal(s.guards().FMenuOpen, MenuSignal(signal));
    s.setMenuOpen(c.menuOpen);
    if (c.schedulerInterval)
        m_form.updateRun().scheduleTimer()->setInterval(*c.schedulerInterval);
}

void MainCommands::EditMenuPopup() {
    menuSignal(int(MenuSignal::MenuOpened));
    bool shown = false;
    try {
        const HtmlView* view = m_form.activeDocumentView();
        shown = copyHtmlTextShown(view != nullptr, view && !view->selectedText().isEmpty());
    } catch (...) {
        logCaught("showing the edit menu");
        shown = false;
    }
    m_form.changeState([shown](ViewerState& st) { st.copyHtmlShown = shown; });
}

bool MainCommands::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::ControlModifier)) {
        QToolButton* history = m_form.button(QStringLiteral("History"));
        if (!history->isEnabled() || !history->isVisible())
            return false;
        // The history menu drops down with its first entry active, so that Down moves on in it.
        if (!m_form.history().historyMenu()->isVisible()) {
            m_form.history().historyMenu()->popup(history->mapToGlobal(QPoint(0, history->height())));
            if (!m_form.history().historyMenu()->actions().isEmpty())
                m_form.history().historyMenu()->setActiveAction(m_form.history().historyMenu()->actions().constFirst());
        }
        return true;
    }
    return false;
}

bool MainCommands::FormKeyUp(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->key() == Qt::Key_F3 && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!m_form.button(QStringLiteral("Find Text"))->isEnabled())
            return false;
        auto* form = m_form.documentPageShown() ? qobject_cast<TViewerForm*>(m_form.documentPage()->widget()) : nullptr;
        if (form) {
            if (!form->FindPanel->isVisible())
                btnFindTextClick();
            form->btnFindNextClick();
        }
        return true;
    }
    if (event->key() == Qt::Key_F4 && mods.testFlag(Qt::AltModifier)) {
        m_form.close();
        return true;
    }
    return false;
}

void MainCommands::Contents1Click() {
    ViewerSession& s = m_session;
    m_form.setToolbarEnabled(false);
    ProcessMessages();
    try {
        if (!findHelpArchive(s.folders().FDataSourcesDir).isEmpty()) {
            if (m_form.showHelpWindow)
                m_form.showHelpWindow();
        } else {
            m_form.message(kHelpMissing, MsgType::Information);
        }
    } catch (...) {
        logCaught("opening the help");
    }
    m_form.setToolbarEnabled(true);
}

namespace {

// Runs a call when the watched widget hides or goes.
class HideWatch : public QObject {
public:
    HideWatch(QWidget* watched, std::function<void()> call) : QObject(watched), m_call(std::move(call)) {
        watched->installEventFilter(this);
    }
    ~HideWatch() override { m_call(); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide)
            m_call();
        return false;
    }

private:
    std::function<void()> m_call;
};

constexpr char kWatchedProperty[] = "vxFindTextWatched";

// The find bar's term selected, so typing replaces it.
void focusFindTerm(TViewerForm* form) {
    form->FindText->setFocus();
    form->FindText->lineEdit()->selectAll();
}

} // namespace

void MainCommands::btnFindTextClick() {
    if (TViewerForm* popout = activePopoutForm()) {
        if (popout->FindPanel->isVisible())
            focusFindTerm(popout);
        else
            popout->FindBtnClick();
        return;
    }
    m_form.setToolbarEnabled(false);
    vx::bestEffort(lcViewer(), "the Find Text command", [&] {
        auto* form = m_form.documentPageShown() ? qobject_cast<TViewerForm*>(m_form.documentPage()->widget()) : nullptr;
        const TDCTreeNode* selected = m_session.Tree.GetSelected();
        if (form && selected && selected != m_session.Tree.Items().GetFirstNode()) {
            if (form->FindPanel->isVisible()) {
                focusFindTerm(form);
            } else {
                if (form->FindText->currentText().isEmpty() && form->FindText->count() > 0)
                    m_form.FFindAfterSearchText = form->FindText->itemText(0);
                form->FindBtnClick();
                focusFindTerm(form);
            }
        }
        m_findTextDown = form && form->FindPanel->isVisible();
        // The button comes up when the bar closes by its own button or goes with its page.
        if (m_findTextDown && !form->FindPanel->property(kWatchedProperty).toBool()) {
            form->FindPanel->setProperty(kWatchedProperty, true);
            // While this part lives (it goes first when the window does).
            new HideWatch(form->FindPanel, [this, alive = QPointer<QObject>(&m_context)] {
                if (alive)
                    m_form.changeState([](ViewerState& st) { st.findBarShown = false; });
            });
        }
    });
    m_form.changeState([down = m_findTextDown](ViewerState& st) { st.findBarShown = down; });
    m_form.setToolbarEnabled(true);
}

void MainCommands::Copy1Click(bool html) {
    try {
        if (HtmlView* view = m_form.activeDocumentView()) {
            if (html) {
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
        if (QWidget* shown = m_form.nodePage();
            shown && m_form.DocumentPanel->indexOf(shown) >= 0 && shown->property("vxPhotoPage").toBool())
            if (auto* photo = qobject_cast<TImageForm*>(shown); photo && photo->ImageEn1->hasImage())
                QApplication::clipboard()->setImage(photo->ImageEn1->image());
    } catch (...) {
        logCaught("copying the selection");
    }
}

void MainCommands::CopyNameClick() {
    if (const TDCTreeNode* node = m_session.Tree.GetSelected())
        QApplication::clipboard()->setText(node->Text());
}

void MainCommands::S1Click() {
    QFileDialog dialog(&m_form, QStringLiteral("Save Registry Text File"), specialFolderPath(SpecialFolder::Desktop),
                       QStringLiteral("Registry Text Files (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("Quelt Varnex Registry Entries.txt"));
    const int result = m_form.runDialog ? m_form.runDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Stored credentials stay out of the file (the export leaves them out).
    ExportRegistrySettings(QStringLiteral("Software\\Quelt Varnex"), dialog.selectedFiles().constFirst());
}

void MainCommands::G1Click() {
    if (m_session.guards().FUpdateRunning)
        return;
    if (m_form.showUpdaterDownload)
        m_form.showUpdaterDownload();
}

void MainCommands::P1Click() {
    if (m_form.showCdPackager)
        m_form.showCdPackager();
}

void MainCommands::btnCancelClick() {
    if (m_form.hideNotice)
        m_form.hideNotice();
}

void MainCommands::D1Click() {
    m_form.openUrl(installFilesAddress(m_session.env().updateServerHost));
}

void MainCommands::SupportWebsite1Click() {
    m_form.openUrl(supportSiteAddress(QString::fromUtf8(SupportWeb), m_session.env().updateServerHost));
}

} // namespace vx::viewer
