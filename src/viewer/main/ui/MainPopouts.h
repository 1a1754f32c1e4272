#pragma once
// The main window's pop-outs: documents opened in free-standing document pages, listed in the
// Window menu, brought forward and arranged from there and kept in front of the main window when
// the program becomes active.
#include "viewer/main/WindowMenuBook.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QString;
class QWidget;

namespace vx {
class TProgressForm;
class TQueltTreeNode;
enum class MsgType;
} // namespace vx

namespace vx::viewer {

class PageHost;
class TViewerForm;
class TViewerFormPage;
class ViewerSession;
struct DocumentContent;

class MainPopouts : public QObject {
    Q_OBJECT
public:
    // What the pop-outs need of the main window.
    struct Services {
        // The size of the window's page container (a pop-out opens as large).
        std::function<QSize()> pageSize;
    };

    // Adds the Window menu to the window's menu bar, fills it and follows the program's activation.
    MainPopouts(ViewerSession& session, QWidget* window, QMenuBar* bar, PageHost& host, Services services);
    ~MainPopouts() override;

    QMenu* windowMenu() const { return m_menu; }
    // The Window menu's pop-out command.
    QAction* popoutCommand() const { return m_popoutCommand; }

    // Opens the document of the node in a pop-out window; null when none stays open. A large
    // package shows the window with its loading page first and loads in the next turn of the
    // event loop (popoutShown follows).
    TViewerForm* OpenInPopout(TQueltTreeNode* node);
    void mi_WindowClick();
    void BringalltothefrontMIClick();
    void ArrangeallHorizontallyMIClick();
    void ArrangeallVerticallyMIClick();
    void BringPopuToTheFront(int tag);
    void AppActivate();
    void AppDeactivate();
    // The open pop-outs, in the order they were opened.
    QList<TViewerForm*> windows() const;
    const WindowMenuBook& popoutBook() const { return m_popoutBook; }
    QAction* popoutItem(const TViewerForm* popout) const;

    // What a page asks of its host about pop-outs.
    void openInPopout(const QString& sourceId, const QString& itemId);
    void popoutClosed(QWidget* popout);
    void popoutActivated(QWidget* popout, bool active);
    void bringToFront();

signals:
    // The Window menu's pop-out command may run, or not.
    void popoutAllowedChanged(bool allowed);
    // A pop-out opened with its entry in the Window menu.
    void popoutShown();
    // The package went: the window's page opens the node again, shortly.
    void reopenRequested();
    // An item of another data source: the window selects the source and the item.
    void goToItemRequested(const QString& sourceId, const QString& itemId);
    // The pop-outs came forward with the program; the other floating windows follow.
    void popoutsRaised();

private:
    void buildWindowMenu(QMenuBar* bar);
    TViewerFormPage* makePopout(const TQueltTreeNode& node, QPointer<TProgressForm>& loading);
    // The package's document into the made pop-out; null when the window went again.
    TViewerForm* fillPopout(TViewerFormPage* form, TQueltTreeNode& node, QPointer<TProgressForm>& loading);
    // The loaded document into a pop-out, and its entry in the Window menu.
    void showPopout(TViewerFormPage& form, const DocumentContent& content, const TQueltTreeNode& node,
                    QPointer<TProgressForm>& loading);

    ViewerSession& m_session;
    QWidget* m_window;
    PageHost& m_host;
    Services m_services;
    QMenu* m_menu = nullptr;
    WindowMenuBook m_popoutBook;
    QHash<const void*, QAction*> m_popoutItems;
    QList<QPointer<TViewerFormPage>> m_loadingPopouts; // made, their large document still to come
    QAction* m_popoutCommand = nullptr;
    QMetaObject::Connection m_appState; // AppActivate and AppDeactivate
};

} // namespace vx::viewer
