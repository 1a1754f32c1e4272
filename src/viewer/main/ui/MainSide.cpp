// The main window's side windows and services: Favorites, help, highlighted items, the status
// bar's hints and link menu, drag-out, copied links, support links, About and What's New.
#include "viewer/main/ui/MainSide.h"

#include "viewer/main/ui/CommandActions.h"

#include "common/ViewerSettingNames.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"

#include "catalog/stored/StoredFiles.h"
#include "catalog/ui/dcTreeWidget.h"
#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/VersionInfo.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "update/UsageStats.h"
#include "viewer/main/AboutInfo.h"
#include "viewer/main/CommandRules.h"
#include "viewer/main/DataAccess.h"
#include "viewer/main/SupportLinks.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/TAboutForm.h"
#include "viewer/main/ui/ViewerFormPage.h"
#include "viewer/main/ui/WindowCalls.h"
#include "viewer/main/ui/WindowDialogs.h"
#include "viewer/pages/DragOut.h"
#include "viewer/pages/Highlights.h"
#include "viewer/pages/ui/PrintStatus.h"
#include "viewer/pages/ui/TFavorites.h"
#include "viewer/pages/ui/THelpForm.h"

#include "catalog/ui/HtmlPDFView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace vx::viewer {

// Mouse events of the tree and the status bar, handed to the side's handlers.
// The status bar's hints and clicks, and a drag out of the catalogue tree.
class SideEvents : public QObject {
public:
    // panelMove takes Enter and MouseMove over a panel, panelClick a button release on it, and
    // treeEndDrag a drag begun on the selected tree row.
    struct Calls {
        std::function<void(int panel)> panelMove, panelClick;
        std::function<void()> treeEndDrag;
    };
    // The position of a label in panels is the panel number that the calls receive.
    SideEvents(QList<QLabel*> panels, TQueltTree& tree, Calls calls, QObject* parent)
        : QObject(parent), m_panels(std::move(panels)), m_tree(tree), m_calls(std::move(calls)) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A QPointer: it turns null once the viewport is destroyed, so eventFilter never matches an
    // object that is gone.
    QPointer<QWidget> treeViewport;

private:
    void treeMouse(QEvent* event);
    QList<QLabel*> m_panels;
    TQueltTree& m_tree;
    Calls m_calls;
    // The press point, in viewport coordinates; m_pressed tells whether a press has armed a drag.
    QPoint m_press;
    bool m_pressed = false;
};

namespace {

// The application's settings section, used for the Remote Assistance command.
const QString kApp = viewersettings::kAppSection;

} // namespace

bool SideEvents::eventFilter(QObject* watched, QEvent* event) {
    // Only pointer comparisons here: while the window goes, its parts go before this filter.
    const auto type = event->type();
    // Only the four mouse types are looked at; every path returns false, so each event still
    // reaches the watched object.
    if (type != QEvent::Enter && type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return false;
    // Compared as objects: most watched objects are no labels.
    int panel = -1;
    // The loop does not stop at a match: a label listed twice reports its last index.
    for (int i = 0; i < m_panels.size(); ++i)
        if (static_cast<QObject*>(m_panels[i]) == watched)
            panel = i;
    if (panel >= 0) {
        // A press over a panel is ignored; only hover and release count.
        if (type == QEvent::Enter || type == QEvent::MouseMove)
            m_calls.panelMove(panel);
        else if (type == QEvent::MouseButtonRelease)
            m_calls.panelClick(panel);
        return false;
    }
    // Everything that is neither a panel nor the tree viewport passes through untouched.
    if (treeViewport && watched == treeViewport)
        treeMouse(event);
    return false;
}

void SideEvents::treeMouse(QEvent* event) {
    // The viewport also gets enter, leave, wheel and paint events: only mouse events are cast.
    if (event->type() == QEvent::MouseButtonPress) {
        // The press point is stored and a drag is armed; the move that follows checks the distance
        // from it.
        m_press = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_pressed = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // A release disarms, so a later move with no press starts nothing.
        m_pressed = false;
    } else if (event->type() == QEvent::MouseMove && m_pressed &&
               (static_cast<QMouseEvent*>(event)->buttons() & (Qt::LeftButton | Qt::RightButton)) &&
               DragOutStarts(m_press, static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // The node is taken at the press point, not the current one: press on the selected row A,
        // move over row B, and A is under, so the drag starts; a press on an unselected row starts
        // none.
        const TDCTreeNode* under = m_tree.GetNodeAt(m_press.x(), m_press.y());
        m_pressed = false; // the next press arms it again
        if (under && under == m_tree.GetSelected())
            m_calls.treeEndDrag();
    }
}

// m_dialogs starts as WindowDialogs::real(), the real windows at the end of this file; the whole
// side is built in the constructor.
MainSide::MainSide(ViewerSession& session, SideServices services, QMainWindow* window)
    : m_session(session), m_services(std::move(services)), m_window(window), m_dialogs(&WindowDialogs::real()) {
    buildSide();
}

MainSide::~MainSide() = default;

void MainSide::buildSide() {
    // The calls capture this; the filter is a child of this side, so it goes no later than the
    // side.
    SideEvents::Calls calls;
    calls.panelMove = [this](int panel) { StatusBarMouseMove(panel); };
    calls.panelClick = [this](int panel) { StatusBarClick(panel); };
    calls.treeEndDrag = [this] { TreeEndDrag(); };
    // Owned here: the filter goes with the side, before the window's panels.
    m_sideEvents = new SideEvents(m_services.statusPanels, m_session.Tree, std::move(calls), this);
    // The help window's document for the main window's PDF command, unless another seam set it.
    if (!m_session.env().printers.helpDocumentView)
        m_session.env().printers.helpDocumentView = [this]() -> TDocumentPaginator* {
            // The help window's viewer only while that window exists and shows; otherwise null.
            return m_help && m_help->isVisible() ? m_help->Viewer : nullptr;
        };

    // buildStatusBar installs m_sideEvents, so the filter has to exist before it runs.
    buildSideMenus();
    buildHighlightMenus();
    buildStatusBar();

    // The View menu counts as an open menu while it shows.
    if (QMenu* viewMenu = m_services.viewMenu) {
        // The flag is set as the View menu shows and cleared as it hides.
        connect(viewMenu, &QMenu::aboutToShow, this, [this] { m_session.setMenuOpen(true); });
        connect(viewMenu, &QMenu::aboutToHide, this, [this] { m_session.setMenuOpen(false); });
    }

    // Each handler stops its own timer: the pointer's keeps ticking while the pointer rests.
    const auto timer = [this](const char* name, int ms) {
        // Every timer is a child of the side and is only configured here; none is started.
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(ms);
        return t;
    };
    // What's New waits 750 ms on the first start; its handler lowers the interval to 100 ms for
    // later starts. The pointer is polled every 50 ms.
    m_whatsNewTimer = timer("WhatsNewTimer", 750);
    m_mouseTimer = timer("MouseTimer", 50);
    // The cursor's position is read at each tick and passed to the handler.
    connect(m_mouseTimer, &QTimer::timeout, this, [this] { MouseTimerTimer(QCursor::pos()); });
    connect(m_whatsNewTimer, &QTimer::timeout, this, &MainSide::WhatsNewTimerTimer);
}

void MainSide::LookupTyped() {
    // The flag keeps the blank cursor from stacking: each setOverrideCursor needs its own restore,
    // and MouseTimerTimer restores once.
    if (!m_pointerHidden) {
        QApplication::setOverrideCursor(Qt::BlankCursor);
        m_pointerHidden = true;
    }
    // The pointer's place while typing is the rest point; the timer then watches for it to move
    // away.
    m_pointerRest = QCursor::pos();
    m_mouseTimer->start();
}

// The status bar: hints, and the link menu over panel 1.
void MainSide::buildStatusBar() {
    // One menu, parented to the window, is cleared and filled again on each click of panel 1.
    m_copyUrl = new QMenu(m_window);
    m_copyUrl->setObjectName(QStringLiteral("CopyURL"));
    for (QLabel* panel : m_services.statusPanels) {
        // Mouse tracking delivers MouseMove without a button held, which the hints need.
        panel->setMouseTracking(true);
        panel->installEventFilter(m_sideEvents);
    }
    // Panel 1 is the link panel: a hand cursor and 25 px wide, only when there are at least two
    // panels.
    if (m_services.statusPanels.size() > 1) {
        m_services.statusPanels[1]->setCursor(Qt::PointingHandCursor);
        m_services.statusPanels[1]->setFixedWidth(25);
    }
    // The tree viewport is optional; without it no drag-out starts.
    if (QWidget* viewport = m_services.treeViewport) {
        m_sideEvents->treeViewport = viewport;
        viewport->installEventFilter(m_sideEvents);
    }
}

// The highlight, favourites, links and help items of the main menu.
void MainSide::buildSideMenus() {
    // Missing actions are skipped rather than connected.
    const auto on = [this](QAction* a, auto handler) {
        if (a)
            connect(a, &QAction::triggered, this, handler);
    };
    const auto add = [](QMenu* menu, const QString& caption) { return addItem(menu, caption); };
    const CommandActions& commands = *m_services.commands;
    on(commands[CommandId::SelectPreviousHighlighted], &MainSide::GoToPreviousHighlightedItem1Click);
    on(commands[CommandId::SelectNextHighlighted], &MainSide::GoToNextHighlightedItem1Click);
    on(commands[CommandId::HighlightLastUpdate], &MainSide::HighLightItemsFromLastUpdateClick);
    on(commands[CommandId::ClearHighlighted], &MainSide::ClearSearchHighlights1Click);
    on(commands[CommandId::Favorites], &MainSide::btnFavoritesClick);
    // The menu item and the toolbar button share a handler; btnFavoritesClick tells them apart by
    // sender().
    on(commands[CommandId::FavoritesButton], &MainSide::btnFavoritesClick);

    // The support and website items are added only when a links menu was given.
    if (QMenu* links = m_services.linksMenu) {
        links->addSeparator();
        on(add(links, QStringLiteral("Report a content error within the current document...")),
           &MainSide::ReportContentErrorClick);
        on(add(links, QStringLiteral("Report an application error...")), &MainSide::ReportApplicationErrorClick);
        on(add(links, QStringLiteral("Request an application feature...")), &MainSide::RequestFeatureClick);
        links->addSeparator();
        on(add(links, QStringLiteral("Quelt Varnex Website")), &MainSide::WebsiteClick);
    }
    // Remote Assistance is added only when the Utilities action carries a submenu.
    if (const QAction* utilities = commands[CommandId::Utilities]; utilities && utilities->menu()) {
        QAction* ra = add(utilities->menu(), QStringLiteral("Request a Remote Assistance session..."));
        ra->setToolTip(kRemoteAssistanceHint);
        on(ra, &MainSide::RemoteAssistanceClick);
    }
}

// The current source's pop-up and the tree menu.
void MainSide::buildHighlightMenus() {
    // This menu, the log menu, goToSelectUponOpening and the tree menu are used unchecked, so all
    // must be set.
    QMenu* current = m_services.currentSourceMenu;
    current->addSeparator();
    connect(current->addAction(QStringLiteral("Hightlight files downloaded in the last update")), &QAction::triggered,
            this, &MainSide::HightlightFilesupdatedinthelastupdate1Click);
    // The 7 and 14 day items share one handler, told apart by the day count.
    connect(current->addAction(QStringLiteral("Highlight new and updated files from the previous 7 days")),
            &QAction::triggered, this, [this] { HighlightfilesupdatedinthelastweekClick(7); });
    connect(current->addAction(QStringLiteral("Highlight new and updated files from the previous 14 days")),
            &QAction::triggered, this, [this] { HighlightfilesupdatedinthelastweekClick(14); });
    // Hidden, but wired, so showing it is enough to make it work.
    QAction* newProducts = current->addAction(QStringLiteral("Highlight new products"));
    newProducts->setVisible(false);
    connect(newProducts, &QAction::triggered, this, &MainSide::H2Click);
    current->addSeparator();
    connect(current->addAction(QStringLiteral("Select Previous Highlighted Item")), &QAction::triggered, this,
            &MainSide::GoToPreviousHighlightedItem1Click);
    connect(current->addAction(QStringLiteral("Select Next Highlighted Item")), &QAction::triggered, this,
            &MainSide::GoToNextHighlightedItem1Click);
    connect(current->addAction(QStringLiteral("Clear Search Highlights")), &QAction::triggered, this,
            &MainSide::ClearSearchHighlights1Click);
    // One connection for the whole log menu: each item's data holds the path of its update log.
    connect(m_services.highlightLogsMenu, &QMenu::triggered, this,
            [this](QAction* a) { HighlightfilesfromClick(a->data().toString()); });
    connect(m_services.goToSelectUponOpening, &QAction::triggered, this, &MainSide::GoToSelectUponOpeningMIClick);
    QMenu* tree = m_services.treeMenu;
    tree->addSeparator();
    QAction* shortcut = tree->addAction(QStringLiteral("Copy Shortcut"));
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Added to the window too, so Ctrl+Shift+S works while the tree menu is closed.
    m_window->addAction(shortcut);
    connect(shortcut, &QAction::triggered, this, &MainSide::CopyShortcutClick);
    QAction* lastUpdate = tree->addAction(QStringLiteral("Hightlight files downloaded in the last update"));
    lastUpdate->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    connect(lastUpdate, &QAction::triggered, this, &MainSide::HighLightItemsFromLastUpdateClick);
}

void MainSide::MouseTimerTimer(const QPoint& pointer) {
    // Within 5 px on each axis the pointer counts as resting: the rest point follows it and
    // polling goes on. Rest (100,100), pointer (103,98): it stays hidden and the rest becomes
    // (103,98); pointer (110,100): shown again. Slow drift under 5 px per 50 ms keeps it hidden.
    if (std::abs(pointer.x() - m_pointerRest.x()) <= 5 && std::abs(pointer.y() - m_pointerRest.y()) <= 5) {
        m_pointerRest = pointer;
        return;
    }
    // A real move ends polling and gives the pointer back, once.
    m_mouseTimer->stop();
    if (m_pointerHidden) {
        QApplication::restoreOverrideCursor();
        m_pointerHidden = false;
    }
}

// --- Favorites ---

TFavorites* MainSide::favorites() const {
    return m_favorites;
}

void MainSide::btnFavoritesClick() {
    ViewerSession::ToolbarClosed closed(m_session);
    try {
        // Ctrl with a click on the button (not the menu item) forgets the window's place.
        const CommandActions& commands = *m_services.commands;
        // sender() is the action that fired; only Ctrl held with a click on the button deletes the
        // four stored geometry values of the Favorites window.
        if (sender() == commands[CommandId::FavoritesButton] && modifierHeld(m_session, Qt::ControlModifier))
            for (const QLatin1String name : {viewersettings::kLeft.name, viewersettings::kTop.name,
                                             viewersettings::kHeight.name, viewersettings::kWidth.name})
                DeleteRegValue(kFavoritesSection, name);
        // A toggle: an open window is closed and the button reported up; otherwise the window
        // opens.
        if (m_favorites) {
            m_favorites->close();
            emit favoritesOpenChanged(false);
        } else {
            openFavorites(commands.button(CommandId::FavoritesButton));
        }
    } catch (...) {
        // Any exception is logged here and goes no further.
        logCaught("opening the favourites");
    }
}

void MainSide::openFavorites(QToolButton* button) {
    FavoritesHost host;
    host.sourceName = [this] {
        // The selected catalogue node's file names the favourites' source; with none selected, the
        // session's source name is used.
        const TQueltTreeNode* n = AsQuelt(m_session.Catalogs.GetSelected());
        return n ? FavoritesSourceName(n->Filename) : m_session.source().FSourceName;
    };
    host.defaultTopLeft = [this] {
        const QToolButton* find = m_services.commands->button(CommandId::FindTextButton);
        // The window opens below the Find Text button, or at the main window's top-left when that
        // button is missing.
        return find ? find->mapToGlobal(QPoint(0, find->height())) : m_window->mapToGlobal(QPoint(0, 0));
    };
    host.searchOpen = [this] { return m_session.viewerState().state().searchPageShown && m_window->isVisible(); };
    host.closeSearch = [this] { emit searchCloseRequested(); };
    // The callbacks that set the side's state hold only a weak reference to m_sideAlive and do
    // nothing once it has expired; showHelp, wait and openPopout do not check it.
    const std::weak_ptr<int> alive = m_sideAlive;
    host.switchToolbar = [this, alive](bool on) {
        if (!alive.expired())
            m_favoritesToolbar.set(on);
    };
    host.setFavoritesButton = [this, alive](bool down) {
        if (!alive.expired())
            emit favoritesOpenChanged(down);
    };
    host.setActive = [this, alive](bool on) {
        if (!alive.expired())
            m_favoritesActive = on;
    };
    host.showHelp = [this](const QString& topic) { ShowHelpTopic(topic); };
    host.wait = [this](int ms) { m_session.env().wait(ms); };
    host.openPopout = [this](const QString& id) {
        // Sources that do not allow popouts get an information message; the popout opens only
        // through the environment's hook, when one is set.
        if (!popoutAllowed(m_session.selectedSourceId()))
            m_session.showMessage(QStringLiteral("Only Tessels can be viewed in a popout window."),
                                  MsgType::Information);
        else if (m_session.env().openPopout)
            m_session.env().openPopout(id);
    };
    m_favorites = new TFavorites(m_services.pageHost, std::move(host), m_window);
    m_favorites->FormCreate();
    m_favorites->show();
    // The button is reported down only when there is a button.
    if (button)
        emit favoritesOpenChanged(true);
}

void MainSide::LoadFavorites() {
    // With no Favorites window this does nothing.
    if (m_favorites)
        m_favorites->LoadFavorites();
}

void MainSide::ShowRightDockPanel(bool show) {
    if (!m_favorites)
        return;
    // Showing docks it and sizes it to a fifth of the window's width, at least 1 px: a 1000 px
    // window gives 200 px.
    if (show) {
        m_favorites->setFloating(false);
        m_favorites->show();
        m_window->resizeDocks({m_favorites.data()}, {std::max(m_window->width() / 5, 1)}, Qt::Horizontal);
    } else {
        m_favorites->hide();
    }
}

// --- help ---

THelpForm* MainSide::helpForm() const {
    return m_help;
}

void MainSide::openHelpWindow() {
    ViewerSession::ToolbarClosed closed(m_session);
    const ViewerSession& s = m_session;
    // The folder in native form goes to the help window; the archive is looked up on the folder as
    // stored.
    const QString folder = toNativeFolder(s.folders().FDataSourcesDir);
    // The help command has found the archive already (in any letter case) or said it is missing.
    if (!m_help) {
        HelpHost host;
        host.dataSourcesDir = folder;
        host.archivePath = findHelpArchive(s.folders().FDataSourcesDir);
        host.headerFooterDir = toNativeFolder(s.folders().FHeaderFooterDir);
        host.headerFooterZip = storedHeaderFooterZip();
        // Network when either the stored flag says so or the data-sources folder is on the
        // network.
        host.networkFolder = s.folders().FNetworkData || isNetworkFolder(s.folders().FDataSourcesDir);
        host.openUrl = [this](const QUrl& url) { return openUrl(m_session, url.toString()); };
        host.setActive = [this, alive = std::weak_ptr<int>(m_sideAlive)](bool on) {
            if (!alive.expired())
                m_helpActive = on;
        };
        m_help = new THelpForm(m_services.pageHost, std::move(host), m_window);
        // Closing only hides the window, so m_help stays and the next call shows it again instead
        // of building a new one.
        m_help->setAttribute(Qt::WA_DeleteOnClose, false);
        m_help->FormCreate();
        // Centred on the main window.
        m_help->move(m_window->geometry().center() - m_help->rect().center());
        m_help->show();
        // When the help file fails to load, the window is scheduled for deletion and the call
        // returns without raising anything.
        if (!m_help->LoadHelpFile()) {
            m_help->deleteLater();
            return;
        }
    }
    // A window already built is shown, raised and activated as it is.
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void MainSide::ShowHelpTopic(const QString& topic) {
    // The wait cursor is set before the attempt and restored after it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    vx::bestEffort(lcViewer(), "showing a help topic", [&] {
        // The help window builds its contents as it opens: the topic can be chosen at once.
        emit helpContentsRequested();
        // selectHelpTopic does nothing when there is no help window.
        m_dialogs->selectHelpTopic(*this, topic);
    });
    QApplication::restoreOverrideCursor();
}

// --- highlighted items ---

void MainSide::GoToNextHighlightedItem1Click() {
    ViewerSession& s = m_session;
    // Ignored while a page loads.
    if (s.guards().FPageLoading)
        return;
    const TDCTreeNode* selected = s.Tree.GetSelected();
    // The search starts past the selected row, or from -1 when none is selected; a negative result
    // means no more highlighted rows.
    const int at = NextHighlighted(s.Tree, selected ? selected->GetAbsoluteIndex() : -1, s.display().FHighlightColor);
    if (at < 0)
        m_session.showMessage(kNoMoreHighlighted, MsgType::Information);
    else
        s.Tree.SetSelected(s.Tree.GetItem(at));
}

void MainSide::GoToPreviousHighlightedItem1Click() {
    ViewerSession& s = m_session;
    if (s.guards().FPageLoading)
        return;
    const TDCTreeNode* selected = s.Tree.GetSelected();
    // With nothing selected the backward search starts from 0; a negative result means none
    // earlier.
    const int at =
        PreviousHighlighted(s.Tree, selected ? selected->GetAbsoluteIndex() : 0, s.display().FHighlightColor);
    if (at < 0)
        m_session.showMessage(kNoPreviousHighlighted, MsgType::Information);
    else
        s.Tree.SetSelected(s.Tree.GetItem(at));
}

void MainSide::ClearSearchHighlights1Click() {
    // The signal lets the window follow the cleared tree.
    ClearHighlights(m_session.Tree);
    emit highlightsChanged();
}

void MainSide::HighLightItemsFromLastUpdateClick() {
    HighlightDownloaded(m_session.Tree, m_session.display().FHighlightColor);
}

void MainSide::HightlightFilesupdatedinthelastupdate1Click() {
    ViewerSession& s = m_session;
    // With no update log in the app-data folder, the highlights are cleared and no message or
    // signal follows.
    const QString newest = NewestUpdateLog(s.folders().FAppDataDir);
    if (newest.isEmpty()) {
        ClearHighlights(s.Tree);
        return;
    }
    // The signal comes first, then a message when nothing was marked.
    const int marked = HighlightFromLogFile(s.Tree, newest, s.display().FHighlightColor);
    emit highlightsChanged();
    if (marked <= 0)
        m_session.showMessage(kNothingInLastUpdate, MsgType::Information);
}

void MainSide::HighlightfilesfromClick(const QString& logPath) {
    ViewerSession& s = m_session;
    // The log path comes from the chosen item's data; zero marked gives the information message.
    const int marked = HighlightFromLogFile(s.Tree, logPath, s.display().FHighlightColor);
    emit highlightsChanged();
    if (marked <= 0)
        m_session.showMessage(kNothingInUpdate, MsgType::Information);
}

void MainSide::HighlightfilesupdatedinthelastweekClick(int days) {
    // The period counts back the given days from Today().
    HighlightRecent(m_session.Tree, days, Today(), m_session.display().FHighlightColor);
    emit highlightsChanged();
}

void MainSide::H2Click() {
    HighlightNewProducts(m_session.Tree, m_session.display().FHighlightColor);
    emit highlightsChanged();
}

void MainSide::GoToSelectUponOpeningMIClick() {
    // An empty startup item means nothing is requested.
    const QString id = m_session.startupDefaultItem();
    if (!id.isEmpty())
        emit goToItemRequested(m_session.selectedSourceId(), id);
}

// --- support ---

void MainSide::ReportContentErrorClick() {
    ViewerSession& s = m_session;
    const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
    // Both a selected catalogue node and the environment's mail hook are needed.
    if (!n || !s.env().openMailClient)
        return;
    s.env().openMailClient(ContentErrorMail(SupportSettings::fromBuild().mailAddress, m_services.currentSourceCaption(),
                                            n->Text(), n->Record_ID, n->Version, n->Last_Modified));
}

void MainSide::ReportApplicationErrorClick() {
    // The version and comments are read from the running program's file.
    TProjInfo info;
    info.setEXEName(QCoreApplication::applicationFilePath());
    info.Refresh();
    if (m_session.env().openMailClient)
        m_session.env().openMailClient(
            ApplicationErrorMail(SupportSettings::fromBuild().mailAddress, info.FileVersion(), info.Comments()));
}

void MainSide::RequestFeatureClick() {
    if (m_session.env().openMailClient)
        m_session.env().openMailClient(
            FeatureRequestMail(SupportSettings::fromBuild().mailAddress, programFileVersion()));
}

void MainSide::WebsiteClick() {
    openUrl(m_session, SupportSettings::fromBuild().website);
}

void MainSide::RemoteAssistanceClick() {
    ViewerSession& s = m_session;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The status panel shows the check while the engine is prepared, and is cleared before the
    // request.
    m_services.statusPanels[0]->setText(kRemoteAssistanceChecking);
    TUpdateEngine& engine = s.updateEngine();
    auto shown = engine.showMessage;
    // The engine's message hook is swapped so its messages go to the session as information, and
    // put back after the request.
    engine.showMessage = [this](const QString& text) { m_session.showMessage(text, MsgType::Information); };
    QApplication::restoreOverrideCursor();
    // The command comes from the application's settings section, empty when unset.
    const QString command = ReadRegString(kApp, kRemoteAssistanceCommand, QString());
    m_services.statusPanels[0]->clear();
    RequestRemoteAssistance(engine, s.env().statisticsServerHost, SupportSettings::fromBuild().officeCity, command,
                            m_session.env().messages);
    engine.showMessage = shown;
}

// --- About and What's New ---

TAboutForm* MainSide::aboutForm() const {
    return m_about;
}

void MainSide::About1Click() {
    // The flag is true while the box runs; after it, true only if the About window exists.
    m_aboutOpen = true;
    vx::bestEffort(lcViewer(), "showing the About box", [&] { m_dialogs->showAboutBox(*this); });
    // A modal box has closed by now; the About window stays open until it closes.
    m_aboutOpen = aboutForm() != nullptr;
}

void MainSide::openAboutWindow() {
    // Only one About window: a second call raises it.
    if (m_about) {
        m_about->raise();
        return;
    }
    m_about = new TAboutForm(SupportSettings::fromBuild(), m_session.env().programFile, m_window);
    m_about->ClosePanel->show();
    m_about->adjustSize();
    m_about->move(m_window->geometry().center() - m_about->rect().center());
    m_aboutOpen = true;
    // The window may go with the main window's children, after the side: the connection goes
    // with the side.
    connect(m_about, &QObject::destroyed, this, [this] { m_aboutOpen = false; });
    m_about->show();
}

void MainSide::W1Click() {
    // The first What's New waits 750 ms; each later one 100 ms.
    m_whatsNewTimer->start();
}

void MainSide::WhatsNewTimerTimer() {
    m_whatsNewTimer->stop();
    // Stopped first, so each start shows What's New once.
    m_whatsNewTimer->setInterval(100);
    vx::bestEffort(lcViewer(), "writing the What's New version", [&] {
        // The product version is stored as the one whose What's New was shown.
        WriteRegString(viewersettings::kAppSection, kWhatsNewDisplay, m_session.program().productVersion);
    });
    m_dialogs->showWhatsNew(*this);
}

void MainSide::ShowWhatsNew() {
    // Parented to the window and not kept here.
    auto* dialog = new TWhatsNew(m_window);
    dialog->show();
}

// --- status bar, copied links, drag-out ---

void MainSide::StatusBarMouseMove(int panel) {
    const TQueltTreeNode* n = AsQuelt(m_session.Tree.GetSelected());
    // The hint depends on the panel, the selected source's kind and the selected node's text.
    const QString hint = StatusBarHint(panel, SourceKindOf(m_session.selectedSourceId()), n ? n->Text() : QString());
    m_window->statusBar()->setToolTip(hint);
    // The status bar always gets the hint; a panel only when its number is in range.
    if (panel >= 0 && panel < m_services.statusPanels.size())
        m_services.statusPanels[panel]->setToolTip(hint);
}

void MainSide::StatusBarClick(int panel) {
    const QList<QLabel*>& panels = m_services.statusPanels;
    // Only a click on panel 1, with at least three panels and text in panel 2, opens the link
    // menu.
    if (panel != 1 || panels.size() < 3 || panels[2]->text().isEmpty())
        return;
    const TQueltTreeNode* n = AsQuelt(m_session.Tree.GetSelected());
    QMenu* menu = m_copyUrl;
    menu->clear();
    // The menu is rebuilt for the current source and node; each action captures its kind by value.
    for (WebAddressKind kind : LinkMenuItems(SourceKindOf(m_session.selectedSourceId()), n ? n->Text() : QString())) {
        QAction* a = menu->addAction(LinkMenuCaption(kind));
        connect(a, &QAction::triggered, this, [this, kind] { CopyURLClick(int(kind)); });
    }
    const QPoint at = panels[1]->mapToGlobal(QPoint(4, 0));
    // The menu pops up above the panel, 26 px per item plus 2: three items put it 80 px higher, 4
    // px in from the panel's left.
    menu->popup(QPoint(at.x(), at.y() - 26 * int(menu->actions().size()) - 2));
}

void MainSide::CopyURLClick(int kind) {
    const TQueltTreeNode* n = AsQuelt(m_session.Tree.GetSelected());
    // Nothing is copied without a selected catalogue node.
    if (!n)
        return;
    // The kind comes back from int to WebAddressKind; the documents' base is derived from the
    // catalogue's update URL.
    QApplication::clipboard()->setText(DocumentWebAddress(
        DocumentsBaseFromCatalogBase(m_session.program().FUpdateBaseURL), n->Filename, WebAddressKind(kind), true));
}

void MainSide::CopyShortcutClick() {
    const TQueltTreeNode* n = AsQuelt(m_session.Tree.GetSelected());
    if (!n)
        return;
    // The shortcut text holds the program's path, the source and the node's record.
    QApplication::clipboard()->setText(
        ShortcutText(QCoreApplication::applicationFilePath(), m_session.selectedSourceId(), n->Record_ID));
}

void MainSide::TreeEndDrag() {
    ViewerSession& s = m_session;
    const CommandActions& commands = *m_services.commands;
    const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
    // Neither a JPEG nor the PDF export needs a printer: only a printable page counts.
    if (!n || !commands[CommandId::PrintButton]->isEnabled())
        return;
    // The export or extraction goes into the temp folder.
    const QString work = toNativeFolder(s.folders().FTempDir);
    std::optional<QString> file;
    const QAction* saveImage = commands[CommandId::SaveImage];
    // A visible, enabled Save Image command marks a photo: its file is taken out of the source's
    // package; anything else is exported to PDF.
    const bool photo = saveImage->isVisible() && saveImage->isEnabled();
    if (photo) {
        ZipReader package;
        // No file when the package is not found in the source folder or does not open.
        if (const auto path = findInFolder(toNativeFolder(s.source().FSourceDir), n->Filename);
            path && package.open(*path))
            file = PreparePhotoDrag(package, n->Primary_Filename, n->Text(), work);
    } else {
        file = PrepareDocumentDrag(n->Text(), work, [this](const QString& path) {
            DragExport out;
            out.ok = m_dialogs->exportDocumentToPdf(*this, path, out.cancelled);
            return out;
        });
    }
    // The drag starts only when a file was produced, and its use is logged under the file's base
    // name.
    if (file) {
        LogUsage(QFileInfo(n->Filename).completeBaseName(), 2);
        m_dialogs->dragSource(m_window, *file);
    }
    // The status panel is cleared after every attempt that passed the first check.
    m_services.statusPanels[0]->clear();
}

void MainSide::showHelpWindow() {
    m_dialogs->showHelpWindow(*this);
}

bool MainSide::exportSilently(const QString& path) {
    // The export is whatever the window gave as silentPdfExport.
    return m_services.silentPdfExport(path);
}

// --- the side's real windows ---

void WindowDialogs::showHelpWindow(MainSide& side) {
    // The real windows just call back into the side.
    side.openHelpWindow();
}

void WindowDialogs::selectHelpTopic(MainSide& side, const QString& topic) {
    if (THelpForm* help = side.helpForm())
        help->ShowHelpTopic(topic);
}

void WindowDialogs::showWhatsNew(MainSide& side) {
    side.ShowWhatsNew();
}

void WindowDialogs::showAboutBox(MainSide& side) {
    side.openAboutWindow();
}

void WindowDialogs::dragSource(QWidget* window, const QString& file) {
    // QDrag::exec blocks until the drop ends; the drag takes ownership of the mime data and is
    // itself a child of the window.
    auto* drag = new QDrag(window);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

bool WindowDialogs::exportDocumentToPdf(MainSide& side, const QString& path, bool& cancelled) {
    // A silent export shows no Cancel, so it is either complete or failed.
    cancelled = false;
    return side.exportSilently(path);
}

} // namespace vx::viewer
