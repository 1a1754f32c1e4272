#pragma once
// A list of equally sized images with overlay slots, shared by the tree, the list views and the
// toolbars. Images are kept as QImage; drawing blends an overlay over the base image.
#include <QImage>
#include <QList>

class QPainter;

namespace vx {

class TImageList {
public:
    TImageList(int width = 16, int height = 16) : m_width(width), m_height(height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    int Count() const { return int(m_images.size()); }
    bool IsValidIndex(int index) const { return index >= 0 && index < m_images.size(); }

    // Adds an image scaled to the list's size; returns its index.
    int Add(const QImage& image);
    // Adds the images of a strip laid out left to right, each Width wide.
    int AddStrip(const QImage& strip);
    void Clear() { m_images.clear(); }
    QImage Image(int index) const { return IsValidIndex(index) ? m_images.at(index) : QImage(); }

    // Overlay slots 0 to 14 name an image index drawn over another.
    bool SetOverlay(int imageIndex, int overlay);
    int OverlayImage(int overlay) const;

    // Draws an image at x, y; an invalid index draws nothing and answers False.
    bool Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;
    // Draws the image of an overlay slot at x, y.
    bool DrawOverlay(QPainter& painter, int x, int y, int overlay) const;

private:
    int m_width;
    int m_height;
    QList<QImage> m_images;
    int m_overlays[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace vx
