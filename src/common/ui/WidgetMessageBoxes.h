#pragma once
// The message boxes of the desktop: a modal box with the system's icon per type.
#include "common/MessageBoxes.h"

class QWidget;

namespace vx {

class WidgetMessageBoxes : public MessageBoxes {
public:
    // owner: the window the boxes centre on (may change while the program runs).
    QWidget* owner = nullptr;
    int Show(const QString& caption, const QString& text, MsgType type, int buttons, int defaultButton) override;
};

} // namespace vx
