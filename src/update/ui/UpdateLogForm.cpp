/*
 * Builds the update log window over a log tree owned by the caller, with file counters above it, a
 * status line and progress bar below, and the Cancel and Close buttons. bindTree routes the tree's
 * change, expand and double-click callbacks to the handlers. OpenUpdateLogFile drops OnChange
 * while it loads a saved log and binds it again afterwards. While m_running is set, closing only
 * hides the window and opening a saved log is refused with a warning. The variant picks the window
 * flags, the Escape key's timing, the status text's form, whether double-click acts and whether a
 * closed window deletes itself.
 */
#include "UpdateLogForm.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/ui/scUtilsGui.h"
#include "platform/ImageList.h"
#include "update/LogNodes.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateRunFiles.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace vx {

const QString TUpdateLogForm::kRunningWarning =
    QStringLiteral("The Update Service is running and previous log files cannot be opened during this operation.");

namespace {

// Overrides only setText, so the status sink puts text on the label and adds nothing else.
class LabelSink : public ProgressSink {
public:
    explicit LabelSink(QLabel* label) : m_label(label) {}
    void setText(const QString& text) override { m_label->setText(text); }

private:
    QLabel* m_label;
};

class BarSink : public ProgressSink {
public:
    BarSink(QProgressBar* bar, QLabel* label) : m_bar(bar), m_label(label) {}
    void setText(const QString& text) override { m_label->setText(text); }
    // QProgressBar takes int, so 64-bit totals and positions are capped at INT_MAX: a total of
    // 3,000,000,000 becomes 2,147,483,647 and the bar still ends full instead of wrapping
    // negative.
    void setTotal(qint64 maximum) override { m_bar->setRange(0, int(qMin<qint64>(maximum, INT_MAX))); }
    void setPosition(qint64 position) override { m_bar->setValue(int(qMin<qint64>(position, INT_MAX))); }
    void setBarVisible(bool visible) override { m_bar->setVisible(visible); }

private:
    QProgressBar* m_bar;
    QLabel* m_label;
};

// The log's pictures (23 x 20); only the indexes carry meaning.
std::unique_ptr<TImageList> logImages() {
    // Each picture is drawn and added in array order, so its position in the array is the image
    // index the log nodes carry; the 11 entries give indexes 0 to 10, which hasImage compares
    // against.
    auto list = std::make_unique<TImageList>(23, 20);
    struct Picture {
        QColor color;
        char mark;
    } pictures[] = {
        {QColor(0x9a, 0xa5, 0xb1), ' '}, {QColor(0x3c, 0x9a, 0x4f), 'v'}, {QColor(0x6a, 0x8d, 0xc8), '-'},
        {QColor(0x3c, 0x9a, 0x4f), '+'}, {QColor(0xd9, 0x45, 0x3b), '!'}, {QColor(0x9a, 0xa5, 0xb1), ' '},
        {QColor(0xc8, 0x96, 0x2e), '$'}, {QColor(0x2f, 0x6d, 0xb5), 'o'}, {QColor(0x6b, 0x4f, 0xa8), 'U'},
        {QColor(0x2c, 0x8c, 0x99), '?'}, {QColor(0x8a, 0x8a, 0x8a), 'x'},
    };
    for (const Picture& p : pictures) {
        QImage image(23, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.color);
        painter.drawEllipse(QRectF(3.5, 2.5, 15, 15));
        // A space as the mark leaves the plain circle.
        if (p.mark != ' ') {
            painter.setPen(Qt::white);
            QFont font = painter.font();
            font.setPixelSize(11);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRectF(3.5, 2.5, 15, 15), Qt::AlignCenter, QString(QLatin1Char(p.mark)));
        }
        // The painter is ended before the image is added, so the painting is complete when the
        // list takes the image.
        painter.end();
        list->Add(image);
    }
    return list;
}

// A null node counts as having no image, so callers can pass GetLastNode's result unchecked.
bool hasImage(const TDCTreeNode* node, int image) {
    return node && node->ImageIndex() == image;
}

} // namespace

TUpdateLogForm::TUpdateLogForm(TQueltTree& log, std::function<void()> cancelRun, LogFormHost* host, QWidget* parent,
                               LogWindowVariant variant)
    : QWidget(parent, Qt::Window), m_log(log), m_cancelRun(std::move(cancelRun)), m_variant(variant),
      m_host(host ? host : &m_defaultHost), m_images(logImages()) {
    setWindowTitle(QStringLiteral("Varnex Log Files"));
    // The Gateway window is centred on the primary screen's available area. The Viewer's window
    // keeps whatever position the window system gives it.
    if (m_variant == LogWindowVariant::Gateway) {
        // A tray program's window: no minimise or maximise, above the desktop's other windows.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
        resize(564, 395);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    } else {
        resize(564, 397);
    }
    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("&Update Log:"));
    Files = new QLabel;
    Downloading = new QLabel;
    top->addWidget(caption);
    top->addWidget(Files);
    top->addStretch();
    top->addWidget(Downloading);
    UpdateLog = new TDCTreeWidget(&m_log, this);
    caption->setBuddy(UpdateLog);
    // The log tree keeps a pointer into m_images, which dies with the form; the destructor clears
    // that pointer again.
    m_log.SetImages(m_images.get());
    // The same two actions serve the F9 and F10 shortcuts on the tree and the entries of its
    // context menu.
    auto* collapse = new QAction(QStringLiteral("Collapse the Tree"), UpdateLog);
    collapse->setShortcut(Qt::Key_F9);
    connect(collapse, &QAction::triggered, this, &TUpdateLogForm::CollapseTheTree);
    auto* expand = new QAction(QStringLiteral("Expand the Tree"), UpdateLog);
    expand->setShortcut(Qt::Key_F10);
    connect(expand, &QAction::triggered, this, &TUpdateLogForm::ExpandTheTree);
    UpdateLog->addActions({collapse, expand});
    UpdateLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(UpdateLog, &QWidget::customContextMenuRequested, this, [this, collapse, expand](const QPoint& at) {
        // The menu is rebuilt on each request and lives on the stack; exec blocks until it closes.
        QMenu menu(this);
        menu.addAction(collapse);
        menu.addAction(expand);
        menu.exec(UpdateLog->mapToGlobal(at));
    });

    auto* statusBar = new QWidget;
    statusBar->setAutoFillBackground(true);
    auto* status = new QHBoxLayout(statusBar);
    status->setContentsMargins(4, 2, 0, 0);
    StatusLabel = new QLabel;
    StatusLabel->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar;
    ProgressBar->setMaximumWidth(150);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    status->addWidget(StatusLabel, 1);
    status->addWidget(ProgressBar);
    status->addWidget(new QSizeGrip(statusBar), 0, Qt::AlignBottom | Qt::AlignRight);

    auto* buttons = new QHBoxLayout;
    CancelUpdateBtn = new QPushButton(QStringLiteral("Cancel the Update"));
    CloseBtn = new QPushButton(QStringLiteral("Close"));
    buttons->addStretch();
    buttons->addWidget(CancelUpdateBtn);
    buttons->addSpacing(20);
    buttons->addWidget(CloseBtn);
    buttons->addStretch();
    // Hidden until beginRun, so a saved log never offers a cancel.
    CancelUpdateBtn->hide();
    connect(CancelUpdateBtn, &QPushButton::clicked, this, &TUpdateLogForm::CancelUpdateBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(UpdateLog, 1);
    layout->addWidget(statusBar);
    layout->addLayout(buttons);

    m_statusSink = std::make_unique<LabelSink>(StatusLabel);
    // Both sinks write into StatusLabel, so text from either sink replaces the other's.
    m_progressSink = std::make_unique<BarSink>(ProgressBar, StatusLabel);
    confirm = [this](const QString& text) {
        return QMessageBox::question(this, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    warn = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Warning"), text); };
    // Bound last, after every widget exists, because the callbacks write into StatusLabel.
    bindTree();
}

TUpdateLogForm::~TUpdateLogForm() {
    // The view goes before the log it shows.
    delete UpdateLog;
    UpdateLog = nullptr;
    // The log outlives the window, so callbacks that capture this and the image pointer must be
    // cleared before the form's members go.
    m_log.OnChange = nullptr;
    m_log.OnExpanded = nullptr;
    m_log.OnDblClick = nullptr;
    m_log.SetImages(nullptr);
}

void TUpdateLogForm::bindTree() {
    m_log.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) { UpdateLogChange(node); };
    m_log.OnExpanded = [this](TDCCustomTreeView*, TDCTreeNode* node) { UpdateLogExpanded(node); };
    m_log.OnDblClick = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        // The flag and the variant are read on each double-click, so beginRun and
        // setDoubleClickEnabled switch the handler without binding again.
        if (m_doubleClick && m_variant == LogWindowVariant::Viewer)
            UpdateLogDblClick(node);
    };
}

void TUpdateLogForm::beginRun() {
    m_running = true;
    if (m_variant == LogWindowVariant::Viewer)
        setWindowTitle(QStringLiteral("Update Status"));
    CancelUpdateBtn->show();
    CancelUpdateBtn->setEnabled(true);
    // Double-click stays off during a run until setDoubleClickEnabled turns it back on.
    m_doubleClick = false;
    StatusLabel->clear();
    Files->clear();
    Downloading->clear();
}

void TUpdateLogForm::setDoubleClickEnabled(bool enabled) {
    m_doubleClick = enabled;
}

void TUpdateLogForm::setCancelEnabled(bool enabled) {
    CancelUpdateBtn->setEnabled(enabled);
}

// The checks run in order. A node with image 7 shows its bare action even when it has children.
// Other parents clear the line. A leaf with an action shows " Update Status: Downloaded" in the
// Gateway and "A12 - Update Status: Downloaded" in the Viewer when its Record_ID is "A12". A node
// that is not a quelt node gives an empty id.
void TUpdateLogForm::UpdateLogChange(TDCTreeNode* node) {
    if (!node) {
        StatusLabel->clear();
        return;
    }
    const TQueltTreeNode* q = AsQuelt(node);
    const QString action = logNodeAction(node);
    if (hasImage(node, 7))
        StatusLabel->setText(action);
    else if (node->GetFirstChild())
        StatusLabel->clear();
    else if (!action.isEmpty() && m_variant == LogWindowVariant::Gateway)
        StatusLabel->setText(QStringLiteral(" Update Status: ") + action);
    else if (!action.isEmpty())
        StatusLabel->setText((q ? q->Record_ID : QString()) + QStringLiteral(" - Update Status: ") + action);
    else
        StatusLabel->clear();
}

void TUpdateLogForm::Recount() {
    // Collapses first, so the count is shown over the two-level view; the last node is scrolled to
    // only when its image index is 4.
    CollapseTheTree();
    Files->setText(QString::number(countUpdatedFiles(m_log)) + QStringLiteral(" Updated or New Files"));
    TDCTreeNode* last = m_log.Items().GetLastNode();
    if (hasImage(last, 4))
        last->ScrollIntoView();
}

void TUpdateLogForm::UpdateLogDblClick(TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    // Only leaves with a Filename act; parents and nodes that are not quelt nodes are ignored.
    if (!q || node->GetFirstChild() || q->Filename.isEmpty())
        return;
    TDCTreeNode* source = node;
    // Climbs to the level-1 ancestor, whose text is taken as the source folder name. A node at
    // level 3 stops after two steps; a level-0 node never reaches level 1 and is rejected below.
    while (source && source->GetLevel() > 1)
        source = source->Parent();
    if (!source || source->GetLevel() != 1)
        return;
    // Switching the source is followed by a 500 ms wait through the host before the item is
    // selected. When the folder is already current, both steps are skipped; when the switch fails,
    // nothing is selected.
    if (source->Text() != m_host->currentSourceFolder()) {
        if (!m_host->selectSourceByFolder(source->Text()))
            return;
        m_host->waitMs(500);
    }
    m_host->selectCatalogueItem(q->Filename);
}

void TUpdateLogForm::UpdateLogExpanded(TDCTreeNode* node) {
    if (!node)
        return;
    // Walks to the last child and scrolls it in first, then scrolls to the node, so the expanded
    // node is the last thing scrolled into view.
    TDCTreeNode* last = node->GetFirstChild();
    while (last && last->GetNextSibling())
        last = last->GetNextSibling();
    if (last)
        last->ScrollIntoView();
    node->ScrollIntoView();
}

void TUpdateLogForm::CollapseTheTree() {
    // After the full collapse, only the first root and each of its direct children are opened
    // again; any other roots stay shut.
    m_log.FullCollapse();
    if (TDCTreeNode* first = m_log.Items().GetFirstNode()) {
        first->Expand(false);
        for (TDCTreeNode* n = first->GetFirstChild(); n; n = n->GetNextSibling())
            n->Expand(false);
    }
}

void TUpdateLogForm::ExpandTheTree() {
    m_log.FullExpand();
}

void TUpdateLogForm::CancelUpdateBtnClick() {
    // A missing confirm counts as No, so nothing is cancelled without a question.
    if (!confirm || !confirm(QStringLiteral("Cancel the Update?")))
        return;
    if (m_cancelRun)
        m_cancelRun();
    // Disabled after cancelling, so a second click cannot cancel again; the method does not wait
    // for the run to stop.
    CancelUpdateBtn->setEnabled(false);
    m_host->setUpdateStatusText(QStringLiteral("Canceling the update..."));
}

namespace {
// Font heights in pixels at 96 dots per inch: 10 points and 8 points.
qint32 logFontHeight(bool larger) {
    return larger ? -13 : -11;
}
} // namespace

bool TUpdateLogForm::OpenUpdateLogFile(const QString& path) {
    // During a run the log tree belongs to the run, so it is left untouched: the window is shown,
    // the warning given, and false returned.
    if (m_running) {
        show();
        raise();
        if (warn)
            warn(kRunningWarning);
        return false;
    }
    // OnChange is dropped while nodes are replaced, so selection changes during the load never
    // reach UpdateLogChange; bindTree restores it.
    m_log.OnChange = nullptr;
    const bool loaded = LoadUpdateLog(m_log, path);
    if (loaded && m_variant == LogWindowVariant::Viewer) {
        // Only nodes that carry their own font get the current size; the rest follow the tree's
        // font.
        for (TDCTreeNode* n = m_log.Items().GetFirstNode(); n; n = n->GetNext()) {
            if (!n->HasOwnFont())
                continue;
            TDCFont font = n->GetFont();
            font.Height = logFontHeight(m_largerFonts);
            n->SetFont(font);
        }
    }
    if (loaded)
        m_log.SetSelected(m_log.Items().GetFirstNode());
    // The window is reset and shown even when loading fails; only the return value and the
    // first-node selection depend on loaded.
    bindTree();
    m_doubleClick = true;
    CancelUpdateBtn->hide();
    setWindowTitle(QStringLiteral("Varnex Log Files"));
    Recount();
    show();
    if (TDCTreeNode* first = m_log.Items().GetFirstNode()) {
        first->ScrollIntoView();
        UpdateLogChange(first);
    }
    return loaded;
}

void TUpdateLogForm::closeEvent(QCloseEvent* event) {
    // A window of a running update is only hidden; the run still writes into its tree.
    if (m_running) {
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // The Gateway keeps one window at a time; outside a run a closed one goes.
    if (m_variant == LogWindowVariant::Gateway)
        deleteLater();
    emit closed();
}

void TUpdateLogForm::keyPressEvent(QKeyEvent* event) {
    // The Viewer closes when Escape is pressed; the Gateway closes on release, not on key repeat.
    // Other keys, and Escape in the other variant, go to QWidget.
    if (event->key() == Qt::Key_Escape && m_variant == LogWindowVariant::Viewer) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TUpdateLogForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_variant == LogWindowVariant::Gateway && !event->isAutoRepeat()) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TUpdateLogForm::setLargerFonts(bool on) {
    // The early return keeps the scaling from being applied twice. 125 % and 80 % undo each other
    // (1.25 × 0.8 = 1), so turning the option on and then off returns the window to its size.
    if (on == m_largerFonts)
        return;
    m_largerFonts = on;
    ScaleForm(this, on ? 125 : 80);
    const qint32 height = logFontHeight(on);
    TDCFont font = m_log.Font();
    font.Height = height;
    m_log.SetFont(font);
    // The tree's font and every node with its own font get the new height, as OpenUpdateLogFile
    // gives it to freshly loaded nodes.
    for (TDCTreeNode* n = m_log.Items().GetFirstNode(); n; n = n->GetNext())
        if (n->HasOwnFont())
            n->SetFontHeight(height);
}

} // namespace vx
