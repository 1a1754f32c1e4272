#pragma once
// The help window: the user manual from the help archive in a document view, with its table of
// contents, find bar, links and printing.
#include "catalog/KVSections.h"
#include "viewer/pages/FindBar.h"
#include "viewer/pages/HelpArchive.h"
#include "viewer/pages/ui/ViewerForm.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vx {
class THtmlPDFViewer;
}

namespace vx::viewer {

class PageHost;

// What the window needs of the main window beyond the page host.
struct HelpHost {
    QString dataSourcesDir;     // FDataSourcesDir, native with a trailing "/"
    QString archivePath;        // the help archive as found there (any letter case); empty: the usual name
    QString headerFooterDir;    // FHeaderFooterDir, native with a trailing "/"
    QByteArray headerFooterZip; // the stored "HeaderFooter.zip"
    bool networkFolder = false; // the data-sources folder is a gateway's share
    // Opens a file or address with the desktop's default application; false when it failed.
    std::function<bool(const QUrl&)> openUrl;
    std::function<void(bool)> setActive; // FHelpActive
};

inline const QString kHelpMissing =
    QStringLiteral("The Help file could not be found.  Run an Update to retreive the latest files.");
inline const QString kHelpCorrupt =
    QStringLiteral("The Help File is currupt. Try running an update and a new file should be downloaded.");
inline const QString kHelpUnexpected = QStringLiteral("Unable to load the Help file. An unexpected error occured.");

class THelpForm : public QWidget {
    Q_OBJECT
public:
    THelpForm(PageHost* page, HelpHost host, QWidget* parent = nullptr);
    ~THelpForm() override;

    QToolBar* ToolBar = nullptr;
    QToolButton* PrintButton = nullptr;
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
    FindBarLogic Find;

    // Header and footer files ready in their folder; "Force Arial" applied to the header.
    void FormCreate();
    // Loads the archive; false when it is damaged (the message shown, the window closed).
    bool LoadHelpFile();
    bool loaded() const { return m_loaded; }
    QString helpVersion() const { return m_version; }
    // Selects the section of that title (letter case ignored) once the contents exist.
    void ShowHelpTopic(const QString& topic);
    const std::vector<HelpContentsNode>& contents() const { return m_contents; }

    // The table of contents.
    void DocumentTitleClick();
    // A change of the selected section; fromMouse: a mouse press made it.
    void SectionsChange(QTreeWidgetItem* item, bool fromMouse);
    void ChangeTimer();
    // Links of the document.
    bool LinkClick(const QString& link);
    // Find bar.
    void FindBtnClick();
    void btnFindNextClick();
    // Printing.
    void PrintClick();
    void PrintPreviewClick();
    // The update run replaced the archive: the next opening loads the new one.
    void setFreeOnClose(bool free) { m_freeOnClose = free; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContents();
    void layoutContents();
    void syncFind();

    PageHost* m_page;
    HelpHost m_host;
    HelpArchive m_archive;
    TKVInfo m_info;
    HtmlViewFindTarget m_target;
    std::vector<HelpContentsNode> m_contents;
    QString m_version;
    QString m_pendingTopic;
    bool m_loaded = false;
    bool m_keyboardNav = true;
    bool m_freeOnClose = false;
    bool m_fillingContents = false;
};

} // namespace vx::viewer
