/*
 * The search page widget: a title bar, a tab widget holding the text and date pages, a results
 * tool bar, tree and status bar, plus two floating frames (the advanced grids and the file-group
 * tree) that are kept out of the layouts and placed over the page by placePanels. The page holds
 * no search logic: it registers as the SearchController's host, passes requests to it, and redraws
 * from what it returns (results, history, groups tree). m_updating marks writes the page makes
 * itself, so the signal handlers they trigger do not loop back. SetupFromSettings fills the
 * widgets after construction, and FormClose writes the settings back.
 */
#include "SearchDlg.h"

#include "catalog/dcTreeNodes.h"
#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "platform/Result.h"
#include "update/UpdateEngine.h"
#include "viewer/search/Log.h"
#include "viewer/search/SearchIndex.h"
#include "viewer/search/SearchSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vx::viewer {

namespace {

// Rows of each grid; the advanced panel's height is derived from it.
constexpr int kGridRows = 10;
constexpr int kGroupPanelMaxHeight = 600;
// The settings panel: the width the grip gives at least, the design width, and the width taken
// on a wide page when no width is stored.
constexpr int kPanelMinWidth = 200;
constexpr int kPanelDesignWidth = 480;
constexpr int kPanelWideWidth = 800;

// Every cell gets an item up front, because setGridRows and the first-row reads in SearchBtnClick
// and OpenSelectedResult use item(r, 0) without a null check.
QTableWidget* makeGrid(const QString& header, QWidget* parent) {
    auto* grid = new QTableWidget(kGridRows, 1, parent);
    grid->setHorizontalHeaderLabels({header});
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(20);
    for (int r = 0; r < kGridRows; ++r)
        grid->setItem(r, 0, new QTableWidgetItem());
    return grid;
}

// A cell without an item reads as an empty row.
QStringList gridRows(const QTableWidget* grid) {
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << (grid->item(r, 0) ? grid->item(r, 0)->text() : QString());
    return rows;
}

// rows.value gives an empty string past the end of the list, so a shorter list clears the
// remaining cells; each setText emits itemChanged, which gridsEdited ignores while m_updating is
// set.
void setGridRows(QTableWidget* grid, const QStringList& rows) {
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->item(r, 0)->setText(rows.value(r));
}

} // namespace

// Examples: "M/d/yy" lowers to "m/d/yy", month before day, giving "MM/dd/yyyy"; "yyyy-MM-dd" has
// the year first; "dd.MM.yyyy" and any format without a month or day letter fall back to
// "dd/MM/yyyy".
QString searchDateFormat(const QLocale& locale) {
    // The order of day, month and year as the locale's short date writes them.
    const QString f = locale.dateFormat(QLocale::ShortFormat).toLower();
    const qsizetype d = f.indexOf(QLatin1Char('d'));
    const qsizetype m = f.indexOf(QLatin1Char('m'));
    const qsizetype y = f.indexOf(QLatin1Char('y'));
    if (y >= 0 && y < d && y < m)
        return QStringLiteral("yyyy/MM/dd");
    if (m >= 0 && m < d)
        return QStringLiteral("MM/dd/yyyy");
    return QStringLiteral("dd/MM/yyyy");
}

// currentChanged is connected only after both tabs are added, because adding the first tab emits
// it and cbSearchStringChange would then reach the tool bar and grids before buildResults and
// buildAdvancedPanel create them. The two panels are built last and are not laid out, so they
// float over the page.
TSearch::TSearch(SearchController* controller, QWidget* parent) : QWidget(parent), m_ctl(controller) {
    setObjectName(QStringLiteral("TSearch"));
    m_ctl->SetHost(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    NavPanel = new QFrame(this);
    NavPanel->setObjectName(QStringLiteral("NavPanel"));
    NavPanel->setFrameShape(QFrame::StyledPanel);
    NavPanel->setStyleSheet(QStringLiteral("#NavPanel { background: #dfe6ee; }"));
    auto* nav = new QHBoxLayout(NavPanel);
    nav->setContentsMargins(4, 2, 4, 2);
    auto* navTitle = new QLabel(QStringLiteral("  Search"), NavPanel);
    QFont bold = navTitle->font();
    bold.setBold(true);
    navTitle->setFont(bold);
    nav->addWidget(navTitle);
    nav->addStretch();
    btnCloseSearch = new QToolButton(NavPanel);
    btnCloseSearch->setText(QStringLiteral("X"));
    btnCloseSearch->setToolTip(QStringLiteral("Close"));
    btnCloseSearch->setAutoRaise(true);
    connect(btnCloseSearch, &QToolButton::clicked, this, [this] {
        if (OnCloseSearch)
            OnCloseSearch();
    });
    nav->addWidget(btnCloseSearch);
    layout->addWidget(NavPanel);

    SearchType = new QTabWidget(this);
    SearchType->setObjectName(QStringLiteral("SearchType"));
    buildTextPage();
    buildDatePage();
    layout->addWidget(SearchType);
    connect(SearchType, &QTabWidget::currentChanged, this, [this] { cbSearchStringChange(); });

    buildResults();
    layout->addWidget(ToolBar);
    layout->addWidget(SearchResults, 1);
    layout->addWidget(SearchStatusBar);

    buildAdvancedPanel();
    buildGroupPanel();
    // An application-wide filter lets a press on any widget reach eventFilter and close the
    // advanced panel; the destructor removes it.
    qApp->installEventFilter(this);
}

// FormClose runs first, so the settings are read while the widgets still exist.
TSearch::~TSearch() {
    FormClose();
    qApp->removeEventFilter(this);
    // The views go before the trees they show.
    delete SearchResults;
    delete SearchTree;
    SearchResults = nullptr;
    SearchTree = nullptr;
    if (m_ctl)
        m_ctl->ReleaseHost(this);
}

// The grip and the zero stretch after the sizer panel take the page's spare width, so the panel
// keeps the fixed width fitSizerPanel gives it; the page's own resize events are filtered to refit
// it.
void TSearch::buildTextPage() {
    TextSearchPage = new QWidget;
    TextSearchPage->setObjectName(QStringLiteral("TextSearchPage"));
    auto* page = new QHBoxLayout(TextSearchPage);
    page->setContentsMargins(6, 6, 6, 6);

    SizerPanel = new QWidget(TextSearchPage);
    SizerPanel->setObjectName(QStringLiteral("SizerPanel"));
    auto* sizer = new QVBoxLayout(SizerPanel);
    sizer->setContentsMargins(0, 0, 0, 0);

    SearchGroupsBtn = new QPushButton(SizerPanel);
    SearchGroupsBtn->setFlat(true);
    SearchGroupsBtn->setStyleSheet(QStringLiteral("text-align: left; font-weight: bold;"));
    connect(SearchGroupsBtn, &QPushButton::clicked, this, &TSearch::SearchGroupsBtnClick);
    sizer->addWidget(SearchGroupsBtn, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    cbSearchString = new QComboBox(SizerPanel);
    cbSearchString->setEditable(true);
    cbSearchString->setInsertPolicy(QComboBox::NoInsert);
    cbSearchString->setMinimumWidth(240);
    // Edits the page makes itself through setEditText are skipped here.
    connect(cbSearchString, &QComboBox::editTextChanged, this, [this] {
        if (!m_updating)
            cbSearchStringChange();
    });
    connect(cbSearchString->lineEdit(), &QLineEdit::returnPressed, this, &TSearch::SearchBtnClick);
    row->addWidget(cbSearchString, 1);
    AdvSearchPanelBtn = new QToolButton(SizerPanel);
    AdvSearchPanelBtn->setArrowType(Qt::DownArrow);
    AdvSearchPanelBtn->setToolTip(QStringLiteral("Advanced Settings"));
    AdvSearchPanelBtn->setCheckable(true);
    connect(AdvSearchPanelBtn, &QToolButton::clicked, this, &TSearch::AdvSearchPanelBtnClick);
    row->addWidget(AdvSearchPanelBtn);
    SearchBtn = new QPushButton(QStringLiteral("&Search"), SizerPanel);
    SearchBtn->setDefault(true);
    connect(SearchBtn, &QPushButton::clicked, this, &TSearch::SearchBtnClick);
    row->addWidget(SearchBtn);
    sizer->addLayout(row);

    auto* hints = new QGridLayout;
    auto* contain = new QLabel(QStringLiteral("Search for documents that do contain:"), SizerPanel);
    hints->addWidget(contain, 0, 0, Qt::AlignTop);
    sLabel3 = new QLabel(QStringLiteral("and do not contain:"), SizerPanel);
    hints->addWidget(sLabel3, 1, 0, Qt::AlignTop);
    SearchHint = new QLabel(SizerPanel);
    SearchHint->setTextFormat(Qt::RichText);
    SearchHint->setWordWrap(true);
    hints->addWidget(SearchHint, 0, 1, 2, 1, Qt::AlignTop);
    hints->setColumnStretch(1, 1);
    sizer->addLayout(hints);
    // Shown only when the hint holds both kinds of terms.
    sLabel3->hide();
    page->addWidget(SizerPanel, 1);

    Resizer = new QFrame(TextSearchPage);
    Resizer->setFrameShape(QFrame::VLine);
    Resizer->setCursor(Qt::SizeHorCursor);
    Resizer->setFixedWidth(6);
    Resizer->installEventFilter(this);
    page->addWidget(Resizer);
    page->addStretch(0);
    TextSearchPage->installEventFilter(this);
    SearchType->addTab(TextSearchPage, QStringLiteral("Text Search"));
}

void TSearch::buildDatePage() {
    DateSearchPage = new QWidget;
    DateSearchPage->setObjectName(QStringLiteral("DateSearchPage"));
    auto* row = new QHBoxLayout(DateSearchPage);
    row->setContentsMargins(6, 10, 6, 10);
    const QString format = searchDateFormat(QLocale());
    auto edit = [&](const QString& label) {
        auto* l = new QLabel(label, DateSearchPage);
        auto* e = new QDateEdit(DateSearchPage);
        e->setDisplayFormat(format);
        e->setCalendarPopup(true);
        l->setBuddy(e);
        row->addWidget(l);
        row->addWidget(e);
        return e;
    };
    FromDate = edit(QStringLiteral(" &Between"));
    ToDate = edit(QStringLiteral(" A&nd"));
    // Only ToDate is corrected, with its signals blocked, so its own handler does not adjust the
    // range a second time.
    connect(FromDate, &QDateEdit::dateChanged, this, [this] {
        if (m_updating)
            return;
        const DateRange r = fromDateChanged({FromDate->date(), ToDate->date()});
        const QSignalBlocker block(ToDate);
        ToDate->setDate(r.to);
    });
    // Both edits are written with their signals blocked, so neither handler fires again.
    connect(ToDate, &QDateEdit::dateChanged, this, [this] {
        if (m_updating)
            return;
        const DateRange r = toDateChanged({FromDate->date(), ToDate->date()}, QDate::currentDate());
        const QSignalBlocker a(FromDate), b(ToDate);
        FromDate->setDate(r.from);
        ToDate->setDate(r.to);
    });
    ToDate->installEventFilter(this);
    DateSearchBtn = new QPushButton(QStringLiteral("Sea&rch"), DateSearchPage);
    connect(DateSearchBtn, &QPushButton::clicked, this, &TSearch::SearchBtnClick);
    row->addWidget(DateSearchBtn);
    PNGButton1 = new QPushButton(QStringLiteral("Quick Settings"), DateSearchPage);
    QuickSettings = new QMenu(this);
    // tag carries the month number (1 to 12) for Month and the quarter index (0 to 3) for Quarter,
    // and 0 otherwise.
    auto item = [this](const QString& caption, QuickDate which, int tag) {
        QAction* a = QuickSettings->addAction(caption);
        connect(a, &QAction::triggered, this, [this, which, tag] { QuickSettingsClick(which, tag); });
    };
    item(QStringLiteral("Today"), QuickDate::Today, 0);
    item(QStringLiteral("Within the Last 7 Days"), QuickDate::Last7Days, 0);
    item(QStringLiteral("Within the Last 14 Days"), QuickDate::Last14Days, 0);
    item(QStringLiteral("Within the Last 30 Days"), QuickDate::Last30Days, 0);
    item(QStringLiteral("The Current Month"), QuickDate::CurrentMonth, 0);
    QuickSettings->addSeparator();
    for (int m = 1; m <= 12; ++m)
        item(QLocale(QLocale::English).standaloneMonthName(m), QuickDate::Month, m);
    QuickSettings->addSeparator();
    const char* quarters[] = {"1st Quarter", "2nd Quarter", "3rd Quarter", "4th Quarter"};
    for (int q = 0; q < 4; ++q)
        item(QString::fromLatin1(quarters[q]), QuickDate::Quarter, q);
    QuickSettings->addSeparator();
    item(QStringLiteral("Within This Year"), QuickDate::ThisYear, 0);
    connect(PNGButton1, &QPushButton::clicked, this,
            [this] { QuickSettings->popup(PNGButton1->mapToGlobal(PNGButton1->rect().bottomLeft())); });
    row->addWidget(PNGButton1);
    row->addStretch();
    SearchType->addTab(DateSearchPage, QStringLiteral("Date Search"));
}

void TSearch::buildAdvancedPanel() {
    AdvSearchPanel = new QFrame(this);
    AdvSearchPanel->setObjectName(QStringLiteral("AdvSearchPanel"));
    AdvSearchPanel->setFrameShape(QFrame::Box);
    AdvSearchPanel->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(AdvSearchPanel);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(new QLabel(QStringLiteral("Search for  documents that..."), AdvSearchPanel));
    auto* h = new QHBoxLayout;
    DoContain = makeGrid(QStringLiteral(" Do Contain"), AdvSearchPanel);
    DoNotContain = makeGrid(QStringLiteral(" Do Not Contain"), AdvSearchPanel);
    h->addWidget(DoContain);
    h->addWidget(DoNotContain);
    v->addLayout(h);
    // Any cell edit rebuilds the query box text; moving between cells closes the first gap. The
    // rows are rewritten with m_updating set, and that loses nothing, because queryFromGrids skips
    // blank rows and the query stays the same.
    for (QTableWidget* grid : {DoContain, DoNotContain}) {
        connect(grid, &QTableWidget::itemChanged, this, [this] { gridsEdited(); });
        connect(grid, &QTableWidget::currentCellChanged, this, [this, grid] {
            QStringList rows = gridRows(grid);
            if (!m_updating && closeFirstGap(rows)) {
                m_updating = true;
                setGridRows(grid, rows);
                m_updating = false;
            }
        });
    }
    // The height follows kGridRows at the 20-pixel row height makeGrid sets, plus 78.
    AdvSearchPanel->resize(480, 20 * kGridRows + 78);
    AdvSearchPanel->hide();
}

void TSearch::buildGroupPanel() {
    SearchGroupsPanel = new QFrame(this);
    SearchGroupsPanel->setObjectName(QStringLiteral("SearchGroupsPanel"));
    SearchGroupsPanel->setFrameShape(QFrame::Box);
    SearchGroupsPanel->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(SearchGroupsPanel);
    v->setContentsMargins(4, 4, 4, 4);
    auto* title = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Select File Groups to be Searched"), SearchGroupsPanel);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    title->addWidget(caption, 1);
    auto* close = new QToolButton(SearchGroupsPanel);
    close->setText(QStringLiteral("X"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TSearch::CloseGroupPanel);
    title->addWidget(close);
    v->addLayout(title);
    // The view shows the controller's groups tree and does not own it.
    SearchTree = new TDCTreeWidget(&m_ctl->SearchTree(), SearchGroupsPanel);
    m_ctl->SearchTree().ActiveSelectedColor = 0xFF0000; // blue, stored as BGR
    // The groups tree belongs to the controller and outlives this page: the next page's groups
    // are built into it before that page takes the callback over.
    m_ctl->SearchTree().OnStateChanged = [page = QPointer<TSearch>(this)](TDCCustomTreeView*, TDCTreeNode*) {
        // QPointer turns null once this page is destroyed, so a state change after that does
        // nothing.
        if (page)
            page->RefreshGroupCaption();
    };
    v->addWidget(SearchTree, 1);
    auto* buttons = new QHBoxLayout;
    auto quick = [&](const QString& text, QuickGroups which) {
        auto* b = new QPushButton(text, SearchGroupsPanel);
        // The tree data is changed directly, so the first node is selected and scrolled into view,
        // the caption is refreshed and the view repainted by hand.
        connect(b, &QPushButton::clicked, this, [this, which] {
            applyQuickGroups(m_ctl->SearchTree(), which);
            if (TDCTreeNode* first = m_ctl->SearchTree().Items().GetFirstNode()) {
                m_ctl->SearchTree().SetSelected(first);
                first->MakeVisible();
            }
            RefreshGroupCaption();
            SearchTree->viewport()->update();
        });
        buttons->addWidget(b);
        return b;
    };
    btnSelectAll = quick(QStringLiteral("&All"), QuickGroups::All);
    btnActiveOnly = quick(QStringLiteral("A&ctive Only"), QuickGroups::ActiveOnly);
    btnRetiredOnly = quick(QStringLiteral("&Retired Only"), QuickGroups::RetiredOnly);
    btnSelectNone = quick(QStringLiteral("&None"), QuickGroups::None);
    v->addLayout(buttons);
    SearchGroupsPanel->hide();
}

void TSearch::buildResults() {
    ToolBar = new QToolBar(this);
    btnOpen = ToolBar->addAction(QStringLiteral("Open"));
    btnOpen->setToolTip(QStringLiteral("Open the currently selected Tessel"));
    btnOpenInNewWindow = ToolBar->addAction(QStringLiteral("Open in New Window"));
    btnOpenInNewWindow->setToolTip(QStringLiteral("Open the currently selected Tessel in a new window"));
    btnCopyResults = ToolBar->addAction(QStringLiteral("Copy Results"));
    InitiateFindSeparator = ToolBar->addSeparator();
    InitiateFindCB = new QCheckBox(QStringLiteral("Initiate Find Text After Opening Tessel"), ToolBar);
    InitiateFindAction = ToolBar->addWidget(InitiateFindCB);
    connect(btnOpen, &QAction::triggered, this, [this] { OpenSelectedResult(false); });
    connect(btnOpenInNewWindow, &QAction::triggered, this, [this] { OpenSelectedResult(true); });
    connect(btnCopyResults, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(m_ctl->CopyResultsText()); });
    // Hidden until a search has results; cbSearchStringChange hides it again on each edit.
    ToolBar->hide();

    // The view shows m_results, a tree that belongs to the page.
    SearchResults = new TDCTreeWidget(&m_results, this);
    SearchResults->setToolTip(QStringLiteral("Double-Click to View"));
    m_results.ShowRoot = false;
    m_results.ShowLines = false;
    m_results.ShowButtons = false;
    m_results.RowSelect = true;
    // Ctrl held during the double-click opens the result in a new window.
    m_results.OnDblClick = [this](TDCCustomTreeView*, TDCTreeNode*) {
        OpenSelectedResult(QApplication::keyboardModifiers() & Qt::ControlModifier);
    };
    SearchResults->installEventFilter(this);

    SearchStatusBar = new QStatusBar(this);
    SearchStatusBar->setSizeGripEnabled(false);
    // Matches, searched count and time, in the order SetPanels fills them; the last panel takes
    // the spare width.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(SearchStatusBar);
        StatusPanels[i]->setMinimumWidth(i < 2 ? 120 : 200);
        SearchStatusBar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
}

// m_updating stays set while the stored values go in, so the combo and date handlers stay quiet;
// one explicit cbSearchStringChange at the end builds the hint and the grids.
void TSearch::SetupFromSettings(const QString& findAfterSearchText) {
    m_updating = true;
    cbSearchString->clear();
    cbSearchString->addItems(m_ctl->History().Entries());
    // A find-after-search text wins; without one the first history entry is used, and with an
    // empty history the empty text is used.
    const QString first =
        !findAfterSearchText.isEmpty() || m_ctl->History().IsEmpty() ? findAfterSearchText : m_ctl->History().First();
    cbSearchString->setEditText(first);
    FromDate->setDate(
        toQDate(ReadRegInteger(SearchSettings::Section, SearchSettings::FromDate, SearchSettings::DefaultFromDate)));
    ToDate->setDate(
        toQDate(ReadRegInteger(SearchSettings::Section, SearchSettings::ToDate, SearchSettings::DefaultToDate)));
    InitiateFindCB->setChecked(ReadRegBool(SearchSettings::Section, SearchSettings::DoFindAfterSearch,
                                           SearchSettings::DefaultDoFindAfterSearch));
    const int width =
        ReadRegInteger(SearchSettings::Section, SearchSettings::PanelWidth, SearchSettings::DefaultPanelWidth);
    // Zero or negative means no stored width, so fitSizerPanel picks one.
    m_panelWidth = width > 0 ? width : -1;
    fitSizerPanel();
    SearchType->setCurrentIndex(
        ReadRegInteger(SearchSettings::Section, SearchSettings::SearchType, SearchSettings::DefaultSearchType) == 1
            ? 1
            : 0);
    const QString id = m_ctl->Source().sourceId;
    // Photo and data-sheet sources get their own open tooltip, and lose the new-window button and
    // the find-after-opening check box.
    if (id == QLatin1String(kPhotoSourceId) || id == QLatin1String(kDataSheetSourceId)) {
        btnOpen->setToolTip(id == QLatin1String(kPhotoSourceId)
                                ? QStringLiteral("View the currently selected Photo")
                                : QStringLiteral("View the currently selected Data Sheet"));
        btnOpenInNewWindow->setVisible(false);
        // A tool bar shows or hides its widgets through their actions.
        InitiateFindAction->setVisible(false);
        InitiateFindSeparator->setVisible(false);
    }
    m_updating = false;
    cbSearchStringChange();
    RefreshGroupCaption();
}

QString TSearch::HelpTopic() const {
    return SearchType->currentWidget() == DateSearchPage ? QStringLiteral("Search - Date")
                                                         : QStringLiteral("Search - Text");
}

// With no dragged or stored width, the panel's current width is saved.
void TSearch::FormClose() {
    // Settings that cannot be written are not worth an error while closing.
    bestEffort(lcSearch(), "saving the search page's settings", [&] {
        WriteRegBool(SearchSettings::Section, SearchSettings::DoFindAfterSearch, InitiateFindCB->isChecked());
        WriteRegInteger(SearchSettings::Section, SearchSettings::PanelWidth,
                        m_panelWidth > 0 ? m_panelWidth : SizerPanel->width());
    });
}

void TSearch::setHintHtml(const QString& html) {
    SearchHint->setText(html);
}

// Any edit of the box or switch of tab drops the results, status texts and tool bar, then
// re-parses the text. While the controller reports indexing, the hint keeps the indexer status
// that ShowIndexerStatus put there. The grids are refilled under m_updating, so their itemChanged
// does not call gridsEdited.
void TSearch::cbSearchStringChange() {
    m_updating = true;
    m_ctl->ClearResults();
    SetPanels(QString(), QString(), QString());
    SetToolBarVisible(false);
    const QString text = cbSearchString->currentText();
    const SearchController::Display d = m_ctl->ParseForDisplay(text);
    if (OnRebuildHint && !d.rebuildHint.isEmpty())
        OnRebuildHint(d.rebuildHint);
    sLabel3->hide();
    if (!d.indexing) {
        setHintHtml(d.hint.html);
        sLabel3->setVisible(d.hint.showExclusionLabel);
    }
    setGridRows(DoContain, d.doContain);
    setGridRows(DoNotContain, d.doNotContain);
    m_lastQuery = text;
    m_updating = false;
    CloseAdvancedPanel();
    CloseGroupPanel();
}

void TSearch::gridsEdited() {
    if (m_updating)
        return;
    const QString text = queryFromGrids(gridRows(DoContain), gridRows(DoNotContain));
    // setEditText under m_updating skips cbSearchStringChange, so an open advanced panel stays
    // open while the grids are edited.
    m_updating = true;
    cbSearchString->setEditText(text);
    m_updating = false;
    // A grid edit that leaves the query unchanged, such as a blank row, is not parsed again.
    if (text != m_lastQuery) {
        m_lastQuery = text;
        const SearchController::Display d = m_ctl->ParseForDisplay(text);
        if (!d.indexing) {
            setHintHtml(d.hint.html);
            sLabel3->setVisible(d.hint.showExclusionLabel);
        }
    }
}

void TSearch::ShowIndexerStatus(const QString& text) {
    // Escaped, so the status text shows literally in the rich-text label.
    setHintHtml(text.toHtmlEscaped());
}

// The request carries both pages' values; the controller decides what to search and returns false
// when no search ran, in which case the history is left as it is.
void TSearch::SearchBtnClick() {
    const bool textPage = SearchType->currentWidget() == TextSearchPage;
    SearchController::Request r;
    r.query = cbSearchString->currentText();
    r.textPage = textPage;
    r.from = FromDate->date();
    r.to = ToDate->date();
    r.fromText = FromDate->text();
    r.toText = ToDate->text();
    r.firstDoContain = DoContain->item(0, 0)->text();
    if (!m_ctl->SearchBtnClick(r))
        return;
    // The box shows the history with the query on top.
    m_updating = true;
    // The history is reloaded under m_updating, so the results just found are not cleared by
    // cbSearchStringChange.
    const QString text = cbSearchString->currentText();
    cbSearchString->clear();
    cbSearchString->addItems(m_ctl->History().Entries());
    cbSearchString->setEditText(text);
    m_updating = false;
}

// The two floating panels share the space under the box, so the advanced one is closed first.
void TSearch::SearchGroupsBtnClick() {
    CloseAdvancedPanel();
    placePanels();
    SearchGroupsPanel->show();
    SearchGroupsPanel->raise();
    SearchTree->setFocus();
}

void TSearch::CloseGroupPanel() {
    SearchGroupsPanel->hide();
    RefreshGroupCaption();
}

void TSearch::AdvSearchPanelBtnClick() {
    if (AdvSearchPanel->isVisible()) {
        CloseAdvancedPanel();
        return;
    }
    placePanels();
    AdvSearchPanel->show();
    AdvSearchPanel->raise();
    AdvSearchPanelBtn->setChecked(true);
}

// The toggle button's checked state follows the panel's visibility.
void TSearch::CloseAdvancedPanel() {
    if (AdvSearchPanel)
        AdvSearchPanel->hide();
    if (AdvSearchPanelBtn)
        AdvSearchPanelBtn->setChecked(false);
}

bool TSearch::HandleOutsidePress(QWidget* target) {
    if (!AdvSearchPanel->isVisible() || !target)
        return false;
    // A press on the toggle button is left alone, so its own click handler hides the panel rather
    // than seeing it closed and reopened.
    for (QWidget* keep : {static_cast<QWidget*>(AdvSearchPanel), static_cast<QWidget*>(SearchBtn),
                          static_cast<QWidget*>(AdvSearchPanelBtn)}) {
        if (target == keep || keep->isAncestorOf(target))
            return false;
    }
    CloseAdvancedPanel();
    return true;
}

// Example: a box at y 40 and 22 pixels high puts the advanced panel's top at 61 and the groups
// panel's at 39, with height min(600, page height - 39); both are the box width plus 23 wide, at
// least 360.
void TSearch::placePanels() {
    // Under (advanced) or over (groups) the query box, from the groups button's left edge.
    const QPoint box = cbSearchString->mapTo(this, QPoint(0, 0));
    const int left = SearchGroupsBtn->mapTo(this, QPoint(0, 0)).x() + 2;
    const int width = cbSearchString->width() + 23;
    AdvSearchPanel->setGeometry(left, box.y() + cbSearchString->height() - 1, qMax(width, 360),
                                AdvSearchPanel->height());
    const int top = box.y() - 1;
    SearchGroupsPanel->setGeometry(left, top, qMax(width, 360), qMin(kGroupPanelMaxHeight, height() - top));
}

void TSearch::RefreshGroupCaption() {
    const QString caption = groupButtonCaption(m_ctl->SearchTree());
    SearchGroupsBtn->setText(caption);
    // The "&" mnemonic markers are not drawn, so they are removed before the caption is measured.
    SearchGroupsBtn->setFixedWidth(
        groupButtonWidth(SearchGroupsBtn->fontMetrics().horizontalAdvance(QString(caption).remove(QLatin1Char('&')))));
}

void TSearch::QuickSettingsClick(QuickDate which, int tag) {
    const DateRange r = quickDateRange(which, tag, QDate::currentDate());
    // m_updating keeps the date handlers from adjusting the range the menu chose.
    m_updating = true;
    FromDate->setDate(r.from);
    ToDate->setDate(r.to);
    m_updating = false;
}

void TSearch::OpenSelectedResult(bool newWindow) {
    TDCTreeNode* selected = m_results.GetSelected();
    if (!selected)
        return;
    OpenResultRequest r;
    r.newWindow = newWindow;
    r.initiateFind = InitiateFindCB->isChecked();
    r.firstDoContain = DoContain->item(0, 0)->text();
    r.textPage = SearchType->currentWidget() == TextSearchPage;
    // The controller finds the result by the node's absolute index in the results tree.
    const OpenResultDecision d = m_ctl->OpenResult(selected->GetAbsoluteIndex(), r);
    // The page stays usable whatever the opening did.
    bestEffort(lcSearch(), "opening a search result", [&] {
        // The hook runs only when the controller decided on an action.
        if (OnOpenResult && d.action != OpenResultAction::None)
            OnOpenResult(d);
    });
}

bool TSearch::AskYesNo(const QString& text) {
    return QMessageBox::information(this, QStringLiteral("Quelt Varnex"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TSearch::ShowMessage(const QString& text) {
    QMessageBox::information(this, QStringLiteral("Quelt Varnex"), text);
}

void TSearch::SetMainStatus(const QString& text) {
    if (OnMainStatus)
        OnMainStatus(text);
}

void TSearch::SetPanels(const QString& matches, const QString& searched, const QString& took) {
    StatusPanels[0]->setText(matches);
    StatusPanels[1]->setText(searched);
    StatusPanels[2]->setText(took);
}

void TSearch::ResultsChanged() {
    {
        // The items are rebuilt inside a TTreeUpdate scope, and the viewport repaints once that
        // scope has closed.
        TTreeUpdate update(m_results.Items());
        m_results.Items().Clear();
        for (const SearchResultItem& item : m_ctl->Results()) {
            TQueltTreeNode* n = m_results.AddChild(nullptr, item.caption);
            n->Record_ID = item.recordId;
            n->SetImageIndex(item.imageIndex);
            n->SetSelectedIndex(item.selectedIndex);
        }
    }
    SearchResults->viewport()->update();
}

void TSearch::SetToolBarVisible(bool visible) {
    ToolBar->setVisible(visible);
}

void TSearch::SelectFirstResult() {
    if (TDCTreeNode* first = m_results.Items().GetFirstNode()) {
        m_results.SetSelected(first);
        SearchResults->setFocus();
    }
}

void TSearch::Wait(int ms, const std::function<bool()>& stop) {
    pumpingWait(ms, stop);
}

void TSearch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (SearchGroupsPanel->isVisible() || AdvSearchPanel->isVisible())
        placePanels();
}

// Example: a 1000-pixel page with 6-pixel margins and the 6-pixel grip gives 982 less twice the
// layout spacing.
int TSearch::panelRoom() const {
    // The text page's width less its margins, the grip and the spaces beside it.
    const QLayout* page = TextSearchPage->layout();
    const QMargins m = page->contentsMargins();
    return TextSearchPage->width() - m.left() - m.right() - Resizer->width() - 2 * std::max(0, page->spacing());
}

// Example with no stored width: a page 1100 wide gives 1100/10*8 = 880 > 800, so 800; a page 900
// wide gives 720, so 480. The result is then capped by pageWidth - 2 and panelRoom and floored at
// 0.
void TSearch::fitSizerPanel() {
    // The stored or dragged width, else the design width (800 on a page wide enough for it);
    // never wider than the page, so the panel follows the window both ways.
    const int pageWidth = TextSearchPage->width();
    const int wanted = m_panelWidth > 0                       ? m_panelWidth
                       : pageWidth / 10 * 8 > kPanelWideWidth ? kPanelWideWidth
                                                              : kPanelDesignWidth;
    SizerPanel->setFixedWidth(std::max(0, std::min({wanted, pageWidth - 2, panelRoom()})));
}

bool TSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && AdvSearchPanel && AdvSearchPanel->isVisible()) {
        // A press the clicked control left goes on to its parents: only the control counts.
        auto* me = static_cast<QMouseEvent*>(event);
        auto* target = qobject_cast<QWidget*>(watched);
        // Left and right presses both count; the press is not consumed, so it still reaches its
        // widget.
        if ((me->button() == Qt::LeftButton || me->button() == Qt::RightButton) && target &&
            !target->childAt(me->position().toPoint()))
            HandleOutsidePress(target);
    }
    if (watched == TextSearchPage && event->type() == QEvent::Resize)
        fitSizerPanel();
    if (watched == Resizer) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Stores width minus cursor x, so a move adds the cursor's travel: width 480 pressed
            // at x 700 stores -220, and a move to 730 gives 510.
            m_resizeFrom = SizerPanel->width() - static_cast<QMouseEvent*>(event)->globalPosition().toPoint().x();
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_resizeFrom != -1) {
            const int w = m_resizeFrom + static_cast<QMouseEvent*>(event)->globalPosition().toPoint().x();
            // The drag is held between 200 and panelRoom; when the room is under 200,
            // fitSizerPanel's own cap still wins.
            m_panelWidth = std::max(kPanelMinWidth, std::min(w, panelRoom()));
            fitSizerPanel();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // -1 marks that no drag is under way, so moves without a press are ignored.
            m_resizeFrom = -1;
            return true;
        }
    }
    if (watched == ToDate && event->type() == QEvent::MouseButtonDblClick) {
        // Not under m_updating, so the ToDate handler runs and may correct the range.
        ToDate->setDate(QDate::currentDate());
        return true;
    }
    if (watched == SearchResults && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return) {
        // Return is consumed here; with Ctrl held the result opens in a new window.
        OpenSelectedResult(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vx::viewer
