#include "viewer/pages/ui/THelpForm.h"

#include "catalog/ui/HtmlPDFView.h"
#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "viewer/pages/DocumentRules.h"
#include "viewer/pages/MarkupRewrite.h"
#include "viewer/pages/PageHost.h"
#include "viewer/pages/ui/PrintPreview.h"
#include "viewer/pages/ui/PrintStatus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

const QString kCaption = QStringLiteral("Quelt Varnex Help");
const QString kApp = QStringLiteral("App Settings");
constexpr int kBookmarkRole = Qt::UserRole + 1;

bool forceArial() {
    return ReadRegBool(kApp, QStringLiteral("Force Arial"), false);
}

} // namespace

THelpForm::THelpForm(PageHost* page, HelpHost host, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_page(page), m_host(std::move(host)), m_target(nullptr) {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(kCaption);
    resize(1000, 602);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    connect(ToolBar->addAction(QStringLiteral("Exit")), &QAction::triggered, this, &QWidget::close);
    PrintButton = new QToolButton(ToolBar);
    PrintButton->setText(QStringLiteral("Print"));
    PrintButton->setPopupMode(QToolButton::InstantPopup);
    auto* printMenu = new QMenu(PrintButton);
    connect(printMenu->addAction(QStringLiteral("Print")), &QAction::triggered, this, &THelpForm::PrintClick);
    connect(printMenu->addAction(QStringLiteral("Print Preview...")), &QAction::triggered, this,
            &THelpForm::PrintPreviewClick);
    connect(printMenu->addAction(QStringLiteral("Print Setup...")), &QAction::triggered, this, [this] {
        if (m_page)
            m_page->printerSetup();
    });
    PrintButton->setMenu(printMenu);
    ToolBar->addWidget(PrintButton);
    FindButton = new QToolButton(ToolBar);
    FindButton->setText(QStringLiteral("Find Text"));
    FindButton->setCheckable(true);
    connect(FindButton, &QToolButton::clicked, this, &THelpForm::FindBtnClick);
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
    btnFindNext->setEnabled(false);
    SearchBackwardCB = new QCheckBox(QStringLiteral(" &Backwards"), FindPanel);
    FromBeginningCB = new QCheckBox(kFromTheBeginning, FindPanel);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(FindText);
    findLayout->addWidget(btnFindNext);
    findLayout->addWidget(SearchBackwardCB);
    findLayout->addWidget(FromBeginningCB);
    findLayout->addStretch(1);
    FindPanel->hide();
    layout->addWidget(FindPanel);

    DocumentTitle = new QToolButton(this);
    DocumentTitle->setText(QStringLiteral("Quelt Varnex Help - Table of Contents"));
    DocumentTitle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    DocumentTitle->setAutoRaise(true);
    DocumentTitle->setEnabled(false);
    connect(DocumentTitle, &QToolButton::clicked, this, &THelpForm::DocumentTitleClick);
    layout->addWidget(DocumentTitle, 0, Qt::AlignLeft);

    Viewer = new THtmlPDFViewer(this);
    Viewer->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    Viewer->setBackground(Qt::white);
    Viewer->OnLinkClick = [this](const QString& url) { return LinkClick(url); };
    m_target = HtmlViewFindTarget(Viewer);
    layout->addWidget(Viewer, 1);

    // The contents float over the view, below the title button.
    Sections = new QTreeWidget(this);
    Sections->setObjectName(QStringLiteral("Sections"));
    Sections->setHeaderHidden(true);
    Sections->setFrameShape(QFrame::Box);
    Sections->hide();
    Sections->installEventFilter(this);
    Sections->viewport()->installEventFilter(this);
    connect(Sections, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_fillingContents)
            SectionsChange(item, !m_keyboardNav);
    });
    connect(Sections, &QTreeWidget::itemExpanded, this, &THelpForm::layoutContents);
    connect(Sections, &QTreeWidget::itemCollapsed, this, &THelpForm::layoutContents);
    auto* collapse = new QAction(QStringLiteral("Completely Collapse the Tree"), Sections);
    collapse->setShortcut(Qt::Key_F9);
    connect(collapse, &QAction::triggered, this, [this] {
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
    StatusLabel = new QLabel(QStringLiteral("Quelt Varnex Help - Version 7.0"), KVPanel);
    ProgressBar = new QProgressBar(KVPanel);
    ProgressBar->setRange(0, 100);
    panelLayout->addWidget(StatusLabel);
    panelLayout->addWidget(ProgressBar);
    panelLayout->addWidget(new QLabel(QStringLiteral("Loading the document, Please Wait..."), KVPanel));
    KVPanel->setFixedSize(360, 110);
    KVPanel->move((width() - KVPanel->width()) / 2, (height() - KVPanel->height()) / 2);

    Change.setSingleShot(true);
    connect(&Change, &QTimer::timeout, this, &THelpForm::ChangeTimer);

    Find.BoxCaption = kCaption;
    Find.StatsSection = QStringLiteral("Stats\\Help Finds");
    connect(FindText, &QComboBox::editTextChanged, this, [this](const QString& text) {
        Find.TextChanged(text, &m_target);
        syncFind();
    });
    connect(btnFindNext, &QPushButton::clicked, this, &THelpForm::btnFindNextClick);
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
        if (percent > ProgressBar->value())
            ProgressBar->setValue(percent);
    });
}

THelpForm::~THelpForm() = default;

void THelpForm::syncFind() {
    btnFindNext->setText(Find.Caption);
    btnFindNext->setEnabled(Find.NextEnabled);
    FromBeginningCB->setChecked(Find.FromBeginning);
    FromBeginningCB->setText(Find.FromBeginningCaption);
    SearchBackwardCB->setChecked(Find.Backward);
}

void THelpForm::FormCreate() {
    const QString dir = m_host.headerFooterDir;
    if (dir.isEmpty())
        return;
    try {
        const QString header = dir + kHelpHeaderName;
        const bool ready =
            QFile::exists(header) && QFile::exists(dir + kHelpFooterName) && QFile::exists(dir + kHelpLogoName);
        if (!ready) {
            QDir().mkpath(dir);
            ZipReader zip;
            if (zip.openData(m_host.headerFooterZip))
                zip.extractAll(dir);
        }
        if (forceArial()) {
            QFile file(header);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                file.close();
                const QByteArray stripped = removeFuturaFonts(text);
                if (stripped != text)
                    atomicWriteFile(header, stripped);
            }
        }
    } catch (...) {
    }
}

bool THelpForm::LoadHelpFile() {
    const QString path = m_host.archivePath.isEmpty() ? m_host.dataSourcesDir + kHelpArchiveName : m_host.archivePath;
    MessageBoxes* boxes = m_page ? m_page->messages() : nullptr;
    auto fail = [&](bool entryTestFailed) {
        if (boxes)
            boxes->Show(kCaption, kHelpCorrupt, MsgType::Error, mbOK);
        m_archive.Close();
        // Only a damaged archive in a folder of our own goes; the update run fetches it again.
        if (ShouldDeleteDamagedHelp(entryTestFailed, m_host.networkFolder))
            QFile::remove(path);
        m_loaded = false;
        close();
        return false;
    };
    if (!m_archive.Open(path))
        return fail(true);
    try {
        m_version = m_archive.Version();
        StatusLabel->setText(QStringLiteral("Quelt Varnex Help - Version ") + m_version);
        WriteRegString(kApp, QStringLiteral("Help Version"), m_version);
        KVPanel->show();
        KVPanel->raise();
        ProgressBar->setValue(0);
        const QByteArray text = m_archive.Member(kHelpMember, {true, m_host.headerFooterDir, forceArial()});
        Viewer->setResourceRequest([this](const QString& name) { return m_archive.Picture(name); });
        const QString version = m_page ? m_page->productVersion() : QString();
        const QString today = FormatDateText(QStringLiteral("mmmm d^, yyyy"), true, Today());
        Viewer->SetStringPlaceHolders({
            TPlaceHolder::Make(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[version]"), version),
            TPlaceHolder::Make(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[date]"), today),
        });
        m_info.Root()->Children.clear();
        m_info.Section = m_info.Root();
        Viewer->LoadTaggedText(text, m_info, m_host.dataSourcesDir + kHelpMember);
        Viewer->setVerticalPosition(0);
        Viewer->setBackground(Qt::white);
        ProgressBar->setValue(100);
        buildContents();
        KVPanel->hide();
        m_loaded = true;
    } catch (const std::exception&) {
        return fail(false);
    }
    if (!m_pendingTopic.isEmpty())
        ShowHelpTopic(std::exchange(m_pendingTopic, QString()));
    return true;
}

void THelpForm::buildContents() {
    m_fillingContents = true;
    Sections->clear();
    m_contents = BuildHelpContents(m_info);
    for (const HelpContentsNode& top : m_contents) {
        auto* item = new QTreeWidgetItem(Sections, {top.caption});
        item->setData(0, kBookmarkRole, top.bookmark);
        for (const HelpContentsNode& child : top.children)
            (new QTreeWidgetItem(item, {child.caption}))->setData(0, kBookmarkRole, child.bookmark);
    }
    m_fillingContents = false;
    layoutContents();
}

void THelpForm::layoutContents() {
    int nodes = 0;
    for (QTreeWidgetItemIterator it(Sections); *it; ++it)
        ++nodes;
    const bool offered = nodes > 1;
    DocumentTitle->setEnabled(offered);
    DocumentTitle->setIcon(offered ? style()->standardIcon(QStyle::SP_FileDialogDetailedView) : QIcon());
    DocumentTitle->setToolTip(offered ? QStringLiteral("Table of Contents|  Document Table of Contents") : QString());
    const QFontMetrics fm(Sections->font());
    int widest = 0, bottom = 0;
    for (QTreeWidgetItemIterator it(Sections, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->parent() && !item->parent()->isExpanded())
            continue;
        widest = std::max(widest, fm.horizontalAdvance(item->text(0)));
        const QRect r = Sections->visualItemRect(item);
        bottom = std::max(bottom, r.isValid() ? r.bottom() : bottom + fm.height() + 4);
    }
    int w = widest + 50 < DocumentTitle->width() ? widest + 75 : DocumentTitle->width();
    const int top = DocumentTitle->geometry().bottom() + 1;
    int h = bottom + 20;
    if (top + h > height()) {
        h = height() - top - 20;
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    Sections->setGeometry(2, top, std::max(w, 200), std::max(h, 40));
}

void THelpForm::DocumentTitleClick() {
    if (Sections->isVisible()) {
        Sections->hide();
        return;
    }
    layoutContents();
    Sections->show();
    Sections->raise();
    m_fillingContents = true;
    Sections->setFocus();
    m_fillingContents = false;
    m_keyboardNav = true;
}

void THelpForm::SectionsChange(QTreeWidgetItem* item, bool fromMouse) {
    if (!item)
        return;
    if (!item->parent()) {
        Change.stop();
        return;
    }
    Change.start(SectionJumpDelay(!fromMouse));
    m_keyboardNav = true;
}

void THelpForm::ChangeTimer() {
    Change.stop();
    const QTreeWidgetItem* item = Sections->currentItem();
    const int bookmark = item ? item->data(0, kBookmarkRole).toInt() : 0;
    if (bookmark > 0)
        Viewer->scrollToAnchor(SectionJumpAnchor(bookmark));
}

void THelpForm::ShowHelpTopic(const QString& topic) {
    if (!m_loaded) {
        m_pendingTopic = topic; // chosen when the contents are built
        return;
    }
    const int index = FindHelpTopic(m_contents, topic);
    if (index < 0)
        return;
    int i = 0;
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

bool THelpForm::LinkClick(const QString& link) {
    const HelpLinkAction action = ClassifyHelpLink(link, m_host.dataSourcesDir);
    MessageBoxes* boxes = m_page ? m_page->messages() : nullptr;
    switch (action.kind) {
    case HelpLinkAction::ScrollToAnchor:
        Viewer->scrollToAnchor(action.target);
        break;
    case HelpLinkAction::OpenFile:
        if (!(m_host.openUrl && m_host.openUrl(QUrl::fromLocalFile(action.target))) && boxes)
            boxes->Show(kCaption,
                        action.target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                            ? QStringLiteral("An error occurred when trying to open the link in Adobe Acrobat!")
                            : QStringLiteral("An error occurred when trying to open the link in your default browser!"),
                        MsgType::Error, mbOK);
        break;
    case HelpLinkAction::OpenUrl:
        if (!(m_host.openUrl && m_host.openUrl(QUrl(action.target))) && boxes)
            boxes->Show(kCaption,
                        QStringLiteral("An error occurred when trying to open the link in your default browser!"),
                        MsgType::Error, mbOK);
        break;
    case HelpLinkAction::Nothing:
        break;
    }
    return true;
}

void THelpForm::FindBtnClick() {
    const bool show = !FindPanel->isVisible();
    FindPanel->setVisible(show);
    FindButton->setChecked(show);
    if (show) {
        FindText->setFocus();
        btnFindNext->setDefault(true);
    }
}

void THelpForm::btnFindNextClick() {
    const QString text = FindText->currentText();
    if (text.isEmpty())
        return;
    Find.FindNextClick(text, m_target, false, m_page ? m_page->messages() : nullptr);
    Find.FromBeginning = false;
    syncFind();
}

void THelpForm::PrintClick() {
    if (!m_page)
        return;
    const auto margins = m_page->documentMargins();
    Viewer->PrintMarginTop = margins[0];
    Viewer->PrintMarginRight = margins[1];
    Viewer->PrintMarginBottom = margins[2];
    int from = 1, to = 9999;
    if (QPrinter* printer = m_page->printDialog(from, to)) {
        TPrnStatusForm status(this);
        bool cancelled = false;
        status.RunPrint(*Viewer, *printer, from, to, cancelled);
    }
}

void THelpForm::PrintPreviewClick() {
    TPPForm form(this);
    if (m_page && m_page->largerFonts()) {
        QFont f = form.font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        form.setFont(f);
    }
    if (QScreen* screen = window()->screen())
        form.setGeometry(screen->availableGeometry());
    form.OnPrint = [this] { PrintClick(); };
    if (form.Prepare(*Viewer))
        form.ShowModalPreview();
}

void THelpForm::closeEvent(QCloseEvent* event) {
    if (m_host.setActive)
        m_host.setActive(false);
    if (m_freeOnClose)
        deleteLater();
    QWidget::closeEvent(event);
}

void THelpForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool THelpForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && m_host.setActive)
        m_host.setActive(true);
    else if (event->type() == QEvent::WindowDeactivate && m_host.setActive)
        m_host.setActive(false);
    else if (event->type() == QEvent::Resize)
        KVPanel->move((width() - KVPanel->width()) / 2, (height() - KVPanel->height()) / 2);
    return QWidget::event(event);
}

bool THelpForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Sections || watched == Sections->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_keyboardNav = false;
            break;
        case QEvent::MouseButtonRelease:
            if (Sections->currentItem() &&
                Sections->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == Sections->currentItem() &&
                !Change.isActive())
                ChangeTimer();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ChangeTimer();
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
            if (!Sections->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != Sections)
                Sections->hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vx::viewer
