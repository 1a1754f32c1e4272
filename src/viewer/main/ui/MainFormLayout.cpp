// The main window's layout: the toolbar's size and look, the skin adjustments, the full-screen
// view, and the toolbar's window switch.
#include "MainForm.h"

#include "viewer/main/Log.h"
#include "viewer/main/WindowLayout.h"
#include "viewer/main/ui/ToolbarButton.h"
#include "viewer/main/ui/ToolbarIcons.h"

#include "catalog/ui/dcTreeWidget.h"
#include "platform/ImageList.h"
#include "platform/Result.h"
#include "platform/ui/Skin.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QToolBar>
#include <QToolButton>

namespace vx::viewer {

namespace {

// Swallows the clicks of the toolbar's buttons while the toolbar's window is off.
class ToolbarGate : public QObject {
public:
    ToolbarGate(QObject* parent, const bool& open) : QObject(parent), m_open(open) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_open)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    const bool& m_open;
};

bool actionShown(QToolButton* b) {
    auto* a = b ? qvariant_cast<QAction*>(b->property("vxAction")) : nullptr;
    return a && a->isVisible();
}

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
    m_lookupGlyphs = std::make_unique<TImageList>(17, 17);
    m_toolbarGate = new ToolbarGate(ToolBar, m_toolbarWindowEnabled);
    ToolBar->installEventFilter(m_toolbarGate);
    for (QToolButton* b : std::as_const(m_buttons)) {
        b->installEventFilter(m_toolbarGate);
        // Toolbar buttons never take the focus away from the page.
        b->setFocusPolicy(Qt::NoFocus);
        if (auto* tb = qobject_cast<TToolbarButton*>(b))
            tb->setPicture(toolbarPicture(b->property("vxIndex").toInt()));
    }
    ToolBar->layout()->setSpacing(0);
    m_lookupButton = LookupEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_lookupButton->setObjectName(QStringLiteral("LookupButton"));
    connect(m_lookupButton, &QAction::triggered, this, &TMainForm::LBNButtonClick);
    SkinManager::SetAfterChange(this, [this] { sSkinManagerAfterChange(); });
    connect(this, &QObject::destroyed,
            [key = static_cast<const void*>(this)] { SkinManager::SetAfterChange(key, nullptr); });
}

void TMainForm::setToolbarEnabled(bool enabled) {
    m_toolbarWindowEnabled = enabled;
}

void TMainForm::ApplyToolbarLayout() {
    // Captions, reflection and spacing come with the sizes.
    FormResize();
}

void TMainForm::FormResize() {
    if (!ToolBar || m_buttons.isEmpty())
        return;
    attempt(lcViewer(), "laying out the toolbar", [&] {
        const ViewerSession& s = *m_session;
        ToolbarSettings settings;
        settings.showCaptions = s.display().FShowToolbarCaptions;
        settings.autoSize = s.display().FAutoSizeToolbar;
        settings.imageSize = s.display().FToolbarImageSize;
        settings.reflected = s.display().FReflectedToolbar;
        m_toolbarLayout = vx::viewer::toolbarLayout(settings, width(), actionShown(button(QStringLiteral("Zoom"))),
                                                    actionShown(button(QStringLiteral("Update"))));
        const ToolbarLayout& l = m_toolbarLayout;
        ToolBar->setFixedHeight(l.toolbarHeight);
        ToolBar->setIconSize(QSize(l.imageSize, l.imageSize));
        for (QToolButton* b : std::as_const(m_buttons)) {
            if (auto* tb = qobject_cast<TToolbarButton*>(b))
                tb->setLook(l.imageSize, l.reflected, l.captions, l.spacing);
            b->setFixedSize(l.buttonWidth, std::max(1, l.toolbarHeight - 4));
        }
        // Floating panels keep their places against the toolbar and the page container.
        if (LookupByNamePanel && LookupByNamePanel->isVisible()) {
            const QPoint below = LookupEdit->mapTo(this, QPoint(0, LookupEdit->height()));
            LookupByNamePanel->move(below);
        }
        if (LoadingPanel && LoadingPanel->isVisible())
            LoadingPanel->setGeometry(TreeView->geometry());
    });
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

void TMainForm::btnFullScreenClick() {
    if (m_fullScreen)
        return;
    setToolbarEnabled(false);
    setUpdatesEnabled(false);
    TreePanel->setVisible(false);
    statusBar()->setVisible(false);
    ToolBar->setVisible(false);
    m_normalView->setVisible(true);
    m_normalView->setEnabled(true);
    for (QMenu* m : std::as_const(m_mainMenus))
        m->menuAction()->setVisible(false);
    m_stateBeforeFullScreen = windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
    m_fullScreen = true;
    // No minimise or maximise box; the window manager may still draw its title bar.
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    SkinManager::SetExtendedBorders(false);
    setUpdatesEnabled(true);
    showMaximized();
    setToolbarEnabled(true);
}

void TMainForm::mi_NormalViewClick() {
    if (!m_fullScreen)
        return;
    setUpdatesEnabled(false);
    TreePanel->setVisible(true);
    statusBar()->setVisible(true);
    ToolBar->setVisible(true);
    for (QMenu* m : std::as_const(m_mainMenus))
        m->menuAction()->setVisible(true);
    m_normalView->setVisible(false);
    m_normalView->setEnabled(false);
    m_fullScreen = false;
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setUpdatesEnabled(true);
    if (m_stateBeforeFullScreen & Qt::WindowMinimized)
        showMinimized();
    else if (m_stateBeforeFullScreen & Qt::WindowMaximized)
        showMaximized();
    else
        showNormal();
    SkinManager::SetExtendedBorders(extendedBordersSetting());
}

} // namespace vx::viewer
