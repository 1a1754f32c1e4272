#include "viewer/pages/HelpArchive.h"

#include "catalog/KVSections.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/pages/DocumentRules.h"
#include "viewer/pages/MarkupRewrite.h"

#include <QDir>
#include <QFileInfo>

namespace vx::viewer {

namespace {

constexpr char kEmDash = char(0x97);

} // namespace

QByteArray RewriteHelpText(QByteArray text, const HelpRewriteOptions& options) {
    if (indexOfNoCase(text, "<a href=\"(http:") >= 0) {
        text = replaceAllNoCase(text, "<a href=\"(http:", "(<a href=\"http:");
        text = replaceAllNoCase(text, ">(http:", ">http:");
    }
    if (indexOfNoCase(text, "<tsnav") < 0) {
        const qsizetype body = indexOfNoCase(text, "<body");
        const qsizetype end = body < 0 ? -1 : text.indexOf('>', body);
        if (end > body && indexOfNoCase(text.mid(body, end - body), "bgcolor") < 0)
            text.insert(end, " bgcolor=\"#FFFFFF\" text=\"#000000\"");
    } else {
        text = replaceNavigationBlocks(text);
    }
    if (options.withHeaderFooter && indexOfNoCase(text, "kvheader") < 0) {
        const QByteArray dir = toCp1252(options.headerFooterDir);
        const QByteArray tags = "<kvheader src=\"" + dir + toCp1252(kHelpHeaderName) + "\"/>\r<kvfooter src=\"" + dir +
                                toCp1252(kHelpFooterName) + "\"/>\r";
        const qsizetype body = indexOfNoCase(text, "<body");
        text.insert(body < 0 ? 0 : body, tags);
    }
    text.replace(QByteArray(">") + kEmDash, QByteArray(">"));
    if (options.forceArial)
        text = removeFuturaFonts(text);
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
