#pragma once
// The main window's pop-outs: documents opened in free-standing document pages, listed in the
// Window menu, brought forward and arranged from there and kept in front of the main window when
// the program becomes active.
#include "viewer/main/WindowMenuBook.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QString;
class QWidget;

namespace vx {
class TProgressForm;
class TQueltTreeNode;
} // namespace vx

namespace vx::viewer {

class TMainForm;
class TViewerForm;
class TViewerFormPage;
struct DocumentContent;

class MainPopouts {
public:
    // Fills the Window menu (the form's WindowMenu) and follows the program's activation.
    MainPopouts(TMainForm& form, QMenu& menu);
    ~MainPopouts();
    MainPopouts(const MainPopouts&) = delete;
    MainPopouts& operator=(const MainPopouts&) = delete;

    // Opens the document of the node in a pop-out window; null when none stays open.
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

private:
    void buildWindowMenu(QMenu& menu);
    // The loaded document into a pop-out, and its entry in the Window menu.
    void showPopout(TViewerFormPage& form, const DocumentContent& content, const TQueltTreeNode& node,
                    QPointer<TProgressForm>& loading);

    TMainForm& m_form;
    WindowMenuBook m_popoutBook;
    QHash<const void*, QAction*> m_popoutItems;
    QMetaObject::Connection m_appState; // AppActivate and AppDeactivate
};

} // namespace vx::viewer
