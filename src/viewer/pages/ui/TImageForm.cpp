/*
 * Shows a picture, given as bytes, in an image view below a page title bar and a tool bar of mode
 * and fit buttons, and keeps a page host told about zoom and move availability. The constructor
 * builds the widgets, loads the picture and wires each button either to a mode setter or straight
 * to the view. The first show chooses between fitting and 100 %. Each later view change recomputes
 * whether Move is enabled and falls back to zoom mode when it is not. Key events on the view are
 * filtered so that Alt or Space switch to move mode while held.
 */
#include "viewer/pages/ui/TImageForm.h"

#include "platform/ui/ImageView.h"
#include "viewer/pages/PhotoSaving.h"
#include "viewer/pages/PhotoView.h"
#include "viewer/pages/ui/PageTitleBar.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// Creates a text-only button owned by the bar, gives it tool and status tips through applyHint and
// appends it to the bar; only the two mode buttons are made checkable.
QToolButton* toolButton(QToolBar* bar, const QString& text, const QString& hint, bool checkable = false) {
    auto* b = new QToolButton(bar);
    b->setText(text);
    b->setCheckable(checkable);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    applyHint(b, hint);
    bar->addWidget(b);
    return b;
}

} // namespace

void applyHint(QWidget* widget, const QString& hint) {
    // The hint splits at its first '|'. For example, "Fit Width| Zoom the image to fit the width
    // of the window" gives the tool tip "Fit Width" and the trimmed status tip "Zoom the image to
    // fit the width of the window". Without a '|', the whole hint serves both, and only the tool
    // tip has its CRLF pairs removed.
    const int bar = hint.indexOf(QLatin1Char('|'));
    const QString shortHint = bar < 0 ? hint : hint.left(bar);
    widget->setToolTip(QString(shortHint).remove(QStringLiteral("\r\n")));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1).trimmed());
}

TImageForm::TImageForm(PageHost* host, const QString& caption, const QByteArray& picture, const QString& packageName,
                       QWidget* parent)
    : QWidget(parent), m_host(host ? host : &m_noHost), m_caption(caption), m_packageName(packageName) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    NavPanel2 = makePageTitleBar(this, DocumentTitle);
    setPageTitle(DocumentTitle, caption);
    layout->addWidget(NavPanel2);

    SubToolbar = new QToolBar(this);
    ZoomInBtn =
        toolButton(SubToolbar, QStringLiteral("Zoom"),
                   QStringLiteral("Zoom<BR><BR>\r\n   [ Left Click on the image to Zoom In ]<BR><BR>\r\n   [ Right "
                                  "Click on the image to Zoom Out ]|Zoom In and Out (Left Click/Right Click) or "
                                  "draw a rectangle to zoom the rectangle contents"),
                   true);
    RepositionBtn =
        toolButton(SubToolbar, QStringLiteral("Move"),
                   QStringLiteral("Move/Reposition the Image|Move (reposition) a zoomed in image within the "
                                  "viewing area  (Hold the Alt key down to temporarly enact moving)."),
                   true);
    // The exclusive group lets only one of Zoom and Move be checked at a time; Zoom is checked
    // first, so the buttons start in zoom mode.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(ZoomInBtn);
    group->addButton(RepositionBtn);
    ZoomInBtn->setChecked(true);
    SubToolbar->addSeparator();
    NativeSizeBtn = toolButton(SubToolbar, QStringLiteral("1 to 1"),
                               QStringLiteral("1 to 1| Size the image to 100 percent its size"));
    FitWidthBtn = toolButton(SubToolbar, QStringLiteral("Fit Width"),
                             QStringLiteral("Fit Width| Zoom the image to fit the width of the window"));
    FitHeightBtn = toolButton(SubToolbar, QStringLiteral("Fit Height"),
                              QStringLiteral("Fit Height| Zoom the image to fit the height of the window"));
    FitBtn = toolButton(SubToolbar, QStringLiteral("Fit Image"),
                        QStringLiteral("Fit Image| Zoom the image to fit the window"));
    layout->addWidget(SubToolbar);

    ImageEn1 = new ImageView(this);
    ImageEn1->setBackground(Qt::white);
    // Errors while filling the page leave an empty picture.
    ImageEn1->loadImage(picture);
    // The filter routes the view's key events through eventFilter below, which drives the Alt and
    // Space move mode.
    ImageEn1->installEventFilter(this);
    layout->addWidget(ImageEn1, 1);

    // The view hands out a pointer to the percent it is about to use. Because sender and receiver
    // live on one thread, the connection is direct, so the capped value written here is already in
    // place when the emit returns.
    connect(ImageEn1, &ImageView::zoomRequested, this, [](double* percent) { *percent = capPhotoZoom(*percent); });
    connect(ImageEn1, &ImageView::viewChanged, this, &TImageForm::viewChanged);
    connect(ZoomInBtn, &QToolButton::clicked, this, &TImageForm::setZoomMode);
    connect(RepositionBtn, &QToolButton::clicked, this, &TImageForm::setMoveMode);
    connect(NativeSizeBtn, &QToolButton::clicked, ImageEn1, &ImageView::actualSize);
    connect(FitWidthBtn, &QToolButton::clicked, ImageEn1, &ImageView::fitWidth);
    connect(FitHeightBtn, &QToolButton::clicked, ImageEn1, &ImageView::fitHeight);
    connect(FitBtn, &QToolButton::clicked, ImageEn1, &ImageView::fit);
}

TImageForm::~TImageForm() = default;

// Waits for the first show so that fitZoom is measured against the view at its laid-out size.
// m_filled stops a later show from undoing the user's zoom.
void TImageForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_filled)
        return;
    m_filled = true;
    // A picture larger than the page is fitted; a smaller one stays at 100 %.
    if (ImageEn1->fitZoom() < 100)
        ImageEn1->fit();
    else
        ImageEn1->actualSize();
}

// Tells the host first, then refreshes through viewChanged, so the host's Reposition state and
// status text follow this page rather than whatever was active before.
void TImageForm::Activate(bool printCommands) {
    m_host->photoPageActivated(printCommands);
    viewChanged();
}

bool TImageForm::repositionEnabled() const {
    return RepositionBtn->isEnabled();
}

void TImageForm::viewChanged() {
    // Moving makes sense only while the picture is larger than the view.
    const bool enabled = ImageEn1->hasImage() && ImageEn1->zoom() > ImageEn1->fitZoom() + 1e-6;
    RepositionBtn->setEnabled(enabled);
    m_host->setRepositionEnabled(enabled);
    // When Move is disabled while the view is in move mode, zoom mode is restored, so the view
    // never stays in a mode whose button cannot be pressed.
    if (!enabled && ImageEn1->mouseMode() != ImageView::MouseMode::Zoom)
        setZoomMode();
    m_host->setStatusText(zoomText(ImageEn1->zoom()));
}

void TImageForm::setZoomMode() {
    ZoomInBtn->setChecked(true);
    ImageEn1->setMouseMode(ImageView::MouseMode::Zoom);
}

void TImageForm::setMoveMode() {
    RepositionBtn->setChecked(true);
    ImageEn1->setMouseMode(ImageView::MouseMode::Move);
}

// Goes through click() so the group and setMoveMode run just as for a mouse click; nothing happens
// while the button is disabled.
void TImageForm::Reposition1Click() {
    if (RepositionBtn->isEnabled())
        RepositionBtn->click();
}

void TImageForm::ZoomIn() {
    ZoomInBtn->click();
}

// The tag is mapped by zoomItemForTag, and a None item is ignored.
void TImageForm::ZoomByTag(int tag) {
    const ZoomItem item = zoomItemForTag(tag);
    switch (item.command) {
    case ZoomCommand::Fit:
        ImageEn1->fit();
        break;
    case ZoomCommand::FitHeight:
        ImageEn1->fitHeight();
        break;
    case ZoomCommand::FitWidth:
        ImageEn1->fitWidth();
        break;
    case ZoomCommand::Percent:
        ImageEn1->setZoom(item.percent);
        break;
    case ZoomCommand::None:
        break;
    }
}

void TImageForm::SavePhoto() {
    savePhotoAs(*m_host, ImageEn1->image(), m_caption, m_packageName, QStringLiteral("Save Image"));
}

bool TImageForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImageEn1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeats return false before the mode switches, so holding a key does not flip modes
        // again; the event still reaches the view.
        if (key->isAutoRepeat())
            return false;
        // Space is consumed so the view does not act on it, while Alt is passed on.
        if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Alt || key->key() == Qt::Key_Space)) {
            setMoveMode();
            return key->key() == Qt::Key_Space;
        }
        if (event->type() == QEvent::KeyRelease) {
            const Qt::KeyboardModifiers others = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
            // Releasing Space always returns to zoom mode. Releasing Alt does so only while
            // neither Shift nor Ctrl is held.
            if (key->key() == Qt::Key_Space || (key->key() == Qt::Key_Alt && others == Qt::NoModifier)) {
                setZoomMode();
                return key->key() == Qt::Key_Space;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vx::viewer
