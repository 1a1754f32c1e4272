#include "platform/ImageList.h"

#include <QPainter>

namespace vx {

void TImageList::SetSize(int width, int height) {
    if (width == m_width && height == m_height)
        return;
    m_width = qMax(1, width);
    m_height = qMax(1, height);
    m_images.clear();
}

int TImageList::Add(const QImage& image) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (img.width() != m_width || img.height() != m_height)
        img = img.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.append(img);
    return int(m_images.size()) - 1;
}

int TImageList::AddStrip(const QImage& strip) {
    int first = -1;
    for (int x = 0; x + m_width <= strip.width(); x += m_width) {
        const int i = Add(strip.copy(x, 0, m_width, qMin(m_height, strip.height())));
        if (first < 0)
            first = i;
    }
    return first;
}

bool TImageList::SetOverlay(int imageIndex, int overlay) {
    if (overlay < 0 || overlay >= 15 || !IsValidIndex(imageIndex))
        return false;
    m_overlays[overlay] = imageIndex;
    return true;
}

int TImageList::OverlayImage(int overlay) const {
    return overlay >= 0 && overlay < 15 ? m_overlays[overlay] : -1;
}

bool TImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const {
    if (!IsValidIndex(index))
        return false;
    if (enabled) {
        painter.drawImage(x, y, m_images.at(index));
    } else {
        QImage grey = m_images.at(index).convertToFormat(QImage::Format_Grayscale8)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        painter.save();
        painter.setOpacity(0.5);
        painter.drawImage(x, y, grey);
        painter.restore();
    }
    return true;
}

bool TImageList::DrawOverlay(QPainter& painter, int x, int y, int overlay) const {
    return Draw(painter, x, y, OverlayImage(overlay));
}

} // namespace vx
