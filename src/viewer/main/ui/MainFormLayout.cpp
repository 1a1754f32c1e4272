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
#include <QSplitter>
#include <QStatusBar>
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

} // namespace

void TMainForm::buildLayout() {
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
}

void TMainForm::setToolbarEnabled(bool enabled) {
    m_toolbarWindowEnabled = enabled;
}

const TImageList* TMainForm::buttonIcons() {
    if (!m_buttonIcons) {
        m_buttonIcons = std::make_unique<TImageList>(48, 48);
        for (int i = 0; i < kFolderButtonPictures; ++i)
            m_buttonIcons->Add(folderButtonPicture(i));
    }
    return m_buttonIcons.get();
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
