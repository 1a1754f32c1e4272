/*
 * Shows HTML given as text in a QTextBrowser subclass whose document is an HtmlDocument, so every
 * resource the browser asks for is answered by that document through the request set on the view
 * and the folder of the reference name. A load clears and refills the document in one edit block,
 * then restores font, margins and background through applyLook. Link clicks go to OnLinkClick
 * first, and unhandled "#name" links scroll to the anchor's y found by anchorY. Search, selection
 * and clipboard all work on the browser's text cursor.
 */
#include "platform/ui/HtmlView.h"

#include "platform/Cp1252.h"
#include "platform/HtmlRewrite.h"
#include "platform/Paths.h"
#include "platform/ui/OpaqueScrollBar.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QUrl>
#include <QVBoxLayout>

namespace vx {

class HtmlView::Browser : public QTextBrowser {
public:
    // The view owns the HtmlDocument, parented to the browser. With open links switched off,
    // QTextBrowser never navigates on its own, so a click reaches the owner only through
    // anchorClicked.
    explicit Browser(QWidget* parent) : QTextBrowser(parent) {
        setDocument(new HtmlDocument(this));
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    HtmlDocument* doc() const { return static_cast<HtmlDocument*>(document()); }
    // Images and other resources the browser needs go to the document rather than to
    // QTextBrowser's own file lookup.
    QVariant loadResource(int type, const QUrl& name) override { return doc()->loadResource(type, name); }
};

HtmlView::HtmlView(QWidget* parent) : QWidget(parent), m_browser(new Browser(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    m_font = QFont(QStringLiteral("Times New Roman"), 12);
    // A click handled by OnLinkClick stops here. An unhandled "#name" scrolls to that anchor, and
    // any other unhandled link is dropped.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString s = url.toString();
        if (OnLinkClick && OnLinkClick(s))
            return;
        if (s.startsWith(u'#'))
            scrollToAnchor(s.mid(1));
    });
    connect(m_browser, QOverload<const QUrl&>::of(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) { emit linkHovered(url.toString()); });
    keepScrollBarOpaque(m_browser->verticalScrollBar());
    keepScrollBarOpaque(m_browser->horizontalScrollBar());
    // Margins and background hold even before the first load.
    applyLook();
}

HtmlView::~HtmlView() = default;

HtmlDocument* HtmlView::document() const {
    return m_browser->doc();
}

QTextBrowser* HtmlView::browser() const {
    return m_browser;
}

QString HtmlView::baseFolder() const {
    // A blank reference gives an empty folder, so relative resource names then have no base to
    // resolve against.
    const QString ref = m_reference.trimmed();
    if (ref.isEmpty())
        return {};
    return QFileInfo(toNativePath(ref)).absolutePath();
}

void HtmlView::setResourceRequest(HtmlResourceRequest request) {
    // A copy is kept for resourceRequest() before the request is moved into the document.
    m_request = request;
    document()->setResourceRequest(std::move(request));
}

void HtmlView::loadFromString(const QString& html, const QString& referenceName) {
    emit loadProgress(0);
    m_source = html;
    // Stored before baseFolder() is called, because baseFolder() reads m_reference.
    m_reference = referenceName.trimmed();
    document()->setBaseFolder(baseFolder());
    // One edit block: the view lays the document out once, with its margins, not twice. The
    // layout is held off meanwhile (a document without a page size is not laid out): emptying the
    // old text would otherwise lay out and measure an empty document first.
    const QSizeF pageSize = document()->pageSize();
    document()->setPageSize(QSizeF(0, 0));
    QTextCursor batch(document());
    batch.beginEditBlock();
    document()->clear();
    // The URL and the default font are set before the HTML is parsed, so resources and unstyled
    // text met while parsing already see them.
    document()->setMetaInformation(QTextDocument::DocumentUrl, m_reference);
    document()->setDefaultFont(m_font);
    document()->loadHtml(html);
    // The margins go onto the root frame after clear() and loadHtml(), inside the same edit block.
    applyLook();
    batch.endEditBlock();
    // Restoring the saved page size is what lets the single layout run on the finished document.
    document()->setPageSize(pageSize);
    m_browser->setTextCursor(QTextCursor(document())); // finds start at the top
    emit loadProgress(100);
}

void HtmlView::loadFromBytes(const QByteArray& cp1252, const QString& referenceName) {
    loadFromString(fromCp1252(cp1252), referenceName);
}

void HtmlView::applyLook() {
    // Margins live in the root frame's format. The background is the palette's Base colour, which
    // the browser paints behind the text.
    QTextFrameFormat f = document()->rootFrame()->frameFormat();
    f.setLeftMargin(m_marginWidth);
    f.setRightMargin(m_marginWidth);
    f.setTopMargin(m_marginHeight);
    f.setBottomMargin(m_marginHeight);
    document()->rootFrame()->setFrameFormat(f);
    QPalette p = m_browser->palette();
    p.setColor(QPalette::Base, m_background);
    m_browser->setPalette(p);
}

QString HtmlView::imageAt(const QPoint& pos) const {
    // Viewport point to document point. For example, pos (10, 20) with the view scrolled to y 300
    // gives (10, 320).
    const QPoint docPos = pos + QPoint(horizontalPosition(), verticalPosition());
    // With ExactHit the result is -1 when the point is over no character, such as a margin or the
    // empty space after a line.
    const int at = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (at < 0)
        return {};
    QTextCursor c(document());
    c.setPosition(at);
    // Selecting the one character after the hit makes charFormat report that character's own
    // format. An image is a single character whose image format names its source.
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    return f.isImageFormat() ? f.toImageFormat().name() : QString();
}

std::optional<int> HtmlView::anchorY(const QString& name) const {
    QTextDocument* d = document();
    // Walks every fragment of every block in document order. The first fragment whose anchor names
    // contain name, ignoring case, wins.
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().anchorNames().contains(name, Qt::CaseInsensitive))
                continue;
            const QRectF r = d->documentLayout()->blockBoundingRect(b);
            const QTextLine line = b.layout()->lineForTextPosition(frag.position() - b.position());
            // The block's top plus the line's offset within the block. For example, a block at y
            // 400 with the anchor on a line at y 36 gives 436. Without a valid line, the block's
            // top is used.
            return int(r.top() + (line.isValid() ? line.y() : 0));
        }
    }
    return std::nullopt;
}

bool HtmlView::scrollToAnchor(const QString& name) {
    const auto y = anchorY(name);
    if (!y)
        return false;
    // The scroll bar clamps the value to its range, so an anchor near the end scrolls only as far
    // as the document allows.
    setVerticalPosition(*y);
    return true;
}

int HtmlView::verticalPosition() const {
    return m_browser->verticalScrollBar()->value();
}
void HtmlView::setVerticalPosition(int y) {
    m_browser->verticalScrollBar()->setValue(y);
}
int HtmlView::horizontalPosition() const {
    return m_browser->horizontalScrollBar()->value();
}
void HtmlView::setHorizontalPosition(int x) {
    m_browser->horizontalScrollBar()->setValue(x);
}

bool HtmlView::find(const QString& text, bool backward) {
    if (text.isEmpty())
        return false;
    // The search starts from the current cursor. Because a match becomes the new selection,
    // repeated calls step through the occurrences.
    const QTextCursor from = m_browser->textCursor();
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    QTextCursor c = document()->find(text, from, flags);
    if (c.isNull())
        return false;
    m_browser->setTextCursor(c);
    m_browser->ensureCursorVisible();
    return true;
}

QString HtmlView::selectedText() const {
    QString s = m_browser->textCursor().selectedText();
    // selectedText() marks paragraph ends with U+2029 and line breaks with U+2028, and both become
    // "\n".
    s.replace(QChar::ParagraphSeparator, u'\n');
    s.replace(QChar::LineSeparator, u'\n');
    return s;
}

QString HtmlView::selectedHtml() const {
    return m_browser->textCursor().selection().toHtml();
}

void HtmlView::selectAll() {
    m_browser->selectAll();
}

void HtmlView::clearSelection() {
    QTextCursor c = m_browser->textCursor();
    c.clearSelection();
    m_browser->setTextCursor(c);
}

void HtmlView::copyToClipboard() const {
    // The clipboard takes ownership of the mime data.
    auto* mime = new QMimeData;
    mime->setText(selectedText());
    mime->setHtml(selectedHtml());
    QApplication::clipboard()->setMimeData(mime);
}

void HtmlView::setMargins(int width, int height) {
    m_marginWidth = width;
    m_marginHeight = height;
    applyLook();
}

void HtmlView::setDefaultFont(const QFont& font) {
    m_font = font;
    // This applies at once. m_font keeps the font for the next load, which sets it again after
    // clear().
    document()->setDefaultFont(font);
}

void HtmlView::setBackground(const QColor& color) {
    m_background = color;
    applyLook();
}

} // namespace vx
