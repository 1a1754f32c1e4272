/*
 * A QToolButton that paints its own picture, optional reflection and caption, leaving only the
 * frame to the style. It follows a default action: setCommand binds it, and actionEvent re-syncs
 * the tool tip and the visibility of its toolbar place on every change of that action. setPicture
 * and setLook both rebuild the cached pixmaps, and sizeHint and paintEvent derive every size from
 * the same fields, so they always agree.
 */
#include "viewer/main/ui/ToolbarButton.h"

#include "viewer/main/ui/ToolbarIcons.h"

#include <QAction>
#include <QActionEvent>
#include <QEvent>
#include <QIcon>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace vx::viewer {

// Starts as a raised-on-hover button with the caption under the image, matching the default
// m_caption.
TToolbarButton::TToolbarButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

namespace {

// The tool tip Qt makes of an action's caption when the action has none of its own.
QString captionTip(const QAction* action) {
    // Removes every "..." and every '&'; the index still advances after a removal, so the
    // character after a removed '&' is kept: "&Save..." gives "Save" and "A&&B" gives "A&B".
    QString text = action->text();
    text.remove(QStringLiteral("..."));
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1);
    return text.trimmed();
}

} // namespace

// The place must be stored before following the command, because followCommand shows or hides it.
void TToolbarButton::setCommand(QAction* command, QAction* place) {
    m_place = place;
    setDefaultAction(command);
    followCommand();
}

// The base class first updates text and state from the action; only changes of the default action
// re-sync tip and place.
void TToolbarButton::actionEvent(QActionEvent* event) {
    QToolButton::actionEvent(event);
    if (event->type() == QEvent::ActionChanged && event->action() == defaultAction())
        followCommand();
}

// An action "&Print..." with no tip of its own reports "Print", equal to captionTip, so the button
// gets no tip; a tip set by hand is kept. The place follows the command's visibility when a place
// was given.
void TToolbarButton::followCommand() {
    const QAction* command = defaultAction();
    if (!command)
        return;
    // A button shows only a tip its command was given, never its caption again.
    const QString tip = command->toolTip();
    setToolTip(tip == captionTip(command) ? QString() : tip);
    if (m_place)
        m_place->setVisible(command->isVisible());
}

// The full-size picture is kept so every later size is scaled from it rather than from a scaled
// copy.
void TToolbarButton::setPicture(const QImage& picture) {
    m_picture = picture;
    rebuild();
}

// Skips the work when nothing changed and an image exists; with no picture it always rebuilds.
// Sizes below 1 become 1.
void TToolbarButton::setLook(int imageSize, bool reflected, bool caption, int spacing) {
    if (imageSize == m_imageSize && reflected == m_reflected && caption == m_caption && spacing == m_spacing &&
        !m_image.isNull())
        return;
    m_imageSize = std::max(1, imageSize);
    m_reflected = reflected;
    m_caption = caption;
    m_spacing = spacing;
    setToolButtonStyle(caption ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    rebuild();
}

// The picture is scaled to a square regardless of its aspect ratio, the disabled look comes from
// QIcon's disabled mode, and the reflection is a third of the image high. The icon size includes
// the reflection: an image size of 48 gives 48 x 64.
void TToolbarButton::rebuild() {
    m_image = m_disabledImage = m_reflection = QPixmap();
    if (!m_picture.isNull()) {
        const QImage scaled =
            m_picture.scaled(m_imageSize, m_imageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_image = QPixmap::fromImage(scaled);
        m_disabledImage = QIcon(m_image).pixmap(m_image.size(), QIcon::Disabled);
        if (m_reflected)
            m_reflection = QPixmap::fromImage(reflectionOf(scaled, reflectionHeight()));
    }
    setIconSize(QSize(m_imageSize, m_imageSize + reflectionHeight()));
    updateGeometry();
    update();
}

// Four pixels of margin on each side: with size 32, reflection, spacing 1 and a font 16 pixels
// high this is 40 x (32 + 10 + 17 + 8) = 40 x 67.
QSize TToolbarButton::sizeHint() const {
    const int captionHeight = m_caption ? fontMetrics().height() + m_spacing : 0;
    return QSize(m_imageSize + 8, m_imageSize + reflectionHeight() + captionHeight + 8);
}

// A new font changes the caption height used by sizeHint, so the layout must ask again.
void TToolbarButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void TToolbarButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style draws the frame (raised under the pointer, sunken while pressed); the picture,
    // its reflection and the caption are ours.
    option.text.clear();
    option.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, option);

    const int captionHeight = m_caption ? fontMetrics().height() : 0;
    const int content = m_imageSize + reflectionHeight() + (m_caption ? m_spacing + captionHeight : 0);
    // The content is centred vertically but starts at least 2 pixels down: a 67-pixel button
    // holding 32 + 10 + 1 + 16 = 59 starts at y 4.
    int y = std::max(2, (height() - content) / 2);
    // Pressed or checked, the picture, reflection and caption move one pixel right and down.
    const bool sunken = isDown() || isChecked();
    const int shift = sunken ? 1 : 0;
    const int x = (width() - m_imageSize) / 2 + shift;
    p.drawPixmap(x, y + shift, isEnabled() ? m_image : m_disabledImage);
    y += m_imageSize;
    if (m_reflected && !m_reflection.isNull()) {
        // A disabled button draws no reflection but still keeps its space, so the caption does not
        // jump.
        if (isEnabled())
            p.drawPixmap(x, y + shift, m_reflection);
        y += reflectionHeight();
    }
    if (m_caption) {
        y += m_spacing;
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        const QRect line(0, y + shift, width(), captionHeight);
        // The caption is elided at the right to fit the button's width.
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
}

} // namespace vx::viewer
