/*
 * Shows tagged HTML documents in a main view and a change list in a second tab, and routes their
 * links, pictures, right clicks, printing and find to a page host. buildControls creates every
 * widget once and binds the views. LoadDocument and LoadChanges fill the views, and
 * ClearForNextDocument returns everything to its starting state so the form can be reused. Three
 * single-shot timers defer a section jump, the scroll to a stored position and a requested find.
 * The same form can turn into a pop-out tool window with its own tool bar, status bar and key
 * handling. A FindBarLogic object holds the find state, syncFindControls copies it onto the
 * controls, and m_syncingFind keeps programmatic edits of the find box from counting as typing.
 */
#include "viewer/pages/ui/ViewerForm.h"

#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/UrlLauncher.h"
#include "common/ui/KVPanel.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/ZipArchive.h"
#include "update/UsageStats.h"
#include "viewer/pages/DocumentRules.h"
#include "viewer/pages/Log.h"
#include "viewer/pages/PageSettingNames.h"
#include "viewer/pages/PopoutLayout.h"
#include "viewer/pages/ui/PrintPreview.h"
#include "viewer/pages/ui/PrintStatus.h"
#include "viewer/pages/ui/TImageWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace vx::viewer {

// --- find target over a view ---

// --- the form ---

namespace {

const QString kPopoutSection = pagesettings::kPopoutSection;

// What a view starts with (a page made for the next document gets it back).
void setViewerDefaults(THtmlPDFViewer& v, bool withPlaceholders) {
    // withPlaceholders marks the main document view: it hides the ID block when printing and gets
    // a 0.5 top margin instead of 0.75.
    v.HideIDBlockOnPrint = withPlaceholders;
    v.PrintMarginLeft = 0.75;
    v.PrintMarginRight = 0.75;
    v.PrintMarginTop = withPlaceholders ? 0.5 : 0.75;
    v.PrintMarginBottom = 0.5;
    // The vertical bar always stands, as in the catalogue's browser: a document that grows past
    // the page is laid out once, not again when a bar appears.
    v.browser()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v.browser()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

THtmlPDFViewer* makeViewer(QWidget* parent, bool withPlaceholders) {
    auto* v = new THtmlPDFViewer(parent);
    v->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    setViewerDefaults(*v, withPlaceholders);
    return v;
}

// Every placeholder replaces all occurrences and ignores case.
TPlaceHolder placeholder(TPlaceHolderMethodType method, const QString& text, TAppliedTo to,
                         const QString& replacement = QString()) {
    TPlaceHolder p;
    p.SetMethodType(method);
    p.PlaceHolderString = text;
    p.SetReplacementString(replacement);
    p.ReplaceFlags = rfReplaceAll | rfIgnoreCase;
    p.SetAppliedTo(to);
    return p;
}

// The parser adds to what the info holds; every load starts from an empty one.
void resetInfo(TKVInfo& info) {
    // Clearing the children and pointing Section back at the root means the next parse builds its
    // section tree from nothing rather than appending to the last document's.
    info.Root()->Children.clear();
    info.Section = info.Root();
    info.Header.Src.clear();
    info.Footer.Src.clear();
}

void loadInto(THtmlPDFViewer& view, const QByteArray& html, TKVInfo& info, const QString& reference) {
    resetInfo(info);
    view.LoadTaggedText(html, info, reference);
}

// Holds a viewport's painting off while it lives (one held off already is left to its holder), and
// gives it back even when a load fails: the view is then painted whole once.
class HeldViewport {
public:
    // A null viewport, or one already held off, leaves m_viewport null, so the destructor turns on
    // nothing it did not turn off.
    explicit HeldViewport(QWidget* viewport) : m_viewport(viewport && viewport->updatesEnabled() ? viewport : nullptr) {
        if (m_viewport)
            m_viewport->setUpdatesEnabled(false);
    }
    ~HeldViewport() {
        if (m_viewport)
            m_viewport->setUpdatesEnabled(true);
    }
    HeldViewport(const HeldViewport&) = delete;
    HeldViewport& operator=(const HeldViewport&) = delete;

private:
    QWidget* m_viewport;
};

QString packageBaseName(const QString& archiveName) {
    // completeBaseName drops only the last suffix: for example, "Widget.v2.zip" gives "Widget.v2".
    return QFileInfo(toNativePath(archiveName)).completeBaseName();
}

} // namespace

TViewerForm::TViewerForm(PageHost* host, QWidget* parent)
    : QWidget(parent), m_host(host), m_docTarget(nullptr), m_changesTarget(nullptr) {
    buildControls();
    // The header and footer of printed pages come from the program's work folder.
    Viewer->HeaderFooterFolder = ChangesViewer->HeaderFooterFolder = this->host()->headerFooterFolder();
    m_docTarget = HtmlViewFindTarget(Viewer);
    m_changesTarget = HtmlViewFindTarget(ChangesViewer);
    // SectionChange's 500 ms is replaced on each start by SectionJumpDelay, ScrollTImer waits 50
    // ms after a load, and FindTimer waits 500 ms before a requested find.
    SectionChange.setSingleShot(true);
    SectionChange.setInterval(500);
    ScrollTImer.setSingleShot(true);
    ScrollTImer.setInterval(50);
    FindTimer.setSingleShot(true);
    FindTimer.setInterval(500);
    connect(&SectionChange, &QTimer::timeout, this, &TViewerForm::SectionChangeTimer);
    connect(&ScrollTImer, &QTimer::timeout, this, &TViewerForm::ScrollTImerTimer);
    connect(&FindTimer, &QTimer::timeout, this, &TViewerForm::FindTimerTimer);
}

TViewerForm::~TViewerForm() = default;

void TViewerForm::buildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Pop-out tool bar.
    NavPanel = new QWidget(this);
    auto* nav = new QHBoxLayout(NavPanel);
    nav->setContentsMargins(2, 2, 2, 2);
    PrintBtn = new QToolButton(NavPanel);
    PrintBtn->setText(QStringLiteral("Print"));
    PrintMenu = new QMenu(PrintBtn);
    connect(PrintMenu->addAction(QStringLiteral("Print...")), &QAction::triggered, this,
            [this] { Print1Click(false); });
    connect(PrintMenu->addAction(QStringLiteral("Print Preview...")), &QAction::triggered, this,
            [this] { Print1Click(true); });
    PrintMenu->addSeparator();
    connect(PrintMenu->addAction(QStringLiteral("Print Setup...")), &QAction::triggered, this,
            [this] { host()->printerSetup(); });
    PrintBtn->setMenu(PrintMenu);
    PrintBtn->setPopupMode(QToolButton::InstantPopup);
    StayOnTopBtn = new QToolButton(NavPanel);
    StayOnTopBtn->setText(QStringLiteral("Stay On Top"));
    StayOnTopBtn->setCheckable(true);
    connect(StayOnTopBtn, &QToolButton::clicked, this, &TViewerForm::StayOnTopBtnClick);
    FitWindowsBtn = new QToolButton(NavPanel);
    FitWindowsBtn->setText(QStringLiteral("Arrange"));
    TileMenu = new QMenu(FitWindowsBtn);
    connect(TileMenu->addAction(QStringLiteral("Arrange Horizontally")), &QAction::triggered, this,
            &TViewerForm::ArrangeHorizontallyMIClick);
    connect(TileMenu->addAction(QStringLiteral("Arrange Vertically")), &QAction::triggered, this,
            &TViewerForm::ArrangeVerticallyMIClick);
    FitWindowsBtn->setMenu(TileMenu);
    FitWindowsBtn->setPopupMode(QToolButton::InstantPopup);
    FindBtn = new QToolButton(NavPanel);
    FindBtn->setText(QStringLiteral("Find"));
    FindBtn->setCheckable(true);
    connect(FindBtn, &QToolButton::clicked, this, &TViewerForm::FindBtnClick);
    for (QWidget* w : std::initializer_list<QWidget*>{PrintBtn, StayOnTopBtn, FitWindowsBtn, FindBtn})
        nav->addWidget(w);
    nav->addStretch();
    // The navigation tool bar stays hidden until SetPopoutMode shows it.
    NavPanel->hide();
    layout->addWidget(NavPanel);

    // Title and retired notice.
    DocumentTitlePanel = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(DocumentTitlePanel);
    titleLayout->setContentsMargins(2, 2, 2, 2);
    DocumentTitle = new QPushButton(DocumentTitlePanel);
    DocumentTitle->setFlat(true);
    DocumentTitle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; font-weight: bold; padding: 3px; }"));
    titleLayout->addWidget(DocumentTitle, 1);
    connect(DocumentTitle, &QPushButton::clicked, this, &TViewerForm::DocumentTitleClick);
    layout->addWidget(DocumentTitlePanel);

    RetiredPanel = new TKVPanel(this);
    RetiredPanel->setColor(QColor(255, 236, 200));
    auto* retiredLayout = new QHBoxLayout(RetiredPanel);
    RetiredDate = new QLabel(RetiredPanel);
    retiredLayout->addWidget(RetiredDate);
    RetiredPanel->hide();
    layout->addWidget(RetiredPanel);

    // Find bar.
    FindPanel = new QWidget(this);
    auto* find = new QHBoxLayout(FindPanel);
    find->setContentsMargins(4, 2, 4, 2);
    find->addWidget(new QLabel(QStringLiteral("Find:"), FindPanel));
    FindText = new QComboBox(FindPanel);
    FindText->setEditable(true);
    // NoInsert keeps typed terms out of the list; the entries always come from Find.Items.
    FindText->setInsertPolicy(QComboBox::NoInsert);
    FindText->setMinimumWidth(200);
    btnFindNext = new QPushButton(kFindCaption, FindPanel);
    StartFromtheBeginningCB = new QCheckBox(kFromTheBeginning, FindPanel);
    SearchBackwardCB = new QCheckBox(QStringLiteral(" &Backwards"), FindPanel);
    btnCloseFind = new QToolButton(FindPanel);
    btnCloseFind->setText(QStringLiteral("X"));
    for (QWidget* w : std::initializer_list<QWidget*>{FindText, btnFindNext, StartFromtheBeginningCB, SearchBackwardCB})
        find->addWidget(w);
    find->addStretch();
    find->addWidget(btnCloseFind);
    FindPanel->hide();
    layout->addWidget(FindPanel);
    // Edits made while m_syncingFind is set are the form refilling the box, not the user typing,
    // so they skip FindTextChange.
    connect(FindText, &QComboBox::editTextChanged, this, [this] {
        if (!m_syncingFind)
            FindTextChange();
    });
    connect(btnFindNext, &QPushButton::clicked, this, &TViewerForm::btnFindNextClick);
    connect(SearchBackwardCB, &QCheckBox::clicked, this, &TViewerForm::SearchBackwardCBClick);
    connect(StartFromtheBeginningCB, &QCheckBox::clicked, this, &TViewerForm::StartFromtheBeginningCBClick);
    connect(btnCloseFind, &QToolButton::clicked, this, &TViewerForm::FindBtnClick);
    // Return searches only when Find Next is enabled, so it can do no more than a click could.
    connect(FindText->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (btnFindNext->isEnabled())
            btnFindNextClick();
    });

    // The two views.
    PageControl = new QTabWidget(this);
    // The pages are created without a parent; addTab makes the tab widget their parent.
    DocPage = new QWidget;
    ChangesPage = new QWidget;
    Viewer = makeViewer(DocPage, true);
    ChangesViewer = makeViewer(ChangesPage, false);
    // Each view's viewport is filtered for mouse presses and its browser for keys. The right-click
    // menu is the form's own, and links go to ViewerHotSpotClick with the modifiers held at the
    // time of the click.
    for (auto [page, view] : {std::pair{DocPage, Viewer}, std::pair{ChangesPage, ChangesViewer}}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(view);
        view->browser()->viewport()->installEventFilter(this);
        view->browser()->installEventFilter(this);
        view->browser()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view->browser(), &QWidget::customContextMenuRequested, this, &TViewerForm::ViewerRightClick);
        view->OnLinkClick = [this](const QString& url) {
            return ViewerHotSpotClick(url, QApplication::keyboardModifiers());
        };
    }
    // The order here is relied on: SetPlaceholderValues writes indices 0 and 3 to 6 (title, id,
    // division, version, date) by position, so inserting or moving an entry sends values to the
    // wrong placeholder. Indices 1 and 2 fill themselves by their method types, and the last two
    // rewrite widths 726 and 720 to 710. Only the main view gets placeholders.
    Viewer->SetStringPlaceHolders({
        placeholder(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[title]"), atoHeader),
        placeholder(TPlaceHolderMethodType::mtSection, QStringLiteral("[section]"), atoHeader),
        placeholder(TPlaceHolderMethodType::mtCurrentPage, QStringLiteral("<kvPageNumber/>"), atoFooter),
        placeholder(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[id]"), atoFooter),
        placeholder(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[division]"), atoFooter),
        placeholder(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[version]"), atoFooter),
        placeholder(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[date]"), atoFooter),
        placeholder(TPlaceHolderMethodType::mtStaticString, QStringLiteral("width=\"726\""), atoAll,
                    QStringLiteral("width=\"710\"")),
        placeholder(TPlaceHolderMethodType::mtStaticString, QStringLiteral("width=\"720\""), atoAll,
                    QStringLiteral("width=\"710\"")),
    });
    // Only the main view asks the form for its pictures; the change view is given no resource
    // request.
    Viewer->setResourceRequest([this](const QString& name) { return ViewerImageRequest(name); });
    PageControl->addTab(DocPage, QStringLiteral("Tessel"));
    PageControl->addTab(ChangesPage, QStringLiteral("Tessel Changes"));
    // The change tab stays hidden until LoadChanges receives text.
    PageControl->setTabVisible(1, false);
    // Pending change text is loaded when its tab is first shown. Every tab switch also closes the
    // section list and refreshes the title, find and PDF controls for the new tab.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        if (PageControl->currentWidget() == ChangesPage)
            loadPendingChanges();
        SectionsExit();
        PageControlChange();
    });
    layout->addWidget(PageControl, 1);

    // Pop-out status bar: free text, link icon, id, version, date.
    StatusBar = new QWidget(this);
    auto* status = new QHBoxLayout(StatusBar);
    status->setContentsMargins(2, 1, 2, 1);
    // Panel 0 stretches for free text, and the others keep these minimum widths. Each panel is
    // filtered so that a press on panel 1 reaches eventFilter.
    const int widths[5] = {0, 25, 100, 25, 300};
    for (int i = 0; i < 5; ++i) {
        StatusPanels[i] = new QLabel(StatusBar);
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusPanels[i]->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        StatusPanels[i]->installEventFilter(this);
        status->addWidget(StatusPanels[i], i == 0 ? 1 : 0);
    }
    StatusPanels[1]->setCursor(Qt::PointingHandCursor);
    StatusBar->hide();
    layout->addWidget(StatusBar);
    CopyURL = new QMenu(this);
    connect(CopyURL->addAction(kCopyHtmlUrl), &QAction::triggered, this, &TViewerForm::C1Click);
    connect(CopyURL->addAction(kCopyPdfUrl), &QAction::triggered, this, &TViewerForm::C2Click);

    // The floating section list.
    SectionsPanel = new QFrame(this);
    SectionsPanel->setFrameShape(QFrame::Box);
    auto* sectionsLayout = new QVBoxLayout(SectionsPanel);
    sectionsLayout->setContentsMargins(1, 1, 1, 1);
    Sections = new QListWidget(SectionsPanel);
    Sections->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    sectionsLayout->addWidget(Sections);
    SectionsPanel->hide();
    // The list's viewport is filtered for mouse presses, and the list itself for Enter and focus
    // loss.
    Sections->viewport()->installEventFilter(this);
    Sections->installEventFilter(this);
    connect(Sections, &QListWidget::currentRowChanged, this, &TViewerForm::SectionsChange);

    // Right-click menu.
    HTMLPopupMenu = new QMenu(this);
    LocateTessel = HTMLPopupMenu->addAction(QStringLiteral("&Locate Product By Name"));
    LocateTessel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    N1 = HTMLPopupMenu->addSeparator();
    InternetPrice2 = HTMLPopupMenu->addAction(QStringLiteral("&Internet Price..."));
    InternetPrice2Divider = HTMLPopupMenu->addSeparator();
    CopyTextPopupMenuItem = HTMLPopupMenu->addAction(QStringLiteral("&Copy Text"));
    CopyHTMLText = HTMLPopupMenu->addAction(QStringLiteral("Copy HTML Text"));
    FindTextPopupMenuItem = HTMLPopupMenu->addAction(QStringLiteral("&Find Text..."));
    MI_CopyImage = HTMLPopupMenu->addAction(QStringLiteral("Copy Image"));
    HTMLPopupMenu->addSeparator();
    C1 = HTMLPopupMenu->addAction(kCopyHtmlUrl);
    C2 = HTMLPopupMenu->addAction(kCopyPdfUrl);
    connect(LocateTessel, &QAction::triggered, this, &TViewerForm::LocateTesselClick);
    connect(InternetPrice2, &QAction::triggered, this, &TViewerForm::InternetPrice2Click);
    connect(CopyTextPopupMenuItem, &QAction::triggered, this, [this] { host()->copySelection(false); });
    connect(CopyHTMLText, &QAction::triggered, this, [this] { host()->copySelection(true); });
    connect(FindTextPopupMenuItem, &QAction::triggered, this, [this] {
        if (m_popout)
            FindBtnClick();
        else
            host()->showFindCommand();
    });
    connect(MI_CopyImage, &QAction::triggered, this, [this] {
        // ClickedImage is set by ViewerRightClick. Without a package or a picture under the click,
        // the command does nothing.
        if (!m_package || ClickedImage.isEmpty())
            return;
        if (const auto data = m_package->read(ClickedImage))
            QApplication::clipboard()->setImage(QImage::fromData(*data));
    });
    connect(C1, &QAction::triggered, this, &TViewerForm::C1Click);
    connect(C2, &QAction::triggered, this, &TViewerForm::C2Click);
    connect(HTMLPopupMenu, &QMenu::aboutToShow, this, &TViewerForm::HTMLPopupMenuPopup);

    // m_built is set last so that eventFilter lets events through untouched while the widgets it
    // inspects are still being created.
    setupTitleButton(0);
    m_built = true;
}

// --- loading ---

void TViewerForm::OpenPackage(const QString& packagePath) {
    auto package = std::make_shared<ZipReader>();
    // An empty path or a package that fails to open leaves no package, but UsePackage still
    // records the path.
    if (packagePath.isEmpty() || !package->open(packagePath))
        package.reset();
    UsePackage(packagePath, std::move(package));
}

void TViewerForm::UsePackage(const QString& packagePath, std::shared_ptr<const ZipReader> package) {
    m_packagePath = packagePath;
    // Only an open reader is kept. Otherwise m_package is null, and picture requests then get
    // empty data.
    m_package = package && package->isOpen() ? std::move(package) : nullptr;
}

void TViewerForm::ClearForNextDocument(bool keepText) {
    // Every timer is stopped and the scroll target cleared, so nothing set up for the previous
    // document fires on the next one.
    SectionChange.stop();
    ScrollTImer.stop();
    ScrollTImer.setProperty("Tag", QVariant());
    FindTimer.stop();
    OpenPackage(QString());
    ArchiveName.clear();
    ClickedImage.clear();
    m_imageClickBound = false;
    m_displayText.clear();
    m_printText.clear();
    m_reference.clear();
    SetDocumentTitle(QString());
    DocumentTitlePanel->show();
    DocumentTitle->setEnabled(true);
    SetRetired(QString());
    SetPlaceholderValues({}, {}, {}, {}, {});
    SectionsPanel->hide();
    FindPanel->hide();
    FindBtn->setChecked(false);
    Find = FindBarLogic();
    // The find box is cleared under m_syncingFind so that clearing does not run FindTextChange
    // against the fresh FindBarLogic.
    m_syncingFind = true;
    FindText->clear();
    FindText->setEditText(QString());
    m_syncingFind = false;
    syncFindControls();
    // An empty page until the next load, as a new page shows.
    m_textPending = true;
    if (keepText)
        resetInfo(DocInfo);
    else
        EmptyPendingText();
    BuildSectionList();
    LoadChanges({}, {});
    PageControl->setCurrentIndex(0);
    showChangesTab(false);
    PageControl->tabBar()->show();
    setViewerDefaults(*Viewer, true);
    setViewerDefaults(*ChangesViewer, false);
    Viewer->setHorizontalPosition(0);
}

void TViewerForm::EmptyPendingText() {
    // Runs only while text is pending, and clears the flag as it does, so a second call loads
    // nothing.
    if (!std::exchange(m_textPending, false))
        return;
    // The view is painted whole for what it shows next: the step of the emptied view to the top
    // moves no pixels.
    const HeldViewport held(Viewer->browser()->viewport());
    loadInto(*Viewer, {}, DocInfo, {});
}

void TViewerForm::SetPlaceholderValues(const QString& title, const QString& id, const QString& division,
                                       const QString& version, const QString& date) {
    TPlaceHolders p = Viewer->StringPlaceHolders();
    // values is laid out to match the placeholder indices. Slots 1 and 2 are left alone because
    // section and page number fill themselves; for example, id lands on index 3, the "[id]" entry.
    const QString values[] = {title, QString(), QString(), id, division, version, date};
    for (int i : {0, 3, 4, 5, 6})
        p[size_t(i)].SetReplacementString(values[i]);
    Viewer->SetStringPlaceHolders(std::move(p));
}

void TViewerForm::LoadDocument(const QByteArray& html, const QByteArray& printText, const QString& reference) {
    m_displayText = html;
    m_printText = printText;
    m_reference = reference;
    const QString source = host()->currentSourceId();
    // Ctrl+clicks on pictures are honoured unless the current source id is "9", and then only when
    // the selected node is not the first one or the form is a pop-out.
    m_imageClickBound = source != QLatin1String("9") && (!host()->selectedNodeIsFirst() || m_popout);
    {
        // Old text still in the view goes with the load: its pixels are not moved as it goes.
        const HeldViewport held(m_textPending ? Viewer->browser()->viewport() : nullptr);
        loadInto(*Viewer, html, DocInfo, reference);
    }
    m_textPending = false;
    // End of loading: the section list, the print rule, the top of the page, a pending find.
    BuildSectionList();
    applyPrintRule();
    // The view is painted whole for the new document: the step to the top moves no pixels. (A
    // view held off by its page is left to it, so the page's holding ends on it too.)
    {
        const HeldViewport held(Viewer->browser()->viewport());
        // Position 1 is the top. The stored target applied by ScrollTImerTimer 50 ms later
        // overrides it, and targets below 2 leave the view here.
        Viewer->setVerticalPosition(1);
    }
    ScrollTImer.start();
    if (host()->findRequested())
        FindTimer.start();
}

void TViewerForm::LoadChanges(const QByteArray& html, const QString& reference) {
    // Unseen until its tab is chosen: it goes into its view then.
    m_pendingChanges = html;
    m_pendingChangesReference = reference;
    // Empty text is passed on at once, so a stale list is cleared. Non-empty text waits in
    // m_pendingChanges until its tab is current.
    if (html.isEmpty() || PageControl->currentWidget() == ChangesPage)
        loadPendingChanges();
    showChangesTab(!html.isEmpty());
}

void TViewerForm::showChangesTab(bool on) {
    // A document is loaded by emptying the change list first: its tab goes only once the events
    // run (or the page is activated), so one shown again for the next document's list never
    // left, and the tab widget is not laid out and painted again for nothing.
    if (on) {
        m_hideChangesTab = false;
        if (!PageControl->isTabVisible(1))
            PageControl->setTabVisible(1, true);
    } else if (PageControl->isTabVisible(1) && !std::exchange(m_hideChangesTab, true)) {
        QMetaObject::invokeMethod(this, &TViewerForm::hidePendingChangesTab, Qt::QueuedConnection);
    }
}

void TViewerForm::hidePendingChangesTab() {
    if (std::exchange(m_hideChangesTab, false) && PageControl->isTabVisible(1))
        PageControl->setTabVisible(1, false);
}

void TViewerForm::loadPendingChanges() {
    const std::optional<QByteArray> html = std::exchange(m_pendingChanges, std::nullopt);
    // Nothing pending (nullopt) returns. So does empty text when the view already has no source
    // and no document, which avoids a needless reload. The reference is taken and cleared with the
    // text.
    if (!html || (html->isEmpty() && ChangesViewer->documentSource().isEmpty() && ChangesViewer->DocumentEmpty()))
        return;
    loadInto(*ChangesViewer, *html, ChangesInfo, std::exchange(m_pendingChangesReference, QString()));
}

void TViewerForm::SetDocumentTitle(const QString& title) {
    m_title = title;
    DocumentTitle->setText(title);
}

void TViewerForm::SetRetired(const QString& dateText) {
    RetiredDate->setText(dateText);
    RetiredPanel->setVisible(!dateText.isEmpty());
}

// The target is kept on the timer's "Tag" property and read when ScrollTImer fires after the next
// LoadDocument.
void TViewerForm::SetScrollTarget(int position) {
    ScrollTImer.setProperty("Tag", position);
}

void TViewerForm::ScrollTImerTimer() {
    ScrollTImer.stop();
    const int target = ScrollTImer.property("Tag").toInt();
    // For example, a target of 0 or 1 leaves the view at the top set by LoadDocument, and 350
    // scrolls to 350.
    if (target >= 2)
        Viewer->setVerticalPosition(target);
}

// --- print rule and activation ---

void TViewerForm::applyPrintRule() {
    host()->applyPrintRule(
        PrintAllowed(host()->currentSourceId(), host()->selectedNodeCaption(), host()->selectedNodeIsFirst()),
        m_popout);
}

void TViewerForm::FormActivate() {
    // Hides a tab waiting for its queued hide now, since the page is active again.
    hidePendingChangesTab();
    applyPrintRule();
    host()->documentPageActivated();
    m_syncingFind = true;
    const QString current = Find.LoadHistory();
    FindText->clear();
    FindText->addItems(Find.Items);
    const QString shared = host()->currentSearchText();
    // Search text shared by the host takes precedence over this form's own history entry.
    FindText->setEditText(FindBarLogic::ShownForm(shared.isEmpty() ? current : shared));
    m_syncingFind = false;
    // Called once after the edits made under m_syncingFind, which were ignored, so the button and
    // check boxes match the restored text.
    FindTextChange();
}

// --- sections ---

void TViewerForm::setupTitleButton(int entries) {
    const bool offered = SectionListOffered(entries);
    DocumentTitlePanel->setEnabled(offered);
    // Made once a page: a document shown is no reason to read the picture again.
    if (offered && m_titleIcon.isNull())
        m_titleIcon = style()->standardIcon(QStyle::SP_FileDialogListView);
    DocumentTitle->setIcon(offered ? m_titleIcon : QIcon());
    DocumentTitle->setContentsMargins(offered ? 2 : 5, 0, 0, 0);
    DocumentTitle->setToolTip(offered ? QStringLiteral("Document Table of Contents") : QString());
    DocumentTitle->setStatusTip(offered ? QStringLiteral("Table of Contents|  Document Table of Contents") : QString());
}

// Signals are blocked so that clearing the list and setting row -1 do not start a section jump.
void TViewerForm::BuildSectionList() {
    const QSignalBlocker block(Sections);
    Sections->clear();
    const auto entries = BuildSectionEntries(DocInfo);
    int widest = 0;
    for (const SectionEntry& e : entries) {
        auto* item = new QListWidgetItem(e.title, Sections);
        // Each entry keeps its anchor number in UserRole; SectionChangeTimer turns that number
        // into an anchor.
        item->setData(Qt::UserRole, e.anchorNumber);
        widest = std::max(widest, Sections->fontMetrics().horizontalAdvance(e.title));
    }
    Sections->setCurrentRow(-1);
    setupTitleButton(int(entries.size()));
    SectionsPanel->hide();
    // sizeHintForRow gives -1 on an empty list, so 18 px stands in. For example, 12 entries of 18
    // px ask for 216 px, and SectionPanelSize limits that to the height below the title panel.
    const int rowHeight = Sections->sizeHintForRow(0) > 0 ? Sections->sizeHintForRow(0) : 18;
    const int top = DocumentTitlePanel->geometry().bottom() + 1;
    const QSize size = SectionPanelSize(widest, std::max(DocumentTitle->width(), 200), rowHeight * int(entries.size()),
                                        height() - top, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    SectionsPanel->setGeometry(2, top, size.width(), size.height());
}

void TViewerForm::DocumentTitleClick() {
    if (SectionsPanel->isVisible()) {
        SectionsPanel->hide();
        return;
    }
    // Marks the next selection change as slow, so arrow-key browsing waits SectionJumpDelay(true)
    // before each jump.
    SlowSectionJump = true;
    SectionsPanel->move(2, DocumentTitlePanel->geometry().bottom() + 1);
    SectionsPanel->show();
    SectionsPanel->raise();
    const QSignalBlocker block(Sections);
    Sections->setFocus();
}

void TViewerForm::SectionsChange() {
    // Restarting the timer on each change means only the last of a fast run of changes jumps. The
    // mode then returns to slow until the next mouse press sets it fast.
    SectionChange.start(SectionJumpDelay(SlowSectionJump));
    SlowSectionJump = true;
}

void TViewerForm::SectionsMouseDown() {
    SlowSectionJump = false;
}

void TViewerForm::SectionChangeTimer() {
    SectionChange.stop();
    QListWidgetItem* item = Sections->currentItem();
    if (!item)
        return;
    const QString anchor = SectionJumpAnchor(item->data(Qt::UserRole).toInt());
    // An entry without an anchor does not jump and leaves the list open.
    if (anchor.isEmpty())
        return;
    SectionsPanel->hide();
    Viewer->scrollToAnchor(anchor);
}

void TViewerForm::SectionsExit() {
    SectionsPanel->hide();
}

void TViewerForm::PageControlChange() {
    const bool changes = PageControl->currentWidget() == ChangesPage;
    Find.CaptionForSelection(FindText->currentText(), ActiveFindTarget());
    // Sections belong only to the main document, so the title button is disabled on the change tab
    // and the PDF command is turned off there.
    if (changes)
        DocumentTitlePanel->setEnabled(false);
    else
        setupTitleButton(Sections->count());
    host()->setPdfCommandEnabled(!changes);
    syncFindControls();
    SectionsPanel->raise();
}

// --- links and pictures ---

void TViewerForm::showInfo(const QString& text) {
    // No message box is shown when the host provides none.
    if (MessageBoxes* boxes = host()->messages())
        boxes->Show(QStringLiteral("Quelt Varnex"), text, MsgType::Information, mbOK);
}

void TViewerForm::openExternal(const QString& address, TURLType type, const QString& failure) {
    TURL url;
    url.setURLType(type);
    QString rest = address;
    // For web and mail types, the type's prefix length is cut from the start of the address before
    // setURL. A file address is passed whole.
    if (type != utFile)
        rest.remove(0, TURL::Prefix(type).size());
    url.setURL(rest);
    // The failure text is shown only when Execute fails and a text was given.
    if (!url.Execute() && !failure.isEmpty())
        showInfo(failure);
}

bool TViewerForm::ViewerHotSpotClick(const QString& src, Qt::KeyboardModifiers mods) {
    // A failed link leaves the page as it was.
    bestEffort(lcPages(), "following a link", [&] {
        LinkContext c;
        c.link = src;
        c.ctrl = mods.testFlag(Qt::ControlModifier);
        c.alt = mods.testFlag(Qt::AltModifier);
        c.sourceFolder = host()->sourceFolder();
        c.currentSourceId = host()->currentSourceId();
        c.documentSelected = host()->selectedNodeIsDocument();
        c.sourceChecked = host()->sourcesChecked();
        const LinkAction a = ClassifyDocumentLink(c);
        switch (a.kind) {
        case LinkActionKind::None:
            return; // refused quietly: never to the widget's own handling
        case LinkActionKind::Refuse:
            showInfo(a.message);
            return;
        case LinkActionKind::OpenFile:
            openExternal(a.target, utFile, a.message);
            return;
        case LinkActionKind::GoToItem:
            host()->goToItem(a.sourceId, a.itemId);
            return;
        case LinkActionKind::OpenPopout:
            host()->openInPopout(a.sourceId, a.itemId);
            return;
        case LinkActionKind::Anchor:
            activeViewer()->scrollToAnchor(a.target);
            return;
        case LinkActionKind::OpenWeb: {
            // The scheme is matched case-insensitively, and any other scheme is treated as http.
            const QString scheme = a.target.section(u':', 0, 0).toLower();
            const TURLType type = scheme == QLatin1String("https")    ? utHttps
                                  : scheme == QLatin1String("mailto") ? utMailto
                                                                      : utHttp;
            QString address = a.target;
            // The first 7 characters are rewritten in lower case, for example "MAILTO:a@b" to
            // "mailto:a@b". Other addresses are rebuilt as the type's prefix plus the part after
            // "://".
            if (type == utMailto)
                address.replace(0, 7, QStringLiteral("mailto:"));
            else
                address = TURL::Prefix(type) + address.section(QStringLiteral("://"), 1);
            openExternal(address, type, a.message);
            return;
        }
        case LinkActionKind::EmbeddedPdf: {
            std::optional<QString> pdf;
            ZipReader package;
            const QString work = host()->workFolder();
            // A fresh reader opens m_packagePath, and extraction needs a work folder; without one,
            // or if extraction fails, the message is shown instead.
            if (!work.isEmpty() && package.open(m_packagePath))
                pdf = ExtractEmbeddedPdf(package, host()->selectedPrimaryFilename(), work);
            if (!pdf)
                showInfo(a.message);
            else
                openExternal(*pdf, utFile, a.message);
            return;
        }
        }
    });
    return true;
}

std::optional<QByteArray> TViewerForm::ViewerImageRequest(const QString& name) {
    // A missing package or member yields empty bytes rather than nullopt.
    if (!m_package)
        return QByteArray(); // no package: an empty picture
    const auto data = m_package->read(name);
    if (!data)
        return QByteArray();
    // Found bytes pass through FitPictureToDocument with the current document source.
    return FitPictureToDocument(*data, name, Viewer->documentSource());
}

void TViewerForm::ViewerImageClick(const QString& name, Qt::KeyboardModifiers mods) {
    // Acts only on Ctrl+clicks, only when image clicks are bound, and only on a named picture.
    if (!m_imageClickBound || !mods.testFlag(Qt::ControlModifier) || name.isEmpty())
        return;
    const auto path = checkedJoin(host()->sourceFolder(), ArchiveName);
    if (!path)
        return;
    // findInFolder's hit is preferred; otherwise the checked join of the source folder and
    // ArchiveName is used.
    const QString package = findInFolder(host()->sourceFolder(), ArchiveName).value_or(*path);
    ZipReader reader;
    if (!reader.open(package))
        return;
    const int index = reader.indexOf(name);
    // A member that is missing or has no bytes opens nothing.
    if (index < 0 || reader.entries().at(index).size <= 0)
        return;
    const QString member = reader.entries().at(index).name;
    // The host's openImageWindow takes precedence; failing that, the bytes are read here and shown
    // modally over this form's window.
    if (host()->openImageWindow) {
        host()->openImageWindow(package, member, host()->selectedNodeCaption());
        return;
    }
    if (const auto data = reader.readAt(index))
        TImageWindow::Execute(host(), *data, host()->selectedNodeCaption(), ArchiveName, window());
}

// --- right-click menu ---

void TViewerForm::ViewerRightClick(const QPoint& pos) {
    THtmlPDFViewer* view = activeViewer();
    // The picture under the click is remembered for Copy Image, which is shown only when there is
    // one.
    ClickedImage = view->imageAt(pos);
    MI_CopyImage->setVisible(!ClickedImage.isEmpty());
    // On the first node, and outside a pop-out, no menu appears.
    if (!host()->selectedNodeIsFirst() || m_popout)
        HTMLPopupMenu->popup(view->browser()->viewport()->mapToGlobal(pos));
}

void TViewerForm::HTMLPopupMenuPopup() {
    const QString s = CleanSelection(activeViewer()->selectedText());
    // The cleaned selection must be longer than 2 characters, so "AB" never offers Locate.
    const bool locate = s.size() > 2 && host()->nodeCaptionContains(s);
    LocateTessel->setVisible(locate);
    LocateTessel->setEnabled(locate);
    N1->setVisible(locate);
    const bool price = OffersInternetPrice(PriceLookupPartNumber(s, true), host()->priceGridFirstCells());
    InternetPrice2->setVisible(price);
    InternetPrice2->setEnabled(price);
    InternetPrice2Divider->setVisible(price);
    InternetPrice2->setShortcut(price ? QKeySequence(QStringLiteral("Ctrl+I")) : QKeySequence());
}

void TViewerForm::LocateTesselClick() {
    host()->locateNode(CleanSelection(activeViewer()->selectedText()));
}

void TViewerForm::InternetPrice2Click() {
    host()->openInternetPrice(PriceLookupPartNumber(CleanSelection(activeViewer()->selectedText()), false));
}

void TViewerForm::C1Click() {
    // C1 copies the document's HTML address and C2 its PDF address, both built from the host's
    // base URL and ArchiveName.
    QApplication::clipboard()->setText(
        DocumentWebAddress(host()->documentsBaseUrl(), ArchiveName, WebAddressKind::Html, false));
}

void TViewerForm::C2Click() {
    QApplication::clipboard()->setText(
        DocumentWebAddress(host()->documentsBaseUrl(), ArchiveName, WebAddressKind::Pdf, false));
}

// --- printing ---

THtmlPDFViewer* TViewerForm::activeViewer() const {
    return PageControl->currentWidget() == ChangesPage ? ChangesViewer : Viewer;
}

void TViewerForm::printWithDialog(THtmlPDFViewer& view) {
    // The page range starts as 1 to 9999, and the host's dialog may change it. A null printer
    // means the dialog was cancelled and nothing is printed.
    int from = 1, to = 9999;
    if (QPrinter* printer = host()->printDialog(from, to)) {
        TPrnStatusForm status(window());
        bool cancelled = false;
        status.RunPrint(view, *printer, from, to, cancelled);
    }
}

void TViewerForm::Print1Click(bool preview) {
    if (!host()->hasPrinter()) {
        showInfo(QStringLiteral("This computer does not have a printer installed!"));
        return;
    }
    host()->setToolbarEnabled(false);
    THtmlPDFViewer* view = activeViewer();
    const int vertical = view->verticalPosition();
    const int horizontal = view->horizontalPosition();
    // The enlarged text shows on screen; the copy printed is the text before the enlargement.
    const bool swap = host()->largerFonts() && view == Viewer && !m_printText.isEmpty() && m_printText != m_displayText;
    if (swap) {
        // Updates stay off until the display text is back, so the print text never shows on
        // screen.
        setUpdatesEnabled(false);
        loadInto(*Viewer, m_printText, DocInfo, m_reference);
    }
    // The host's margins are used for the main view, with the left margin at 0; the change view
    // keeps its own.
    if (view == Viewer) {
        const auto margins = host()->documentMargins();
        Viewer->PrintMarginTop = margins[0];
        Viewer->PrintMarginRight = margins[1];
        Viewer->PrintMarginBottom = margins[2];
        Viewer->PrintMarginLeft = 0;
    }
    try {
        if (!preview) {
            printWithDialog(*view);
        } else {
            TPPForm form(window());
            if (host()->largerFonts()) {
                QFont f = form.font();
                f.setPointSizeF(f.pointSizeF() * 1.25);
                form.setFont(f);
            }
            if (QScreen* screen = window()->screen())
                form.setGeometry(screen->availableGeometry());
            // The preview's print button prints the same copy, without a second round of the
            // text swap and the statistics.
            form.OnPrint = [this, view] { printWithDialog(*view); };
            if (form.Prepare(*view))
                form.ShowModalPreview();
        }
    } catch (const std::exception& e) {
        showInfo(QString::fromUtf8(e.what()));
    }
    // Usage is logged once per command, whether or not anything was printed.
    LogUsage(packageBaseName(ArchiveName), 1);
    if (swap) {
        // Reloading refills DocInfo from the display text, so the section list is rebuilt to match
        // it.
        loadInto(*Viewer, m_displayText, DocInfo, m_reference);
        BuildSectionList();
        setUpdatesEnabled(true);
    }
    // Both scroll positions saved before printing are restored afterwards.
    view->setVerticalPosition(vertical);
    view->setHorizontalPosition(horizontal);
    host()->setToolbarEnabled(true);
}

// --- find bar ---

FindTarget& TViewerForm::ActiveFindTarget() {
    return PageControl->currentWidget() == ChangesPage ? static_cast<FindTarget&>(m_changesTarget)
                                                       : static_cast<FindTarget&>(m_docTarget);
}

// Copies FindBarLogic's caption, enabled state and check boxes onto the controls, with the check
// boxes' signals blocked while they are set.
void TViewerForm::syncFindControls() {
    btnFindNext->setText(Find.Caption);
    btnFindNext->setEnabled(Find.NextEnabled);
    const QSignalBlocker b1(StartFromtheBeginningCB);
    const QSignalBlocker b2(SearchBackwardCB);
    StartFromtheBeginningCB->setChecked(Find.FromBeginning);
    StartFromtheBeginningCB->setText(Find.FromBeginningCaption);
    SearchBackwardCB->setChecked(Find.Backward);
}

void TViewerForm::FindBtnClick() {
    if (FindPanel->isVisible()) {
        FindBtn->setChecked(false);
        FindPanel->hide();
        return;
    }
    FindPanel->show();
    FindBtn->setChecked(true);
    // An empty box takes the newest history entry, and Find Next is enabled only when there is
    // text.
    if (FindText->currentText().isEmpty() && FindText->count() > 0)
        FindText->setCurrentIndex(0);
    Find.NextEnabled = !FindText->currentText().isEmpty();
    syncFindControls();
    FindText->setFocus();
    // The last term selected, so typing replaces it.
    FindText->lineEdit()->selectAll();
}

void TViewerForm::FindTextChange() {
    Find.TextChanged(FindText->currentText(), &ActiveFindTarget());
    syncFindControls();
}

void TViewerForm::btnFindNextClick() {
    const QString text = FindText->currentText();
    if (text.isEmpty())
        return;
    // The direction is read from the check box at click time, so it does not depend on an earlier
    // BackwardClicked.
    Find.Backward = SearchBackwardCB->isChecked();
    Find.FindNextClick(text, ActiveFindTarget(), PageControl->currentWidget() == ChangesPage, host()->messages());
    // The history is refilled under m_syncingFind so the refill is not taken as typing; the
    // searched text is put back in the box.
    m_syncingFind = true;
    FindText->clear();
    FindText->addItems(Find.Items);
    FindText->setEditText(text);
    m_syncingFind = false;
    // An empty current search leaves the host's shared text unchanged.
    if (!Find.CurrentSearchText().isEmpty())
        host()->setCurrentSearchText(Find.CurrentSearchText());
    syncFindControls();
}

void TViewerForm::SearchBackwardCBClick() {
    Find.BackwardClicked(SearchBackwardCB->isChecked(), &ActiveFindTarget());
    syncFindControls();
}

void TViewerForm::StartFromtheBeginningCBClick() {
    Find.FromBeginningClicked(StartFromtheBeginningCB->isChecked());
    syncFindControls();
}

void TViewerForm::FindTimerTimer() {
    FindTimer.stop();
    // First asks for the find command through the pop-out or the host. If the bar is still hidden,
    // it is opened here, so the search always runs on a visible bar.
    if (!FindPanel->isVisible()) {
        if (m_popout)
            FindBtnClick();
        else
            host()->showFindCommand();
    }
    if (!FindPanel->isVisible())
        FindBtnClick();
    btnFindNextClick();
    host()->clearFindRequest();
}

// --- pop-outs ---

void TViewerForm::SetPopoutMode(const QString& sourceName, QWidget* owner) {
    static int s_lastTag = 0;
    m_popout = true;
    // A form that already has a Tag keeps it, and the counter is raised to at least that Tag. For
    // example, with the counter at 3 and Tag 7, the counter becomes 7 and the next new pop-out
    // gets 8.
    if (Tag <= 0)
        Tag = ++s_lastTag;
    s_lastTag = std::max(s_lastTag, Tag);
    // Reparenting with window flags makes the form a tool window owned by owner, deleted when
    // closed.
    setParent(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kPopoutCaptionPrefix + sourceName);
    NavPanel->show();
    StatusBar->show();
    m_imageClickBound = host()->currentSourceId() != QLatin1String("9");
}

void TViewerForm::StayOnTopBtnClick() {
    const bool onTop = !windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Changing a window flag hides a shown window, so show() puts it back.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    StayOnTopBtn->setChecked(onTop);
    show();
}

void TViewerForm::arrange(bool horizontal) {
    QList<QRect> monitors;
    for (QScreen* s : QGuiApplication::screens())
        monitors << s->availableGeometry();
    // A screen not found gives index -1, which is clamped to the first monitor.
    const int monitor = std::max<int>(0, int(QGuiApplication::screens().indexOf(screen())));
    const QRect area = ArrangeWorkArea(monitors, monitor);
    QList<QWidget*> popouts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().toUpper().startsWith(kPopoutCaptionPrefix.toUpper()))
            popouts << w;
    // In the order they were opened (the toolkit keeps its windows in no particular order).
    auto tagOf = [](QWidget* w) {
        auto* form = qobject_cast<TViewerForm*>(w);
        return form ? form->Tag : 0;
    };
    // Windows that are not forms sort with tag 0 ahead of the forms, and the stable sort keeps
    // their relative order.
    std::stable_sort(popouts.begin(), popouts.end(), [&](QWidget* a, QWidget* b) { return tagOf(a) < tagOf(b); });
    // Placed by their index among the pop-outs, so other windows of the program do not push
    // them off the work area.
    for (int i = 0; i < popouts.size(); ++i) {
        QWidget* w = popouts.at(i);
        w->raise();
        // The window state is reset first so that a maximised pop-out actually takes its slot.
        w->setWindowState(Qt::WindowNoState);
        w->setGeometry(ArrangeSlot(area, i, int(popouts.size()), horizontal));
    }
}

void TViewerForm::UpdateStatusBar() {
    StatusPanels[2]->setText(DocumentId);
    StatusPanels[3]->setText(VersionText);
    StatusPanels[4]->setText(StatusDateText(DocumentDate, Today()));
    // The link icon shows only when there is a document id.
    StatusPanels[1]->setPixmap(DocumentId.isEmpty() ? QPixmap()
                                                    : style()->standardIcon(QStyle::SP_DirLinkIcon).pixmap(16, 16));
    for (int i = 0; i < 5; ++i) {
        const QString hint = StatusPanelHint(i, m_title, SourceId);
        StatusPanels[i]->setStatusTip(hint);
        // For example, a hint "A|  B" becomes the status tip whole and the tool tip "B".
        StatusPanels[i]->setToolTip(hint.section(u'|', 1).trimmed());
    }
    StatusBarResize();
}

void TViewerForm::StatusBarResize() {
    // The free panel is capped only once the id panel has text.
    if (!StatusPanels[2]->text().isEmpty())
        StatusPanels[0]->setMaximumWidth(std::max(0, StatusFreePanelWidth(width(), host()->largerFonts())));
}

void TViewerForm::StatusBarClick() {
    const QStringList items = CopyUrlMenuItems(SourceId, m_title);
    const QList<QAction*> actions = CopyURL->actions();
    for (QAction* a : actions)
        a->setVisible(items.contains(a->text()));
    // Only actions whose text appears in items stay visible. The menu opens above the link panel,
    // 26 px per item plus 2; for example, 2 items open it 54 px higher.
    const QPoint at = StatusPanels[1]->mapToGlobal(QPoint(0, 0)) - QPoint(0, 26 * int(items.size()) + 2);
    CopyURL->popup(at);
}

// --- events ---

bool TViewerForm::eventFilter(QObject* watched, QEvent* event) {
    // Before buildControls finishes, the members read below may still be null, so events pass
    // through untouched.
    if (!m_built)
        return QWidget::eventFilter(watched, event);
    const bool docView = watched == Viewer->browser()->viewport() || watched == ChangesViewer->browser()->viewport();
    if (docView && event->type() == QEvent::MouseButtonPress) {
        SectionsExit();
        auto* me = static_cast<QMouseEvent*>(event);
        auto* view = watched == Viewer->browser()->viewport() ? Viewer : ChangesViewer;
        // A Ctrl+left click on a picture is consumed; any other press only closes the section list
        // and goes on to the view.
        if (me->button() == Qt::LeftButton && me->modifiers().testFlag(Qt::ControlModifier)) {
            const QString image = view->imageAt(me->position().toPoint());
            if (!image.isEmpty()) {
                ViewerImageClick(image, me->modifiers());
                return true;
            }
        }
    }
    if ((watched == Viewer->browser() || watched == ChangesViewer->browser()) && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (ke->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Navigation keys reach the browser, except Ctrl+Home in a pop-out, which brings the
            // host to the front.
            if (m_popout && ke->key() == Qt::Key_Home && ke->modifiers().testFlag(Qt::ControlModifier)) {
                host()->bringToFront();
                return true;
            }
            return false;
        case Qt::Key_F1:
        case Qt::Key_F3:
            // F1 and F3 are handed to the form's keyPressEvent and then consumed.
            keyPressEvent(ke);
            return true;
        default:
            return true; // the view takes no other keys
        }
    }
    if (watched == Sections->viewport() && event->type() == QEvent::MouseButtonPress) {
        SectionsMouseDown();
        auto* me = static_cast<QMouseEvent*>(event);
        QListWidgetItem* item = Sections->itemAt(me->position().toPoint());
        // Clicking the entry already selected changes no row, so SectionsChange is called here to
        // jump again.
        if (item && item == Sections->currentItem())
            SectionsChange(); // a click on the selected entry jumps again
    }
    if (watched == Sections && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            SectionsChange();
            return true;
        }
    }
    if (watched == Sections && event->type() == QEvent::FocusOut)
        SectionsExit();
    // The link panel opens the address menu only when there is a document id.
    if (watched == StatusPanels[1] && event->type() == QEvent::MouseButtonPress && !DocumentId.isEmpty()) {
        StatusBarClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TViewerForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        // The wait cursor covers the help call and is always restored afterwards.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        host()->showHelp(1);
        QApplication::restoreOverrideCursor();
        return;
    }
    // F3 repeats the search only in a pop-out with text in the find box; either way it goes no
    // further.
    if (event->key() == Qt::Key_F3 && m_popout) {
        if (!FindText->currentText().isEmpty())
            btnFindNextClick();
        return;
    }
    if (m_popout && event->key() == Qt::Key_Home && event->modifiers().testFlag(Qt::ControlModifier)) {
        host()->bringToFront();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TViewerForm::closeEvent(QCloseEvent* event) {
    if (m_popout) {
        // Only a normal window's place is kept; the main window's book drops the item in every
        // window state.
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            // The place is a convenience.
            bestEffort(lcPages(), "storing the pop-out's place", [&] {
                using namespace pagesettings;
                WriteRegInteger(kPopoutSection, kLeft.name, geometry().left());
                WriteRegInteger(kPopoutSection, kTop.name, geometry().top());
                WriteRegInteger(kPopoutSection, kHeight.name, height());
                WriteRegInteger(kPopoutSection, kWidth.name, width());
            });
        }
        // Only a pop-out reports its closing to the host; Closed is emitted for both kinds of
        // form.
        host()->popoutClosed(this);
    }
    emit Closed(this);
    QWidget::closeEvent(event);
}

void TViewerForm::changeEvent(QEvent* event) {
    if (m_popout && event->type() == QEvent::ActivationChange) {
        // Each activation change is reported to the host, and gaining activation reapplies the
        // print rule for this form's document.
        host()->popoutActivated(this, isActiveWindow());
        if (isActiveWindow())
            applyPrintRule();
    }
    QWidget::changeEvent(event);
}

void TViewerForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a pop-out has the status bar that StatusBarResize sizes.
    if (m_popout)
        StatusBarResize();
}

} // namespace vx::viewer
