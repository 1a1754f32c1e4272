/*
 * Keeps equally sized premultiplied images with fifteen overlay slots and tells registered users
 * about changes. Every mutating method ends by calling changed, which calls each registered
 * callback with freed false. The destructor calls them with freed true, so each user can drop its
 * pointer.
 */
#include "platform/ImageList.h"

#include <QPainter>

#include <algorithm>
#include <iterator>

namespace vx {

// The copy takes the images, the size and the overlay slots, but starts with no registered users.
TImageList::TImageList(const TImageList& other)
    : m_width(other.m_width), m_height(other.m_height), m_images(other.m_images) {
    std::copy(std::begin(other.m_overlays), std::end(other.m_overlays), std::begin(m_overlays));
}

TImageList& TImageList::operator=(const TImageList& other) {
    if (&other == this)
        return *this;
    m_width = other.m_width;
    m_height = other.m_height;
    m_images = other.m_images;
    std::copy(std::begin(other.m_overlays), std::end(other.m_overlays), std::begin(m_overlays));
    // Only this list's own users are told; the source's users are not.
    changed();
    return *this;
}

TImageList::~TImageList() {
    // Taken out first: a user may unregister from inside its notification.
    const std::vector<Link> links = std::move(m_links);
    // Clearing leaves the member definitely empty, whatever state the move left it in.
    m_links.clear();
    for (const Link& link : links)
        link.notify(this, true);
}

void TImageList::RegisterChanges(const void* key, ChangeNotify notify) {
    // Removing first keeps one registration per key; an empty notify therefore just unregisters.
    UnRegisterChanges(key);
    if (notify)
        m_links.push_back(Link{key, std::move(notify)});
}

void TImageList::UnRegisterChanges(const void* key) {
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [key](const Link& l) { return l.key == key; }),
                  m_links.end());
}

void TImageList::changed() {
    const std::vector<Link> links = m_links; // a user may unregister while being told
    for (const Link& link : links)
        link.notify(this, false);
}

void TImageList::SetSize(int width, int height) {
    if (width == m_width && height == m_height)
        return;
    // Sizes below 1 become 1. The images are dropped because they were scaled to the old size;
    // overlay slots keep their indexes.
    m_width = qMax(1, width);
    m_height = qMax(1, height);
    m_images.clear();
    changed();
}

void TImageList::Clear() {
    m_images.clear();
    changed();
}

int TImageList::Add(const QImage& image) {
    const int index = addImage(image);
    changed();
    return index;
}

int TImageList::addImage(const QImage& image) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (img.width() != m_width || img.height() != m_height)
        img = img.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.append(img);
    return int(m_images.size()) - 1;
}

int TImageList::AddStrip(const QImage& strip) {
    int first = -1;
    // Only whole tiles are taken: a strip 40 wide in a 16-wide list gives images at x 0 and 16,
    // and its last 8 columns are dropped. A narrower strip adds nothing and returns -1 without
    // notifying; otherwise users are told once for the whole strip.
    for (int x = 0; x + m_width <= strip.width(); x += m_width) {
        const int i = addImage(strip.copy(x, 0, m_width, qMin(m_height, strip.height())));
        if (first < 0)
            first = i;
    }
    if (first >= 0)
        changed();
    return first;
}

bool TImageList::SetOverlay(int imageIndex, int overlay) {
    if (overlay < 0 || overlay >= 15 || !IsValidIndex(imageIndex))
        return false;
    m_overlays[overlay] = imageIndex;
    changed();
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
        // A disabled image is drawn grey at half opacity; save and restore keep that opacity out
        // of the caller's later drawing.
        QImage grey = m_images.at(index)
                          .convertToFormat(QImage::Format_Grayscale8)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        painter.save();
        painter.setOpacity(0.5);
        painter.drawImage(x, y, grey);
        painter.restore();
    }
    return true;
}

bool TImageList::DrawOverlay(QPainter& painter, int x, int y, int overlay) const {
    // An unset slot holds -1, so Draw answers false and draws nothing.
    return Draw(painter, x, y, OverlayImage(overlay));
}

} // namespace vx
