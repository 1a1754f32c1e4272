/*
 * Keeps a list of favourite catalogue nodes for the current source in a dock on the right of the
 * main window. The list widget shows the captions, and three status-bar panels show the selected
 * node's record ID, version and last-modified date. Every edit (add, remove, drag to a new place)
 * goes through m_list; store() then writes the list's stored text under the source's name, and
 * refresh() rebuilds the widget, selecting the row the edit returned. After construction
 * FormCreate must run: it works out the floating bounds from stored settings, docks the window
 * into the main window and loads the list. The FavoritesHost callbacks are optional and are
 * checked before each use.
 */
#include "viewer/pages/ui/TFavorites.h"

#include "catalog/QueltTree.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "viewer/pages/PageHost.h"
#include "viewer/pages/PageSettingNames.h"

#include <QAction>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// Gives nullopt when the value was never stored, so FavoritesPlacement can tell a missing setting
// from a stored zero.
std::optional<int> storedInt(const QString& name) {
    if (!RegValueExists(kFavoritesSection, name))
        return std::nullopt;
    return ReadRegInteger(kFavoritesSection, name, 0);
}

// The list takes its own lines by drag and drop; anything else dropped on it adds the selected
// catalogue node.
class FavoritesListWidget : public QListWidget {
public:
    // Receives the dragged row and the target row; the target is count() when the drop lands below
    // the last line.
    std::function<void(int from, int to)> onMove;
    std::function<void()> onForeignDrop;
    explicit FavoritesListWidget(QWidget* parent) : QListWidget(parent) {
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    // A drag from this list is a move: the target is the row under the drop point, or count() on
    // empty space. The source is the current row, since the dragged line is the selected one.
    void dropEvent(QDropEvent* e) override {
        if (e->source() == this) {
            const QListWidgetItem* under = itemAt(e->position().toPoint());
            const int to = under ? row(under) : count();
            if (onMove)
                onMove(currentRow(), to);
        } else if (onForeignDrop) {
            onForeignDrop();
        }
        // Ignoring the action after accepting stops the dragging view from deleting the source
        // row, as it would after a move; refresh() rebuilds the rows from m_list instead.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
    }
};

} // namespace

TFavorites::TFavorites(PageHost* page, FavoritesHost host, QMainWindow* mainWindow)
    : QDockWidget(QStringLiteral("Favorites"), mainWindow), m_page(page), m_host(std::move(host)), m_main(mainWindow) {
    setObjectName(QStringLiteral("Favorites"));
    setAllowedAreas(Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // Closing destroys the dock. closeEvent runs FormClose first, so the bounds and the docked
    // state are written before destruction.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(body);
    AddAction = ToolBar->addAction(QStringLiteral("Add"));
    AddAction->setToolTip(QStringLiteral("Add Favorite| Adds the Currently Selected Tessel to the Favorites List"));
    RemoveAction = ToolBar->addAction(QStringLiteral("Remove"));
    RemoveAction->setToolTip(
        QStringLiteral("Remove Current Favorite| Removes the Currently Selected entry from the Favorites List"));
    RemoveAction->setEnabled(false);
    layout->addWidget(ToolBar);

    auto* list = new FavoritesListWidget(body);
    FavoritesListBox = list;
    FavoritesListBox->setObjectName(QStringLiteral("FavoritesListBox"));
    FavoritesListBox->setToolTip(
        QStringLiteral("Double-Click to View| Double-Click to View, Drag and Drop to arrange the list order"));
    FavoritesListBox->setStyleSheet(QStringLiteral("QListWidget::item { height: 20px; }"));
    // Drops only report what happened; m_list stays the single owner of the order and the entries.
    list->onMove = [this](int from, int to) { MoveEntry(from, to); };
    list->onForeignDrop = [this] { AddClick(); };
    FavoritesListBox->setMinimumWidth(60);
    layout->addWidget(FavoritesListBox, 1);

    DocumentStatusbar = new QStatusBar(body);
    DocumentStatusbar->setSizeGripEnabled(true);
    // Nominal widths 75, 35 and 1000 give minimum widths of 60, 35 and 60 because of the cap. Only
    // the 1000 panel gets stretch 1 and fills the rest of the bar. Each panel is filtered so that
    // hovering over it sets the bar's tooltip from panelHint.
    for (int width : {75, 35, 1000}) {
        auto* panel = new QLabel(DocumentStatusbar);
        panel->setAlignment(Qt::AlignCenter);
        panel->setMinimumWidth(std::min(width, 60));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->installEventFilter(this);
        panel->setMouseTracking(true);
        DocumentStatusbar->addWidget(panel, width == 1000 ? 1 : 0);
        StatusPanels.append(panel);
    }
    if (m_page && m_page->largerFonts())
        StatusPanels[0]->setMinimumWidth(100);
    layout->addWidget(DocumentStatusbar);
    setWidget(body);

    connect(AddAction, &QAction::triggered, this, &TFavorites::AddClick);
    connect(RemoveAction, &QAction::triggered, this, &TFavorites::RemoveClick);
    // While refresh() clears and refills the widget, currentRowChanged fires for each intermediate
    // row. m_filling suppresses those signals, and refresh() calls ShowDetails itself once at the
    // end.
    connect(FavoritesListBox, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            ShowDetails(row);
    });
    connect(FavoritesListBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenEntry(FavoritesListBox->row(item)); });
    FavoritesListBox->installEventFilter(this);
    // The status bar is visible only while floating. On docking, fitDock is deferred to the event
    // loop so that the width is set after the dock has settled in its area.
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        DocumentStatusbar->setVisible(floating);
        if (!floating)
            QTimer::singleShot(0, this, [this] { fitDock(); });
    });
}

// Turns the main tool bar's window back on, which FormClose had switched off.
TFavorites::~TFavorites() {
    if (m_host.switchToolbar)
        m_host.switchToolbar(true);
}

// Any of left, top, width and height may be missing; FavoritesPlacement fills the gaps from the
// default top-left point and the screen geometry. The dock is added to the right area before
// placeDocked, so setFloating acts on a dock the main window already holds.
void TFavorites::FormCreate() {
    FavoritesPlacementInput in;
    in.left = storedInt(pagesettings::kLeft.name);
    in.top = storedInt(pagesettings::kTop.name);
    in.width = storedInt(pagesettings::kWidth.name);
    in.height = storedInt(pagesettings::kHeight.name);
    in.defaultTopLeft = m_host.defaultTopLeft ? m_host.defaultTopLeft() : QPoint(0, 0);
    if (m_main && m_main->screen())
        in.screen = m_main->screen()->geometry();
    m_floating = FavoritesPlacement(in);
    const bool docked = ReadRegBool(kFavoritesSection, pagesettings::kDocked.name, pagesettings::kDocked.fallback);
    if (m_main)
        m_main->addDockWidget(Qt::RightDockWidgetArea, this);
    placeDocked(docked);
    LoadFavorites();
}

void TFavorites::fitDock() {
    // Docked, the window takes a fifth of the main window's width.
    if (m_main && !isFloating())
        m_main->resizeDocks({this}, {std::max(m_main->width() / 5, 1)}, Qt::Horizontal);
}

// When floating, the window returns to the bounds kept in m_floating, whether they came from the
// stored settings or from rememberFloating.
void TFavorites::placeDocked(bool docked) {
    if (docked) {
        setFloating(false);
        DocumentStatusbar->hide();
        QTimer::singleShot(0, this, [this] { fitDock(); });
    } else {
        setFloating(true);
        DocumentStatusbar->show();
        setGeometry(m_floating);
    }
}

// Without a tree the list is left as it is. Row 0 is selected when there are entries, otherwise -1
// clears the details.
void TFavorites::LoadFavorites() {
    const QString name = m_host.sourceName ? m_host.sourceName() : QString();
    TQueltTree* tree = m_page ? m_page->tree() : nullptr;
    if (tree)
        m_list.Load(ReadRegString(kFavoritesSection, name, QString()), *tree);
    refresh(m_list.isEmpty() ? -1 : 0);
}

// A select of -1 leaves no row current, disables Remove and clears the panels through ShowDetails.
void TFavorites::refresh(int select) {
    m_filling = true;
    FavoritesListBox->clear();
    FavoritesListBox->addItems(m_list.captions());
    FavoritesListBox->setCurrentRow(select);
    m_filling = false;
    RemoveAction->setEnabled(select >= 0);
    ShowDetails(select);
}

// Without a source name nothing is written, so entries never go under an empty value name.
void TFavorites::store() {
    const QString name = m_host.sourceName ? m_host.sourceName() : QString();
    if (!name.isEmpty())
        WriteRegString(kFavoritesSection, name, m_list.StoredText());
}

// Add gets null when there is no tree or nothing is selected. A negative row means nothing was
// added, so the list is neither stored nor redrawn.
void TFavorites::AddClick() {
    TQueltTree* tree = m_page ? m_page->tree() : nullptr;
    const TQueltTreeNode* node = tree ? AsQuelt(tree->GetSelected()) : nullptr;
    const int row = m_list.Add(node);
    if (row < 0)
        return;
    store();
    refresh(row);
}

// Remove returns the row to select next; the list is stored and redrawn whatever that row is.
void TFavorites::RemoveClick() {
    const int next = m_list.Remove(FavoritesListBox->currentRow());
    store();
    refresh(next);
}

void TFavorites::MoveEntry(int from, int to) {
    // A drag started with no current row has no source to move.
    if (from < 0)
        return;
    const int at = m_list.Move(from, to);
    store();
    refresh(at);
}

// Entries are resolved back to tree nodes by NodeOf. A row out of range or an entry with no node
// clears all three panels.
void TFavorites::ShowDetails(int row) {
    RemoveAction->setEnabled(row >= 0);
    TQueltTree* tree = m_page ? m_page->tree() : nullptr;
    const TQueltTreeNode* node =
        tree && row >= 0 && row < m_list.count() ? FavoritesList::NodeOf(m_list.entries()[row], *tree) : nullptr;
    if (!node) {
        for (QLabel* panel : StatusPanels)
            panel->clear();
        return;
    }
    StatusPanels[0]->setText(node->Record_ID);
    StatusPanels[1]->setText(QString::number(node->Version));
    StatusPanels[2]->setText(FormatDateText(QStringLiteral("mmmm d^, yyyy"), true, node->Last_Modified));
}

// Panel 0 describes the ID, panel 1 the version, and any other index the date. Returns empty when
// no valid row is selected.
QString TFavorites::panelHint(int panel) const {
    const int row = FavoritesListBox->currentRow();
    if (row < 0 || row >= m_list.count())
        return {};
    const QString line = QLatin1Char('"') + m_list.entries()[row].caption + QLatin1Char('"');
    switch (panel) {
    case 0:
        return QStringLiteral("| Varnex's ID Number for ") + line;
    case 1:
        return QStringLiteral("| Version Number for ") + line;
    default:
        return QStringLiteral("| Date that ") + line + QStringLiteral(" was last modified");
    }
}

// An open search page is closed first, and the wait lets the event loop run for 100 ms before the
// node is looked up. A node that is already selected opens in a pop-out, through the host's
// callback when it has one; any other node is selected in the tree by its absolute index.
void TFavorites::OpenEntry(int row) {
    if (row < 0 || row >= m_list.count() || !m_page)
        return;
    if (m_host.searchOpen && m_host.searchOpen() && m_host.closeSearch) {
        m_host.closeSearch();
        if (m_host.wait)
            m_host.wait(100);
    }
    TQueltTree* tree = m_page->tree();
    TQueltTreeNode* node = tree ? FavoritesList::NodeOf(m_list.entries()[row], *tree) : nullptr;
    if (!node)
        return;
    if (node == tree->GetSelected()) {
        if (m_host.openPopout)
            m_host.openPopout(node->Record_ID);
        else
            m_page->openInPopout(m_page->currentSourceId(), node->Record_ID);
    } else
        m_page->selectNodeFromPage(node->GetAbsoluteIndex());
}

// Only bounds taken while visibly floating and not closing are kept, so docking or closing never
// overwrites the floating bounds that FormClose stores.
void TFavorites::rememberFloating() {
    if (isFloating() && isVisible() && !m_closing)
        m_floating = geometry();
}

void TFavorites::moveEvent(QMoveEvent* event) {
    QDockWidget::moveEvent(event);
    rememberFloating();
}

void TFavorites::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    rememberFloating();
}

// m_closing makes a second call do nothing and also stops rememberFloating. When docked, the
// stored bounds are the last floating ones, not the dock's own geometry.
void TFavorites::FormClose() {
    if (m_closing)
        return;
    m_closing = true;
    if (m_host.switchToolbar)
        m_host.switchToolbar(false);
    if (m_host.setFavoritesButton)
        m_host.setFavoritesButton(false);
    const bool docked = !isFloating();
    const QRect r = docked ? m_floating : geometry();
    WriteRegInteger(kFavoritesSection, pagesettings::kLeft.name, r.left());
    WriteRegInteger(kFavoritesSection, pagesettings::kTop.name, r.top());
    WriteRegInteger(kFavoritesSection, pagesettings::kWidth.name, r.width());
    WriteRegInteger(kFavoritesSection, pagesettings::kHeight.name, r.height());
    WriteRegBool(kFavoritesSection, pagesettings::kDocked.name, docked);
    if (m_host.setActive)
        m_host.setActive(false);
}

void TFavorites::closeEvent(QCloseEvent* event) {
    FormClose();
    QDockWidget::closeEvent(event);
}

void TFavorites::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        if (m_host.showHelp)
            m_host.showHelp(QStringLiteral("Favorites"));
        return;
    }
    // Escape closes the window only while it floats, and only after 100 ms, outside this key
    // handler.
    if (event->key() == Qt::Key_Escape && isFloating()) {
        QTimer::singleShot(100, this, &QWidget::close);
        return;
    }
    QDockWidget::keyPressEvent(event);
}

bool TFavorites::event(QEvent* event) {
    // On activation or focus the first line is selected if none is, so the panels and Remove have
    // a row to act on.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::FocusIn) {
        if (FavoritesListBox->currentRow() < 0 && !m_list.isEmpty())
            FavoritesListBox->setCurrentRow(0);
        if (m_host.switchToolbar)
            m_host.switchToolbar(true);
        if (m_host.setActive)
            m_host.setActive(true);
    } else if (event->type() == QEvent::WindowDeactivate && m_host.setActive) {
        m_host.setActive(false);
    }
    return QDockWidget::event(event);
}

bool TFavorites::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FavoritesListBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return or Enter in the list opens the current line and is consumed; in an empty list the
        // key passes through.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_list.isEmpty()) {
            OpenEntry(FavoritesListBox->currentRow());
            return true;
        }
    }
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        // indexOf gives -1 for any watched object that is not a panel, including the list itself,
        // whose qobject_cast yields null.
        const int panel = StatusPanels.indexOf(qobject_cast<QLabel*>(watched));
        if (panel >= 0)
            DocumentStatusbar->setToolTip(panelHint(panel));
    }
    return QDockWidget::eventFilter(watched, event);
}

} // namespace vx::viewer
