#pragma once
// The document page: one catalogue document with its change list, the floating list of its
// sections, a find bar, links, pictures, printing, preview and the right-click menu. The same
// form is a free-standing pop-out window with its own tool bar and status bar. It reaches the main
// window only through the page host.
#include "catalog/KVSections.h"
#include "catalog/ui/HtmlPDFView.h"
#include "catalog/ui/HtmlViewFindTarget.h"
#include "common/UrlLauncher.h"
#include "platform/DateTime.h"
#include "viewer/pages/DocumentLinks.h"
#include "viewer/pages/FindBar.h"
#include "viewer/pages/PageHost.h"

#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace vx {
class TKVPanel;
class ZipReader;
} // namespace vx

namespace vx::viewer {

class TPPForm;

using vx::HtmlViewFindTarget;

class TViewerForm : public QWidget {
    Q_OBJECT
public:
    explicit TViewerForm(PageHost* host, QWidget* parent = nullptr);
    ~TViewerForm() override;

    // --- What the opener gives ---
    QString SourceId;    // the data source's Record_ID
    QString DocumentId;  // the document's Record_ID
    QString ArchiveName; // its package file name
    QString VersionText; // its version in decimal
    TDateTime DocumentDate = 0;
    // The package the pictures come from (native path); empty: none.
    void OpenPackage(const QString& packagePath);
    // The same, already open by the opener (null: none).
    void UsePackage(const QString& packagePath, std::shared_ptr<const ZipReader> package);
    const ZipReader* Package() const { return m_package.get(); }
    QString PackagePath() const { return m_packagePath; }
    // The header's and footer's static placeholders.
    // Back to what a new page holds, for the next document: no package, no text, no title or
    // notice, find bar and section list closed, first tab, the views' defaults. With keepText the
    // document view keeps the old text until LoadDocument or EmptyPendingText replaces it: emptying
    // it first costs a load for a text nobody sees when the next one follows at once.
    void ClearForNextDocument(bool keepText = false);
    // The view of a page cleared with keepText that got no document since: emptied now.
    void EmptyPendingText();
    void SetPlaceholderValues(const QString& title, const QString& id, const QString& division, const QString& version,
                              const QString& date);
    // Loads the document (Windows-1252, after the page-opening rewrite) into the document view;
    // printText is the same rewrite without the larger-font step (empty: print what shows).
    // reference names the document for relative names. Builds the section list, applies the
    // print rule and runs a pending find of the search page.
    void LoadDocument(const QByteArray& html, const QByteArray& printText, const QString& reference);
    // The change list; without one its page is hidden.
    void LoadChanges(const QByteArray& html, const QString& reference);
    void SetDocumentTitle(const QString& title);
    // The retired notice: shown with its date text, or hidden (empty).
    void SetRetired(const QString& dateText);
    // A vertical position to scroll to once the page is shown (2 or more).
    void SetScrollTarget(int position);
    // Turns the form into a pop-out window: a tool window of owner (the main window), caption
    // "Quelt Varnex - " + name, tool bar and status bar shown, freed when closed.
    void SetPopoutMode(const QString& sourceName, QWidget* owner = nullptr);
    // The number that links a pop-out to its Window-menu item; numbered in order of opening
    // unless the opener gives one.
    int Tag = 0;
    bool IsPopout() const { return m_popout; }

    // --- Controls ---
    QTabWidget* PageControl = nullptr;
    QWidget* DocPage = nullptr;
    QWidget* ChangesPage = nullptr;
    THtmlPDFViewer* Viewer = nullptr;
    THtmlPDFViewer* ChangesViewer = nullptr;
    TKVInfo DocInfo;
    TKVInfo ChangesInfo;
    QWidget* DocumentTitlePanel = nullptr;
    QPushButton* DocumentTitle = nullptr;
    QFrame* SectionsPanel = nullptr;
    QListWidget* Sections = nullptr;
    QWidget* FindPanel = nullptr;
    QComboBox* FindText = nullptr;
    QPushButton* btnFindNext = nullptr;
    QCheckBox* StartFromtheBeginningCB = nullptr;
    QCheckBox* SearchBackwardCB = nullptr;
    QToolButton* btnCloseFind = nullptr;
    QWidget* NavPanel = nullptr;
    QToolButton* PrintBtn = nullptr;
    QToolButton* StayOnTopBtn = nullptr;
    QToolButton* FitWindowsBtn = nullptr;
    QToolButton* FindBtn = nullptr;
    QMenu* PrintMenu = nullptr;
    QMenu* TileMenu = nullptr;
    TKVPanel* RetiredPanel = nullptr;
    QLabel* RetiredDate = nullptr;
    QWidget* StatusBar = nullptr;
    QLabel* StatusPanels[5] = {};
    QMenu* HTMLPopupMenu = nullptr;
    QAction *LocateTessel, *N1, *InternetPrice2, *InternetPrice2Divider, *CopyTextPopupMenuItem, *CopyHTMLText,
        *FindTextPopupMenuItem, *MI_CopyImage, *C1, *C2;
    QMenu* CopyURL = nullptr;
    QTimer SectionChange;
    QTimer ScrollTImer;
    QTimer FindTimer;
    QString ClickedImage;
    bool SlowSectionJump = false;
    FindBarLogic Find;

    // --- Handlers ---
    void FormActivate();
    void BuildSectionList();
    void DocumentTitleClick();
    void SectionsChange();
    void SectionsMouseDown();
    void SectionChangeTimer();
    void SectionsExit();
    void PageControlChange();
    void ScrollTImerTimer();
    // A link click; mods are the keys held. True when the click was handled.
    bool ViewerHotSpotClick(const QString& src, Qt::KeyboardModifiers mods);
    std::optional<QByteArray> ViewerImageRequest(const QString& name);
    // Ctrl+click on a picture.
    void ViewerImageClick(const QString& name, Qt::KeyboardModifiers mods);
    void ViewerRightClick(const QPoint& pos);
    void HTMLPopupMenuPopup();
    void LocateTesselClick();
    void InternetPrice2Click();
    void C1Click();
    void C2Click();
    // Print (preview false) or Print Preview (true).
    void Print1Click(bool preview);
    void FindBtnClick();
    void FindTextChange();
    void btnFindNextClick();
    void SearchBackwardCBClick();
    void StartFromtheBeginningCBClick();
    void FindTimerTimer();
    void StayOnTopBtnClick();
    void ArrangeHorizontallyMIClick() { arrange(true); }
    void ArrangeVerticallyMIClick() { arrange(false); }
    void UpdateStatusBar();
    void StatusBarClick();
    void StatusBarResize();
    // The find target of the active page.
    FindTarget& ActiveFindTarget();
    bool ImageClickBound() const { return m_imageClickBound; }

signals:
    // The form closes (every window state); pop-outs then free themselves.
    void Closed(vx::viewer::TViewerForm* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void setupTitleButton(int entries);
    void applyPrintRule();
    void loadPendingChanges();
    void showChangesTab(bool on);
    void hidePendingChangesTab();
    void syncFindControls();
    void arrange(bool horizontal);
    void printWithDialog(THtmlPDFViewer& view);
    void openExternal(const QString& address, TURLType type, const QString& failure);
    void showInfo(const QString& text);
    THtmlPDFViewer* activeViewer() const;
    PageHost* host() const { return m_host ? m_host : &m_noHost; }

    PageHost* m_host;
    mutable PageHost m_noHost;
    bool m_popout = false;
    bool m_imageClickBound = false;
    QString m_packagePath;
    std::shared_ptr<const ZipReader> m_package;
    QByteArray m_displayText;
    QByteArray m_printText;
    QString m_reference;
    QString m_title;
    std::optional<QByteArray> m_pendingChanges; // the change list, for its view once its tab is chosen
    QString m_pendingChangesReference;
    bool m_hideChangesTab = false; // the change list's tab goes once the events run
    bool m_textPending = false;    // cleared keeping the old text: the next document replaces it
    QIcon m_titleIcon;
    HtmlViewFindTarget m_docTarget;
    HtmlViewFindTarget m_changesTarget;
    bool m_syncingFind = false;
    bool m_built = false; // events reach the filter while the controls are made
};

} // namespace vx::viewer
