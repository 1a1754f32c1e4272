/*
 * Builds a two-level help table of contents from a document's sections and maps anchors to and
 * from their numbers. It inserts header and footer tags into help HTML and extracts the stored
 * header archive into a folder that lacks its files. It also decides what a clicked help link
 * does. FindHelpTopic numbers the nodes from BuildHelpContents in the same parent-then-children
 * order.
 */
#include "catalog/HelpContents.h"

#include "catalog/KVSections.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx {

int SectionAnchorNumber(const QString& anchor) {
    bool ok = false;
    // Skips the 11 characters of "KVBookmark_", so "KVBookmark_1000005" gives 1000005; text that
    // does not read as a whole number gives 1000000, one below the first anchor AddChild hands
    // out.
    const int n = anchor.mid(11).toInt(&ok);
    return ok ? n : 1000000;
}

QString SectionJumpAnchor(int anchorNumber) {
    return anchorNumber > 0 ? QStringLiteral("KVBookmark_") + QString::number(anchorNumber) : QString();
}

std::vector<HelpContentsNode> BuildHelpContents(const TKVInfo& info) {
    std::vector<HelpContentsNode> out;
    const TKVSection* root = info.Root();
    // Only the root's direct children are read; their own children never appear, so the contents
    // has at most two levels.
    for (int i = 0; root && i < root->GetCount(); ++i) {
        const TKVSection* s = root->GetChild(i);
        HelpContentsNode node{s->Title, SectionAnchorNumber(s->Anchor), {}};
        // An em-dash title with no earlier top-level node stays top-level, still losing its dash.
        if (node.caption.startsWith(QChar(0x2014))) {
            node.caption.remove(0, 1);
            if (!out.empty()) {
                out.back().children.push_back(std::move(node));
                continue;
            }
        }
        out.push_back(std::move(node));
    }
    return out;
}

int FindHelpTopic(const std::vector<HelpContentsNode>& contents, const QString& topic) {
    int index = 0;
    // The index counts each parent and then its children: for [A{a1,a2}, B], topic "B" gives 3.
    for (const HelpContentsNode& top : contents) {
        if (top.caption.compare(topic, Qt::CaseInsensitive) == 0)
            return index;
        ++index;
        for (const HelpContentsNode& child : top.children) {
            if (child.caption.compare(topic, Qt::CaseInsensitive) == 0)
                return index;
            ++index;
        }
    }
    return -1;
}

namespace {

// Only the text is lowered, so callers must pass an already lower-case needle.
qsizetype indexOfNoCase(const QByteArray& text, const QByteArray& what) {
    return text.toLower().indexOf(what);
}

} // namespace

QByteArray AddHelpHeaderFooterTags(QByteArray text, const QString& headerFooterDir) {
    // Any "kvheader" in any letter case, even in running text, leaves the text unchanged, so a
    // second call adds nothing.
    if (indexOfNoCase(text, "kvheader") >= 0)
        return text;
    const QByteArray dir = toCp1252(headerFooterDir);
    const QByteArray tags = "<kvheader src=\"" + dir + toCp1252(kHelpHeaderName) + "\"/>\r<kvfooter src=\"" + dir +
                            toCp1252(kHelpFooterName) + "\"/>\r";
    const qsizetype body = indexOfNoCase(text, "<body");
    text.insert(body < 0 ? 0 : body, tags);
    return text;
}

QByteArray DropDashAfterTags(QByteArray text) {
    return text.replace(QByteArray(">\x97"), QByteArray(">"));
}

bool ExtractHelpHeaderFooter(const QString& dir, const QByteArray& headerFooterZip) {
    if (dir.isEmpty())
        return false;
    // False comes both from an empty folder and from a folder that already has all three files, so
    // false does not tell a skip from a failed extraction.
    if (QFile::exists(dir + kHelpHeaderName) && QFile::exists(dir + kHelpFooterName) &&
        QFile::exists(dir + kHelpLogoName))
        return false;
    QDir().mkpath(dir);
    ZipReader zip;
    return zip.openData(headerFooterZip) && zip.extractAll(dir);
}

namespace {

bool knownDocumentType(const QString& path) {
    static const QStringList types{QStringLiteral("pdf"), QStringLiteral("html"), QStringLiteral("htm"),
                                   QStringLiteral("txt"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("png"), QStringLiteral("gif"),  QStringLiteral("wav"),
                                   QStringLiteral("mid"), QStringLiteral("avi")};
    return types.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

HelpLinkAction ClassifyHelpLink(const QString& link, const QString& baseFolder) {
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    // A "#" anywhere wins, so "page.html#top" scrolls to "top" rather than opening page.html.
    if (hash >= 0)
        return {HelpLinkAction::ScrollToAnchor, link.mid(hash + 1)};
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    const bool fileLink = colon < 2 || link.contains(QLatin1String("FILE:"), Qt::CaseInsensitive);
    if (fileLink) {
        QString path = link;
        const qsizetype blank = path.indexOf(QLatin1Char(' '));
        const qsizetype query = path.indexOf(QLatin1Char('?'));
        if (blank >= 0)
            path.truncate(blank);
        else if (query >= 0)
            path.truncate(query);
        if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            path = path.mid(5);
            while (path.startsWith(QLatin1String("//")))
                path.remove(0, 1);
        }
        path = toNativePath(path);
        if (path.isEmpty() || !knownDocumentType(path))
            return {};
        if (QDir::isRelativePath(path)) {
            const auto joined = checkedJoin(baseFolder, path);
            if (!joined)
                return {};
            path = *joined;
        }
        return {HelpLinkAction::OpenFile, path};
    }
    const QString scheme = link.left(colon).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return {HelpLinkAction::OpenUrl, link};
    return {};
}

} // namespace vx
