#pragma once
// The main window's layout: the toolbar's size and look, the window's place on the screen, the
// full-screen view and the toolbar's window switch.
#include "viewer/main/ToolbarRule.h"

#include <QObject>

#include <memory>

class QToolButton;

namespace vx {
class TImageList;
}

namespace vx::viewer {

class TMainForm;

class MainLayout {
public:
    // Gives the toolbar's buttons their pictures and gate, and connects the full-screen commands.
    explicit MainLayout(TMainForm& form);
    ~MainLayout();
    MainLayout(const MainLayout&) = delete;
    MainLayout& operator=(const MainLayout&) = delete;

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
    // The toolbar's window: off, its buttons take no clicks, yet they keep their look (a long
    // operation must not make the toolbar flicker grey).
    void setToolbarEnabled(bool enabled) { m_toolbarWindowEnabled = enabled; }
    bool toolbarEnabled() const { return m_toolbarWindowEnabled; }

private:
    QList<QToolButton*> toolbarButtons() const;
    void showMenus(bool shown);

    TMainForm& m_form;
    ToolbarLayout m_toolbarLayout;
    bool m_toolbarWindowEnabled = true;
    // Owned here, not by the toolbar: it reads m_toolbarWindowEnabled.
    std::unique_ptr<QObject> m_toolbarGate;
    bool m_fullScreen = false;
    Qt::WindowStates m_stateBeforeFullScreen;
    // The receiver of this part's connections: they end before the rest of the part goes.
    QObject m_context;
};

} // namespace vx::viewer
