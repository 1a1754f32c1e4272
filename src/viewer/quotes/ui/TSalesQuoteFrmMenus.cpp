// The quote window's menus and shortcuts, the grid's keys and editors, the stored defaults, help
// and its place on opening.
#include "platform/Result.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/ui/QuoteItemsDelegate.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"

#include "common/RegUtils.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolBar>

namespace vx::viewer::quotes {

namespace {

// textCommand gets these as an int; any value other than CopyText or CutText is handled as paste.
enum TextCommand { CopyText, CutText, PasteText };

// The parameter is taken by value, so removing every ampersand (the mnemonic marker) leaves the
// caller's string alone; "Clos&e" compares as "Close".
QString bare(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

// Toolbar buttons that the menus take over: caption on the button, caption in the menus, whether
// the button stays on the toolbar.
struct Takeover {
    const char* button;
    const char* caption;
    bool keepButton;
};
// Each entry is matched against the toolbar actions by their exact current text, and an entry
// whose button is not found is skipped. After renaming, the menus below look the actions up by
// these captions, so the takeover must run first.
constexpr Takeover kTakeovers[] = {
    {"New", "New Quote", true},
    {"Open", "Open Quote...", true},
    {"Save", "Save Quote", true},
    {"Save As", "Save Quote As...", false},
    {"UP", "Move Row UP", true},
    {"Down", "Move Row Down", true},
    {"Header", "Insert Header Row", false},
    {"Insert", "Insert Row", false},
    {"Delete", "Delete Row", false},
    {"Copy Row", "Copy Row", false},
    {"Paste Row", "Paste Row", false},
    {"Clear", "Clear Quote Items", true},
    {"Update", "Update Pricing", true},
    {"Price List", "&Internet Price List...", true},
    {"Exit", "Clos&e", true},
};

} // namespace

// Searches every QAction descendant of the window, including those held by menus and the toolbar,
// and skips submenu actions. It compares mnemonic-free text with caption as given, so callers must
// pass a caption without ampersands. Returns the first match or nullptr.
QAction* TSalesQuoteFrm::command(const QString& caption) const {
    const QList<QAction*> all = findChildren<QAction*>();
    for (QAction* a : all)
        if (!a->menu() && bare(a->text()) == caption)
            return a;
    return nullptr;
}

void TSalesQuoteFrm::buildMenus() {
    // The toolbar's commands get the menu captions; the button keeps its short text.
    for (const Takeover& t : kTakeovers) {
        const QString button = QString::fromLatin1(t.button);
        for (QAction* a : m_toolbar->actions()) {
            if (a->text() != button)
                continue;
            // The icon text keeps the short caption on the toolbar button, while the new text is
            // what the menus show.
            a->setIconText(button);
            a->setText(QString::fromLatin1(t.caption));
            if (!t.keepButton)
                m_toolbar->removeAction(a); // still a shortcut of the window
        }
    }
    // Actions made here are added to the window, so their shortcuts work anywhere in it, whether
    // or not a menu is open.
    auto make = [this](const QString& caption, const QKeySequence& key, auto slot) {
        auto* a = new QAction(caption, this);
        a->setShortcut(key);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Strips the ampersands because command() compares against bare text; "Clos&e" therefore finds
    // the action the takeover renamed to "Clos&e".
    auto find = [this](const char* caption) { return command(bare(QString::fromLatin1(caption))); };

    m_menuBar = new QMenuBar(this);
    if (layout())
        layout()->setMenuBar(m_menuBar);

    QMenu* file = m_menuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    for (const char* c : {"New Quote", "Open Quote...", "Save Quote", "Save Quote As..."})
        file->addAction(find(c));
    file->addSeparator();
    file->addAction(find("Clos&e"));

    // Text commands act on the focused control (in the grid: the current cell).
    QAction* copyText = make(QStringLiteral("Copy Text"), QKeySequence::Copy, [this]() { textCommand(CopyText); });
    QAction* cutText = make(QStringLiteral("Cut Text"), QKeySequence::Cut, [this]() { textCommand(CutText); });
    QAction* pasteText = make(QStringLiteral("Paste Text"), QKeySequence::Paste, [this]() { textCommand(PasteText); });
    // The text and row commands, in the Edit menu and the grid's menu.
    auto addRowCommands = [&](QMenu* menu) {
        menu->addActions({copyText, cutText, pasteText});
        menu->addSeparator();
        for (const char* c : {"Copy Row", "Paste Row"})
            menu->addAction(find(c));
        menu->addSeparator();
        for (const char* c : {"Insert Header Row", "Insert Row", "Delete Row", "Move Row UP", "Move Row Down"})
            menu->addAction(find(c));
        menu->addSeparator();
    };
    QMenu* edit = m_menuBar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    addRowCommands(edit);
    for (const char* c : {"Clear Quote Items", "Update Pricing"})
        edit->addAction(find(c));
    edit->addSeparator();
    edit->addAction(find("&Internet Price List..."));
    // The states depend on focus, selection and clipboard at that moment, so they are recomputed
    // each time the menu opens.
    connect(edit, &QMenu::aboutToShow, this, [this, edit]() { updateMenuStates(edit); });

    // The stored defaults: all eight fields, or one from its field.
    QMenu* defaults = m_menuBar->addMenu(QStringLiteral("&Defaults"));
    defaults->setObjectName(QStringLiteral("DefaultsMenu"));
    // Made as a window action and then fetched by caption; like each single-field default below,
    // it calls fieldEdited before saving.
    make(QStringLiteral("Save All Editable Fields"), QKeySequence(), [this]() {
        fieldEdited();
        m_editor->saveAllEditableFields();
    });
    defaults->addAction(command(QStringLiteral("Save All Editable Fields")));
    defaults->addSeparator();
    const std::pair<const char*, QuoteEditor::Field> singles[] = {
        {"HTML Template", QuoteEditor::Field::TemplateName},
        {"Prepared By", QuoteEditor::Field::PreparedBy},
        {"Valid", QuoteEditor::Field::ValidFor},
        {"Quote Description", QuoteEditor::Field::Description},
        {"Sales Tax Percentage", QuoteEditor::Field::SalesTax},
        {"Freight/Delivery", QuoteEditor::Field::Freight},
        {"Misc. Label", QuoteEditor::Field::MiscLabel},
        {"Misc.", QuoteEditor::Field::Misc},
    };
    for (const auto& [caption, field] : singles) {
        auto* a = new QAction(QString::fromLatin1(caption), defaults);
        // The structured binding is copied into its own capture, because C++17 lambdas cannot
        // capture a structured binding directly.
        connect(a, &QAction::triggered, this, [this, field = field]() {
            fieldEdited();
            m_editor->saveDefault(field);
        });
        defaults->addAction(a);
    }

    QMenu* help = m_menuBar->addMenu(QStringLiteral("&Help"));
    // F1 does nothing while the help hook is empty.
    QAction* contents = make(QStringLiteral("Contents"), QKeySequence(Qt::Key_F1), [this]() {
        if (m_setup.help)
            m_setup.help(kHelpQuickQuote);
    });
    help->addAction(contents);

    // The grid's own menu.
    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("GridMenu"));
    addRowCommands(m_gridMenu);
    m_gridMenu->addAction(find("Update Pricing"));
    connect(m_gridMenu, &QMenu::aboutToShow, this, [this]() { updateMenuStates(m_gridMenu); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { gridMenu()->popup(m_grid->viewport()->mapToGlobal(at)); });

    // The window's own menu: the file commands.
    auto* windowMenu = new QMenu(this);
    for (const char* c : {"New Quote", "Open Quote...", "Save Quote", "Save Quote As..."})
        windowMenu->addAction(find(c));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, windowMenu](const QPoint& at) { windowMenu->popup(mapToGlobal(at)); });

    // Column captions keep their weight whatever is selected.
    m_grid->horizontalHeader()->setHighlightSections(false);

    // Keys and editors of the grid.
    auto* delegate = new QuoteItemsDelegate(m_grid);
    m_grid->setItemDelegate(delegate);
    connect(delegate, &QuoteItemsDelegate::leaveGrid, this, &TSalesQuoteFrm::leaveGrid);
    // The filter sees the grid's key presses before the view handles them; see eventFilter.
    m_grid->installEventFilter(this);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

// The states are refreshed here as well as on aboutToShow, so a caller holding the menu sees
// current captions.
QMenu* TSalesQuoteFrm::gridMenu() {
    updateMenuStates(m_gridMenu);
    return m_gridMenu;
}

void TSalesQuoteFrm::updateMenuStates(QMenu* menu) {
    const auto selected = m_grid->selectionModel() ? m_grid->selectionModel()->selectedRows().size() : 0;
    // An earlier call may already have renamed the action, so both captions are tried. The text
    // then follows the number of selected rows, for example copyRowsCaption(3) when three rows are
    // selected.
    if (QAction* a = command(QStringLiteral("Copy Row")) ? command(QStringLiteral("Copy Row"))
                                                         : command(QStringLiteral("Copy Rows")))
        a->setText(m_editor->copyRowsCaption(int(selected)));
    if (QAction* a = command(QStringLiteral("Paste Row")) ? command(QStringLiteral("Paste Row"))
                                                          : command(QStringLiteral("Paste Rows")))
        a->setText(m_editor->pasteRowsCaption());
    const bool pasteable = !clipboardText().isEmpty();
    // The grid menu opens over the grid, so the row commands are always enabled there, and Copy
    // and Cut depend on whether the current cell has text.
    if (menu == m_gridMenu) {
        const bool cellText = !m_grid->currentIndex().data().toString().isEmpty();
        command(QStringLiteral("Copy Text"))->setEnabled(cellText);
        command(QStringLiteral("Cut Text"))->setEnabled(cellText);
        command(QStringLiteral("Paste Text"))->setEnabled(pasteable);
        for (const char* c : {"Copy Row", "Copy Rows", "Paste Row", "Paste Rows"})
            if (QAction* a = command(QString::fromLatin1(c)))
                a->setEnabled(true);
        return;
    }
    // In the Edit menu the row commands need the grid's focus.
    const bool gridFocus = m_grid->hasFocus() || m_grid->isAncestorOf(QApplication::focusWidget());
    for (const char* c : {"Copy Row", "Copy Rows", "Paste Row", "Paste Rows"})
        if (QAction* a = command(QString::fromLatin1(c)))
            a->setEnabled(gridFocus);
    // In the Edit menu the focused control is unknown, so Copy and Cut stay enabled even when they
    // will find nothing to act on.
    for (const char* c : {"Copy Text", "Cut Text"})
        command(QString::fromLatin1(c))->setEnabled(true);
    command(QStringLiteral("Paste Text"))->setEnabled(pasteable);
}

// Line edits and plain text edits with focus are served first, which includes an open cell editor.
// Any other focus falls through to the grid's current cell, even when the grid does not have
// focus. Cut on a read-only cell copies without clearing it.
void TSalesQuoteFrm::textCommand(int which) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        which == CopyText ? line->copy() : which == CutText ? line->cut() : line->paste();
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        which == CopyText ? text->copy() : which == CutText ? text->cut() : text->paste();
        return;
    }
    const QModelIndex cell = m_grid->currentIndex();
    if (!cell.isValid())
        return;
    if (which == PasteText) {
        m_grid->model()->setData(cell, clipboardText(), Qt::EditRole);
        return;
    }
    setClipboardText(cell.data().toString());
    if (which == CutText && (cell.flags() & Qt::ItemIsEditable))
        m_grid->model()->setData(cell, QString(), Qt::EditRole);
}

void TSalesQuoteFrm::leaveGrid(bool backwards) {
    if (backwards)
        m_description->setFocus(Qt::BacktabFocusReason);
    else
        m_salesTaxPercentage->setFocus(Qt::TabFocusReason);
}

bool TSalesQuoteFrm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_grid && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool ctrl = k->modifiers().testFlag(Qt::ControlModifier);
        const QModelIndex cell = m_grid->currentIndex();
        // An empty model gives -1, which no valid cell's row can match.
        const int last = m_grid->model()->rowCount() - 1;
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && ctrl) {
            // Shift+Ctrl+Tab may arrive as Backtab or as Tab with Shift held, so both are read as
            // backwards.
            leaveGrid(k->key() == Qt::Key_Backtab || k->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
        if (k->key() == Qt::Key_Tab && cell.isValid() && cell.row() == last && cell.column() == ColDiscount) {
            leaveGrid(false);
            return true;
        }
        // Arrow down on the last row adds a row, unless an unfinished row is waiting.
        if (k->key() == Qt::Key_Down && !ctrl && cell.isValid() && cell.row() == last) {
            const int row = m_editor->addRowByNavigation();
            // addRowByNavigation returns the row to move to. Example: with 5 rows (last 4), a
            // return of 5 means the new row directly below, and the column is kept. A return of 2
            // means an earlier unfinished row, and the cursor jumps to (2, ColQuantity).
            m_grid->setCurrentIndex(m_grid->model()->index(row, row == last + 1 ? cell.column() : ColQuantity));
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Each read falls back to its default when it fails. Only the stored top-left is checked, and only
// against the desktop's width and height. Example: on a 1920×1080 desktop a stored left of 2500
// triggers the reset: the values are deleted, the default size is used, and the window is centred
// on mainWindow. Without a main window it stays at the stored place.
void TSalesQuoteFrm::placeFromSettings(const QRect& desktop, const QWidget* mainWindow, bool reset) {
    auto read = [](const QString& name, int fallback) {
        int value = fallback;
        bestEffort(lcQuotes(), "reading the quote window's place",
                   [&] { value = int(ReadRegInteger(kQuoteSection, name, fallback)); });
        return value;
    };
    const QPoint place(read(kQuoteLeft, 0), read(kQuoteTop, 0));
    move(place);
    resize(read(kQuoteWidth, kQuoteWidthDefault), read(kQuoteHeight, kQuoteHeightDefault));
    if (!reset && place.y() <= desktop.height() && place.x() <= desktop.width())
        return;
    bestEffort(lcQuotes(), "forgetting the quote window's place", [] {
        for (const QString& name : {kQuoteLeft, kQuoteTop, kQuoteHeight, kQuoteWidth})
            DeleteRegValue(kQuoteSection, name);
    });
    resize(kQuoteWidthDefault, kQuoteHeightDefault);
    if (mainWindow) {
        QRect frame(QPoint(), size());
        frame.moveCenter(mainWindow->frameGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace vx::viewer::quotes
