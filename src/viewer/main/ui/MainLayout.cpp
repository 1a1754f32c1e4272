#include "viewer/main/ui/MainLayout.h"

#include "viewer/main/Log.h"
#include "viewer/main/WindowGeometry.h"
#include "viewer/main/WindowLayout.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainSources.h"
#include "viewer/main/ui/ToolbarButton.h"
#include "viewer/main/ui/ToolbarIcons.h"

#include "catalog/ui/dcTreeWidget.h"
#include "platform/ImageList.h"
#include "platform/Result.h"
#include "platform/ui/Skin.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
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
    explicit ToolbarGate(const bool& open) : m_open(open) {}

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

MainLayout::MainLayout(TMainForm& form) : m_form(form) {
    m_toolbarGate = std::make_unique<ToolbarGate>(m_toolbarWindowEnabled);
    form.ToolBar->installEventFilter(m_toolbarGate.get());
    for (QToolButton* b : toolbarButtons()) {
        b->installEventFilter(m_toolbarGate.get());
        // Toolbar buttons never take the focus away from the page.
        b->setFocusPolicy(Qt::NoFocus);
        if (auto* tb = qobject_cast<TToolbarButton*>(b))
            tb->setPicture(toolbarPicture(b->property("vxIndex").toInt()));
    }
    form.ToolBar->layout()->setSpacing(0);
    const auto fullScreen = [this] { btnFullScreenClick(); };
    QObject::connect(form.button(QStringLiteral("Full Screen")), &QToolButton::clicked, &m_context, fullScreen);
    QObject::connect(form.menuItem(QStringLiteral("Full Screen")), &QAction::triggered, &m_context, fullScreen);
    QObject::connect(form.menuItem(QStringLiteral("Return to Normal View")), &QAction::triggered, &m_context,
                     [this] { mi_NormalViewClick(); });
}

MainLayout::~MainLayout() = default;

// The 13 buttons (the toolbar's own extension button is not one of them).
QList<QToolButton*> MainLayout::toolbarButtons() const {
    QList<QToolButton*> buttons;
    for (TToolbarButton* b : m_form.ToolBar->findChildren<TToolbarButton*>(Qt::FindDirectChildrenOnly))
        buttons.append(b);
    return buttons;
}

void MainLayout::ApplyToolbarLayout() {
    // Captions, reflection and spacing come with the sizes.
    FormResize();
}

void MainLayout::FormResize() {
    TMainForm& f = m_form;
    if (!f.ToolBar)
        return;
    const QList<QToolButton*> buttons = toolbarButtons();
    if (buttons.isEmpty())
        return;
    bestEffort(lcViewer(), "laying out the toolbar", [&] {
        const ViewerSession& s = f.session();
        ToolbarSettings settings;
        settings.showCaptions = s.display().FShowToolbarCaptions;
        settings.autoSize = s.display().FAutoSizeToolbar;
        settings.imageSize = s.display().FToolbarImageSize;
        settings.reflected = s.display().FReflectedToolbar;
        m_toolbarLayout = vx::viewer::toolbarLayout(settings, f.width(), actionShown(f.button(QStringLiteral("Zoom"))),
                                                    actionShown(f.button(QStringLiteral("Update"))));
        const ToolbarLayout& l = m_toolbarLayout;
        f.ToolBar->setFixedHeight(l.toolbarHeight);
        f.ToolBar->setIconSize(QSize(l.imageSize, l.imageSize));
        for (QToolButton* b : buttons) {
            if (auto* tb = qobject_cast<TToolbarButton*>(b))
                tb->setLook(l.imageSize, l.reflected, l.captions, l.spacing);
            b->setFixedSize(l.buttonWidth, std::max(1, l.toolbarHeight - 4));
        }
        // Floating panels keep their places against the toolbar and the page container.
        if (f.LookupByNamePanel && f.LookupByNamePanel->isVisible()) {
            const QPoint below = f.LookupEdit->mapTo(&f, QPoint(0, f.LookupEdit->height()));
            f.LookupByNamePanel->move(below);
        }
        if (f.sources().loadingPanel()->isVisible())
            f.sources().loadingPanel()->setGeometry(f.TreeView->geometry());
    });
}

void MainLayout::applyGeometry() {
    TMainForm& f = m_form;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int monitors = int(QGuiApplication::screens().size());
    const WindowPlacement place = placeMainWindow(f.session().storedGeometry(), area, monitors);
    f.resize(place.frame.size());
    f.move(place.frame.topLeft());
    f.Splitter->setSizes({place.treePanelWidth, std::max(1, place.frame.width() - place.treePanelWidth)});
    f.TreePanel->setProperty("vxWidth", place.treePanelWidth);
}

// The menu bar's menus; in full screen only "Return to Normal View" stays on the bar.
void MainLayout::showMenus(bool shown) {
    m_form.changeState([shown](ViewerState& st) {
        st.fullScreen = !shown;
        st.windowMenuShown = false;
    });
}

void MainLayout::btnFullScreenClick() {
    TMainForm& f = m_form;
    if (m_fullScreen)
        return;
    f.setToolbarEnabled(false);
    f.setUpdatesEnabled(false);
    f.TreePanel->setVisible(false);
    f.statusBar()->setVisible(false);
    f.ToolBar->setVisible(false);
    showMenus(false);
    m_stateBeforeFullScreen = f.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
    m_fullScreen = true;
    // No minimise or maximise box; the window manager may still draw its title bar.
    f.setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    SkinManager::SetExtendedBorders(false);
    f.setUpdatesEnabled(true);
    f.showMaximized();
    f.setToolbarEnabled(true);
}

void MainLayout::mi_NormalViewClick() {
    TMainForm& f = m_form;
    if (!m_fullScreen)
        return;
    f.setUpdatesEnabled(false);
    f.TreePanel->setVisible(true);
    f.statusBar()->setVisible(true);
    f.ToolBar->setVisible(true);
    showMenus(true);
    m_fullScreen = false;
    f.setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    f.setUpdatesEnabled(true);
    if (m_stateBeforeFullScreen & Qt::WindowMinimized)
        f.showMinimized();
    else if (m_stateBeforeFullScreen & Qt::WindowMaximized)
        f.showMaximized();
    else
        f.showNormal();
    SkinManager::SetExtendedBorders(extendedBordersSetting());
}

} // namespace vx::viewer
