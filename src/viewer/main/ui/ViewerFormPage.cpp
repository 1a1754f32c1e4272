/*
 * Adapts the TViewerForm document view to the DocumentPage interface the main window's page
 * handling calls. The print text handed over in advance is held until the next loadDocument, which
 * takes it for that one load only. The base folder given there is remembered so that loadChanges
 * and later calls build the same file name from it and ArchiveName. The reuse calls reset both
 * values for the next document.
 */
#include "viewer/main/ui/ViewerFormPage.h"

#include "catalog/KVSections.h"
#include "platform/ui/HtmlView.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>

namespace vx::viewer {

namespace {

// Collects the titles depth first, each section before its own children.
void addTitles(const TKVSection& s, QStringList& titles) {
    for (const auto& c : s.Children) {
        titles.append(c->Title);
        addTitles(*c, titles);
    }
}

// The vertical bar of a document stands always (no second layout when it would appear).
void setScrollBars(HtmlView& view, bool on) {
    // The home page shows no scroll bars at all.
    view.browser()->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    view.browser()->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

} // namespace

TViewerFormPage::TViewerFormPage(PageHost& host, QWidget* parent) : TViewerForm(&host, parent) {}

void TViewerFormPage::setArchiveName(const QString& packagePath, std::shared_ptr<const ZipReader> package) {
    UsePackage(packagePath, std::move(package));
    // An empty package path leaves the name empty, and the loads then use "document.html".
    ArchiveName = packagePath.isEmpty() ? QString() : QFileInfo(packagePath).fileName();
}

void TViewerFormPage::setTitle(const QString& caption, bool homePage) {
    SetDocumentTitle(caption);
    setScrollBars(*Viewer, !homePage);
    DocumentTitle->setEnabled(!homePage);
}

void TViewerFormPage::setPlaceholders(const QList<Placeholder>& values) {
    // The width entries are placeholders of the view itself.
    QString title, id, division, version, date;
    for (const Placeholder& p : values) {
        if (p.name == QLatin1String("[title]"))
            title = p.value;
        else if (p.name == QLatin1String("[id]"))
            id = p.value;
        else if (p.name == QLatin1String("[division]"))
            division = p.value;
        else if (p.name == QLatin1String("[version]"))
            version = p.value;
        else if (p.name == QLatin1String("[date]"))
            date = p.value;
    }
    SetPlaceholderValues(title, id, division, version, date);
}

void TViewerFormPage::loadDocument(const QByteArray& html, const QString& baseFolder) {
    m_baseFolder = baseFolder;
    // std::exchange takes the pending print text and empties it, so the text applies to this load
    // only.
    const QByteArray printText = std::exchange(m_pendingPrintText, QByteArray());
    const QString name = ArchiveName.isEmpty() ? QStringLiteral("document.html") : ArchiveName;
    // The folder and the name are joined by plain concatenation, so baseFolder must already end
    // with its separator. An empty folder passes an empty name.
    LoadDocument(html, printText, baseFolder.isEmpty() ? QString() : baseFolder + name);
}

void TViewerFormPage::loadChanges(const QByteArray& html) {
    const QString name = ArchiveName.isEmpty() ? QStringLiteral("document.html") : ArchiveName;
    LoadChanges(html, m_baseFolder.isEmpty() ? QString() : m_baseFolder + name);
    // With no changes text, the page control goes back to its first tab.
    if (html.isEmpty())
        PageControl->setCurrentIndex(0);
}

void TViewerFormPage::showMissingFile(const QByteArray& html) {
    DocumentTitlePanel->hide();
    DocumentTitle->setEnabled(false);
    // Hides the second tab and the tab bar, leaving only the missing-file notice in view.
    PageControl->setTabVisible(1, false);
    PageControl->tabBar()->hide();
    setScrollBars(*Viewer, false);
    LoadDocument(html, {}, {});
}

QStringList TViewerFormPage::sectionTitles() const {
    QStringList titles;
    if (const TKVSection* root = DocInfo.Root())
        addTitles(*root, titles);
    return titles;
}

void TViewerFormPage::clear() {
    LoadChanges({}, {});
    LoadDocument({}, {}, {});
}

void TViewerFormPage::reuse() {
    ClearForNextDocument();
    m_pendingPrintText.clear();
    m_baseFolder.clear();
}

void TViewerFormPage::reuseKeepingText() {
    ClearForNextDocument(true);
    m_pendingPrintText.clear();
    m_baseFolder.clear();
}

bool TViewerFormPage::laidOut() const {
    // The page counts as laid out once its document layout reports a height above zero.
    return Viewer->document()->documentLayout()->documentSize().height() > 0;
}

} // namespace vx::viewer
