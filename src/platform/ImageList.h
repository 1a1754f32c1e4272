#pragma once
// A list of equally sized images with overlay slots, shared by the tree, the list views and the
// toolbars. Images are kept as QImage; drawing blends an overlay over the base image.
#include <QImage>
#include <QList>

#include <functional>
#include <vector>

class QPainter;

namespace vx {

class TImageList {
public:
    // Told of every change of the images (freed False) and of the list's end (freed True).
    using ChangeNotify = std::function<void(TImageList* list, bool freed)>;

    TImageList(int width = 16, int height = 16) : m_width(width), m_height(height) {}
    // A copy takes the images, not the users of the original.
    TImageList(const TImageList& other);
    TImageList& operator=(const TImageList& other);
    ~TImageList();

    // Users of a list register under a key of their own, so that they redraw when it changes and
    // never keep a list that was freed. One registration per key; a second one replaces it.
    void RegisterChanges(const void* key, ChangeNotify notify);
    void UnRegisterChanges(const void* key);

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
    void Clear();
    QImage Image(int index) const { return IsValidIndex(index) ? m_images.at(index) : QImage(); }

    // Overlay slots 0 to 14 name an image index drawn over another.
    bool SetOverlay(int imageIndex, int overlay);
    int OverlayImage(int overlay) const;

    // Draws an image at x, y; an invalid index draws nothing and answers False.
    bool Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;
    // Draws the image of an overlay slot at x, y.
    bool DrawOverlay(QPainter& painter, int x, int y, int overlay) const;

private:
    int addImage(const QImage& image);
    void changed();

    struct Link {
        const void* key;
        ChangeNotify notify;
    };
    std::vector<Link> m_links;
    int m_width;
    int m_height;
    QList<QImage> m_images;
    int m_overlays[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace vx
