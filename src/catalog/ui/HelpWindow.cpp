/*
 * Builds the help window: a tool bar, a find bar that starts hidden, a title button that drops
 * down a contents tree floating over the HTML view, and a loading panel centred on the window.
 * Derived windows fill m_info and call documentLoaded, which builds the tree, hides the panel and
 * applies any topic asked for before loading finished. Choosing a child section starts the Change
 * timer, and its timeout scrolls the view to that section's bookmark anchor. Return, or a click on
 * the item already selected, jumps at once. The find widgets pass each change to the FindBarRules
 * object, and syncFind copies its state back into the controls.
 */
#include "catalog/ui/HelpWindow.h"

#include "catalog/ui/HtmlPDFView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vx {

namespace {

// Item data role holding a section's bookmark number; only values above 0 lead to a scroll.
constexpr int kBookmarkRole = Qt::UserRole + 1;
// After printing, Esc closes the window again only once this delay has passed, so an Esc release
// that arrives soon after the print dialog closes is ignored.
constexpr int kResetMs = 250;

} // namespace

THelpWindow::THelpWindow(std::unique_ptr<FindBarRules> find, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), Find(*find), m_find(std::move(find)), m_target(nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    connect(ToolBar->addAction(QStringLiteral("Exit")), &QAction::triggered, this, &QWidget::close);
    PrintButton = new QToolButton(ToolBar);
    PrintButton->setText(QStringLiteral("Print"));
    PrintButton->setPopupMode(QToolButton::InstantPopup);
    PrintMenu = new QMenu(PrintButton);
    QAction* print = PrintMenu->addAction(QStringLiteral("Print"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Adding the action to the window as well gives its Ctrl+P shortcut a place in the window, not
    // only in the menu.
    addAction(print);
    connect(print, &QAction::triggered, this, &THelpWindow::PrintClick);
    PrintButton->setMenu(PrintMenu);
    ToolBar->addWidget(PrintButton);
    FindButton = new QToolButton(ToolBar);
    FindButton->setText(QStringLiteral("Find Text"));
    FindButton->setCheckable(true);
    connect(FindButton, &QToolButton::clicked, this, &THelpWindow::FindBtnClick);
    ToolBar->addWidget(FindButton);
    layout->addWidget(ToolBar);

    FindPanel = new QWidget(this);
    auto* findLayout = new QHBoxLayout(FindPanel);
    findLayout->setContentsMargins(6, 3, 6, 3);
    auto* findLabel = new QLabel(QStringLiteral("Find &Text:"), FindPanel);
    FindText = new QComboBox(FindPanel);
    FindText->setEditable(true);
    FindText->setMaxVisibleItems(10);
    FindText->setMinimumWidth(250);
    findLabel->setBuddy(FindText);
    btnFindNext = new QPushButton(kFindCaption, FindPanel);
    // Stays disabled until the find rules report NextEnabled through syncFind.
    btnFindNext->setEnabled(false);
    SearchBackwardCB = new QCheckBox(QStringLiteral(" &Backwards"), FindPanel);
    FromBeginningCB = new QCheckBox(kFromTheBeginning, FindPanel);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(FindText);
    findLayout->addWidget(btnFindNext);
    findLayout->addWidget(SearchBackwardCB);
    findLayout->addWidget(FromBeginningCB);
    findLayout->addStretch(1);
    // Shown and hidden by FindBtnClick.
    FindPanel->hide();
    layout->addWidget(FindPanel);

    DocumentTitle = new QToolButton(this);
    DocumentTitle->setText(QStringLiteral("Quelt Varnex Help - Table of Contents"));
    DocumentTitle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    DocumentTitle->setAutoRaise(true);
    // Enabled by layoutContents only when the tree has more than one node.
    DocumentTitle->setEnabled(false);
    connect(DocumentTitle, &QToolButton::clicked, this, &THelpWindow::DocumentTitleClick);
    layout->addWidget(DocumentTitle, 0, Qt::AlignLeft);

    Viewer = new THtmlPDFViewer(this);
    Viewer->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    Viewer->setBackground(Qt::white);
    // The find rules search through this wrapper, so it can only be made once the viewer exists.
    m_target = HtmlViewFindTarget(Viewer);
    layout->addWidget(Viewer, 1);

    // The contents float over the view, below the title button.
    Sections = new QTreeWidget(this);
    Sections->setObjectName(QStringLiteral("Sections"));
    Sections->setHeaderHidden(true);
    Sections->setFrameShape(QFrame::Box);
    Sections->hide();
    // Mouse events reach the viewport, while keys and focus reach the tree, so eventFilter needs
    // both.
    Sections->installEventFilter(this);
    Sections->viewport()->installEventFilter(this);
    // Changes made by code while m_fillingContents is set are ignored. Otherwise the change counts
    // as a mouse change only after eventFilter has cleared m_keyboardNav on a press.
    connect(Sections, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_fillingContents)
            SectionsChange(item, !m_keyboardNav);
    });
    // Expanding or collapsing changes the visible rows, so the popup is sized again.
    connect(Sections, &QTreeWidget::itemExpanded, this, &THelpWindow::layoutContents);
    connect(Sections, &QTreeWidget::itemCollapsed, this, &THelpWindow::layoutContents);
    auto* collapse = new QAction(QStringLiteral("Completely Collapse the Tree"), Sections);
    collapse->setShortcut(Qt::Key_F9);
    connect(collapse, &QAction::triggered, this, [this] {
        // The first top-level item is made current before the collapse, so the current item does
        // not end up hidden. As a top-level item, it also cancels any pending jump.
        if (Sections->topLevelItemCount())
            Sections->setCurrentItem(Sections->topLevelItem(0));
        Sections->collapseAll();
    });
    auto* expand = new QAction(QStringLiteral("Completely Expand the Tree"), Sections);
    expand->setShortcut(Qt::Key_F10);
    connect(expand, &QAction::triggered, Sections, &QTreeWidget::expandAll);
    Sections->addActions({collapse, expand});
    Sections->setContextMenuPolicy(Qt::ActionsContextMenu);

    KVPanel = new QWidget(this);
    KVPanel->setObjectName(QStringLiteral("KVPanel"));
    KVPanel->setAutoFillBackground(true);
    auto* panelLayout = new QVBoxLayout(KVPanel);
    StatusLabel = new QLabel(KVPanel);
    ProgressBar = new QProgressBar(KVPanel);
    ProgressBar->setRange(0, 100);
    panelLayout->addWidget(StatusLabel);
    panelLayout->addWidget(ProgressBar);
    panelLayout->addWidget(new QLabel(QStringLiteral("Loading the document, Please Wait..."), KVPanel));
    KVPanel->setFixedSize(360, 110);
    // Centred once here. event() centres it again on each resize.
    KVPanel->move((width() - KVPanel->width()) / 2, (height() - KVPanel->height()) / 2);

    // No fixed interval: SectionsChange sets one on each start.
    Change.setSingleShot(true);
    connect(&Change, &QTimer::timeout, this, &THelpWindow::ChangeTimer);
    Reset.setSingleShot(true);
    Reset.setInterval(kResetMs);
    connect(&Reset, &QTimer::timeout, this, [this] { m_escapeCloses = true; });

    connect(FindText, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Each edit goes to the rules, and syncFind then updates the button caption and whether it
        // is enabled.
        Find.TextChanged(text, &m_target);
        syncFind();
    });
    connect(btnFindNext, &QPushButton::clicked, this, &THelpWindow::btnFindNextClick);
    // Return in the edit field acts as Find Next only when that is allowed. Focus moves to the
    // button first.
    connect(FindText->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (btnFindNext->isEnabled()) {
            btnFindNext->setFocus();
            btnFindNextClick();
        }
    });
    connect(SearchBackwardCB, &QCheckBox::clicked, this, [this](bool checked) {
        Find.BackwardClicked(checked, &m_target);
        syncFind();
    });
    connect(FromBeginningCB, &QCheckBox::clicked, this, [this](bool checked) {
        Find.FromBeginningClicked(checked);
        syncFind();
    });
    connect(Viewer, &HtmlView::loadProgress, this, [this](int percent) {
        // The bar only moves forward. For example, 40 followed by a report of 30 keeps 40.
        if (percent > ProgressBar->value())
            ProgressBar->setValue(percent);
    });
}

THelpWindow::~THelpWindow() = default;

// Copies the find rules' state into the widgets. Call it after every change to Find so the
// controls match.
void THelpWindow::syncFind() {
    btnFindNext->setText(Find.Caption);
    btnFindNext->setEnabled(Find.NextEnabled);
    FromBeginningCB->setChecked(Find.FromBeginning);
    FromBeginningCB->setText(Find.FromBeginningCaption);
    SearchBackwardCB->setChecked(Find.Backward);
}

// The tree must exist before m_loaded is set and the pending topic is shown, because ShowHelpTopic
// locates topics by walking the tree. std::exchange clears the stored topic as it is passed on.
void THelpWindow::documentLoaded() {
    buildContents();
    KVPanel->hide();
    m_loaded = true;
    if (!m_pendingTopic.isEmpty())
        ShowHelpTopic(std::exchange(m_pendingTopic, QString()));
}

void THelpWindow::buildContents() {
    // Guards against the currentItemChanged signals that clear() and refilling can emit, so no
    // jump starts.
    m_fillingContents = true;
    Sections->clear();
    m_contents = BuildHelpContents(m_info);
    // Only two levels are made: each top node and its direct children.
    for (const HelpContentsNode& top : m_contents) {
        auto* item = new QTreeWidgetItem(Sections, {top.caption});
        item->setData(0, kBookmarkRole, top.bookmark);
        for (const HelpContentsNode& child : top.children)
            (new QTreeWidgetItem(item, {child.caption}))->setData(0, kBookmarkRole, child.bookmark);
    }
    m_fillingContents = false;
    layoutContents();
}

// Sizes and places the contents popup just below the title button, and enables that button only
// when the tree has more than one item. A lone top node with no children gives 1, so the button
// stays disabled.
void THelpWindow::layoutContents() {
    int nodes = 0;
    for (QTreeWidgetItemIterator it(Sections); *it; ++it)
        ++nodes;
    const bool offered = nodes > 1;
    DocumentTitle->setEnabled(offered);
    DocumentTitle->setIcon(offered ? style()->standardIcon(QStyle::SP_FileDialogDetailedView) : QIcon());
    DocumentTitle->setToolTip(offered ? QStringLiteral("Table of Contents|  Document Table of Contents") : QString());
    const QFontMetrics fm(Sections->font());
    int widest = 0, bottom = 0;
    // Items under a collapsed parent are skipped. Only the direct parent is checked, which is
    // enough for the two levels built.
    for (QTreeWidgetItemIterator it(Sections, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->parent() && !item->parent()->isExpanded())
            continue;
        widest = std::max(widest, fm.horizontalAdvance(item->text(0)));
        const QRect r = Sections->visualItemRect(item);
        // Where the tree has not laid an item out, its rect is invalid, so the bottom is estimated
        // by stacking one line height plus 4.
        bottom = std::max(bottom, r.isValid() ? r.bottom() : bottom + fm.height() + 4);
    }
    // With a title 300 wide: widest 180 gives 230 < 300, so w = 255; widest 260 gives 310, so w =
    // 300.
    int w = widest + 50 < DocumentTitle->width() ? widest + 75 : DocumentTitle->width();
    const int top = DocumentTitle->geometry().bottom() + 1;
    int h = bottom + 20;
    // A popup that would pass the window's bottom is shortened to leave 20 pixels, and widened for
    // a scroll bar.
    if (top + h > height()) {
        h = height() - top - 20;
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    // Never smaller than 200 by 40.
    Sections->setGeometry(2, top, std::max(w, 200), std::max(h, 40));
}

void THelpWindow::DocumentTitleClick() {
    // Toggles the popup; the layout is refreshed each time it opens.
    if (Sections->isVisible()) {
        Sections->hide();
        return;
    }
    layoutContents();
    Sections->show();
    Sections->raise();
    // Focusing the tree can make an item current; the guard keeps that from starting a jump.
    m_fillingContents = true;
    Sections->setFocus();
    m_fillingContents = false;
    // Later changes count as keyboard changes until a mouse press clears this.
    m_keyboardNav = true;
}

void THelpWindow::SectionsChange(QTreeWidgetItem* item, bool fromMouse) {
    if (!item)
        return;
    // Top-level items are headings with no jump of their own; choosing one cancels a pending jump.
    if (!item->parent()) {
        Change.stop();
        return;
    }
    // Restarting the timer on each change means quick arrow presses jump only to the last section
    // reached. The delay depends on whether the change came from the keyboard.
    Change.start(SectionJumpDelay(!fromMouse));
    m_keyboardNav = true;
}

void THelpWindow::ChangeTimer() {
    // Also called directly, so stopping the timer here cancels a jump still pending.
    Change.stop();
    const QTreeWidgetItem* item = Sections->currentItem();
    const int bookmark = item ? item->data(0, kBookmarkRole).toInt() : 0;
    if (bookmark > 0)
        Viewer->scrollToAnchor(SectionJumpAnchor(bookmark));
}

void THelpWindow::ShowHelpTopic(const QString& topic) {
    if (!m_loaded) {
        // Before loading, only the most recent topic is kept.
        m_pendingTopic = topic; // chosen when the contents are built
        return;
    }
    const int index = FindHelpTopic(m_contents, topic);
    if (index < 0)
        return;
    int i = 0;
    // The index is counted as a position in this walk over every tree item, parents before their
    // children. An index past the end does nothing.
    for (QTreeWidgetItemIterator it(Sections); *it; ++it, ++i)
        if (i == index) {
            // A topic asked for by another window jumps at once.
            m_fillingContents = true;
            Sections->setCurrentItem(*it);
            m_fillingContents = false;
            const int bookmark = (*it)->data(0, kBookmarkRole).toInt();
            if (bookmark > 0)
                Viewer->scrollToAnchor(SectionJumpAnchor(bookmark));
            return;
        }
}

void THelpWindow::FindBtnClick() {
    // Toggles the panel and keeps the check state of the tool button matching it. Find Next
    // becomes the default button, so Enter triggers it.
    const bool show = !FindPanel->isVisible();
    FindPanel->setVisible(show);
    FindButton->setChecked(show);
    if (show) {
        FindText->setFocus();
        btnFindNext->setDefault(true);
    }
}

void THelpWindow::btnFindNextClick() {
    const QString text = FindText->currentText();
    // An empty search text is ignored.
    if (text.isEmpty())
        return;
    Find.FindNextClick(text, m_target, false, messageBoxes());
    // After a search, later ones continue from the match instead of the start; syncFind unchecks
    // the box.
    Find.FromBeginning = false;
    syncFind();
}

void THelpWindow::PrintClick() {
    // Esc of the print dialog must not close the window behind it.
    m_escapeCloses = false;
    const std::array<double, 4> margins = printMargins();
    Viewer->PrintMarginLeft = margins[0];
    Viewer->PrintMarginTop = margins[1];
    Viewer->PrintMarginRight = margins[2];
    Viewer->PrintMarginBottom = margins[3];
    // 9999 as the last page stands for all pages.
    int from = 1, to = 9999;
    if (QPrinter* printer = askPrinter(from, to))
        printPages(*printer, from, to);
    // Started whether the dialog was cancelled or printing took place.
    Reset.start();
}

void THelpWindow::printPages(QPrinter& printer, int fromPage, int toPage) {
    // The 9999 default from PrintClick is passed on as 0, not as a page number.
    Viewer->PrintTo(fromPage, toPage >= 9999 ? 0 : toPage, printer);
}

void THelpWindow::keyReleaseEvent(QKeyEvent* event) {
    // Acts on the release, not the press, and does nothing while printing or within kResetMs
    // afterwards.
    if (event->key() == Qt::Key_Escape && m_escapeCloses) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool THelpWindow::event(QEvent* event) {
    if (event->type() == QEvent::Resize)
        KVPanel->move((width() - KVPanel->width()) / 2, (height() - KVPanel->height()) / 2);
    return QWidget::event(event);
}

bool THelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Sections || watched == Sections->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The next selection change counts as a mouse change.
            m_keyboardNav = false;
            break;
        case QEvent::MouseButtonRelease:
            // Clicking the item that is already selected emits no change signal, so it jumps here.
            // If a change has just started the timer, the timer makes the jump.
            if (Sections->currentItem() &&
                Sections->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == Sections->currentItem() &&
                !Change.isActive())
                ChangeTimer();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ChangeTimer();
                // Return and Enter jump at once, and the event is consumed so the tree does not
                // handle it.
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
            // The popup closes when focus leaves both the tree and its children.
            if (!Sections->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != Sections)
                Sections->hide();
            break;
        default:
            break;
        }
    }
    // Events are always passed on, except Return and Enter.
    return QWidget::eventFilter(watched, event);
}

} // namespace vx
