/*
 * Sizes the main window's toolbar from the display settings and the window's width, places the
 * window and its tree splitter from the stored geometry, and switches the full-screen view on and
 * off. A filter object swallows the toolbar buttons' clicks and keys while the session's
 * toolbarClosed count is above zero, so the buttons keep their look but take no input.
 * ToolbarSwitch holds at most one ToolbarClosed guard for callers that signal off and on instead
 * of keeping a scope.
 */
#include "viewer/main/ui/MainLayout.h"

#include "viewer/main/Log.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/WindowGeometry.h"
#include "viewer/main/WindowLayout.h"
#include "viewer/main/ui/ToolbarButton.h"
#include "viewer/main/ui/ToolbarIcons.h"

#include "platform/ImageList.h"
#include "platform/Result.h"
#include "platform/ui/Skin.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace vx::viewer {

namespace {

// Swallows the clicks of the toolbar's buttons while the toolbar's window is off.
class ToolbarGate : public QObject {
public:
    explicit ToolbarGate(const ViewerSession& session) : m_session(session) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // With no toolbar window closed every event passes; otherwise only the mouse and key
        // events below are eaten, so paint and hover events still draw the buttons as usual.
        if (m_session.guards().toolbarClosed == 0)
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
    const ViewerSession& m_session;
};

bool shown(const QAction* command) {
    return command && command->isVisible();
}

} // namespace

void ToolbarSwitch::set(bool enabled) {
    // A repeated off keeps the one guard already held, so a single on reopens this switch's share
    // of the toolbar window.
    if (enabled)
        m_closed.reset();
    else if (!m_closed)
        m_closed.emplace(m_session);
}

MainLayout::MainLayout(ViewerSession& session, const Widgets& widgets) : m_session(session), m_widgets(widgets) {
    m_toolbarGate = std::make_unique<ToolbarGate>(m_session);
    // The filter goes on each button as well as the toolbar, because a button's own mouse and key
    // events are delivered to the button and do not pass through a filter on its parent.
    m_widgets.toolBar->installEventFilter(m_toolbarGate.get());
    for (QToolButton* b : toolbarButtons()) {
        b->installEventFilter(m_toolbarGate.get());
        // Toolbar buttons never take the focus away from the page.
        b->setFocusPolicy(Qt::NoFocus);
        if (auto* tb = qobject_cast<TToolbarButton*>(b))
            tb->setPicture(toolbarPicture(b->property("vxIndex").toInt()));
    }
    m_widgets.toolBar->layout()->setSpacing(0);
}

MainLayout::~MainLayout() = default;

// The 13 buttons (the toolbar's own extension button is not one of them).
QList<QToolButton*> MainLayout::toolbarButtons() const {
    QList<QToolButton*> buttons;
    for (TToolbarButton* b : m_widgets.toolBar->findChildren<TToolbarButton*>(Qt::FindDirectChildrenOnly))
        buttons.append(b);
    return buttons;
}

void MainLayout::ApplyToolbarLayout() {
    // Captions, reflection and spacing come with the sizes.
    FormResize();
}

void MainLayout::FormResize() {
    QToolBar* toolBar = m_widgets.toolBar;
    const QList<QToolButton*> buttons = toolbarButtons();
    // With no buttons the previous layout is kept and laidOut is not emitted.
    if (buttons.isEmpty())
        return;
    bestEffort(lcViewer(), "laying out the toolbar", [&] {
        const ViewerSession& s = m_session;
        ToolbarSettings settings;
        settings.showCaptions = s.display().FShowToolbarCaptions;
        settings.autoSize = s.display().FAutoSizeToolbar;
        settings.imageSize = s.display().FToolbarImageSize;
        settings.reflected = s.display().FReflectedToolbar;
        // The Zoom and Update commands count only when they exist and are visible.
        m_toolbarLayout = vx::viewer::toolbarLayout(settings, m_widgets.window->width(), shown(m_widgets.zoomCommand),
                                                    shown(m_widgets.updateCommand));
        const ToolbarLayout& l = m_toolbarLayout;
        toolBar->setFixedHeight(l.toolbarHeight);
        toolBar->setIconSize(QSize(l.imageSize, l.imageSize));
        for (QToolButton* b : buttons) {
            if (auto* tb = qobject_cast<TToolbarButton*>(b))
                tb->setLook(l.imageSize, l.reflected, l.captions, l.spacing);
            // Buttons are 4 pixels shorter than the toolbar, at least 1: a 40-pixel toolbar gives
            // 36-pixel buttons, a 3-pixel one gives 1.
            b->setFixedSize(l.buttonWidth, std::max(1, l.toolbarHeight - 4));
        }
        emit laidOut();
    });
}

bool MainLayout::toolbarEnabled() const {
    return m_session.guards().toolbarClosed == 0;
}

void MainLayout::applyGeometry() {
    QMainWindow* w = m_widgets.window;
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window is placed as if on a 1024 by 768 screen.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int monitors = int(QGuiApplication::screens().size());
    const WindowPlacement place = placeMainWindow(m_session.storedGeometry(), area, monitors);
    w->resize(place.frame.size());
    w->move(place.frame.topLeft());
    // The tree keeps its stored width and the page gets the rest: a 1000-pixel frame with a
    // 250-pixel tree splits 250 and 750.
    m_widgets.splitter->setSizes({place.treePanelWidth, std::max(1, place.frame.width() - place.treePanelWidth)});
    m_widgets.treePanel->setProperty("vxWidth", place.treePanelWidth);
}

void MainLayout::btnFullScreenClick() {
    QMainWindow* w = m_widgets.window;
    if (m_fullScreen)
        return;
    // The toolbar window stays closed until this method returns, so the toolbar takes no input
    // while the view is rebuilt.
    ViewerSession::ToolbarClosed closed(m_session);
    w->setUpdatesEnabled(false);
    m_widgets.treePanel->setVisible(false);
    w->statusBar()->setVisible(false);
    m_widgets.toolBar->setVisible(false);
    m_fullScreen = true;
    emit fullScreenChanged(true);
    // Only the minimised and maximised bits are kept; mi_NormalViewClick uses them to pick the
    // show call that restores the window.
    m_stateBeforeFullScreen = w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
    // No minimise or maximise box; the window manager may still draw its title bar.
    w->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    SkinManager::SetExtendedBorders(false);
    w->setUpdatesEnabled(true);
    w->showMaximized();
}

void MainLayout::mi_NormalViewClick() {
    QMainWindow* w = m_widgets.window;
    if (!m_fullScreen)
        return;
    w->setUpdatesEnabled(false);
    m_widgets.treePanel->setVisible(true);
    w->statusBar()->setVisible(true);
    m_widgets.toolBar->setVisible(true);
    m_fullScreen = false;
    emit fullScreenChanged(false);
    w->setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    w->setUpdatesEnabled(true);
    // Changing the window flags above can hide a shown window in Qt, so one of these show calls
    // follows to bring it back in its earlier state.
    if (m_stateBeforeFullScreen & Qt::WindowMinimized)
        w->showMinimized();
    else if (m_stateBeforeFullScreen & Qt::WindowMaximized)
        w->showMaximized();
    else
        w->showNormal();
    SkinManager::SetExtendedBorders(extendedBordersSetting());
}

} // namespace vx::viewer
