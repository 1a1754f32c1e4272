/*
 * Shows a folder page: a title bar over a scrolling panel with one button for each child of a
 * folder node. FormCreate builds the buttons from folderButtons models and queues photo buttons
 * for thumbnails. loadThumbnailBatch then reads these from package zips on a zero-interval timer,
 * in time-bounded batches, with visible rows first. Hovering a childless photo button places a
 * floating panel and starts a delay timer. When the timer fires, ShowBigThumbnailTimer reads the
 * larger picture, frames it, shows the panel and may slide it into place. A click hides the
 * preview and passes the button's tag to the host; a null host is replaced by m_noHost.
 */
#include "viewer/pages/ui/TFM_Navigation.h"

#include "viewer/pages/ui/PageTitleBar.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/scUtils.h"
#include "platform/ImageList.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "platform/ui/ImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace vx::viewer {

namespace {

// Colour of the page background and of the line drawn under a button picture that is not hovered.
const QColor kPageColour(0xB5, 0xB5, 0xB5);
// Side of the square framed preview image. It is centred in the kPreviewSize panel at an offset of
// (kPreviewSize - 266) / 2.
constexpr int kPreviewPicture = 266;
constexpr int kHoverDelayMs = 350;
constexpr int kSlideMs = 300;
// Thumbnails read per turn of the event loop, so input and painting stay quick.
constexpr int kThumbnailBudgetMs = 15;
// Thumbnails are tiny; anything larger is not one.
constexpr qint64 kMaxThumbnailBytes = 4 * 1024 * 1024;

// An empty package or member name, a package path that does not resolve, or a zip that fails to
// open each give nullopt. The member read is passed kMaxThumbnailBytes as its size cap.
std::optional<QByteArray> readPackageMember(const QString& package, const QString& member) {
    if (package.isEmpty() || member.isEmpty())
        return std::nullopt;
    const std::optional<QString> file = resolveCaseInsensitive(package);
    if (!file)
        return std::nullopt;
    ZipReader zip;
    if (!zip.open(*file))
        return std::nullopt;
    return zip.read(member, kMaxThumbnailBytes);
}

QImage decode(const std::optional<QByteArray>& data) {
    // Missing data or bytes that fail to decode both give a null QImage, which callers treat as no
    // picture.
    return data ? QImage::fromData(*data) : QImage();
}

} // namespace

TFolderButton::TFolderButton(const FolderButton& model, QWidget* parent) : QToolButton(parent), m_model(model) {
    setFixedSize(kFolderButtonWidth, kFolderButtonHeight);
    // Shown as it is: an "&" in a caption is no shortcut.
    setText(QString(model.caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setToolTip(model.hint);
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TFolderButton::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void TFolderButton::setThumbnail(const QPixmap& picture) {
    m_thumbnail = true;
    setPicture(picture);
}

void TFolderButton::setHighlightLook(bool on, const QColor& colour) {
    m_highlight = on;
    // An invalid colour when the highlight is off makes paintEvent fall back to the palette's
    // button text colour.
    m_captionColour = on ? colour : QColor();
    QFont f = font();
    f.setBold(on);
    setFont(f);
    update();
}

void TFolderButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // Text and icon are cleared so the style draws only the button frame. The picture and the
    // caption are painted by hand below.
    opt.text.clear();
    opt.icon = QIcon();
    style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
    const int margin = 2;
    const int spacing = m_model.photo ? 8 : 6;
    int x = margin + 4;
    if (!m_picture.isNull()) {
        const QSize s = m_picture.deviceIndependentSize().toSize();
        const int y = (height() - s.height()) / 2;
        p.drawPixmap(x, y, m_picture);
        if (!underMouse()) {
            p.setPen(kPageColour);
            p.drawLine(x + 4, y + s.height() - 1, x + s.width() - 4, y + s.height() - 1);
        }
        x += s.width();
    } else {
        // Without a picture, the caption is still placed as if a 48 px picture were there, so
        // captions line up. For a non-photo button this gives x = 6 + 48 + 6 = 60. A 42 px
        // thumbnail on a photo button gives x = 6 + 42 + 8 = 56.
        x += 48;
    }
    x += spacing;
    const QRect textRect(x, 2, width() - x - margin - 2, height() - 4);
    p.setPen(m_captionColour.isValid() ? m_captionColour : palette().color(QPalette::ButtonText));
    p.setFont(font());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_model.caption);
}

TFM_Navigation::TFM_Navigation(PageHost* host, TQueltTreeNode* folder, const QString& sourceDir, QWidget* parent)
    : QWidget(parent), m_host(host ? host : &m_noHost), m_folder(folder), m_sourceDir(sourceDir) {
    setMinimumWidth(580);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    NavPanel = makePageTitleBar(this, DocumentTitle);
    layout->addWidget(NavPanel);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The inner widget is not resized by the scroll area; layoutButtons sets its size from the
    // computed layout.
    ScrollBox->setWidgetResizable(false);
    QPalette pal = ScrollBox->palette();
    pal.setColor(QPalette::Window, kPageColour);
    ScrollBox->setPalette(pal);
    ScrollBox->setAutoFillBackground(true);
    ScrollBox->viewport()->setPalette(pal);
    ScrollBox->viewport()->setAutoFillBackground(true);
    m_inner = new QWidget;
    m_inner->setPalette(pal);
    m_inner->setAutoFillBackground(true);
    ScrollBox->setWidget(m_inner);
    // Filters on both the viewport and the scroll area catch wheel and Enter events for
    // eventFilter.
    ScrollBox->viewport()->installEventFilter(this);
    ScrollBox->installEventFilter(this);
    layout->addWidget(ScrollBox, 1);

    BigThumbnailPanel = new QFrame(this);
    BigThumbnailPanel->setFixedSize(kPreviewSize, kPreviewSize);
    BigThumbnailPanel->setFrameShape(QFrame::Panel);
    BigThumbnailPanel->setFrameShadow(QFrame::Raised);
    BigThumbnailPanel->setLineWidth(4);
    BigThumbnailPanel->setAutoFillBackground(true);
    ImageEn1 = new ImageView(BigThumbnailPanel);
    ImageEn1->setGeometry((kPreviewSize - kPreviewPicture) / 2, (kPreviewSize - kPreviewPicture) / 2, kPreviewPicture,
                          kPreviewPicture);
    ImageEn1->setBackground(Qt::white);
    ImageEn1->setAttribute(Qt::WA_TransparentForMouseEvents);
    BigThumbnailPanel->hide();

    ShowBigThumbnail = new QTimer(this);
    ShowBigThumbnail->setSingleShot(true);
    ShowBigThumbnail->setInterval(kHoverDelayMs);
    connect(ShowBigThumbnail, &QTimer::timeout, this, &TFM_Navigation::ShowBigThumbnailTimer);

    m_slide = new QPropertyAnimation(BigThumbnailPanel, "pos", this);
    m_slide->setDuration(kSlideMs);

    // Interval 0 fires on every event-loop turn. The per-batch time budget keeps each turn short.
    m_thumbTimer.setInterval(0);
    connect(&m_thumbTimer, &QTimer::timeout, this, &TFM_Navigation::loadThumbnailBatch);

    FormCreate();
}

TFM_Navigation::~TFM_Navigation() = default;

QPixmap TFM_Navigation::iconFor(int imageIndex) const {
    const TImageList* icons = m_host->buttonIcons();
    if (!icons || !icons->IsValidIndex(imageIndex))
        return QPixmap();
    return QPixmap::fromImage(icons->Image(imageIndex));
}

void TFM_Navigation::FormCreate() {
    // Button indices in m_pending refer to positions in m_buttons, so both are cleared together
    // before a rebuild.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_pending.clear();
    if (!m_folder)
        return;
    setPageTitle(DocumentTitle, HtmlVisibleText(m_folder->Text()));
    const QColor highlight = ToQColor(m_host->highlightColor(), palette());
    const QList<FolderButton> models = folderButtons(*m_folder, m_sourceDir, m_host->highlightColor());
    m_buttons.reserve(models.size());
    for (const FolderButton& model : models) {
        auto* b = new TFolderButton(model, m_inner);
        b->setHighlightLook(model.highlighted, highlight);
        b->setPicture(iconFor(model.imageIndex));
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, [this, b] { buttonClicked(b); });
        b->show();
        // Pushed before the append, so the value equals the new button's index.
        if (model.photo)
            m_pending.push_back(int(m_buttons.size()));
        m_buttons << b;
    }
    hidePreview();
    layoutButtons();
}

void TFM_Navigation::Activate() {
    m_host->folderPageActivated();
}

void TFM_Navigation::RefreshButtonHighlights() {
    if (!m_folder)
        return;
    const TColor colour = m_host->highlightColor();
    const QColor highlight = ToQColor(colour, palette());
    int i = 0;
    // Pairs the i-th child with the i-th button and stops at whichever list ends first.
    for (TDCTreeNode* child = m_folder->GetFirstChild(); child && i < m_buttons.size();
         child = child->GetNextSibling(), ++i)
        m_buttons[i]->setHighlightLook(hasHighlightLook(*child, colour), highlight);
}

int TFM_Navigation::scrollRange() const {
    return m_inner->height();
}

void TFM_Navigation::layoutButtons() {
    // The vertical scroll bar is always on, so its width is given to the layout as space the
    // buttons cannot use.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox);
    const FolderLayout l = layoutFolderButtons(int(m_buttons.size()), ScrollBox->width(), bar);
    // Every relayout, including each resize and show, scrolls back to the top.
    ScrollBox->verticalScrollBar()->setValue(0);
    ScrollBox->horizontalScrollBar()->setValue(0);
    // The inner widget is at least as wide as the viewport and at least two button widths plus 24
    // plus the layout margin.
    m_inner->resize(std::max(ScrollBox->viewport()->width(), 2 * kFolderButtonWidth + 24 + l.margin), l.range);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->move(l.places[i]);
}

void TFM_Navigation::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TFM_Navigation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutButtons();
    // Thumbnail loading starts only once the page is shown, and only when photo buttons are
    // waiting.
    if (!m_pending.empty())
        m_thumbTimer.start();
}

void TFM_Navigation::loadThumbnailBatch() {
    if (m_pending.empty()) {
        m_thumbTimer.stop();
        return;
    }
    // Rows in sight first.
    const QRect visible(QPoint(0, ScrollBox->verticalScrollBar()->value()), ScrollBox->viewport()->size());
    // stable_partition moves buttons in sight to the front and keeps the original order within
    // each group, so on-screen thumbnails load top to bottom before the rest.
    std::stable_partition(m_pending.begin(), m_pending.end(),
                          [&](int i) { return m_buttons[i]->geometry().intersects(visible); });
    QElapsedTimer clock;
    clock.start();
    // The do-while loads at least one thumbnail per turn, even over budget. For example, a 20 ms
    // read still finishes before control returns to the event loop.
    do {
        const int i = m_pending.front();
        m_pending.erase(m_pending.begin());
        TFolderButton* b = m_buttons[i];
        const QImage thumb = decode(readPackageMember(b->model().package, b->model().thumb42));
        // Without its thumbnail the button keeps its node's own icon.
        if (!thumb.isNull())
            b->setThumbnail(QPixmap::fromImage(thumb));
    } while (!m_pending.empty() && clock.elapsed() < kThumbnailBudgetMs);
    if (m_pending.empty())
        m_thumbTimer.stop();
}

bool TFM_Navigation::eventFilter(QObject* watched, QEvent* event) {
    if (auto* b = qobject_cast<TFolderButton*>(watched)) {
        if (event->type() == QEvent::Enter)
            buttonEntered(b);
        else if (event->type() == QEvent::Leave)
            buttonLeft(b);
        // Enter and Leave on buttons are observed but not consumed, so the buttons' own hover
        // handling still runs.
        return false;
    }
    if (watched == ScrollBox->viewport() || watched == ScrollBox) {
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            QScrollBar* bar = ScrollBox->verticalScrollBar();
            // The wheel moves the bar to a position from wheelScrollPosition, and the event is
            // consumed so the scroll area does not scroll a second time.
            bar->setValue(wheelScrollPosition(bar->value(), wheel->angleDelta().y(), bar->maximum()));
            return true;
        }
        // Focus is taken on Enter only when the host allows it and some application window is
        // active, so hovering never pulls focus into an inactive application.
        if (event->type() == QEvent::Enter && m_host->mayTakeHoverFocus() && QApplication::activeWindow())
            ScrollBox->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void TFM_Navigation::buttonEntered(TFolderButton* button) {
    m_hovered = button;
    button->update();
    const FolderButton& m = button->model();
    // Buttons with children, and non-photo buttons, get no preview.
    if (m.hasChildren || !m.photo)
        return;
    const QPoint inView = button->mapTo(ScrollBox->viewport(), QPoint(0, 0));
    // The panel's place comes from the button's position in the viewport. Whether it lands below
    // the button is stored to pick the slide direction.
    const PreviewPlace place = previewPlace(ScrollBox->geometry().topLeft(), inView, button->height(),
                                            NavPanel->height(), BigThumbnailPanel->height());
    m_previewBelow = place.below;
    BigThumbnailPanel->move(place.topLeft);
    ShowBigThumbnail->start();
}

void TFM_Navigation::buttonLeft(TFolderButton* button) {
    if (m_hovered == button)
        m_hovered = nullptr;
    hidePreview();
    button->update();
}

void TFM_Navigation::hidePreview() {
    ShowBigThumbnail->stop();
    m_slide->stop();
    BigThumbnailPanel->hide();
}

void TFM_Navigation::ShowBigThumbnailTimer() {
    ShowBigThumbnail->stop();
    // The pointer left before the delay ran out, so no preview is shown.
    if (!m_hovered)
        return;
    const FolderButton& m = m_hovered->model();
    const QImage picture = decode(readPackageMember(m.package, m.thumb266));
    // No picture of its own: no preview (never the previous one).
    if (picture.isNull()) {
        // The image view is emptied so an earlier picture cannot appear later. The panel stays
        // hidden.
        ImageEn1->setImage(QImage());
        return;
    }
    QImage framed(kPreviewPicture, kPreviewPicture, QImage::Format_RGB32);
    framed.fill(Qt::white);
    {
        QPainter p(&framed);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect inner = framed.rect().adjusted(4, 4, -4, -4);
        QSize s = picture.size().scaled(inner.size(), Qt::KeepAspectRatio);
        // Pictures are shrunk to fit the 258 px inner square with their aspect ratio kept, but
        // never enlarged. For example, 516x258 becomes 258x129, while 100x80 stays 100x80. Both
        // are centred on white.
        if (picture.width() <= inner.width() && picture.height() <= inner.height())
            s = picture.size();
        QRect target(QPoint(0, 0), s);
        target.moveCenter(inner.center());
        p.drawImage(target, picture);
    }
    ImageEn1->setImage(framed);
    // The slide ends at the place set when the button was entered.
    const QPoint end = BigThumbnailPanel->pos();
    BigThumbnailPanel->raise();
    BigThumbnailPanel->show();
    if (m_host->formTransitions()) {
        // Slides down when below the button, up when above it.
        const int travel = 40;
        m_slide->setStartValue(end + QPoint(0, m_previewBelow ? -travel : travel));
        m_slide->setEndValue(end);
        m_slide->start();
    }
}

void TFM_Navigation::buttonClicked(TFolderButton* button) {
    // Once the filter is removed, later Enter and Leave events of this button no longer reach this
    // page.
    button->removeEventFilter(this);
    hidePreview();
    m_host->selectNodeFromPage(button->model().tag);
}

} // namespace vx::viewer
