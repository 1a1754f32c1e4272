#include "platform/HtmlDocument.h"

#include "platform/HtmlRewrite.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <vector>

namespace vx {

namespace {

// What the text layout shows for an image it cannot load.
QImage missingImage() {
    static const QImage image = [] {
        QImage icon(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (icon.isNull()) {
            icon = QImage(1, 1, QImage::Format_ARGB32);
            icon.fill(Qt::transparent);
        }
        return icon;
    }();
    return image;
}

// The text layout hides an empty block right after a table by moving it beside the table's
// bottom edge; a horizontal rule is such a block and vanishes, or is drawn beside the table. An
// empty plain block put between them is hidden instead, and the rule keeps its own line.
void keepRulesAfterTables(QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.length() != 1 || !b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            continue;
        const QTextBlock prev = b.previous();
        if (!prev.isValid())
            continue;
        QTextFrame* const table = QTextCursor(prev).currentFrame();
        if (!qobject_cast<QTextTable*>(table) || QTextCursor(b).currentFrame() == table)
            continue;
        // The cursor stays in the rule's block: the inserted separator ends it, and the new
        // block after it takes the rule's formats, so the first one is made plain.
        QTextCursor c(b);
        const QTextBlockFormat rule = b.blockFormat();
        c.insertBlock(rule, b.charFormat());
        QTextCursor(b).setBlockFormat(QTextBlockFormat());
        b = c.block();
    }
}

// A block's layout drops its shaped glyphs once laid out, and drawing it shapes the text again.
// The first screen is drawn right after the document is laid out: its blocks keep their glyphs
// (a bounded amount, whatever the document's length).
void keepFirstScreenShaped(QTextDocument& doc) {
    constexpr int kFirstScreenCharacters = 8000;
    int characters = 0;
    for (QTextBlock b = doc.begin(); b.isValid() && characters < kFirstScreenCharacters; b = b.next()) {
        b.layout()->setCacheEnabled(true);
        characters += b.length();
    }
}

// The titles markManyAnchors gave anchors go. A single anchor name is kept as one text, which the
// format's hash reads (a list of names it does not), so the formats stay apart.
QTextCharFormat withoutAnchorMark(QTextCharFormat f) {
    f.clearProperty(QTextFormat::TextToolTip);
    const QStringList names = f.anchorNames();
    if (names.size() == 1)
        f.setProperty(QTextFormat::AnchorName, names.first());
    return f;
}

bool hasAnchorMark(const QTextFormat& f) {
    return f.hasProperty(QTextFormat::TextToolTip) &&
           f.stringProperty(QTextFormat::TextToolTip).startsWith(kAnchorMark);
}

void clearAnchorMarks(QTextDocument& doc) {
    struct Change {
        int from;
        int to;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    std::vector<QTextBlock> blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (hasAnchorMark(b.charFormat()))
            blocks.push_back(b);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            // Frames and tables keep their own formats.
            if (hasAnchorMark(format) && format.objectIndex() == -1)
                changes.push_back({f.position(), f.position() + f.length(), withoutAnchorMark(format)});
        }
    }
    QTextCursor c(&doc);
    for (const QTextBlock& b : blocks) {
        c.setPosition(b.position());
        c.setBlockCharFormat(withoutAnchorMark(b.charFormat()));
    }
    for (const Change& change : changes) {
        c.setPosition(change.from);
        c.setPosition(change.to, QTextCursor::KeepAnchor);
        c.setCharFormat(change.format);
    }
}

// The family a probe's text is shown in, as the HTML reader reads the probe and the font database
// finds it. Kept for the process: every load of the same document (view, print copy, export) asks
// again, and each answer costs a search of the font configuration.
QString shownFamilyOf(const QString& probeHtml) {
    static QMutex mutex;
    static QHash<QString, QString> shown;
    const QMutexLocker lock(&mutex);
    if (const auto it = shown.constFind(probeHtml); it != shown.constEnd())
        return *it;
    QTextDocument probe;
    probe.setHtml(probeHtml);
    const QString family = QFontInfo(probe.begin().begin().fragment().charFormat().font()).family();
    if (shown.size() >= 20000)
        shown.clear();
    shown.insert(probeHtml, family);
    return family;
}

// The family a font face is shown in.
QString shownFamily(const QString& face) {
    return shownFamilyOf(QStringLiteral("<font face=\"") + face + QStringLiteral("\">x</font>"));
}

// The family an inline style's font-family value is shown in.
QString shownStyleFamily(const QString& fontFamily) {
    return shownFamilyOf(QStringLiteral("<span style=\"font-family: ") + fontFamily + QStringLiteral("\">x</span>"));
}

} // namespace

HtmlDocument::HtmlDocument(QObject* parent) : QTextDocument(parent) {}

void HtmlDocument::setBaseFolder(const QString& folder) {
    m_baseFolder = toNativePath(folder);
}

void HtmlDocument::loadHtml(const QString& html) {
    const QString prepared = prepareHtmlForView(resolveFontFaces(html, shownFamily, shownStyleFamily));
    if (prepared.contains(QChar(kAnchorMark))) {
        // One edit for the load and the marks' removal: the text is laid out once, after both.
        const bool undo = isUndoRedoEnabled();
        setUndoRedoEnabled(false);
        QTextCursor edit(this);
        edit.beginEditBlock();
        setHtml(prepared);
        clearAnchorMarks(*this);
        edit.endEditBlock();
        setUndoRedoEnabled(undo);
    } else {
        setHtml(prepared);
    }
    keepRulesAfterTables(*this);
    keepFirstScreenShaped(*this);
}

std::optional<QByteArray> HtmlDocument::fetchResource(const QString& name) const {
    if (name.isEmpty())
        return std::nullopt;
    if (m_request)
        if (auto data = m_request(name))
            return data;
    if (m_baseFolder.isEmpty())
        return std::nullopt;
    // Files only below the document's folder, each piece checked and found without regard to case.
    QString folder = m_baseFolder;
    const QStringList pieces = toNativePath(name).split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || toNativePath(name).startsWith(u'/'))
        return std::nullopt;
    for (int i = 0; i < pieces.size(); ++i) {
        if (!isSafeName(pieces[i]))
            return std::nullopt;
        auto found = findInFolder(folder, pieces[i]);
        if (!found)
            return std::nullopt;
        folder = *found;
    }
    QFile f(folder);
    if (!QFileInfo(folder).isFile() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QVariant HtmlDocument::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource || type == QTextDocument::StyleSheetResource) {
        const QString key = name.isLocalFile() ? name.toLocalFile() : name.toString(QUrl::PreferLocalFile);
        const auto data = fetchResource(QUrl::fromPercentEncoding(key.toUtf8()));
        if (type == QTextDocument::StyleSheetResource)
            return data ? QVariant(*data) : QVariant();
        // Given no image, the text layout reads the name straight from the disk, absolute or
        // relative to the working folder; a placeholder keeps it from looking.
        const QImage image = data ? QImage::fromData(*data) : QImage();
        return image.isNull() ? missingImage() : image;
    }
    return {};
}

} // namespace vx
