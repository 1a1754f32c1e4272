/*
 * Maps CatchMouse onto Qt's mouse transparency, starting transparent so the mouse passes through.
 */
#include "common/ui/SheenImage.h"

namespace vx {

TSheenImage::TSheenImage(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TSheenImage::setCatchMouse(bool on) {
    m_catchMouse = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

} // namespace vx
