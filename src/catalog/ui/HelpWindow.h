#pragma once
// What the help windows of the Viewer and the Gateway share: the tool bar with "Exit", the print
// menu and "Find Text", the find bar, the drop-down table of contents over the document view, the
// loading panel and the print routine. Each program's window adds how it finds and loads its
// manual, its links and its printer dialogs.
#include "catalog/FindBar.h"
#include "catalog/HelpContents.h"
#include "catalog/KVSections.h"
#include "catalog/ui/HtmlViewFindTarget.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPrinter;
class QProgressBar;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vx {

class MessageBoxes;
class THtmlPDFViewer;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // find: the program's find bar logic (its history and statistics).
    THelpWindow(std::unique_ptr<FindBarRules> find, QWidget* parent, Qt::WindowFlags flags);
    ~THelpWindow() override;

    QToolBar* ToolBar = nullptr;
    QToolButton* PrintButton = nullptr;
    QMenu* PrintMenu = nullptr; // "Print" first; the programs add theirs
    QToolButton* FindButton = nullptr;
    QToolButton* DocumentTitle = nullptr;
    QTreeWidget* Sections = nullptr;
    THtmlPDFViewer* Viewer = nullptr;
    QWidget* KVPanel = nullptr;
    QLabel* StatusLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QWidget* FindPanel = nullptr;
    QComboBox* FindText = nullptr;
    QPushButton* btnFindNext = nullptr;
    QCheckBox* SearchBackwardCB = nullptr;
    QCheckBox* FromBeginningCB = nullptr;
    QTimer Change;
    QTimer Reset; // gives Esc back to the window after printing
    FindBarRules& Find;

    bool loaded() const { return m_loaded; }
    // Selects the section of that title (letter case ignored) once the contents exist.
    void ShowHelpTopic(const QString& topic);
    const std::vector<HelpContentsNode>& contents() const { return m_contents; }

    // The table of contents.
    void DocumentTitleClick();
    // A change of the selected section; fromMouse: a mouse press made it.
    void SectionsChange(QTreeWidgetItem* item, bool fromMouse);
    void ChangeTimer();
    // Find bar.
    void FindBtnClick();
    void btnFindNextClick();
    // Printing: the margins, the program's print dialog, the pages.
    void PrintClick();

protected:
    // The document loaded into the view with the section information: contents built, the
    // panel hidden, a topic asked for meanwhile chosen.
    void documentLoaded();
    TKVInfo m_info;
    bool m_loaded = false;

    // The message boxes of the find bar; null: no questions.
    virtual MessageBoxes* messageBoxes() const { return nullptr; }
    // Print margins in inches: left, top, right, bottom.
    virtual std::array<double, 4> printMargins() const = 0;
    // The print dialog on the program's printer; null when cancelled; the chosen pages.
    virtual QPrinter* askPrinter(int& fromPage, int& toPage) = 0;
    // Prints the pages (the program may show its progress window).
    virtual void printPages(QPrinter& printer, int fromPage, int toPage);

    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContents();
    void layoutContents();
    void syncFind();

    std::unique_ptr<FindBarRules> m_find;
    HtmlViewFindTarget m_target;
    std::vector<HelpContentsNode> m_contents;
    QString m_pendingTopic;
    bool m_keyboardNav = true;
    bool m_fillingContents = false;
    bool m_escapeCloses = true;
};

} // namespace vx
