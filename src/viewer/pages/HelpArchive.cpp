/*
 * Rewrites the HTML members of the help archive and reads members and pictures from a ZipReader
 * that Open has checked. Member and Picture return nothing until Open has succeeded, and each read
 * is capped at kHelpMaxMember.
 */
#include "viewer/pages/HelpArchive.h"

#include "catalog/KVSections.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/pages/DocumentRules.h"
#include "viewer/pages/MarkupRewrite.h"

#include <QDir>
#include <QFileInfo>

namespace vx::viewer {

QByteArray RewriteHelpText(QByteArray text, const HelpRewriteOptions& options) {
    // This moves the parenthesis out of the link: `<a href="(http:` becomes `(<a href="http:`, and
    // the visible text loses its own "(".
    if (indexOfNoCase(text, "<a href=\"(http:") >= 0) {
        text = replaceAllNoCase(text, "<a href=\"(http:", "(<a href=\"http:");
        text = replaceAllNoCase(text, ">(http:", ">http:");
    }
    // Only a document without navigation blocks gets body colours; one with blocks has them turned
    // into sections instead.
    if (indexOfNoCase(text, "<tsnav") < 0) {
        const qsizetype body = indexOfNoCase(text, "<body");
        const qsizetype end = body < 0 ? -1 : text.indexOf('>', body);
        // This also rules out a missing "<body" or ">", because end is then -1. The attributes go
        // in just before the ">", and only when the tag names no bgcolor.
        if (end > body && indexOfNoCase(text.mid(body, end - body), "bgcolor") < 0)
            text.insert(end, " bgcolor=\"#FFFFFF\" text=\"#000000\"");
    } else {
        text = replaceNavigationBlocks(text);
    }
    if (options.withHeaderFooter)
        text = AddHelpHeaderFooterTags(std::move(text), options.headerFooterDir);
    text = DropDashAfterTags(std::move(text));
    if (options.forceArial)
        text = removeFuturaFonts(text);
    return text;
}

bool HelpArchive::Open(const QString& path, qint64 maxTotal) {
    // Any earlier archive is closed first, so a failed Open leaves none open.
    m_zip.close();
    if (!m_zip.open(path))
        return false;
    // A failed test closes the archive, so isOpen is false afterwards.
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
    // "img/a.gif" becomes "a.gif"; a name ending in a separator becomes empty and is refused.
    member = member.mid(std::max(member.lastIndexOf(u'/'), member.lastIndexOf(u'\\')) + 1);
    if (member.isEmpty())
        return std::nullopt;
    return m_zip.read(member, kHelpMaxMember);
}

} // namespace vx::viewer
