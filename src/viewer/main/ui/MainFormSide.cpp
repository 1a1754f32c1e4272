// The main window's side windows and services: Favorites, help, highlighted items, the status
// bar's hints and link menu, drag-out, copied links, support links, About and What's New.
#include "common/ViewerSettingNames.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"
#include "viewer/main/ui/MainForm.h"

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
#include "viewer/main/DataAccess.h"
#include "viewer/main/MainCommands.h"
#include "viewer/main/SupportLinks.h"
#include "viewer/main/ui/MainPrint.h"
#include "viewer/main/ui/TAboutForm.h"
#include "viewer/main/ui/ViewerFormPage.h"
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
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

namespace vx::viewer {

// Mouse events of the tree and the status bar, handed to the window's handlers.
// The status bar's hints and clicks, and a drag out of the catalogue tree.
class SideEvents : public QObject {
public:
    // panelMove and panelClick receive the panel's index in the list given to the constructor;
    // treeEndDrag runs when a drag out of the tree begins.
    struct Calls {
        std::function<void(int panel)> panelMove, panelClick;
        std::function<void()> treeEndDrag;
    };
    // The tree is held by reference, so the filter must not outlive it; its parent, the window in
    // buildSide, deletes it.
    SideEvents(QList<QLabel*> panels, TQueltTree& tree, Calls calls, QObject* parent)
        : QObject(parent), m_panels(std::move(panels)), m_tree(tree), m_calls(std::move(calls)) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Null until buildSide sets it. As a QPointer it turns null if the viewport is deleted, and
    // eventFilter checks it before comparing.
    QPointer<QWidget> treeViewport;

private:
    void treeMouse(QEvent* event);
    QList<QLabel*> m_panels;
    TQueltTree& m_tree;
    Calls m_calls;
    // Where the last tree press happened, in viewport coordinates, and whether a move may still
    // start a drag from it.
    QPoint m_press;
    bool m_pressed = false;
};

namespace {

const QString kApp = viewersettings::kAppSection;

// Compares titles with their ampersands removed, so "&View" matches "View"; returns the first
// match, or null.
QMenu* topMenu(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')) == title)
            return a->menu();
    return nullptr;
}

} // namespace

bool SideEvents::eventFilter(QObject* watched, QEvent* event) {
    // Only pointer comparisons here: while the window goes, its parts go before this filter.
    const auto type = event->type();
    // Only pointer enter, move, press and release are examined. The filter never consumes an
    // event, so the watched widgets still receive every one.
    if (type != QEvent::Enter && type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return false;
    const int panel = m_panels.indexOf(static_cast<QLabel*>(watched));
    if (panel >= 0) {
        // Entering or moving over a panel updates its hint and releasing on it counts as a click;
        // a press on a panel does nothing here.
        if (type == QEvent::Enter || type == QEvent::MouseMove)
            m_calls.panelMove(panel);
        else if (type == QEvent::MouseButtonRelease)
            m_calls.panelClick(panel);
        return false;
    }
    if (treeViewport && watched == treeViewport)
        treeMouse(event);
    return false;
}

void SideEvents::treeMouse(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A press arms the drag and a release disarms it. A move with the left or right button held,
    // which DragOutStarts judges far enough from the press point, disarms it as well. The drag
    // starts only when the node under the press point is the selected one.
    if (event->type() == QEvent::MouseButtonPress) {
        m_press = mouse->position().toPoint();
        m_pressed = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressed = false;
    } else if (event->type() == QEvent::MouseMove && m_pressed &&
               (mouse->buttons() & (Qt::LeftButton | Qt::RightButton)) &&
               DragOutStarts(m_press, mouse->position().toPoint())) {
        const TDCTreeNode* under = m_tree.GetNodeAt(m_press.x(), m_press.y());
        m_pressed = false; // the next press arms it again
        if (under && under == m_tree.GetSelected())
            m_calls.treeEndDrag();
    }
}

void TMainForm::buildSide() {
    SideEvents::Calls calls;
    calls.panelMove = [this](int panel) { StatusBarMouseMove(panel); };
    calls.panelClick = [this](int panel) { StatusBarClick(panel); };
    calls.treeEndDrag = [this] { TreeEndDrag(); };
    // Parented to the window, which deletes it. The panel list is copied as it stands now, so
    // panels added later get no hints.
    m_sideEvents = new SideEvents(StatusPanels, m_session->Tree, std::move(calls), this);
    // The help window's document for the main window's PDF command, unless another seam set it.
    if (!m_session->env().printers.helpDocumentView)
        m_session->env().printers.helpDocumentView = [this]() -> TDocumentPaginator* {
            // The PDF command gets the help window's viewer only while that window exists and is
            // visible; otherwise it gets null.
            return m_help && m_help->isVisible() ? m_help->Viewer : nullptr;
        };
    dragSource = [this](const QString& file) {
        // QDrag takes ownership of the mime data. exec blocks until the drop or cancel, and only a
        // copy is offered.
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file)});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    };

    buildSideMenus();
    buildHighlightMenus();

    // The status bar: hints, and the link menu over panel 1.
    CopyURL = new QMenu(this);
    CopyURL->setObjectName(QStringLiteral("CopyURL"));
    for (QLabel* panel : StatusPanels) {
        panel->setMouseTracking(true);
        panel->installEventFilter(m_sideEvents);
    }
    if (StatusPanels.size() > 1) {
        // Panel 1 opens the link menu (see StatusBarClick), hence the hand pointer and its fixed
        // 25-pixel width; this is skipped when there are fewer than two panels.
        StatusPanels[1]->setCursor(Qt::PointingHandCursor);
        StatusPanels[1]->setFixedWidth(25);
    }
    if (TreeView) {
        // The filter goes on the viewport because a scroll area's mouse events arrive there.
        // treeViewport lets eventFilter tell the viewport apart from the panels.
        m_sideEvents->treeViewport = TreeView->viewport();
        TreeView->viewport()->installEventFilter(m_sideEvents);
    }

    // The View menu counts as an open menu while it shows.
    if (QMenu* viewMenu = topMenu(menuBar(), QStringLiteral("View"))) {
        connect(viewMenu, &QMenu::aboutToShow, this, [this] { m_session->setMenuOpen(true); });
        connect(viewMenu, &QMenu::aboutToHide, this, [this] { m_session->setMenuOpen(false); });
    }

    // Typing in the lookup box hides the pointer until the mouse moves more than 5 pixels.
    connect(LookupEdit, &QLineEdit::textEdited, this, [this] {
        // The blank cursor is pushed only once per hidden period, matching the single restore in
        // MouseTimerTimer. Each edit still moves the rest point to the pointer and restarts the
        // timer.
        if (!m_pointerHidden) {
            QApplication::setOverrideCursor(Qt::BlankCursor);
            m_pointerHidden = true;
        }
        m_pointerRest = QCursor::pos();
        MouseTimer->start();
    });
    // Each tick compares the global pointer position with the rest point.
    connect(MouseTimer, &QTimer::timeout, this, [this] { MouseTimerTimer(QCursor::pos()); });
}

// The highlight, favourites, links and help items of the main menu.
void TMainForm::buildSideMenus() {
    // Items the menus may already hold (another piece adds them) are taken as they are.
    auto ensure = [this](QMenu* menu, const QString& caption) {
        // menuItem finds the caption anywhere in the menus; a new item is added to the given menu
        // only when none exists.
        QAction* existing = menuItem(caption);
        return existing ? existing : addItem(menu, caption);
    };
    auto on = [this](QAction* a, auto handler) {
        // Null actions are skipped, so absent items are simply left unconnected.
        if (a)
            connect(a, &QAction::triggered, this, handler);
    };
    QMenuBar* bar = menuBar();
    QMenu* links = topMenu(bar, QStringLiteral("Links"));
    QMenu* help = topMenu(bar, QStringLiteral("Help"));
    on(menuItem(QStringLiteral("Select Previous Highlighted Item")), &TMainForm::GoToPreviousHighlightedItem1Click);
    on(menuItem(QStringLiteral("Select Next Highlighted Item")), &TMainForm::GoToNextHighlightedItem1Click);
    on(menuItem(QStringLiteral("Highlight Last Update Items")), &TMainForm::HighLightItemsFromLastUpdateClick);
    on(menuItem(QStringLiteral("Clear Highlighted Items")), &TMainForm::ClearSearchHighlights1Click);
    // F7 and F8 step through the highlights, while Ctrl+Insert highlights the last update and
    // Ctrl+Delete clears. Each shortcut is set only when its item exists.
    if (QAction* a = menuItem(QStringLiteral("Select Previous Highlighted Item")))
        a->setShortcut(Qt::Key_F7);
    if (QAction* a = menuItem(QStringLiteral("Select Next Highlighted Item")))
        a->setShortcut(Qt::Key_F8);
    if (QAction* a = menuItem(QStringLiteral("Highlight Last Update Items")))
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    if (QAction* a = menuItem(QStringLiteral("Clear Highlighted Items")))
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    on(menuItem(QStringLiteral("Favorites")), &TMainForm::btnFavoritesClick);
    if (QToolButton* b = button(QStringLiteral("Favorites"))) {
        // Checkable so the button shows whether the Favorites window is open; btnFavoritesClick
        // keeps it in step.
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, &TMainForm::btnFavoritesClick);
    }

    if (links) {
        // Runs only when a Links menu exists. Each support item is reused if present, otherwise
        // appended after a separator.
        links->addSeparator();
        on(ensure(links, QStringLiteral("Report a content error within the current document...")),
           &TMainForm::ReportContentErrorClick);
        on(ensure(links, QStringLiteral("Report an application error...")), &TMainForm::ReportApplicationErrorClick);
        on(ensure(links, QStringLiteral("Request an application feature...")), &TMainForm::RequestFeatureClick);
        links->addSeparator();
        on(ensure(links, QStringLiteral("Quelt Varnex Website")), &TMainForm::WebsiteClick);
    }
    if (help) {
        for (QAction* a : help->actions())
            if (a->menu() && a->text() == QLatin1String("Utilities")) {
                QAction* ra = ensure(a->menu(), QStringLiteral("Request a Remote Assistance session..."));
                ra->setToolTip(kRemoteAssistanceHint);
                on(ra, &TMainForm::RemoteAssistanceClick);
            }
    }
    // The help, What's New and About commands open these windows.
    showHelpWindow = [this] { openHelpWindow(); };
    selectHelpTopic = [this](const QString& topic) {
        // Does nothing while no help window exists.
        if (m_help)
            m_help->ShowHelpTopic(topic);
    };
    showWhatsNew = [this] { ShowWhatsNew(); };
    showAboutBox = [this] { openAboutWindow(); };
}

// The current source's pop-up and the tree menu.
void TMainForm::buildHighlightMenus() {
    menuCurrentDS->addSeparator();
    connect(menuCurrentDS->addAction(QStringLiteral("Hightlight files downloaded in the last update")),
            &QAction::triggered, this, &TMainForm::HightlightFilesupdatedinthelastupdate1Click);
    // The 7-day and 14-day items call the same handler with their day count.
    connect(menuCurrentDS->addAction(QStringLiteral("Highlight new and updated files from the previous 7 days")),
            &QAction::triggered, this, [this] { HighlightfilesupdatedinthelastweekClick(7); });
    connect(menuCurrentDS->addAction(QStringLiteral("Highlight new and updated files from the previous 14 days")),
            &QAction::triggered, this, [this] { HighlightfilesupdatedinthelastweekClick(14); });
    QAction* newProducts = menuCurrentDS->addAction(QStringLiteral("Highlight new products"));
    // Added but hidden; its handler stays connected.
    newProducts->setVisible(false);
    connect(newProducts, &QAction::triggered, this, &TMainForm::H2Click);
    menuCurrentDS->addSeparator();
    connect(menuCurrentDS->addAction(QStringLiteral("Select Previous Highlighted Item")), &QAction::triggered, this,
            &TMainForm::GoToPreviousHighlightedItem1Click);
    connect(menuCurrentDS->addAction(QStringLiteral("Select Next Highlighted Item")), &QAction::triggered, this,
            &TMainForm::GoToNextHighlightedItem1Click);
    connect(menuCurrentDS->addAction(QStringLiteral("Clear Search Highlights")), &QAction::triggered, this,
            &TMainForm::ClearSearchHighlights1Click);
    // Each action in the log menu carries a log file's path in its data.
    connect(HighlightLogsMenu, &QMenu::triggered, this,
            [this](QAction* a) { HighlightfilesfromClick(a->data().toString()); });
    connect(GoToSelectUponOpeningMI, &QAction::triggered, this, &TMainForm::GoToSelectUponOpeningMIClick);
    TreePopUpMenu->addSeparator();
    QAction* shortcut = TreePopUpMenu->addAction(QStringLiteral("Copy Shortcut"));
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Also added to the window itself, so Ctrl+Shift+S works while the tree menu is not showing.
    addAction(shortcut);
    connect(shortcut, &QAction::triggered, this, &TMainForm::CopyShortcutClick);
    QAction* lastUpdate = TreePopUpMenu->addAction(QStringLiteral("Hightlight files downloaded in the last update"));
    // Same handler as the main menu's "Highlight Last Update Items", here on Shift+Insert.
    lastUpdate->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    connect(lastUpdate, &QAction::triggered, this, &TMainForm::HighLightItemsFromLastUpdateClick);
}

void TMainForm::MouseTimerTimer(const QPoint& pointer) {
    // Within 5 pixels on both axes, the rest point moves to the pointer and the timer keeps going,
    // so a slow drift keeps the pointer hidden. From rest (100,100), a pointer at (104,103) stays
    // hidden. A pointer at (106,100) is 6 pixels off, which stops the timer and restores the
    // cursor.
    if (std::abs(pointer.x() - m_pointerRest.x()) <= 5 && std::abs(pointer.y() - m_pointerRest.y()) <= 5) {
        m_pointerRest = pointer;
        return;
    }
    MouseTimer->stop();
    // Guarded by the flag, so exactly one restoreOverrideCursor matches the one push made by the
    // lookup box's edit handler.
    if (m_pointerHidden) {
        QApplication::restoreOverrideCursor();
        m_pointerHidden = false;
    }
}

bool TMainForm::pointerHidden() const {
    return m_pointerHidden;
}

// --- Favorites ---

TFavorites* TMainForm::favorites() const {
    return m_favorites;
}

void TMainForm::btnFavoritesClick() {
    setToolbarEnabled(false);
    try {
        QToolButton* b = button(QStringLiteral("Favorites"));
        // A Ctrl-click on the button itself first deletes the saved left, top, height and width of
        // the Favorites window. The menu item does not do this, because sender() then differs.
        if (sender() == b && modifierHeld(Qt::ControlModifier))
            for (const QLatin1String name : {viewersettings::kLeft.name, viewersettings::kTop.name,
                                             viewersettings::kHeight.name, viewersettings::kWidth.name})
                DeleteRegValue(kFavoritesSection, name);
        // The command toggles: an open window is closed, otherwise a new one is built.
        if (m_favorites) {
            m_favorites->close();
            if (b)
                b->setChecked(false);
        } else {
            FavoritesHost host;
            host.sourceName = [this] {
                // Source name from the selected catalogue node's file when one is selected, else
                // from the session's current source.
                const TQueltTreeNode* n = AsQuelt(m_session->Catalogs.GetSelected());
                return n ? FavoritesSourceName(n->Filename) : m_session->source().FSourceName;
            };
            host.defaultTopLeft = [this] {
                QToolButton* find = button(QStringLiteral("Find Text"));
                // The default position is the bottom-left corner of the Find Text button, or the
                // window's top-left when that button is absent.
                return find ? find->mapToGlobal(QPoint(0, find->height())) : mapToGlobal(QPoint(0, 0));
            };
            host.searchOpen = [this] { return !m_searchPage.isNull() && m_searchPage->isVisible(); };
            host.closeSearch = [this] { closePages(); };
            // The callbacks that change window state hold only a weak pointer to m_sideAlive and
            // do nothing once it has expired.
            const std::weak_ptr<int> alive = m_sideAlive;
            host.setToolbarEnabled = [this, alive](bool on) {
                if (!alive.expired())
                    setToolbarEnabled(on);
            };
            host.setFavoritesButton = [this, alive](bool down) {
                if (QToolButton* fb = alive.expired() ? nullptr : button(QStringLiteral("Favorites")))
                    fb->setChecked(down);
            };
            host.setActive = [this, alive](bool on) {
                if (!alive.expired())
                    FFavoritesActive = on;
            };
            host.showHelp = [this](const QString& topic) { ShowHelpTopic(topic); };
            host.wait = [this](int ms) { m_session->env().wait(ms); };
            host.openPopout = [this](const QString& id) {
                // When popouts are not allowed for the selected source, only a message shows;
                // otherwise the environment's popout handler runs if one is set.
                if (!popoutAllowed(selectedSourceId()))
                    message(QStringLiteral("Only Tessels can be viewed in a popout window."), MsgType::Information);
                else if (m_session->env().openPopout)
                    m_session->env().openPopout(id);
            };
            m_favorites = new TFavorites(m_pageHost.get(), std::move(host), this);
            m_favorites->FormCreate();
            m_favorites->show();
            if (b)
                b->setChecked(true);
        }
    } catch (...) {
        // Any exception while opening or closing is logged, and the toolbar is re-enabled either
        // way.
        logCaught("opening the favourites");
    }
    setToolbarEnabled(true);
}

void TMainForm::LoadFavorites() {
    // Without an open Favorites window nothing is loaded.
    if (m_favorites)
        m_favorites->LoadFavorites();
}

void TMainForm::ShowRightDockPanel(bool show) {
    if (!m_favorites)
        return;
    if (show) {
        // Showing docks the window and gives it a fifth of the main window's width, never below 1:
        // a width of 1200 gives 240.
        m_favorites->setFloating(false);
        m_favorites->show();
        resizeDocks({m_favorites.data()}, {std::max(width() / 5, 1)}, Qt::Horizontal);
    } else {
        m_favorites->hide();
    }
}

// --- help ---

THelpForm* TMainForm::helpForm() const {
    return m_help;
}

void TMainForm::openHelpWindow() {
    setToolbarEnabled(false);
    const ViewerSession& s = *m_session;
    const QString folder = toNativeFolder(s.folders().FDataSourcesDir);
    // The help command has found the archive already (in any letter case) or said it is missing.
    if (!m_help) {
        HelpHost host;
        host.dataSourcesDir = folder;
        host.archivePath = findHelpArchive(s.folders().FDataSourcesDir);
        host.headerFooterDir = toNativeFolder(s.folders().FHeaderFooterDir);
        host.headerFooterZip = storedHeaderFooterZip();
        // The window counts as on a network when the session says so or when the data-sources
        // folder itself is a network folder.
        host.networkFolder = s.folders().FNetworkData || isNetworkFolder(s.folders().FDataSourcesDir);
        host.openUrl = [this](const QUrl& url) { return openUrl(url.toString()); };
        host.setActive = [this, alive = std::weak_ptr<int>(m_sideAlive)](bool on) {
            if (!alive.expired())
                FHelpActive = on;
        };
        m_help = new THelpForm(m_pageHost.get(), std::move(host), this);
        // With WA_DeleteOnClose off, closing only hides the window, so the next call shows the
        // same one without loading the help file again.
        m_help->setAttribute(Qt::WA_DeleteOnClose, false);
        m_help->FormCreate();
        // Centred on the main window: a window centre of (600,400) and a 400×300 help window,
        // whose centre is (200,150), give the position (400,250).
        m_help->move(geometry().center() - m_help->rect().center());
        m_help->show();
        // When the help file fails to load, the window is scheduled for deletion and the command
        // ends with the toolbar enabled.
        if (!m_help->LoadHelpFile()) {
            m_help->deleteLater();
            setToolbarEnabled(true);
            return;
        }
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
    setToolbarEnabled(true);
}

// --- highlighted items ---

void TMainForm::GoToNextHighlightedItem1Click() {
    ViewerSession& s = *m_session;
    // Ignored while a page is loading. With nothing selected the search starts from -1, and a
    // negative result means no further highlighted item.
    if (s.guards().FPageLoading)
        return;
    const TDCTreeNode* selected = s.Tree.GetSelected();
    const int at = NextHighlighted(s.Tree, selected ? selected->GetAbsoluteIndex() : -1, s.display().FHighlightColor);
    if (at < 0)
        message(kNoMoreHighlighted, MsgType::Information);
    else
        s.Tree.SetSelected(s.Tree.GetItem(at));
}

void TMainForm::GoToPreviousHighlightedItem1Click() {
    ViewerSession& s = *m_session;
    if (s.guards().FPageLoading)
        return;
    const TDCTreeNode* selected = s.Tree.GetSelected();
    // With nothing selected, the backward search starts from index 0.
    const int at =
        PreviousHighlighted(s.Tree, selected ? selected->GetAbsoluteIndex() : 0, s.display().FHighlightColor);
    if (at < 0)
        message(kNoPreviousHighlighted, MsgType::Information);
    else
        s.Tree.SetSelected(s.Tree.GetItem(at));
}

namespace {

void refreshFolderButtons(QWidget* page) {
    // The folder page repaints its buttons from the tree's marks.
    if (page)
        page->update();
}

} // namespace

void TMainForm::ClearSearchHighlights1Click() {
    ClearHighlights(m_session->Tree);
    refreshFolderButtons(m_page);
}

void TMainForm::HighLightItemsFromLastUpdateClick() {
    HighlightDownloaded(m_session->Tree, m_session->display().FHighlightColor);
}

void TMainForm::HightlightFilesupdatedinthelastupdate1Click() {
    ViewerSession& s = *m_session;
    const QString newest = NewestUpdateLog(s.folders().FAppDataDir);
    // With no update log, existing highlights are cleared and no message is shown.
    if (newest.isEmpty()) {
        ClearHighlights(s.Tree);
        return;
    }
    const int marked = HighlightFromLogFile(s.Tree, newest, s.display().FHighlightColor);
    refreshFolderButtons(m_page);
    // The message appears when the log marked zero items or fewer.
    if (marked <= 0)
        message(kNothingInLastUpdate, MsgType::Information);
}

void TMainForm::HighlightfilesfromClick(const QString& logPath) {
    ViewerSession& s = *m_session;
    const int marked = HighlightFromLogFile(s.Tree, logPath, s.display().FHighlightColor);
    refreshFolderButtons(m_page);
    if (marked <= 0)
        message(kNothingInUpdate, MsgType::Information);
}

void TMainForm::HighlightfilesupdatedinthelastweekClick(int days) {
    // Today() gives the reference date that the day range counts back from.
    HighlightRecent(m_session->Tree, days, Today(), m_session->display().FHighlightColor);
    refreshFolderButtons(m_page);
}

void TMainForm::H2Click() {
    HighlightNewProducts(m_session->Tree, m_session->display().FHighlightColor);
    refreshFolderButtons(m_page);
}

void TMainForm::GoToSelectUponOpeningMIClick() {
    const ViewerSession& s = *m_session;
    // An empty startup item selects nothing.
    const QString id = s.startupDefaultItem();
    if (!id.isEmpty())
        GoToItem(selectedSourceId(), id);
}

// --- support ---

void TMainForm::ReportContentErrorClick() {
    const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected());
    // Needs a selected quelt node and a mail handler, otherwise nothing happens. The mail carries
    // the source caption and the node's title, record id, version and last-modified value.
    if (!n || !m_session->env().openMailClient)
        return;
    m_session->env().openMailClient(ContentErrorMail(SupportSettings::fromBuild().mailAddress, CurrentDS->text(),
                                                     n->Text(), n->Record_ID, n->Version, n->Last_Modified));
}

void TMainForm::ReportApplicationErrorClick() {
    TProjInfo info;
    info.setEXEName(QCoreApplication::applicationFilePath());
    // Version and comments are read from the running executable's file.
    info.Refresh();
    if (m_session->env().openMailClient)
        m_session->env().openMailClient(
            ApplicationErrorMail(SupportSettings::fromBuild().mailAddress, info.FileVersion(), info.Comments()));
}

void TMainForm::RequestFeatureClick() {
    if (m_session->env().openMailClient)
        m_session->env().openMailClient(
            FeatureRequestMail(SupportSettings::fromBuild().mailAddress, programFileVersion()));
}

void TMainForm::WebsiteClick() {
    openUrl(SupportSettings::fromBuild().website);
}

void TMainForm::RemoteAssistanceClick() {
    ViewerSession& s = *m_session;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StatusPanels[0]->setText(kRemoteAssistanceChecking);
    TUpdateEngine& engine = s.updateEngine();
    // The engine's message callback is swapped for one that shows an information box, and the old
    // callback is put back after the request.
    auto shown = engine.showMessage;
    engine.showMessage = [this](const QString& text) { message(text, MsgType::Information); };
    QApplication::restoreOverrideCursor();
    // The command comes from the application section and is empty when unset.
    const QString command = ReadRegString(kApp, kRemoteAssistanceCommand, QString());
    StatusPanels[0]->clear();
    RequestRemoteAssistance(engine, s.env().statisticsServerHost, SupportSettings::fromBuild().officeCity, command,
                            m_session->env().messages);
    engine.showMessage = shown;
}

// --- About and What's New ---

TAboutForm* TMainForm::aboutForm() const {
    return m_about;
}

void TMainForm::openAboutWindow() {
    // Only one About window exists; a second command just raises it.
    if (m_about) {
        m_about->raise();
        return;
    }
    m_about = new TAboutForm(SupportSettings::fromBuild(), m_session->env().programFile, this);
    m_about->ClosePanel->show();
    m_about->adjustSize();
    m_about->move(geometry().center() - m_about->rect().center());
    aboutOpen = true;
    // aboutOpen follows the window: it is set when the window opens and cleared through onClosed.
    m_about->onClosed = [this] { aboutOpen = false; };
    m_about->show();
}

void TMainForm::ShowWhatsNew() {
    // A new window on each call, parented to the main window.
    auto* dialog = new TWhatsNew(this);
    dialog->show();
}

// --- status bar, copied links, drag-out ---

void TMainForm::StatusBarMouseMove(int panel) {
    const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected());
    // The hint depends on the panel index, the selected source's kind and the node's text (empty
    // without a node). It is set on the bar and, for a valid index, on that panel too.
    const QString hint = StatusBarHint(panel, SourceKindOf(selectedSourceId()), n ? n->Text() : QString());
    statusBar()->setToolTip(hint);
    if (panel >= 0 && panel < StatusPanels.size())
        StatusPanels[panel]->setToolTip(hint);
}

void TMainForm::StatusBarClick(int panel) {
    // Only a release on panel 1, with at least three panels and a non-empty panel 2, opens the
    // menu.
    if (panel != 1 || StatusPanels.size() < 3 || StatusPanels[2]->text().isEmpty())
        return;
    const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected());
    // The menu is rebuilt on each click from LinkMenuItems, and each item passes its kind as an
    // int to CopyURLClick.
    CopyURL->clear();
    for (WebAddressKind kind : LinkMenuItems(SourceKindOf(selectedSourceId()), n ? n->Text() : QString())) {
        QAction* a = CopyURL->addAction(LinkMenuCaption(kind));
        connect(a, &QAction::triggered, this, [this, kind] { CopyURLClick(int(kind)); });
    }
    const QPoint at = StatusPanels[1]->mapToGlobal(QPoint(4, 0));
    // Opens above the panel, allowing 26 pixels per item. With 3 items and the panel's top at
    // y=900, the menu's top is 900−78−2 = 820, 4 pixels right of the panel's left edge.
    CopyURL->popup(QPoint(at.x(), at.y() - 26 * int(CopyURL->actions().size()) - 2));
}

void TMainForm::CopyURLClick(int kind) {
    const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected());
    if (!n)
        return;
    // The documents base is derived from the catalogue's update URL, and the int kind is cast back
    // to WebAddressKind.
    QApplication::clipboard()->setText(DocumentWebAddress(
        DocumentsBaseFromCatalogBase(m_session->program().FUpdateBaseURL), n->Filename, WebAddressKind(kind), true));
}

void TMainForm::CopyShortcutClick() {
    const TQueltTreeNode* n = AsQuelt(m_session->Tree.GetSelected());
    if (!n)
        return;
    // Built from the executable's path, the selected source id and the node's record id.
    QApplication::clipboard()->setText(
        ShortcutText(QCoreApplication::applicationFilePath(), selectedSourceId(), n->Record_ID));
}

void TMainForm::TreeEndDrag() {
    ViewerSession& s = *m_session;
    QToolButton* print = button(QStringLiteral("Print"));
    const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
    // Neither a JPEG nor the PDF export needs a printer: only a printable page counts.
    if (!n || !print || !print->isEnabled())
        return;
    const QString work = toNativeFolder(s.folders().FTempDir);
    std::optional<QString> file;
    QAction* saveImage = menuItem(QStringLiteral("Save Image as..."));
    // The image route applies when the "Save Image as..." item is both visible and enabled; every
    // other page goes through the PDF export.
    const bool photo = saveImage && saveImage->isVisible() && saveImage->isEnabled();
    if (photo) {
        ZipReader package;
        // The package is the node's file found in the source folder; when it is not found or won't
        // open, file stays empty and no drag starts.
        if (const auto path = findInFolder(toNativeFolder(s.source().FSourceDir), n->Filename);
            path && package.open(*path))
            file = PreparePhotoDrag(package, n->Primary_Filename, n->Text(), work);
    } else {
        file = PrepareDocumentDrag(n->Text(), work, [this](const QString& path) {
            DragExport out;
            // An export handler set on the window takes precedence over the print export and can
            // report a cancel.
            if (exportDocumentToPdf) {
                out.ok = exportDocumentToPdf(path, out.cancelled);
                return out;
            }
            // A silent export shows no Cancel, so it is either complete or failed.
            out.ok = m_print->ExportDocumentToPDF(path, true);
            return out;
        });
    }
    // Only a prepared file is logged and dragged; the status panel is cleared in every case past
    // the early return.
    if (file) {
        LogUsage(QFileInfo(n->Filename).completeBaseName(), 2);
        if (dragSource)
            dragSource(*file);
    }
    StatusPanels[0]->clear();
}

} // namespace vx::viewer
