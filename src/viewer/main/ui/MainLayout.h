#pragma once
// The main window's layout: the toolbar's size and look, the window's place on the screen, the
// full-screen view and the toolbar's window switch.
#include "viewer/main/ToolbarRule.h"
#include "viewer/main/ViewerSession.h"

#include <QObject>

#include <memory>
#include <optional>

class QAction;
class QMainWindow;
class QSplitter;
class QToolBar;
class QToolButton;
class QWidget;

namespace vx::viewer {

// The toolbar's window for a window that says off and on instead of holding a scope: closed from
// its first "off" to its next "on", whatever other windows do meanwhile.
class ToolbarSwitch {
public:
    explicit ToolbarSwitch(ViewerSession& session) : m_session(session) {}
    void set(bool enabled);

private:
    ViewerSession& m_session;
    std::optional<ViewerSession::ToolbarClosed> m_closed;
};

class MainLayout : public QObject {
    Q_OBJECT
public:
    // The window's widgets the layout sizes, places and hides.
    struct Widgets {
        QMainWindow* window = nullptr;
        // The toolbar of 13 buttons; the Zoom and Update buttons take room only while their
        // commands show.
        QToolBar* toolBar = nullptr;
        QAction* zoomCommand = nullptr;
        QAction* updateCommand = nullptr;
        // The tree panel beside the page container.
        QSplitter* splitter = nullptr;
        QWidget* treePanel = nullptr;
    };

    // Gives the toolbar's buttons their pictures and gate.
    MainLayout(ViewerSession& session, const Widgets& widgets);
    ~MainLayout() override;

    // The toolbar's sizes for the window's width, and the floating panels' places.
    void FormResize();
    void ApplyToolbarLayout();
    // The stored (or a default) size and place, on the screen the window is on.
    void applyGeometry();
    void btnFullScreenClick();
    void mi_NormalViewClick();
    bool fullScreen() const { return m_fullScreen; }
    // The layout FormResize gave the toolbar last.
    const ToolbarLayout& toolbarLayout() const { return m_toolbarLayout; }
    // The toolbar's window: closed (ViewerSession::ToolbarClosed), its buttons take no clicks, yet
    // they keep their look (a long operation must not make the toolbar flicker grey).
    bool toolbarEnabled() const;

signals:
    // The toolbar took its sizes: the floating panels keep their places against it.
    void laidOut();
    // The full-screen view began or ended (the menu bar then shows only "Return to Normal View").
    void fullScreenChanged(bool fullScreen);

private:
    QList<QToolButton*> toolbarButtons() const;

    ViewerSession& m_session;
    Widgets m_widgets;
    ToolbarLayout m_toolbarLayout;
    // Owned here, not by the toolbar: it reads the session's run guards.
    std::unique_ptr<QObject> m_toolbarGate;
    bool m_fullScreen = false;
    Qt::WindowStates m_stateBeforeFullScreen;
};

} // namespace vx::viewer
