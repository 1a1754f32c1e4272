/*
 * A plain document page built as a title button, a retired panel and a splitter holding a section
 * list beside a tab widget with the document view and the changes view. loadDocument runs the HTML
 * through TKVTagParser, which fills a TKVInfo section tree, then substitutes the stored
 * placeholders and rebuilds the section list and titles from that tree. Pictures in both views
 * come from the package handed to setArchiveName through a shared resource lookup. setPlaceholders
 * and setArchiveName only store state, so they must come before the loadDocument they are meant to
 * affect.
 */
#include "StandInDocumentPage.h"

#include "catalog/KVTagParser.h"
#include "platform/Cp1252.h"
#include "platform/ui/HtmlView.h"
#include "viewer/main/DocumentHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// Walks the tree depth first, parent before children, skipping the node passed in itself; each
// child's title goes to titles and to a list item indented three spaces per level (level 2 gives
// six), with its anchor in Qt::UserRole for the click handler.
void addSections(const TKVSection& s, int level, QStringList& titles, QListWidget* list) {
    for (const auto& c : s.Children) {
        titles.append(c->Title);
        auto* item = new QListWidgetItem(QString(level * 3, QLatin1Char(' ')) + c->Title, list);
        item->setData(Qt::UserRole, c->Anchor);
        addSections(*c, level + 1, titles, list);
    }
}

} // namespace

TStandInDocumentPage::TStandInDocumentPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TViewerForm"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TitleButton = new QPushButton(this);
    TitleButton->setObjectName(QStringLiteral("TitleButton"));
    TitleButton->setFlat(true);
    QFont f = TitleButton->font();
    f.setBold(true);
    f.setPixelSize(16);
    TitleButton->setFont(f);
    TitleButton->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
    layout->addWidget(TitleButton);
    RetiredPanel = new QLabel(this);
    RetiredPanel->setObjectName(QStringLiteral("RetiredPanel"));
    RetiredPanel->setStyleSheet(QStringLiteral("background: #FFF2CC; color: #990000; padding: 4px;"));
    RetiredPanel->hide();
    layout->addWidget(RetiredPanel);
    auto* split = new QSplitter(Qt::Horizontal, this);
    SectionList = new QListWidget(split);
    SectionList->setObjectName(QStringLiteral("SectionList"));
    Tabs = new QTabWidget(split);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Viewer = new HtmlView(Tabs);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    ChangesViewer = new HtmlView(Tabs);
    ChangesViewer->setObjectName(QStringLiteral("ChangesViewer"));
    Tabs->addTab(Viewer, QStringLiteral("Document"));
    Tabs->addTab(ChangesViewer, QStringLiteral("Changes"));
    // The tab bar stays hidden until loadChanges gets a non-empty changes page.
    Tabs->tabBar()->hide();
    // Index 1 is Tabs, so extra width goes to the views while the section list keeps about its 170
    // pixels.
    split->setStretchFactor(1, 1);
    split->setSizes({170, 600});
    layout->addWidget(split, 1);
    // No package, or a closed one, gives no resource; otherwise only the last path component is
    // looked up, cut at either slash kind, so "img/pics\a.jpg" reads member "a.jpg".
    const auto fromPackage = [this](const QString& name) -> std::optional<QByteArray> {
        if (!m_package || !m_package->isOpen())
            return std::nullopt;
        const QString member = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
        return m_package->read(member);
    };
    Viewer->setResourceRequest(fromPackage);
    ChangesViewer->setResourceRequest(fromPackage);
    // Items carry their section anchor, set in addSections; only the document view scrolls.
    connect(SectionList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Viewer->scrollToAnchor(item->data(Qt::UserRole).toString()); });
}

TStandInDocumentPage::~TStandInDocumentPage() = default;

// The path is not used; holding the shared reader keeps it alive while the views still request
// pictures, and replaces any earlier package.
void TStandInDocumentPage::setArchiveName(const QString& /*packagePath*/, std::shared_ptr<const ZipReader> package) {
    m_package = std::move(package);
}

// A home page disables the title button, hides the section list and turns the vertical scroll bar
// off; otherwise these come back.
void TStandInDocumentPage::setTitle(const QString& caption, bool homePage) {
    TitleButton->setText(caption);
    TitleButton->setEnabled(!homePage);
    SectionList->setVisible(!homePage);
    Viewer->browser()->setVerticalScrollBarPolicy(homePage ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

// Kept until the next loadDocument, which applies them; nothing already shown changes.
void TStandInDocumentPage::setPlaceholders(const QList<Placeholder>& values) {
    m_placeholders = values;
}

// Each placeholder is replaced case-insensitively in list order, name and value both converted to
// Windows-1252, so a later name can also match text an earlier value put in.
QByteArray TStandInDocumentPage::applyPlaceholders(QByteArray html) const {
    for (const Placeholder& p : m_placeholders)
        html = replaceAllNoCase(html, toCp1252(p.name), toCp1252(p.value));
    return html;
}

// Placeholders are substituted after parsing, so their values never become sections; the section
// list and titles are rebuilt from scratch for each document.
void TStandInDocumentPage::loadDocument(const QByteArray& html, const QString& baseFolder) {
    TKVInfo info;
    TKVTagParser parser(&info);
    const QByteArray parsed = applyPlaceholders(parser.Parse(html));
    SectionList->clear();
    m_sections.clear();
    addSections(*info.Root(), 0, m_sections, SectionList);
    Viewer->setBackground(Qt::white);
    // The base is a file name inside baseFolder, joined with no separator, so baseFolder carries
    // its own trailing one; an empty folder gives no base.
    Viewer->loadFromBytes(parsed, baseFolder.isEmpty() ? QString() : baseFolder + QStringLiteral("document.html"));
    Viewer->setVerticalPosition(0);
}

// Empty hides the tab bar and returns to the document tab; a non-empty page only shows the tab bar
// and does not switch to the changes tab. loadContent relies on this by clearing first and loading
// changes after the document.
void TStandInDocumentPage::loadChanges(const QByteArray& html) {
    if (html.isEmpty()) {
        Tabs->tabBar()->hide();
        Tabs->setCurrentIndex(0);
        return;
    }
    ChangesViewer->loadFromBytes(html, QString());
    Tabs->tabBar()->show();
}

// Hides the title button, section list and tab bar and turns both scroll bars off before loading
// the page into the document view.
void TStandInDocumentPage::showMissingFile(const QByteArray& html) {
    TitleButton->setEnabled(false);
    TitleButton->hide();
    SectionList->hide();
    Tabs->tabBar()->hide();
    Viewer->browser()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Viewer->browser()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Viewer->loadFromBytes(html, QString());
}

// Empty text hides the panel.
void TStandInDocumentPage::setRetired(const QString& text) {
    RetiredPanel->setText(text);
    RetiredPanel->setVisible(!text.isEmpty());
}

QStringList TStandInDocumentPage::sectionTitles() const {
    return m_sections;
}

int TStandInDocumentPage::verticalPosition() const {
    return Viewer->verticalPosition();
}

// If the view has not been laid out, the position is clamped (for example 500 on an empty layout
// stays 0), so one more attempt is queued for the next turn of the event loop.
void TStandInDocumentPage::setVerticalPosition(int y) {
    Viewer->setVerticalPosition(y);
    if (Viewer->verticalPosition() != y) {
        // Not laid out yet: once the view has its size.
        QTimer::singleShot(0, this, [this, y] { Viewer->setVerticalPosition(y); });
    }
}

// Only the document view and the section data are emptied; the title, changes view and retired
// panel stay as they were.
void TStandInDocumentPage::clear() {
    Viewer->loadFromString(QString(), QString());
    SectionList->clear();
    m_sections.clear();
}

// True once the document view's layout reports a height above zero.
bool TStandInDocumentPage::laidOut() const {
    return Viewer->document()->documentLayout()->documentSize().height() > 0;
}

} // namespace vx::viewer
