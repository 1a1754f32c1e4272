/*
 * Decides what a click on a link inside a shown document does, from the link text and the state
 * held in LinkContext. ClassifyDocumentLink tries three groups in order and returns at the first
 * match. First come local files by extension: programs are refused, and PDF and media files open
 * from the data source's folder. Next come links to another catalogue item, resolved by
 * CatalogueLinkTarget against the checked data sources. Last come anchors, the package's embedded
 * PDF and web addresses. A link that matches none of them gets the default LinkAction.
 */
#include "viewer/pages/DocumentLinks.h"

#include "platform/Paths.h"

#include <QStringList>
#include <QUrl>

namespace vx::viewer {

namespace {

bool isLocalLink(const QString& src) {
    // A link is local when it has no colon, has its colon at index 0 or 1 as in a drive letter
    // "C:", or contains "file:" in any case.
    const qsizetype colon = src.indexOf(u':');
    return colon < 0 || colon <= 1 || src.contains(QLatin1String("FILE:"), Qt::CaseInsensitive);
}

// The file part of a local link: without "file:" and its slashes, percent escapes decoded, cut at
// the first blank (or else the first "?"), where the parameters of a program started.
QString localTarget(const QString& src) {
    QString s = src.trimmed().left(255);
    qsizetype cut = s.indexOf(u' ');
    if (cut < 0)
        cut = s.indexOf(u'?');
    if (cut >= 0)
        s.truncate(cut);
    if (s.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        s.remove(0, 5);
        while (s.startsWith(u'/'))
            s.remove(0, 1);
    }
    return QUrl::fromPercentEncoding(s.toUtf8());
}

QString upperExtension(const QString& target) {
    const qsizetype slash = std::max(target.lastIndexOf(u'/'), target.lastIndexOf(u'\\'));
    const qsizetype dot = target.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder, so "v1.2/readme" has no extension.
    if (dot < 0 || dot < slash)
        return {};
    // left(4) keeps the dot and three letters, so ".html" becomes ".HTM".
    return target.mid(dot).toUpper().left(4);
}

struct SourceRow {
    const char* marker;
    const char* pieceName;
    const char* sourceId;
};
// Each row gives a marker for the file name, a folder name and a source id; the index of a row
// matches the index into sourceChecked.
constexpr SourceRow kSourceRows[4] = {
    {"_div", "division", "2"},
    {"_na", "north_america", "3"},
    {"_ca", "canada", "4"},
    {"_emea", "europe, middle east and africa", "5"},
};

} // namespace

CatalogueLink CatalogueLinkTarget(const QString& link, const std::array<bool, 4>& sourceChecked) {
    // The link is lowercased and split at slashes: the last piece is the file name and the piece
    // before it the folder.
    const QStringList pieces = link.trimmed().toLower().split(u'/');
    QString target = pieces.last();
    target.remove(u' ');
    target.remove(QLatin1String("%20"));
    const QString before = pieces.size() > 1 ? pieces.at(pieces.size() - 2) : QString();

    bool marked = false;
    for (const SourceRow& row : kSourceRows)
        marked = marked || target.contains(QLatin1String(row.marker));
    if (marked) {
        const qsizetype at = target.indexOf(QLatin1String(".html"));
        if (at >= 0)
            target.replace(at, 5, QStringLiteral(".KV"));
    }
    if (!target.contains(QLatin1String(".KV")))
        return {};
    // The first checked source whose marker is in the name, or whose folder name matches, wins; an
    // unchecked source is skipped even when it matches. "Docs/North_America/Item42_na.html" with
    // source 1 checked becomes "item42_na.KV", then "item42", and returns {"3", "item42"}.
    for (size_t i = 0; i < 4; ++i) {
        const SourceRow& row = kSourceRows[i];
        if (!sourceChecked[i])
            continue;
        if (!target.contains(QLatin1String(row.marker)) && before != QLatin1String(row.pieceName))
            continue;
        target.remove(QLatin1String(row.marker) + QStringLiteral(".KV"));
        target.remove(QStringLiteral(".KV"));
        if (target.isEmpty())
            return {};
        return {QString::fromLatin1(row.sourceId), target};
    }
    return {};
}

LinkAction ClassifyDocumentLink(const LinkContext& c) {
    LinkAction a;
    const QString src = c.link.trimmed();
    if (src.isEmpty())
        return a;

    // 1. Local files of the known document types.
    if (isLocalLink(src)) {
        const QString target = localTarget(src);
        const QString ext = upperExtension(target);
        if (ext == QLatin1String(".EXE")) {
            a.kind = LinkActionKind::Refuse;
            a.message = kProgramLinkRefused;
            return a;
        }
        if (ext == QLatin1String(".PDF") || ext == QLatin1String(".WAV") || ext == QLatin1String(".MID") ||
            ext == QLatin1String(".AVI")) {
            // Only a plain name inside the data source's folder; "..", sub-folders and absolute
            // names open nothing.
            if (c.sourceFolder.isEmpty() || !checkedJoin(c.sourceFolder, target))
                return a;
            a.kind = LinkActionKind::OpenFile;
            // Takes the name findInFolder finds, or the joined path when it finds none; only a PDF
            // carries an error text.
            a.target = findInFolder(c.sourceFolder, target).value_or(*checkedJoin(c.sourceFolder, target));
            a.message = ext == QLatin1String(".PDF") ? kPdfOpenError : QString();
            return a;
        }
    }

    // 2. Another catalogue item.
    if (!c.alt) {
        const CatalogueLink item = CatalogueLinkTarget(src, c.sourceChecked);
        // Resolving needs a source id from the link, a current source and a selected document;
        // otherwise the link goes on to the next step.
        if (!item.sourceId.isEmpty() && !c.currentSourceId.isEmpty() && c.documentSelected) {
            a.sourceId = item.sourceId;
            a.itemId = item.itemId;
            if (!c.ctrl) {
                a.kind = LinkActionKind::GoToItem;
            } else if (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}
                           .contains(c.currentSourceId)) {
                a.kind = LinkActionKind::OpenPopout;
            } else {
                a.kind = LinkActionKind::Refuse;
                a.message = kOnlyTesselsInPopout;
            }
            return a;
        }
    }

    // 3. Anchors, the package's own PDF, web addresses.
    QString s = src;
    // Trailing "%20" escapes are stripped first, so "page.html#part%20" gives the anchor "part".
    while (s.endsWith(QLatin1String("%20")))
        s.chop(3);
    if (const qsizetype hash = s.indexOf(u'#'); hash >= 0) {
        a.kind = LinkActionKind::Anchor;
        a.target = s.mid(hash + 1);
        return a;
    }
    if (s.contains(QLatin1String("EmbeddedPDF"))) {
        a.kind = LinkActionKind::EmbeddedPdf;
        a.message = kEmbeddedPdfError;
        return a;
    }
    const QUrl url(s);
    const QString scheme = url.scheme().toLower();
    // Only http, https and mailto addresses open in the browser; any other scheme leaves the
    // default action.
    if (url.isValid() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))) {
        a.kind = LinkActionKind::OpenWeb;
        a.target = s;
        a.message = kBrowserOpenError;
    }
    return a;
}

} // namespace vx::viewer
