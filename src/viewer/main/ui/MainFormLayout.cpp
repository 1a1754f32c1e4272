// The main window's layout part made, the lookup edit's drop-down glyphs and the window's resize.
#include "MainForm.h"

#include "platform/ImageList.h"
#include "platform/ui/Skin.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace vx::viewer {

namespace {

// One state of the lookup edit's drop-down glyph (0 normal, 1 under the pointer, 2 pressed): the
// style's combo-box button on the window colour, opaque.
QImage lookupGlyph(const QWidget& edit, int state) {
    constexpr int kSize = 17;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(edit.palette().color(QPalette::Window));
    QPainter p(&image);
    QStyleOptionComboBox option;
    option.initFrom(&edit);
    option.rect = QRect(0, 0, kSize, kSize);
    option.subControls = QStyle::SC_ComboBoxArrow;
    option.activeSubControls = state > 0 ? QStyle::SC_ComboBoxArrow : QStyle::SC_None;
    option.state = QStyle::State_Enabled;
    if (state == 1)
        option.state |= QStyle::State_MouseOver;
    if (state == 2)
        option.state |= QStyle::State_Sunken | QStyle::State_On;
    option.frame = false;
    option.editable = false;
    edit.style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, &edit);
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

void TMainForm::buildLayout() {
    m_layout = std::make_unique<MainLayout>(*this);
    m_lookupGlyphs = std::make_unique<TImageList>(17, 17);
    m_lookupButton = LookupEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_lookupButton->setObjectName(QStringLiteral("LookupButton"));
    connect(m_lookupButton, &QAction::triggered, this, &TMainForm::LBNButtonClick);
    SkinManager::SetAfterChange(this, [this] { sSkinManagerAfterChange(); });
    connect(this, &QObject::destroyed,
            [key = static_cast<const void*>(this)] { SkinManager::SetAfterChange(key, nullptr); });
}

void TMainForm::setToolbarEnabled(bool enabled) {
    m_layout->setToolbarEnabled(enabled);
}

const TImageList* TMainForm::buttonIcons() {
    return m_layout->buttonIcons();
}

void TMainForm::FormResize() {
    if (m_layout)
        m_layout->FormResize();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::sSkinManagerAfterChange() {
    m_lookupGlyphs->Clear();
    QIcon icon;
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Active, QIcon::Selected};
    for (int state = 0; state < 3; ++state) {
        const QImage glyph = lookupGlyph(*LookupEdit, state);
        m_lookupGlyphs->Add(glyph);
        icon.addPixmap(QPixmap::fromImage(glyph), modes[state]);
    }
    m_lookupButton->setIcon(icon);
    QCoreApplication::processEvents();
    LookupEdit->update();
}

void TMainForm::LBNButtonClick() {
    if (LookupByNamePanel->isVisible()) {
        showLookupPanel(false);
        return;
    }
    if (LL->count() == 0)
        return;
    showLookupPanel(true);
    m_lookupTag = 0;
    LL->setFocus();
}

} // namespace vx::viewer
