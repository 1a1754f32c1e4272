#pragma once
// An image whose CatchMouse decides whether it takes mouse input or lets it pass beneath.
#include <QLabel>

namespace vx {

// An image that takes the mouse only when CatchMouse is set; otherwise clicks and hovering pass
// to the control beneath.
class TSheenImage : public QLabel {
    Q_OBJECT
public:
    explicit TSheenImage(QWidget* parent = nullptr);

    bool CatchMouse() const { return m_catchMouse; }
    void setCatchMouse(bool on);
    // The answer to a hit test: 1 when the image takes the mouse, 0 when it passes it on.
    int HitTest() const { return m_catchMouse ? 1 : 0; }

private:
    bool m_catchMouse = false;
};

} // namespace vx
