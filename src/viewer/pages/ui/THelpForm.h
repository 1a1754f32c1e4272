#pragma once
// The help window: the user manual from the help archive in a document view, with its table of
// contents, find bar, links and printing.
#include "catalog/ui/HelpWindow.h"
#include "viewer/pages/FindBar.h"
#include "viewer/pages/HelpArchive.h"

#include <QPointer>
#include <QUrl>

#include <functional>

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

class THelpForm : public THelpWindow {
    Q_OBJECT
public:
    THelpForm(PageHost* page, HelpHost host, QWidget* parent = nullptr);
    ~THelpForm() override;

    // Header and footer files ready in their folder; "Force Arial" applied to the header.
    void FormCreate();
    // Loads the archive; false when it is damaged (the message shown, the window closed).
    bool LoadHelpFile();
    QString helpVersion() const { return m_version; }

    // Links of the document.
    bool LinkClick(const QString& link);
    void PrintPreviewClick();
    // The update run replaced the archive: the next opening loads the new one.
    void setFreeOnClose(bool free) { m_freeOnClose = free; }

protected:
    MessageBoxes* messageBoxes() const override;
    std::array<double, 4> printMargins() const override;
    QPrinter* askPrinter(int& fromPage, int& toPage) override;
    void printPages(QPrinter& printer, int fromPage, int toPage) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    PageHost* m_page;
    HelpHost m_host;
    HelpArchive m_archive;
    QString m_version;
    bool m_freeOnClose = false;
};

} // namespace vx::viewer
