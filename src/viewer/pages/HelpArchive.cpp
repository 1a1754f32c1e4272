#include "viewer/pages/HelpArchive.h"

#include "catalog/KVSections.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/pages/DocumentRules.h"

#include <QDir>
#include <QFileInfo>

namespace vx::viewer {

namespace {

constexpr char kEmDash = char(0x97);

qsizetype indexOfCI(const QByteArray& text, const QByteArray& lowerText, const char* needle, qsizetype from = 0) {
    Q_UNUSED(text);
    return lowerText.indexOf(QByteArray(needle).toLower(), from);
}

// Replaces every occurrence of needle (letter case ignored) by replacement.
QByteArray replaceAllCI(const QByteArray& text, const QByteArray& needle, const QByteArray& replacement) {
    const QByteArray lower = text.toLower();
    const QByteArray n = needle.toLower();
    QByteArray out;
    qsizetype pos = 0;
    for (qsizetype at = lower.indexOf(n); at >= 0; at = lower.indexOf(n, pos)) {
        out += text.mid(pos, at - pos);
        out += replacement;
        pos = at + n.size();
    }
    out += text.mid(pos);
    return out;
}

// The "<TSNav" blocks become sections with a visible heading; an opening tag without a closing
// one ends the work and stays.
QByteArray replaceNavBlocks(QByteArray text) {
    bool first = true;
    for (;;) {
        const QByteArray lower = text.toLower();
        const qsizetype open = lower.indexOf("<tsnav");
        if (open < 0)
            break;
        const qsizetype close = lower.indexOf("</tsnav", open);
        if (close < 0)
            break;
        qsizetype end = text.indexOf('>', close);
        end = end < 0 ? text.size() : end + 1;
        const QByteArray block = text.mid(open, end - open);
        QByteArray heading;
        const qsizetype h = block.toLower().indexOf("heading");
        if (h >= 0) {
            const qsizetype q1 = block.indexOf('"', h);
            const qsizetype q2 = q1 < 0 ? -1 : block.indexOf('"', q1 + 1);
            if (q2 > q1)
                heading = block.mid(q1 + 1, q2 - q1 - 1);
        }
        QByteArray replacement;
        if (!first)
            replacement += "<page>\r";
        replacement +=
            "<kvSection name=\"" + heading + "\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">" + heading + "</p>";
        text.replace(open, end - open, replacement);
        first = false;
    }
    return text;
}

} // namespace

QByteArray StripFuturaFonts(QByteArray text) {
    text = replaceAllCI(text, "Futura Lt BT, Futura Lt, ", {});
    return replaceAllCI(text, "Futura Md BT, Futura Md, ", {});
}

QByteArray RewriteHelpText(QByteArray text, const HelpRewriteOptions& options) {
    QByteArray lower = text.toLower();
    if (indexOfCI(text, lower, "<a href=\"(http:") >= 0) {
        text = replaceAllCI(text, "<a href=\"(http:", "(<a href=\"http:");
        text = replaceAllCI(text, ">(http:", ">http:");
        lower = text.toLower();
    }
    if (indexOfCI(text, lower, "<tsnav") < 0) {
        const qsizetype body = lower.indexOf("<body");
        const qsizetype end = body < 0 ? -1 : text.indexOf('>', body);
        if (end > body && !lower.mid(body, end - body).contains("bgcolor"))
            text.insert(end, " bgcolor=\"#FFFFFF\" text=\"#000000\"");
    } else {
        text = replaceNavBlocks(text);
    }
    lower = text.toLower();
    if (options.withHeaderFooter && !lower.contains("kvheader")) {
        const QByteArray dir = toCp1252(options.headerFooterDir);
        const QByteArray tags = "<kvheader src=\"" + dir + toCp1252(kHelpHeaderName) + "\"/>\r<kvfooter src=\"" + dir +
                                toCp1252(kHelpFooterName) + "\"/>\r";
        const qsizetype body = lower.indexOf("<body");
        text.insert(body < 0 ? 0 : body, tags);
    }
    text.replace(QByteArray(">") + kEmDash, QByteArray(">"));
    if (options.forceArial)
        text = StripFuturaFonts(text);
    return text;
}

bool HelpArchive::Open(const QString& path, qint64 maxTotal) {
    m_zip.close();
    if (!m_zip.open(path))
        return false;
    if (!m_zip.test(maxTotal)) {
        m_zip.close();
        return false;
    }
    return true;
}

QByteArray HelpArchive::Member(const QString& name, const HelpRewriteOptions& options) const {
    if (!m_zip.isOpen())
        return {};
    const std::optional<QByteArray> data = m_zip.read(name, kHelpMaxMember);
    if (!data)
        return {};
    return RewriteHelpText(*data, options);
}

std::optional<QByteArray> HelpArchive::Picture(const QString& name) const {
    if (!m_zip.isOpen())
        return std::nullopt;
    QString member = name;
    member = member.mid(std::max(member.lastIndexOf(u'/'), member.lastIndexOf(u'\\')) + 1);
    if (member.isEmpty())
        return std::nullopt;
    return m_zip.read(member, kHelpMaxMember);
}

std::vector<HelpContentsNode> BuildHelpContents(const TKVInfo& info) {
    std::vector<HelpContentsNode> out;
    const TKVSection* root = info.Root();
    for (int i = 0; root && i < root->GetCount(); ++i) {
        const TKVSection* s = root->GetChild(i);
        HelpContentsNode node{s->Title, SectionAnchorNumber(s->Anchor), {}};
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

} // namespace vx::viewer
