#pragma once
// Lookup by name: the edit above the catalogue tree, its drop-down button and its floating list of
// matches.
#include "viewer/main/Lookup.h"
#include "viewer/main/ui/DropDownPanel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPoint;
class QWidget;

namespace vx {
class TDCTreeNode;
class TImageList;
} // namespace vx

namespace vx::viewer {

class ViewerSession;

// The list of matches is a drop-down: a click outside the list and the edit closes it.
class MainLookup : public QObject, public DropDownPanel {
    Q_OBJECT
public:
    // Builds the lookup panel (the edit) in parent, for the window to lay out.
    MainLookup(ViewerSession& session, QWidget* window, QWidget* parent);
    ~MainLookup() override;
    // Builds the floating list of matches over the window and the edit's drop-down button. Made
    // once the window's panels are: the list then follows them in the focus chain.
    void buildMatchList();

    // The panel above the tree that holds the edit.
    QWidget* panel() const { return m_panel; }
    QLineEdit* edit() const { return m_edit; }
    // The floating list: its frame, the list and the line under it.
    QFrame* listPanel() const { return m_listPanel; }
    QListWidget* list() const { return m_list; }
    QLabel* listStatusbar() const { return m_listStatusbar; }

    // sender: the edit (the list shows when something matched) or another caller (it stays hidden).
    void RunLookupByName(QObject* sender);
    void CloseLookupList(bool accept);
    void LBNChange();
    QList<LookupLine> lookupLines() const { return m_lookupLines; }
    // The lookup edit's drop-down button.
    void LBNButtonClick();
    // Rebuilds the lookup edit's drop-down glyphs (normal, hot, pressed) from the current style.
    void sSkinManagerAfterChange();
    const TImageList& lookupGlyphs() const { return *m_lookupGlyphs; }
    QAction* lookupButton() const { return m_lookupButton; }
    void showLookupPanel(bool show);
    bool dropDownShown() const override;
    bool clickedInside(const QObject* clicked) const override;
    void closeDropDown() override { showLookupPanel(false); }
    // The shown list keeps its place under the edit when the window's layout changes.
    void placeListPanel();

signals:
    // An accepted match: the node to select as the program does, the focus then going to the tree.
    void nodeChosen(vx::TDCTreeNode* node);

protected:
    // The events of the edit, the list and the list's viewport.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLookupPanel(QWidget* parent);
    void buildListPanel();
    void buildLookupButton();
    // The edit's events (true: consumed) and the list's released keys.
    bool editEvent(QEvent* event);
    void listKeyRelease(QKeyEvent* event);
    // The point under the edit, in the window's coordinates.
    QPoint belowEdit() const;

    ViewerSession& m_session;
    QWidget* m_window;
    QWidget* m_panel = nullptr;
    QLineEdit* m_edit = nullptr;
    QFrame* m_listPanel = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_listStatusbar = nullptr;
    bool m_lookupRunning = false;
    QString m_lookupText;
    QList<LookupLine> m_lookupLines;
    int m_lookupTag = 0;
    std::unique_ptr<TImageList> m_lookupGlyphs;
    QAction* m_lookupButton = nullptr;
};

} // namespace vx::viewer
