// The main window's tree wiring: the events of both trees reach their handlers through it.
#include "MainForm.h"
#include "MainLookup.h"
#include "MainSources.h"

#include "catalog/ui/dcTreeWidget.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace vx::viewer {

void TMainForm::wireTrees() {
    TDCCustomTreeView& catalogs = m_session->Catalogs;
    // The gate flags are read each time an event fires, not when the handler is wired, so other
    // code can turn them off around a batch of tree changes and no handler runs.
    catalogs.OnChanging = [this](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        if (m_catalogsEvents)
            m_sources->CatalogsChanging(node, allow);
    };
    catalogs.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        if (m_catalogsEvents)
            m_sources->CatalogsChange(node);
    };
    // Groups never collapse.
    catalogs.OnCollapsing = [this](TDCCustomTreeView*, TDCTreeNode*, bool& allow) {
        // Collapsing is refused only while catalog events are on. With m_catalogsEvents off, a
        // collapse goes through.
        if (m_catalogsEvents)
            allow = false;
    };
    TDCCustomTreeView& tree = m_session->Tree;
    tree.OnChanging = [this](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        if (m_treeEvents)
            TreeChanging(node, allow);
    };
    tree.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        if (m_treeEvents)
            TreeChange(node);
    };
    // An expanded folder shows its last child, then itself.
    tree.OnExpanded = [](TDCCustomTreeView*, TDCTreeNode* node) {
        // Showing the last child first scrolls the view down over the new children. Showing the
        // node afterwards scrolls back only as far as needed to keep the folder's own row in view,
        // so as many children as fit stay visible below it.
        if (TDCTreeNode* last = node->GetLastChild())
            last->MakeVisible();
        node->MakeVisible();
    };
    // Mouse presses arrive at the viewports, so those are filtered. Key presses arrive at the
    // TreeView widget itself, which is why it gets a filter of its own as well.
    CatalogsView->viewport()->installEventFilter(this);
    TreeView->viewport()->installEventFilter(this);
    TreeView->installEventFilter(this);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { TreePopUpMenu->popup(TreeView->mapToGlobal(p)); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // A press on the lookup list's viewport is kept out of this branch so that it reaches the
    // lookup branch below.
    if (event->type() == QEvent::MouseButtonPress && watched != LL->viewport()) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (watched == CatalogsView->viewport() && m_catalogsEvents)
            m_sources->CatalogsMouseDown(me->position().toPoint());
        else if (watched == TreeView->viewport() && m_treeMouse)
            TreeMouseDown();
    } else if (event->type() == QEvent::KeyPress && watched == TreeView && m_treeEvents) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Left and Right are handled after a zero-delay timer, so the tree has applied its own
        // expand or collapse first. The event is not consumed.
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            QTimer::singleShot(0, this, [this, key] { TreeKeyDown(key); });
    } else if (m_lookup &&
               (watched == LookupEdit || watched == static_cast<QObject*>(LL) || watched == LL->viewport())) {
        // The lookup filter's answer is returned as is, so the base class filter is skipped for
        // these three objects.
        return m_lookup->lookupEventFilter(watched, event);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::modifierHeld(Qt::KeyboardModifier m) const {
    const Qt::KeyboardModifiers held =
        keyboardModifiers ? keyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
    return held.testFlag(m);
}

QString TMainForm::selectedSourceId() const {
    const TQueltTreeNode* n = AsQuelt(m_session->Catalogs.GetSelected());
    // Gives an empty id when nothing is selected or when AsQuelt yields no node.
    return n ? n->Record_ID : QString();
}

} // namespace vx::viewer
