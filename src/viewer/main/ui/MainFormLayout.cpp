// The main window's layout part made, and the window's resize.
#include "MainForm.h"

namespace vx::viewer {

void TMainForm::buildLayout() {
    m_layout = std::make_unique<MainLayout>(*this);
}

void TMainForm::setToolbarEnabled(bool enabled) {
    m_layout->setToolbarEnabled(enabled);
}

void TMainForm::FormResize() {
    if (m_layout)
        m_layout->FormResize();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

} // namespace vx::viewer
